#include "gui/altrixApp.h"

#include "config.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "utils/eventProfile.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <wx/intl.h>
#include <wx/wx.h>

namespace altrix::gui {

AltrixApp::AltrixApp() = default;
AltrixApp::~AltrixApp() = default;

bool AltrixApp::OnInit() {
    // Interface translations: the `locale` folder beside the program, catalogue "lang".
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
        wxString::FromUTF8((config::altrixPath / "locale").string()));
    int language = wxLANGUAGE_ENGLISH_US;
    if (config::language)
        if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(wxString::FromUTF8(*config::language)))
            language = info->Language;
    wxLog::EnableLogging(false);
    locale_ = std::make_unique<wxLocale>();
    if (!locale_->Init(language, wxLOCALE_DONT_LOAD_DEFAULT)) locale_->Init(wxLANGUAGE_ENGLISH_US, wxLOCALE_DONT_LOAD_DEFAULT);
    locale_->AddCatalog(config::CATALOG);
    wxLog::EnableLogging(true);
    return true;
}

bool AltrixApp::OnExceptionInMainLoop() {
    ErrorHandler::HandleCurrentException();
    return true;
}

void AltrixApp::OnUnhandledException() { ErrorHandler::HandleCurrentException(); }

void AltrixApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    if (!profile_) return wxApp::CallEventHandler(handler, functor, event);
    auto started = std::chrono::steady_clock::now();
    wxApp::CallEventHandler(handler, functor, event);
    profile_->record(typeid(event).name() + std::string(" ") + std::to_string(event.GetEventType()),
                     std::chrono::steady_clock::now() - started);
}

void AltrixApp::startProfiling() { profile_ = std::make_unique<EventProfile>(); }

void AltrixApp::writeProfile(const std::filesystem::path& file) const {
    if (profile_) profile_->write(file);
}

int run(int argc, char** argv, const Options& options, std::function<void(MainFrame&)> onShown) {
    try {
        startUp(options);
    } catch (...) {
        ErrorHandler::HandleCurrentException();
        return 1;
    }

    auto* app = new AltrixApp();
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv) || !app->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    auto* frame = new MainFrame(wxString::FromUTF8(windowTitle(options)));
    ErrorHandler::SetParent(frame);
    if (onShown) app->CallAfter([frame, onShown] { onShown(*frame); });
    std::filesystem::path profileFile;
    if (options.profile_path) {
        profileFile = EventProfile::fileName(*options.profile_path, std::chrono::system_clock::now());
        logging::get("altrix")->debug("Starting altrix with a profiler, saving to {}", profileFile.string());
        app->startProfiling();
    }
    app->OnRun();
    if (!profileFile.empty()) app->writeProfile(profileFile);
    ErrorHandler::SetParent(nullptr);
    app->OnExit();
    wxEntryCleanup();
    shutDown();
    return 0;
}

}  // namespace altrix::gui
