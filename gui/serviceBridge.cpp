/*
 * Carries out what the services ask of the interface, through wxWidgets. The post methods build an
 * event and queue it on the main window, where handlers take it up later; without a main window
 * the request is dropped. The show and ask methods block in a modal box, each holding a KeysGoBack
 * that supplies the parent window and returns the keyboard focus afterwards. installServiceBridge
 * has to run before the services can reach this bridge.
 */
#include "gui/serviceBridge.h"

#include "gui/errorHandler.h"
#include "gui/esiWindows.h"
#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "service/esiAccess.h"
#include "service/esiFittings.h"
#include "service/fit.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

// The logger is fetched on the first call and kept for the later ones.
auto serviceBridgeLog() {
    static auto logger = logging::get("gui.serviceBridge");
    return logger;
}

// An empty list gives an empty id, which a handler has to test for; ShipBrowser::onFitRenamed
// returns at once on it.
FitID firstFit(const std::vector<int>& fitIDs) {
    return fitIDs.empty() ? FitID() : FitID(fitIDs.front());
}

// The event a service names, or null for a name the interface does not know.
wxEvent* makeEvent(const std::string& name, const std::vector<int>& fitIDs) {
    if (name == "FitChanged") return new FitChanged(std::vector<FitID>(fitIDs.begin(), fitIDs.end()));
    // The temporary event dies with this statement, so Clone makes the heap copy that wxQueueEvent
    // will own.
    if (name == "FitRenamed") return FitRenamed(firstFit(fitIDs)).Clone();
    if (name == "FitRemoved") return FitRemoved(firstFit(fitIDs)).Clone();
    if (name == "FitNotesChanged") return FitNotesChanged().Clone();
    if (name == "CharListUpdated") return CharListUpdated().Clone();
    if (name == "CharChanged") return CharChanged().Clone();
    // Here the list carries a profile's id in its first place. The emptiness test must come before
    // front(), which is undefined on an empty list; an empty list therefore ends in the null
    // below.
    if (name == "TargetProfileChanged" && !fitIDs.empty()) return TargetProfileChanged(fitIDs.front()).Clone();
    if (name == "TargetProfileRemoved" && !fitIDs.empty()) return TargetProfileRemoved(fitIDs.front()).Clone();
    return nullptr;
}

}  // namespace

// Must be built before the box opens, since opening it moves the focus. The focused control is
// remembered only along with a visible top-level window; with the main window as fallback just the
// window is raised again.
KeysGoBack::KeysGoBack() {
    wxWindow* focused = wxWindow::FindFocus();
    wxWindow* top = focused ? wxGetTopLevelParent(focused) : nullptr;
    if (top && top->IsShownOnScreen() && !top->IsBeingDeleted()) {
        window_ = top;
        focused_ = focused;
    } else {
        window_ = MainFrame::getInstanceIfAny();
    }
}

KeysGoBack::~KeysGoBack() {
    // The references are weak and turn null if a window is destroyed while the box is open, so
    // both are tested again here.
    if (!window_ || window_->IsBeingDeleted() || !window_->IsShownOnScreen()) return;
    // The window is raised before its control takes the focus, as the control can get the keys
    // only in the active window.
    window_->Raise();
    if (focused_ && focused_->IsShownOnScreen() && focused_->IsEnabled()) focused_->SetFocus();
}

void WxUiBridge::postEvent(const std::string& name, const std::vector<int>& fitIDs) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    // Tested before the event is made, so that no event is left without an owner.
    if (!frame) return;
    wxEvent* event = makeEvent(name, fitIDs);
    if (!event) {
        serviceBridgeLog()->warn("A service posted the unknown event {}", name);
        return;
    }
    wxQueueEvent(frame, event);
}

void WxUiBridge::postFitChanged(const std::vector<int>& fitIDs, const std::string& action,
                                const std::vector<int>& typeIDs) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    // An empty action is passed on as no value, so handlers need not tell an empty string from a
    // missing one.
    wxQueueEvent(frame, new FitChanged(std::vector<FitID>(fitIDs.begin(), fitIDs.end()),
                                       action.empty() ? std::nullopt : std::optional<std::string>(action), typeIDs));
}

