// The seat's keyboard and pointer, taken as they come and go, and what they
// mean to the program: keys and clicks for the error boxes, which are modal.
// The main window takes no input of its own.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>

#include "shell/linux/open_boxes.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/owned_proxy.h"

namespace wayland {

class ErrorBox;

class Seat {
public:
    // `boxes` are the error boxes open, which the keys and clicks go to;
    // `mainSurface` tells the main window's surface, null when there is none.
    Seat(Connection& connection, const linux_desktop::OpenBoxes& boxes, std::function<wl_surface*()> mainSurface);
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

private:
    static void OnKeymap(void* data, wl_keyboard* keyboard, std::uint32_t format, std::int32_t fd, std::uint32_t size);
    static void OnKeyboardEnter(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface,
                                wl_array* keys);
    static void OnKeyboardLeave(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface);
    static void OnKey(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                      std::uint32_t state);
    static void OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                               wl_fixed_t y);
    static void OnPointerLeave(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface);
    static void OnMotion(void* data, wl_pointer* pointer, std::uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void OnButton(void* data, wl_pointer* pointer, std::uint32_t serial, std::uint32_t time,
                         std::uint32_t button, std::uint32_t state);

    static const wl_keyboard_listener KeyboardListener;
    static const wl_pointer_listener PointerListener;

    // Takes or lets go of the keyboard and pointer as the seat now has them.
    void Update();
    ErrorBox* BoxOf(wl_surface* surface) const;

    Connection& connection_;
    const linux_desktop::OpenBoxes& boxes_;
    std::function<wl_surface*()> mainSurface_;
    OwnedProxy<wl_keyboard> keyboard_;
    OwnedProxy<wl_pointer> pointer_;
    wl_surface* keyboardFocus_ = nullptr;
    wl_surface* pointerFocus_ = nullptr;
    std::int32_t pointerX_ = 0;
    std::int32_t pointerY_ = 0;
};

}  // namespace wayland
