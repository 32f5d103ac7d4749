// The main form: its stored description, the loader that builds it from that
// description, and the handlers that set up the board and run the walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "shell/components.h"
#include "shell/timer.h"

namespace shell {

class TApplication;
class TJumbrel;

// A component as its stored description gives it: class, name, the stored
// properties in the order they are set, and the components it owns.
struct StoredObject {
    std::string ClassName;
    std::string Name;
    std::vector<std::pair<std::string, StoredValue>> Properties;
    std::vector<StoredObject> Children;
};

// The stored description of the main form, among the program's resources
// under the name of the form's class.
const StoredObject& JumbrelDescription();

// The program's module-level state, one per process: the board, the two
// images that last until the end, and the main-form reference.
struct MainUnit {
    board::Board Board;                            // TileWidth, TileHeight, HoleCol, HoleRow, RandomState, HoleBitmap
    std::unique_ptr<DisplayPicture> ScreenBitmap;  // the captured screen; never drawn on after the capture
    TJumbrel* Jumbrel = nullptr;                   // the main-form reference
    bool BoardComplete = false;                    // the first board is on the picture: the walk may run
};

enum class TBorderStyle { bsSizeable, bsNone };
enum class TWindowState { wsNormal, wsMinimized };

class TForm : public TComponent {
public:
    TForm(TApplication& application);
    ~TForm() override;

    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::string Caption;
    TFont Font;
    std::int32_t PixelsPerInch = board::DefaultDpi;
    std::int32_t TextHeight = board::DesignCellHeight;
    TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
    TWindowState WindowState = TWindowState::wsNormal;
    TNotifyEvent OnCreate;

    bool Visible() const { return visible_; }
    // Showing creates the window, at the bounds and border style recorded so
    // far. A window the system refuses leaves the form invisible. Hiding only
    // clears the flag: the form is hidden only while it sets up (FormCreate),
    // before it is first shown, so there is no window to take away.
    void SetVisible(bool visible);
    bool WindowExists() const { return windowExists_; }
    // The system refused to create the window: showing is not tried again.
    bool WindowRefused() const { return windowRefused_; }

    // Builds the form and its components from their stored description and
    // scales its font from the density it was designed at to the screen's.
    void Load(const StoredObject& description);
    // Runs OnCreate; the application calls it once the form is loaded.
    void DoCreate();

    void Close();
    virtual void Paint(std::span<const board::Rect> areas);
    // The window was restored from its minimised state.
    virtual void Restored() {}

    void SetStoredProperty(const std::string& name, const StoredValue& value) override;

protected:
    // Makes the component of a stored class, owned by this form, and binds
    // it to the published field of its name.
    virtual TComponent& CreateChild(const std::string& className, const std::string& name) = 0;
    virtual void WindowCreated() {}
    // Loading at another resolution than the one stored rescales the font
    // and the stored bounds of the form's controls.
    virtual void ScaleForResolution(std::int32_t from, std::int32_t to);

    TApplication& application_;

private:
    void CreateWindow();

    bool visible_ = false;
    bool windowExists_ = false;
    bool windowRefused_ = false;
};

class TJumbrel : public TForm {
public:
    TJumbrel(TApplication& application, MainUnit& unit);
    ~TJumbrel() override;

    // Published fields, created while the description loads.
    TTimer* Timer1 = nullptr;
    TImage* Image1 = nullptr;

    // Published handlers.
    void Timer1Timer(TObject* sender);
    void FormCreate(TObject* sender);

    TNotifyEvent MethodAddress(const std::string& name) override;
    void Paint(std::span<const board::Rect> areas) override;
    void Restored() override;

protected:
    TComponent& CreateChild(const std::string& className, const std::string& name) override;
    void WindowCreated() override;
    void ScaleForResolution(std::int32_t from, std::int32_t to) override;

private:
    MainUnit& unit_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

}  // namespace shell
