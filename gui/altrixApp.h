#pragma once
// The application object and the program's run from start-up to exit.

#include <wx/app.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
    // Adds the `locale` folder to the catalogue search path and sets the configured language.
    bool OnInit() override;
    // Replaces the toolkit locale by one for `lang` and loads the catalogue "lang".
    void UpdateLanguage(const std::string& lang);
    wxLocale* locale() const { return locale_.get(); }

    // Failures that escape a handler, a posted event or a deferred call reach the error
    // window and the program keeps running.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // Deferred calls run outside the handler calls above; their failures are caught here.
    void ProcessPendingEvents() override;
    // With a profile, times every event handler the loop runs.
    void startProfiling();
    void writeProfile(const std::filesystem::path& file) const;

private:
    std::unique_ptr<wxLocale> locale_;
    std::unique_ptr<EventProfile> profile_;
};

// The toolkit's consistency checks (its assertions, kept on in the distributions' builds) are
// logged with their place and never shown to the player: `installAssertHandler` makes the
// program's handler the toolkit's and answers the one it replaced.
wxAssertHandler_t installAssertHandler();
void logToolkitAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg);
// The toolkit's known false alarm: its table of bound handlers, met by a dispatch nested in
// another dispatch of the same window after a handler was unbound, finds its entry cleared
// already. It follows from the toolkit's use as documented.
bool isKnownToolkitFalseAlarm(const wxString& func, const wxString& cond);

// The configured interface language: the --language option, else the locale setting.
std::string configuredLanguage();

// The steps of `run`, apart so that a test program can share one application:
// start-up and the application object (false on failure, already reported; RebuildCancelled
// passes through when the session ended during the game-data rebuild, EndedDuringStart when it
// ended while start-up told of a failure in a box) ...
bool startApplication(int argc, char** argv, const Options& options);
// ... the main window, made the parent of the error window ...
MainFrame* openMainWindow(const Options& options);
// ... the event loop until the main window closes (profiled with -p) ...
void runEventLoop(const Options& options);
// ... and the end: toolkit clean-up and the stop of the workers.
void finishApplication();

// The program after its options are parsed: start-up, main window, event loop, shut-down.
// `onShown`, when given, runs once the main window is shown (tests drive the window with it).
int run(int argc, char** argv, const Options& options, std::function<void(MainFrame&)> onShown = {});

}  // namespace altrix::gui
