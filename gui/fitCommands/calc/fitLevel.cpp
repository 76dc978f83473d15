/*
 * Changes properties of the fit itself (name, pilot and system security, ship mode) and swaps the
 * base item of one object in its lists. Do finds the fit by ID, keeps the old value and writes the
 * new one. Undo either runs the same command with the old value or, where stored and effective
 * values can differ, writes the stored field directly. A saved value is meaningful only after a Do
 * that made its change.
 */
#include "gui/fitCommands/calc/fitLevel.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace altrix::fitCommands {

namespace {
auto& fitLevelLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.fitLevel");
    return logger;
}

std::shared_ptr<morvast::Fit> basicFit(int fitID) { return service::Fit::getInstance().getFit(fitID, false, true); }

// Calls `visit` with the object at the position of the named list (none when there is none).
template <class Visit>
void withObject(morvast::Fit& fit, const std::string& container, int position, Visit&& visit) {
    // An unknown list name calls `visit` not at all, so the caller needs a default result. An
    // empty module slot is passed on as null, like a missing object. The shared pointer is held
    // only for the length of the call, so `visit` must not keep the raw one.
    if (container == "modules") {
        auto module = at(fit.modules, position);
        visit(module && !module->isEmpty() ? module.get() : static_cast<morvast::Module*>(nullptr));
    } else if (container == "drones") {
        visit(at(fit.drones, position).get());
    } else if (container == "fighters") {
        visit(at(fit.fighters, position).get());
    } else if (container == "implants") {
        visit(at(fit.implants, position).get());
    } else if (container == "boosters") {
        visit(at(fit.boosters, position).get());
    }
}
}  // namespace

// ---------------------------------------------------------------- name

CalcFitRenameCommand::CalcFitRenameCommand(int fitID, std::string name) : CalcCommand(fitID), name_(std::move(name)) {}

bool CalcFitRenameCommand::Do() {
    fitLevelLog()->debug("Doing renaming of fit {} to {}", fitID, name_);
    auto fit = basicFit(fitID);
    if (!fit) return false;
    // savedName is left untouched here, so without an earlier change Undo finds none and refuses.
    if (fit->name == name_) return inPlaceAnswer();
    savedName = fit->name;
    fit->name = name_;
    return true;
}

bool CalcFitRenameCommand::Undo() {
    fitLevelLog()->debug("Undoing renaming of fit {} to {}", fitID, name_);
    if (!savedName) return false;
    CalcFitRenameCommand back(fitID, *savedName);
    return restoring(back).Do();
}

// ---------------------------------------------------------------- pilot security

CalcChangeFitPilotSecurityCommand::CalcChangeFitPilotSecurityCommand(int fitID, std::optional<double> secStatus)
    : CalcCommand(fitID), secStatus_(secStatus) {}

bool CalcChangeFitPilotSecurityCommand::Do() {
    fitLevelLog()->debug("Doing changing pilot security status of fit {}", fitID);
    auto fit = basicFit(fitID);
    if (!fit) return false;
    if (fit->pilotSecurity == secStatus_) return inPlaceAnswer();
    savedSecStatus = fit->pilotSecurity;
    fit->pilotSecurity = secStatus_;
    return true;
}

// An empty saved value is passed on without a test, because having no pilot security set is a
// valid state to restore.
bool CalcChangeFitPilotSecurityCommand::Undo() {
    fitLevelLog()->debug("Undoing changing pilot security status of fit {}", fitID);
    CalcChangeFitPilotSecurityCommand back(fitID, savedSecStatus);
    return restoring(back).Do();
}

// ---------------------------------------------------------------- system security

CalcChangeFitSystemSecurityCommand::CalcChangeFitSystemSecurityCommand(int fitID,
                                                                       std::optional<morvast::FitSystemSecurity> secStatus)
    : CalcCommand(fitID), secStatus_(secStatus) {}

bool CalcChangeFitSystemSecurityCommand::Do() {
    fitLevelLog()->debug("Doing changing system security status of fit {}", fitID);
    auto fit = basicFit(fitID);
    if (!fit) return false;
    // Compares with the effective value, not the stored one: asking for what already applies is
    // refused even when nothing is stored. An empty request never equals it, so clearing the
    // stored value always goes through.
    if (secStatus_ == std::optional<morvast::FitSystemSecurity>(fit->getSystemSecurity())) return false;
    savedSecStatus = fit->systemSecurity;
    fit->systemSecurity = secStatus_;
    return true;
}

