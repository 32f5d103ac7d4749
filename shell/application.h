// The application object and the main routine: create the main form, run the
// event loop until the main window is closed, show escaping errors in the
// error box.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/platform.h"

namespace shell {

class TForm;
class TTimer;
struct MainUnit;

// The whole program on one platform. Returns the process's exit code: 0 after
// a close request, 1 when the stored form description failed to load or the
// main window could not be created.
// EDisplayLost passes through to the backend's main().
int RunJumbrel(Platform& platform);

// The error box's text for an exception's message: a full stop appended when
// the message does not already end a sentence.
std::string ErrorBoxText(const std::string& message);

class TApplication final : public PlatformEvents {
public:
    explicit TApplication(shell::Platform& platform);
    ~TApplication() override;

    shell::Platform& Platform() { return platform_; }
    // The executable's file name without its extension.
    const std::string& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    void Initialize();
    // Makes the main form: stores it in the main-form reference, loads its
    // stored description and runs its OnCreate, whose errors go to the error
    // box. A description that fails to load clears the reference and throws.
    void CreateForm(MainUnit& unit);
    // Shows the main form unless it is visible already, then runs the event
    // loop until Terminate; the forms are destroyed when it ends. Returns the
    // exit code: 1 when the system refused the main window, else 0.
    int Run();
    void Terminate();

    // Shows the exception in flight in the error box. EAbort is dropped
    // silently, and so is an error while an earlier box is still open.
    void HandleException();

    void RegisterTimer(TimerId id, TTimer& timer) { timers_[id] = &timer; }
    void UnregisterTimer(TimerId id) { timers_.erase(id); }

    // PlatformEvents
    void OnTimer(TimerId timer) override;
    void OnPaint(std::span<const board::Rect> areas) override;
    void OnCloseRequest() override;
    void OnMinimized(bool minimized) override;

private:
    void ShowErrorBox(const std::string& message);

    shell::Platform& platform_;
    std::string title_;
    // Before the form: its timers unregister themselves here when it goes.
    std::map<TimerId, TTimer*> timers_;
    std::unique_ptr<TForm> form_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool closeRequested_ = false;
    bool errorBoxOpen_ = false;
};

}  // namespace shell
