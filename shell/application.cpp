#include "shell/application.h"

#include <new>

#include "shell/errors.h"
#include "shell/form.h"
#include "shell/stderr_line.h"

namespace shell {

std::string ErrorBoxText(const std::string& message) {
    if (message.empty()) return message;
    const char last = message.back();
    return last == '.' || last == '!' || last == '?' ? message : message + ".";
}

TApplication::TApplication(shell::Platform& platform) : platform_(platform) {}

TApplication::~TApplication() {
    // The form's window goes while the form goes, and the messages that
    // brings may still reach us: by then no form may be found through us.
    mainForm_ = nullptr;
    form_.reset();
}

void TApplication::Initialize() {
    title_ = platform_.GetApplicationTitle();
    platform_.Attach(*this);
}

void TApplication::CreateForm(MainUnit& unit) {
    auto form = std::make_unique<TJumbrel>(*this, unit);
    unit.Jumbrel = form.get();
    try {
        form->Load(JumbrelDescription());
    } catch (...) {
        unit.Jumbrel = nullptr;
        throw;
    }
    // Held from here on, so that an error box opened while it sets up has
    // the window painted behind it.
    form_ = std::move(form);
    try {
        form_->DoCreate();
    } catch (...) {
        HandleException();
    }
    if (mainForm_ == nullptr) mainForm_ = form_.get();
    if (closeRequested_) mainForm_->Close();
}

int TApplication::Run() {
    if (!terminated_ && mainForm_ != nullptr && !mainForm_->Visible() && !mainForm_->WindowRefused()) {
        try {
            mainForm_->SetVisible(true);
        } catch (...) {
            HandleException();
        }
    }
    // Without a window nobody could ever close the program: it would run on
    // unseen, with no taskbar entry. The error box has told why.
    const bool noWindow = mainForm_ != nullptr && !mainForm_->WindowExists();
    if (!terminated_ && !noWindow) platform_.RunEventLoop();
    mainForm_ = nullptr;
    form_.reset();
    return noWindow && !terminated_ ? 1 : 0;
}

void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    platform_.PostQuit();
}

void TApplication::HandleException() {
    if (const auto message = MessageOfCurrentException()) ShowErrorBox(*message);
}

void TApplication::ShowErrorBox(const std::string& message) {
    const std::string text = ErrorBoxText(message);
    if (errorBoxOpen_) {
        // A tick that fails while the box is open: one box at a time is enough.
        WriteStderrLine(title_, text);
        return;
    }
    errorBoxOpen_ = true;
    try {
        platform_.ShowErrorBox(title_, text);
    } catch (...) {
        errorBoxOpen_ = false;
        throw;
    }
    errorBoxOpen_ = false;
}

void TApplication::OnTimer(TimerId timer) {
    if (terminated_) return;
    auto found = timers_.find(timer);
    if (found != timers_.end()) found->second->Tick();
}

void TApplication::OnPaint(std::span<const board::Rect> areas) {
    if (form_ == nullptr) return;
    try {
        form_->Paint(areas);
    } catch (...) {
        HandleException();
    }
}

void TApplication::OnCloseRequest() {
    if (mainForm_ == nullptr) {
        // Asked to close while the form still sets up (in an error box):
        // it closes as soon as it is the main form.
        closeRequested_ = true;
        return;
    }
    try {
        mainForm_->Close();
    } catch (...) {
        HandleException();
    }
}

void TApplication::OnMinimized(bool minimized) {
    if (mainForm_ == nullptr) return;
    mainForm_->WindowState = minimized ? TWindowState::wsMinimized : TWindowState::wsNormal;
    if (!minimized) mainForm_->Restored();
}

int RunJumbrel(Platform& platform) {
    MainUnit unit;  // outlives the application: the images last until the process ends
    TApplication application(platform);
    application.Initialize();
    try {
        application.CreateForm(unit);
    } catch (...) {
        if (const auto message = MessageOfCurrentException())
            platform.ShowErrorBox(application.Title(), ErrorBoxText(*message));
        return 1;
    }
    return application.Run();
}

}  // namespace shell
