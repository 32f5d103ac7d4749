// The main window on Wayland: its surface with the xdg-shell roles, the
// viewport and fractional scale, the outputs it is on, the frame callback,
// and the wl_shm buffers the board is shown from. Every step goes into the paint history; at the
// next frame the history is replayed into a free buffer, which is committed
// with the damage since the last commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "shell/platform.h"
#include "shell/region.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/owned_proxy.h"
#include "shell/wayland/paint_history.h"
#include "shell/wayland/shm_buffer.h"
#include "shell/wayland/surface_scale.h"
#include "shell/wayland/xdg_window.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

// What an output says of its scale, with the fractional scale the
// compositor prefers (in 120ths, 0: not said), for a window that has no
// size of its own yet.
ScaleFacts OutputScaleFacts(const Output& output, std::uint32_t preferredScale120);

class Toplevel {
public:
    // Creates the window, not yet shown. `preferredScale120` is the
    // platform's, which outlives the window: the fractional scale the
    // compositor prefers, in 120ths, 0 until it says. `closeRequested` runs
    // when the compositor asks the window to close, inside libwayland's
    // dispatch: it may only note the request, for the program to act on
    // after the dispatch. `repaint` asks the program to paint an area of the
    // window anew.
    Toplevel(const Connection& connection, const shell::WindowSpec& window, std::uint32_t& preferredScale120,
             std::function<void()> closeRequested, std::function<void(const board::Rect&)> repaint);
    Toplevel(const Toplevel&) = delete;
    Toplevel& operator=(const Toplevel&) = delete;

    wl_surface* Surface() const { return xdg_.Surface.get(); }
    // The toplevel while the window is shown, for an error box to stand on; else null.
    xdg_toplevel* ShownToplevel() const { return shown_ ? xdg_.Toplevel.get() : nullptr; }

    void Show();
    void Present(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                 std::span<const board::CellCopy> copies);
    void PaintBackground(std::span<const board::Rect> areas);
    // Sends the board as it is now, when the compositor is ready for a frame.
    void CommitFrame();

    // The output the window was entered on last and is still there, else
    // the primary one; null when there is none.
    const Output* WindowOutput() const;
    // The density of the screen the window is on, at its real scale.
    std::int32_t ScreenDpi() const;
    // An output told a new state or went away: the window fits itself to
    // the one it is on.
    void OutputsChanged();

private:
    static constexpr std::size_t MaxBuffers = 3;

    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void OnToplevelConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width, std::int32_t height,
                                    wl_array* states);
    static void OnToplevelClose(void* data, xdg_toplevel* toplevel);
    static void OnSurfaceEnter(void* data, wl_surface* surface, wl_output* output);
    static void OnSurfaceLeave(void* data, wl_surface* surface, wl_output* output);
    static void OnPreferredScale(void* data, wp_fractional_scale_v1* fractional, std::uint32_t scale);
    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    static const xdg_surface_listener SurfaceListener;
    static const xdg_toplevel_listener ToplevelListener;
    static const wl_surface_listener OutputsListener;
    static const wp_fractional_scale_v1_listener ScaleListener;
    static const wl_callback_listener FrameListener;

    ShmBuffer* FreeBuffer();
    // Fits the buffer, its scale and the viewport to the output the window
    // is on, as it is now.
    void ApplyScale();
    ScaleFacts FactsOf(const Output& output) const;

    const Connection& connection_;
    std::uint32_t& preferredScale120_;
    std::function<void()> closeRequested_;
    std::function<void(const board::Rect&)> repaint_;
    std::int32_t width_;  // the window's size in board pixels, which are the buffer's
    std::int32_t height_;
    std::int32_t logicalWidth_ = 0;  // the size the compositor gave, in its own units
    std::int32_t logicalHeight_ = 0;
    bool fullscreen_ = false;  // as the compositor's last configure says
    // The outputs the window is on, in the order it entered them; only ones
    // the connection still knows.
    std::vector<wl_output*> entered_;
    // The buffer size and scale and the viewport destination last chosen.
    std::optional<SurfaceScale> applied_;
    bool shown_ = false;
    bool configured_ = false;  // the first configure since shown was acknowledged
    bool attached_ = false;    // a buffer of the board is on the surface
    bool changed_ = false;     // painted since the last commit
    shell::Region unsent_;     // repainted but not yet committed
    PaintHistory history_;

    // Declared before the surface, so that they go after it: the surface
    // may still show one of them.
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    std::size_t bufferLimit_ = MaxBuffers;  // fewer once memory for another one was refused
    XdgWindow xdg_;
    OwnedProxy<wp_viewport> viewport_;
    OwnedProxy<wp_fractional_scale_v1> fractional_;
    // The frame callback of the last commit, until it is done.
    OwnedProxy<wl_callback> frame_;
};

}  // namespace wayland
