#pragma once
// How the services reach the interface without depending on it. The interface layer installs
// its implementation at start-up; tests install a fake. Until one is installed, events and
// deferred calls are dropped (and logged at debug level), questions are answered "no" and no
// translations are known.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altrix::service {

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
};

// Installs the bridge (null restores the silent default).
void setUiBridge(std::shared_ptr<UiBridge> bridge);
// The installed bridge, or the silent default; never null.
std::shared_ptr<UiBridge> uiBridge();

}  // namespace altrix::service
