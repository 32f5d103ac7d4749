#include "shell/form.h"

#include "board/arrangement.h"
#include "board/hole_tile.h"
#include "board/mul_div.h"
#include "shell/application.h"
#include "shell/capture.h"
#include "shell/errors.h"

namespace shell {

// Built on the first call and shared by later ones. The handler names in it must be ones that
// TJumbrel::MethodAddress knows, or loading fails.
const StoredObject& JumbrelDescription() {
    static const StoredObject description{
        "TJumbrel",
        "Jumbrel",
        {
            {"Left", 200},
            {"Top", 108},
            {"Width", 127},
            {"Height", 89},
            {"Caption", std::string("Jumbrel")},
            {"Font.Charset", Identifier{"DEFAULT_CHARSET"}},
            {"Font.Color", Identifier{"clWindowText"}},
            {"Font.Height", board::DesignFontHeight},
            {"Font.Name", std::string(board::DefaultFontName)},
            {"Font.Style", SetValue{}},
            {"OnCreate", Identifier{"FormCreate"}},
            {"PixelsPerInch", board::DefaultDpi},
            {"TextHeight", board::DesignCellHeight},
        },
        {
            {"TImage", "Image1", {{"Left", -1}, {"Top", -29}, {"Width", 105}, {"Height", 105}}, {}},
            {"TTimer", "Timer1", {{"OnTimer", Identifier{"Timer1Timer"}}, {"Left", 65534}}, {}},
        },
    };
    return description;
}

namespace {

// Sets every stored property of one component, naming the component and the
// property in the error when one fails.
void ReadProperties(TComponent& component, const StoredObject& stored) {
    for (const auto& [name, value] : stored.Properties) {
        try {
            component.SetStoredProperty(name, value);
        } catch (const EDisplayLost&) {
            // EDisplayLost is a std::exception too; without this handler it would become an
            // EReadError and end up in an error box.
            throw;
        } catch (const std::exception& e) {
            // A misspelt handler, for example, reads "Error reading Jumbrel.OnCreate: Invalid
            // property value".
            throw EReadError("Error reading " + stored.Name + "." + name + ": " + e.what());
        }
    }
}

}  // namespace

TForm::TForm(TApplication& application) : TComponent(nullptr), application_(application) {}

TForm::~TForm() {
    // The flag is set only after the window was created, so a refused window is not destroyed
    // here.
    if (windowExists_) application_.Platform().DestroyMainWindow();
}

// OnCreate is looked up through the virtual MethodAddress, so the handlers of the derived form are
// found.
void TForm::SetStoredProperty(const std::string& name, const StoredValue& value) {
    if (name == "Left") Left = StoredInt(value);
    else if (name == "Top") Top = StoredInt(value);
    else if (name == "Width") Width = StoredInt(value);
    else if (name == "Height") Height = StoredInt(value);
    else if (name == "Caption") Caption = StoredString(value);
    else if (name == "Font.Charset") Font.Charset = StoredIdentifier(value);
    else if (name == "Font.Color") Font.Color = StoredIdentifier(value);
    else if (name == "Font.Height") Font.Height = StoredInt(value);
    else if (name == "Font.Name") Font.Name = StoredString(value);
    else if (name == "Font.Style") Font.Style = StoredSet(value);
    else if (name == "OnCreate") OnCreate = FindHandler(this, StoredIdentifier(value));
    else if (name == "PixelsPerInch") PixelsPerInch = StoredInt(value);
    else if (name == "TextHeight") TextHeight = StoredInt(value);
    else TComponent::SetStoredProperty(name, value);
}

void TForm::Load(const StoredObject& description) {
    Name = description.Name;
    ReadProperties(*this, description);
    for (const auto& child : description.Children) {
        TComponent& component = CreateChild(child.ClassName, child.Name);
        ReadProperties(component, child);
    }
    // Comes last because scaling needs the stored PixelsPerInch as its starting value and the
    // children already in place.
    const std::int32_t screenDpi = application_.Platform().GetScreenDpiY();
    if (screenDpi != PixelsPerInch) ScaleForResolution(PixelsPerInch, screenDpi);
}

// Only the font is scaled here. The form's own position and size stay as stored until FormCreate
// replaces them with the screen's.
void TForm::ScaleForResolution(std::int32_t from, std::int32_t to) {
    Font.Height = board::MulDiv(Font.Height, to, from);
    PixelsPerInch = to;
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TForm::SetVisible(bool visible) {
    if (visible == visible_) return;
    if (visible) {
        if (!windowExists_) CreateWindow();
        visible_ = true;
        application_.Platform().ShowMainWindow();
    } else {
        visible_ = false;
    }
}

void TForm::CreateWindow() {
    try {
        // Position, border and caption are read at this moment, so they must be set before the
        // form is first shown.
        application_.Platform().CreateMainWindow(
            {{Left, Top, Left + Width, Top + Height}, BorderStyle == TBorderStyle::bsNone, Caption});
    } catch (...) {
        // Run checks this and does not try to create the window a second time, which would only
        // bring a second error box.
        windowRefused_ = true;
        throw;
    }
    // Set before WindowCreated, so the destructor removes the window even if that call throws.
    windowExists_ = true;
    WindowCreated();
    // A new window shows nothing yet: all of it waits for its first paint.
    application_.Platform().Invalidate({0, 0, Width, Height});
}

void TForm::Close() {
    // Closing ends the event loop; the window itself goes when the form is destroyed. While
    // FormCreate runs the form is not the main form yet, so a call then does nothing.
    if (application_.MainForm() == this) application_.Terminate();
}

void TForm::Paint(std::span<const board::Rect>) {}

TJumbrel::TJumbrel(TApplication& application, MainUnit& unit) : TForm(application), unit_(unit) {}

TJumbrel::~TJumbrel() {
    // The controls go before the window; the timer stops with them.
    components_.clear();
    // Both pointed into components_ and would dangle now. The base destructor, which runs next,
    // destroys the window.
    Timer1 = nullptr;
    Image1 = nullptr;
}

TNotifyEvent TJumbrel::MethodAddress(const std::string& name) {
    if (name == "Timer1Timer") return MakeNotifyEvent<TJumbrel, &TJumbrel::Timer1Timer>(this);
    if (name == "FormCreate") return MakeNotifyEvent<TJumbrel, &TJumbrel::FormCreate>(this);
    return {};
}

TComponent& TJumbrel::CreateChild(const std::string& className, const std::string& name) {
    std::unique_ptr<TComponent> component;
    if (className == "TImage") {
        auto image = std::make_unique<TImage>(this, application_.Platform(), unit_.Board);
        // A plain pointer for quick access; components_ owns the object, which stays at its
        // address when the vector grows.
        if (name == "Image1") Image1 = image.get();
        component = std::move(image);
    } else if (className == "TTimer") {
        auto timer = std::make_unique<TTimer>(this, application_);
        if (name == "Timer1") Timer1 = timer.get();
        component = std::move(timer);
    } else {
        throw EReadError("Class " + className + " not found");
    }
    component->Name = name;
    components_.push_back(std::move(component));
    return *components_.back();
}

void TJumbrel::ScaleForResolution(std::int32_t from, std::int32_t to) {
    TForm::ScaleForResolution(from, to);
    if (Image1 == nullptr) return;
    // Going from 96 to 192 dots per inch, for example, turns a width of 105 into 210.
    Image1->Left = board::MulDiv(Image1->Left, to, from);
    Image1->Top = board::MulDiv(Image1->Top, to, from);
    Image1->Width = board::MulDiv(Image1->Width, to, from);
    Image1->Height = board::MulDiv(Image1->Height, to, from);
}

void TJumbrel::WindowCreated() {
    if (Image1 == nullptr) return;
    if (Image1->Align == TAlign::alClient) {
        Image1->Left = 0;
        Image1->Top = 0;
        Image1->Width = Width;
        Image1->Height = Height;
    }
    // From here on the image's changes reach the window; CreateWindow invalidates all of it right
    // afterwards, which makes up for those dropped earlier.
    Image1->SetWindowExists(true);
}

void TJumbrel::Paint(std::span<const board::Rect> areas) {
    if (Image1 != nullptr) Image1->Paint(areas);
    else application_.Platform().PaintWindowBackground(areas);
}

void TJumbrel::Restored() {
    // The system shows nothing of what changed while the window was hidden.
    if (Image1 != nullptr) Image1->Changed({0, 0, Width, Height});
}

void TJumbrel::FormCreate(TObject*) {
    Platform& platform = application_.Platform();
    // Must come before the tile is painted, since the image for it is created with the size worked
    // out here.
    board::ComputeTileSize(unit_.Board, platform.GetScreenSize().Width, platform.GetScreenSize().Height);
    board::PaintHoleBitmap(unit_.Board, platform.CreateImage(unit_.Board.TileWidth, unit_.Board.TileHeight),
                           platform.GetTextRenderer(), platform.GetScreenDpiY());
    // No tick may move the hole during the set-up. If a later step throws, the timer stays
    // stopped.
    Timer1->SetEnabled(false);
    Image1->Align = TAlign::alClient;
    SetVisible(false);
    BorderStyle = TBorderStyle::bsNone;
    Top = 0;
    Left = 0;
    Width = platform.GetScreenSize().Width;
    Height = platform.GetScreenSize().Height;
    // Needs the window hidden, or the picture would show the program's own window, which covers
    // the whole screen.
    CaptureScreen(unit_, platform);
    SetVisible(true);
    Timer1->SetInterval(10);
    // Started last, when the board is laid out and the window exists.
    Timer1->SetEnabled(true);
}

void TJumbrel::Timer1Timer(TObject*) {
    // The timer armed while loading runs before the board exists when the
    // set-up failed early; it must not walk a board that was never laid out.
    if (!unit_.BoardComplete) return;
    // The tick draws nothing itself: it invalidates both cells, and the next paint fills them from
    // the new arrangement.
    const board::StepCells step = board::MoveHole(unit_.Board);
    Image1->Changed(step.Old);
    Image1->Changed(step.New);
}

}  // namespace shell
