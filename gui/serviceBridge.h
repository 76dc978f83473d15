#pragma once
// The services' way into the interface: events posted to the main window, deferred calls on
// the main thread, yes/no questions and the available translations, through wxWidgets.

#include "service/uiBridge.h"

#include <wx/weakref.h>

class wxWindow;

namespace altrix::gui {

// For a box of the program (a message, a question, the sign-on dialog) while it lives: the
// window the box goes over is the program's window the player works in (the active one), else
// the main window; when it goes, that window and its control that had the keys get them back.
// Left alone, the window manager would hand them to the main window once the box closed.
class KeysGoBack {
public:
    KeysGoBack();
    ~KeysGoBack();
    KeysGoBack(const KeysGoBack&) = delete;
    KeysGoBack& operator=(const KeysGoBack&) = delete;
    // The window the box goes over; null when the program shows none.
    wxWindow* window() const { return window_; }

private:
    wxWeakRef<wxWindow> window_;
    wxWeakRef<wxWindow> focused_;
};

class WxUiBridge : public service::UiBridge {
public:
    void postEvent(const std::string& name, const std::vector<int>& fitIDs) override;
    void postFitChanged(const std::vector<int>& fitIDs, const std::string& action,
                        const std::vector<int>& typeIDs) override;
    void postItemChangedInplace(int fitID, const std::any& oldObject, const std::any& newObject) override;
    void callAfter(std::function<void()> call) override;
    bool askYesNo(const std::string& title, const std::string& message) override;
    std::map<std::string, service::LanguageInfo> availableTranslations(const std::string& catalog) override;
    void openInBrowser(const std::string& url) override;
    void showError(const std::string& title, const std::string& message) override;
    void showInfo(const std::string& title, const std::string& message) override;
    void postSsoEvent(const std::string& name, int ssoCharacterID) override;
    std::optional<std::string> showSsoLogin(const std::string& serverName, bool startLocalServer) override;
    void handleApiError(const service::APIException& error) override;
};

// Installs the wxWidgets bridge for the services, and has the fit service drop a deleted fit's
// command history.
void installServiceBridge();

}  // namespace altrix::gui