void WxUiBridge::postItemChangedInplace(int fitID, const std::any& oldObject, const std::any& newObject) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    wxQueueEvent(frame, new ItemChangedInplace(oldObject, newObject, FitID(fitID)));
}

void WxUiBridge::postSsoEvent(const std::string& name, int ssoCharacterID) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    if (name == "SsoLogin")
        wxQueueEvent(frame, new SsoLogin(std::any(ssoCharacterID)));
    else if (name == "SsoLogout")
        wxQueueEvent(frame, new SsoLogout(ssoCharacterID));
    else
        serviceBridgeLog()->warn("A service posted the unknown event {}", name);
}

std::optional<std::string> WxUiBridge::showSsoLogin(const std::string& serverName, bool startLocalServer) {
    // Declared before the dialog and so destroyed after it: the focus goes back once the dialog is
    // gone.
    KeysGoBack keys;
    SsoLoginDialog dialog(keys.window(), serverName, startLocalServer);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.pastedText();
}

void WxUiBridge::handleApiError(const service::APIException& error) {
    // handleEsiError may itself throw. An APIException leaving it is shown as a message; anything
    // else goes to the error handler, which has to be called inside the catch block while the
    // exception is still current.
    try {
        handleEsiError(error);
    } catch (const service::APIException& e) {
        // The server's refusal, said as it gave it: no fault of the program.
        showError("SSO Error", service::esifits::answerText(e));
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

void WxUiBridge::callAfter(std::function<void()> call) {
    // The call runs later from the event loop, so whatever it captures must live until then.
    // Without an application object it is dropped.
    if (wxTheApp) wxTheApp->CallAfter(std::move(call));
}

void WxUiBridge::openInBrowser(const std::string& url) {
    // A failure is only logged; the caller learns nothing of it.
    if (!wxLaunchDefaultBrowser(wxString::FromUTF8(url))) serviceBridgeLog()->warn("The web browser could not be opened");
}

void WxUiBridge::showError(const std::string& title, const std::string& message) {
    KeysGoBack keys;
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title), wxOK | wxICON_ERROR, keys.window());
}

void WxUiBridge::showInfo(const std::string& title, const std::string& message) {
    KeysGoBack keys;
    wxMessageDialog box(keys.window(), wxString::FromUTF8(message), wxString::FromUTF8(title),
                        wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP);
    box.ShowModal();
}

bool WxUiBridge::askYesNo(const std::string& title, const std::string& message) {
    KeysGoBack keys;
    // wxMessageBox answers with wxYES, unlike ShowModal, which gives wxID_YES. Any other answer
    // counts as no.
    return wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title), wxYES_NO | wxICON_QUESTION,
                        keys.window()) == wxYES;
}

std::map<std::string, service::LanguageInfo> WxUiBridge::availableTranslations(const std::string& catalog) {
    std::map<std::string, service::LanguageInfo> languages;
    wxTranslations* translations = wxTranslations::Get();
    if (!translations) return languages;
    // The map is keyed by the code the catalog uses, while canonicalName takes wxWidgets' own
    // spelling when it knows the language. For an unknown code the name stays the code and the
    // description is left unset.
    for (const wxString& code : translations->GetAvailableTranslations(wxString::FromUTF8(catalog))) {
        service::LanguageInfo info;
        info.canonicalName = code.ToStdString();
        if (const wxLanguageInfo* known = wxLocale::FindLanguageInfo(code)) {
            info.canonicalName = known->CanonicalName.ToStdString();
            info.description = known->Description.ToUTF8().data();
        }
        languages.emplace(code.ToStdString(), info);
    }
    return languages;
}

void installServiceBridge() {
    service::setUiBridge(std::make_shared<WxUiBridge>());
    // The function captures nothing, so it may be called whatever windows exist.
    service::Fit::setCommandProcessorDropper([](int fitID) { fitCommands::dropCommandProcessor(fitID); });
}

}  // namespace altrix::gui
