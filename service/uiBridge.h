#pragma once
// How the services reach the interface without depending on it. The interface layer installs
// its implementation at start-up; tests install a fake. Until one is installed, events and
// deferred calls are dropped (and logged at debug level), questions are answered "no" and no
// translations are known.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix::service {

class APIException;

// What the toolkit knows of one interface language.
struct LanguageInfo {
    std::string canonicalName;  // such as "fr_FR"
    std::string description;    // such as "French"
};

class UiBridge {
public:
    virtual ~UiBridge() = default;

    // Posts a global event ("FitChanged", "FitRemoved", ...) with the fit identifiers it
    // concerns to the main window. Safe from any thread; handlers run later on the main thread.
    virtual void postEvent(const std::string& name, const std::vector<int>& fitIDs) = 0;
    // ---- FitChanged from the module commands, with the action word ("modadd" or "moddel")
    // and the item identifiers added or removed. An interface that does not read them gets
    // the plain event.
    virtual void postFitChanged(const std::vector<int>& fitIDs, const std::string& action,
                                const std::vector<int>& typeIDs) {
        (void)action;
        (void)typeIDs;
        postEvent("FitChanged", fitIDs);
    }
    // ---- end FitChanged with an action
    // ---- ItemChangedInplace: an item of the fit was swapped for a variant in the same place;
    // the objects are the fit model's (shared pointers to the saved objects). Dropped by an
    // interface that does not follow such swaps.
    virtual void postItemChangedInplace(int fitID, const std::any& oldObject, const std::any& newObject) {
        (void)fitID;
        (void)oldObject;
        (void)newObject;
    }
    // ---- end ItemChangedInplace
    // Runs `call` later on the main thread. Safe from any thread.
    virtual void callAfter(std::function<void()> call) = 0;
    // Asks the user a yes/no question (main thread only); true for yes.
    virtual bool askYesNo(const std::string& title, const std::string& message) = 0;
    // The interface languages for which a translation catalogue of `catalog` exists, by code.
    virtual std::map<std::string, LanguageInfo> availableTranslations(const std::string& catalog) = 0;

    // ---- sign-on and the web API
    // Posts "SsoLogin" (with the record identifier of the SSO character just signed in) or
    // "SsoLogout" (with that of the one just removed) to the main window. Safe from any thread.
    virtual void postSsoEvent(const std::string& name, int ssoCharacterID) { postEvent(name, {ssoCharacterID}); }
    // Shows the sign-on dialog modally for the server (main thread); the dialog opens the login
    // page through the web API service, with the callback server when `startLocalServer`.
    // Returns the pasted text when the dialog ended with OK, none otherwise.
    virtual std::optional<std::string> showSsoLogin(const std::string& serverName, bool startLocalServer) {
        (void)serverName;
        (void)startLocalServer;
        return std::nullopt;
    }
    // Opens the address in the user's web browser.
    virtual void openInBrowser(const std::string& url) { (void)url; }
    // An error message box over the main window.
    virtual void showError(const std::string& title, const std::string& message) {
        (void)title;
        (void)message;
    }
    // An information message box kept above every other window.
    virtual void showInfo(const std::string& title, const std::string& message) {
        (void)title;
        (void)message;
    }
    // The web API error handler: explains an invalid token or a time-out to the user.
    virtual void handleApiError(const APIException& error) { (void)error; }
    // ---- end sign-on
};

// Installs the bridge (null restores the silent default).
void setUiBridge(std::shared_ptr<UiBridge> bridge);
// The installed bridge, or the silent default; never null.
std::shared_ptr<UiBridge> uiBridge();

}  // namespace altrix::service
