#include "gui/altrixApp.h"

#include "config.h"
#include "db_update.h"
#include "gui/errorHandler.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/noticeDialog.h"
#include "gui/orderlyClose.h"
#include "gui/serviceBridge.h"
#include "gui/utils/menuImages.h"
#include "service/fit.h"
#include "service/saveFailures.h"
#include "saveFolderError.h"
#include "service/settings.h"
#include "startup.h"
#include "utils/eventProfile.h"
#include "utils/folderLock.h"
#include "utils/logging.h"
#include "utils/pausePoint.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <wx/intl.h>
#include <wx/wx.h>

#include <cstdlib>
#include <iostream>

namespace altrix::gui {

bool isKnownToolkitFalseAlarm(const wxString& func, const wxString& cond) {
    return func == "SearchDynamicEventTable" && cond == "nNew != dynamicEvents.size()";
}

void logToolkitAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
    // A thread without a set-up of its own (the toolkit checks on any thread) logs through the program's.
    auto setup = logging::bound();
    logging::ScopedBinding binding(setup ? setup : config::logging_setup);
    auto log = logging::get("gui.toolkit");
    const std::string text = fmt::format("Toolkit check failed at {}:{} in {}: {}{}", file.utf8_string(), line,
                                         func.utf8_string(), cond.utf8_string(),
                                         msg.empty() ? std::string() : " (" + msg.utf8_string() + ")");
    if (isKnownToolkitFalseAlarm(func, cond))
        log->warn("{}", text);
    else
        log->error("{}", text);
}

wxAssertHandler_t installAssertHandler() { return wxSetAssertHandler(&logToolkitAssertion); }

AltrixApp::AltrixApp() = default;
AltrixApp::~AltrixApp() = default;

std::string configuredLanguage() {
    if (config::language) return *config::language;
    auto value = service::LocaleSettings::getInstance().get("locale");
    return value.is_string() ? value.get<std::string>() : service::LocaleSettings::DEFAULT;
}

bool AltrixApp::OnInit() {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8((config::altrixPath / "locale").string()));
    locale_.reset();
    UpdateLanguage(configuredLanguage());
    return true;
}

void AltrixApp::UpdateLanguage(const std::string& lang) {
    // The old toolkit locale must be gone before the new one is made.
    locale_.reset();
    auto log = logging::get("gui.app");
    wxLogNull quiet;
    if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(wxString::FromUTF8(lang))) {
        log->debug("Setting language to: {}", lang);
        locale_ = std::make_unique<wxLocale>(info->Language, wxLOCALE_DONT_LOAD_DEFAULT);
        if (locale_->IsOk() && !locale_->AddCatalog(config::CATALOG))
            std::cout << "Langauage catalog not successfully loaded" << std::endl;
    } else {
        log->debug("Cannot find langauge: {}", lang);
        const wxLanguageInfo* fallback = wxLocale::FindLanguageInfo(service::LocaleSettings::DEFAULT);
        locale_ = std::make_unique<wxLocale>(fallback ? fallback->Language : wxLANGUAGE_ENGLISH_US,
                                             wxLOCALE_DONT_LOAD_DEFAULT);
    }
}

bool AltrixApp::OnExceptionInMainLoop() {
    ErrorHandler::HandleCurrentException();
    return true;
}

void AltrixApp::OnUnhandledException() { ErrorHandler::HandleCurrentException(); }

void AltrixApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    // A failure of one handler is reported here, so it never unwinds through the toolkit.
    try {
        if (!profile_) return wxApp::CallEventHandler(handler, functor, event);
        auto started = std::chrono::steady_clock::now();
        wxApp::CallEventHandler(handler, functor, event);
        profile_->record(typeid(event).name() + std::string(" ") + std::to_string(event.GetEventType()),
                         std::chrono::steady_clock::now() - started);
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

void AltrixApp::ProcessPendingEvents() {
    try {
        wxApp::ProcessPendingEvents();
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

void AltrixApp::startProfiling() { profile_ = std::make_unique<EventProfile>(); }

void AltrixApp::writeProfile(const std::filesystem::path& file) const {
    if (profile_) profile_->write(file);
}

namespace {

// The toolkit's start. The program draws nothing with OpenGL, so the toolkit is told not to
// probe it: the probe loads and sets up the GL drivers (tens of milliseconds of every start).
// Only for the toolkit's own start, which is where it reads the setting: processes started
// later (the web engine's) get the environment as it was. A GDK_GL of the user's is kept.
bool startToolkit(int argc, char** argv) {
    const bool probeOff = std::getenv("GDK_GL") == nullptr;
    if (probeOff) setenv("GDK_GL", "disable", 0);
    const bool started = wxEntryStart(argc, argv);
    if (probeOff) unsetenv("GDK_GL");
    return started;
}

}  // namespace

bool startApplication(int argc, char** argv, const Options& options) {
    // Asked before start-up's work, which may take a while: a display that answers now and no
    // longer once the toolkit failed to start was lost meanwhile.
    const bool hadDisplay = displayAnswers();
    // A logout or shut-down during start-up's work ends the program once that work is over.
    noteSignalsUntilToolkitRuns();
    pausePoint("start-up");
    try {
        startUp(options);
    } catch (const FolderInUse& e) {
        // Another program works on this save folder: this one says so and ends, having written
        // nothing (the log is not open yet). The session's end ends the box, and the program
        // with status 0.
        if (const int signal = PreCheckMessage(e.what())) throw EndedDuringStart(signal);
        return false;
    } catch (const RebuildCancelled&) {
        // The session ended during the game-data rebuild: `run` ends the program with status 0.
        throw;
    } catch (const UnusableSaveFolder& e) {
        // No save folder to work in (the path is a file): told as it stands, no error report.
        if (const int signal = PreCheckMessage(e.what())) throw EndedDuringStart(signal);
        return false;
    } catch (...) {
        ErrorHandler::HandleCurrentException();
        return false;
    }
    pausePoint("toolkit-start");
    auto* app = new AltrixApp();
    wxApp::SetInstance(app);
    // The toolkit's own messages go to standard error until it runs: it would show them in a
    // message box, which without a display ends the process.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    const bool started = startToolkit(argc, argv);
    if (!started && hadDisplay && !displayAnswers()) endOnLostDisplay();
    if (started) {
        // Its messages are the toolkit's to show again.
        delete wxLog::SetActiveTarget(nullptr);
        // A logout, a shut-down or the loss of the display close the program as Quit does.
        installOrderlyClose();
        // The menus' own images tell what their entries are: shown, whatever the desktop's setting.
        showMenuImages();
    }
    if (!started || !app->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    installAssertHandler();
    installServiceBridge();
    // A change that cannot be saved is told in the window, once per reason.
    service::installSaveFailureReporting(config::saveDB);
    // So is a save folder found moved or replaced during the session, once, in the bar.
    installLostFolderTelling();
    // The main window reopens the previous run's fits that still load (read without calculating).
    MainFrame::fitLoads = [](int fitID) { return service::Fit::getInstance().getFit(fitID, false, true) != nullptr; };
    return true;
}

MainFrame* openMainWindow(const Options& options) {
    pausePoint("main-window");
    auto* frame = new MainFrame(wxString::FromUTF8(windowTitle(options)));
    ErrorHandler::SetParent(frame);
    // What start-up met without failing (a read-only saved-data file) is told once the window
    // shows, in the toolkit's own dialog: the end of the session (closeInOrder) can end it. The
    // boxes show one after another, each once the one before is closed (not one from within the
    // loop of another), none once the session ends; and they are no children of the main window
    // (nor of each other), as the end of the session deletes the window, with its children,
    // while a box's loop may still run.
    if (!startupNotices().empty())
        wxTheApp->CallAfter([notices = startupNotices()] {
            for (const std::string& notice : notices) {
                if (sessionEnding()) return;
                NoticeDialog box(nullptr, notice, "altrix", wxOK | wxICON_WARNING | wxDIALOG_NO_PARENT);
                box.ShowModal();
            }
        });
    return frame;
}

void runEventLoop(const Options& options) {
    auto* app = static_cast<AltrixApp*>(wxTheApp);
    std::filesystem::path profileFile;
    if (options.profile_path) {
        profileFile = EventProfile::fileName(*options.profile_path, std::chrono::system_clock::now());
        logging::get("altrix")->debug("Starting altrix with a profiler, saving to {}", profileFile.string());
        app->startProfiling();
    }
    app->OnRun();
    if (!profileFile.empty()) app->writeProfile(profileFile);
    ErrorHandler::SetParent(nullptr);
}

void finishApplication() {
    ErrorHandler::SetParent(nullptr);
    service::setUiBridge(nullptr);
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    shutDown();
}

int run(int argc, char** argv, const Options& options, std::function<void(MainFrame&)> onShown) {
    try {
        if (!startApplication(argc, argv, options)) return 1;
    } catch (const RebuildCancelled& cancelled) {
        logging::get("altrix")->info("{}", cancelled.what());
        std::cerr << cancelled.what() << std::endl;
        return 0;
    } catch (const EndedDuringStart& ended) {
        std::cerr << ended.what() << std::endl;
        return 0;
    }
    MainFrame* frame = openMainWindow(options);
    if (onShown) wxTheApp->CallAfter([frame, onShown] { onShown(*frame); });
    // The web API service and its token validation, once the main window exists.
    wxTheApp->CallAfter([] { startTokenValidation(); });
    runEventLoop(options);
    finishApplication();
    return 0;
}

}  // namespace altrix::gui
