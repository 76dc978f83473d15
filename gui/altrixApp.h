#pragma once
// The application object and the program's run from start-up to exit.

#include <wx/app.h>

#include <filesystem>
#include <functional>
#include <memory>

class wxLocale;

namespace altrix {
struct Options;
class EventProfile;
}

namespace altrix::gui {

class MainFrame;

class AltrixApp : public wxApp {
public:
    AltrixApp();
    ~AltrixApp() override;
    bool OnInit() override;
    // Uncaught exceptions of handlers, posted events and deferred calls reach the error
    // window and the program keeps running.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // With a profile, times every event handler the loop runs.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    void startProfiling();
    void writeProfile(const std::filesystem::path& file) const;

private:
    std::unique_ptr<wxLocale> locale_;
    std::unique_ptr<EventProfile> profile_;
};

// The program after its options are parsed: start-up, main window, event loop, shut-down.
// `onShown`, when given, runs once the main window is shown (tests drive the window with it).
int run(int argc, char** argv, const Options& options, std::function<void(MainFrame&)> onShown = {});

}  // namespace altrix::gui