// Assigns the field directly and so bypasses the comparison in Do.
bool CalcChangeFitSystemSecurityCommand::Undo() {
    fitLevelLog()->debug("Undoing changing system security status of fit {}", fitID);
    // The stored value comes back as it was, none included.
    auto fit = basicFit(fitID);
    if (!fit) return false;
    fit->systemSecurity = savedSecStatus;
    return true;
}

// ---------------------------------------------------------------- mode

CalcChangeShipModeCommand::CalcChangeShipModeCommand(int fitID, int itemID) : CalcCommand(fitID), itemID_(itemID) {}

bool CalcChangeShipModeCommand::Do() {
    fitLevelLog()->debug("Doing changing ship mode to {} for fit {}", itemID_, fitID);
    auto fit = this->fit();
    if (!fit) return false;
    auto item = service::Market::getInstance().getItem(itemID_);
    if (!item) return false;
    std::unique_ptr<morvast::Mode> mode;
    try {
        // Built before anything is saved or changed, so an item that the constructor rejects
        // leaves the fit and the saved IDs as they were.
        mode = std::make_unique<morvast::Mode>(item);
    } catch (const std::invalid_argument&) {
        return false;
    }
    // Both values are read before setMode replaces them. They are kept apart because a mode can be
    // in effect without its ID being stored.
    savedItemID = fit->mode() ? std::optional<int>(fit->mode()->item()->ID) : std::nullopt;
    savedModeID = fit->modeID;
    fit->setMode(std::move(mode));
    return true;
}

bool CalcChangeShipModeCommand::Undo() {
    fitLevelLog()->debug("Undoing changing ship mode to {} for fit {}", itemID_, fitID);
    // No saved item means the fit had no mode before, so the new one is taken off. Before a
    // successful Do the field is empty as well, so Undo must not be called then.
    if (!savedItemID) {
        auto fit = this->fit();
        if (!fit) return false;
        fit->setMode(nullptr);
        return true;
    }
    // The temporary command saves into its own fields, so savedModeID here still holds the value
    // from before the first change.
    if (!CalcChangeShipModeCommand(fitID, *savedItemID).Do()) return false;
    // The saved data goes back as it was: a default mode never stored stays unstored.
    if (auto fit = this->fit()) fit->modeID = savedModeID;
    return true;
}

// ---------------------------------------------------------------- rebase

CalcRebaseItemCommand::CalcRebaseItemCommand(int fitID, std::string containerName, int position, int itemID)
    : CalcCommand(fitID), containerName_(std::move(containerName)), position_(position), itemID_(itemID) {}

bool CalcRebaseItemCommand::Do() {
    fitLevelLog()->debug("Doing rebase of {} at position {} to {} for fit {}", containerName_, position_, itemID_, fitID);
    auto fit = this->fit();
    if (!fit) return false;
    // Stays false when the list name is unknown, when the object or item is missing, or when the
    // rebase throws.
    bool success = false;
    // The lambda is generic because each list holds a different type; all it needs from them is
    // item() and rebase().
    withObject(*fit, containerName_, position_, [&](auto* object) {
        if (!object || !object->item()) {
            fitLevelLog()->warn("Unable to get old item ID");
            return;
        }
        auto item = service::Market::getInstance().getItem(itemID_);
        if (!item) {
            fitLevelLog()->warn("Unable to fetch new item");
            return;
        }
        // Read before the rebase, after which item() would no longer give the old one. It reaches
        // savedItemID only once the rebase has gone through, so a failed Do leaves nothing new to
        // undo.
        const int oldItemID = object->item()->ID;
        try {
            object->rebase(item);
        } catch (const std::exception&) {
            return;
        }
        savedItemID = oldItemID;
        success = true;
    });
    return success;
}

// Rebases whatever stands at the same position back to the old item, so the list must be in the
// order it had after Do.
bool CalcRebaseItemCommand::Undo() {
    fitLevelLog()->debug("Undoing rebase of {} at position {} to {} for fit {}", containerName_, position_, itemID_, fitID);
    return savedItemID && CalcRebaseItemCommand(fitID, containerName_, position_, *savedItemID).Do();
}

}  // namespace altrix::fitCommands
