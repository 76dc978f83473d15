/*
 * Carries out actions that concern a fit as a whole: its name, security settings, fitting
 * restrictions, ship mode and the exchange of items by a map. Each wraps calculation commands in
 * an internal history and then closes, but the closing differs: renaming only commits and
 * announces the name, the security commands recalculate without filling, and the others go through
 * finish. Undoing a command has to close the same kind of way as performing it. The restrictions
 * flag is switched outside the history, so its command must turn it back by itself.
 */
#include "gui/fitCommands/gui/fitLevel.h"

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/fitLevel.h"
#include "gui/fitCommands/calc/localModules.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/uiBridge.h"

#include <memory>

namespace altrix::fitCommands {

namespace {
// Flush, recalculate, commit and a plain FitChanged: the security commands do not fill.
void closeWithoutFill(int fitID) {
    // The order matters: pending changes are flushed before the recalculation, and the event goes
    // out last, so that listeners find the new figures already committed.
    morvast::db::flush();
    service::Fit::getInstance().recalc(std::optional<int>(fitID));
    morvast::db::commit();
    postFitChanged(fitID);
}
}  // namespace

// ---------------------------------------------------------------- name

GuiRenameFitCommand::GuiRenameFitCommand(int fitID, std::string name)
    : GuiCommand("Rename Fit", fitID), name_(morvast::fitNameWithinLimit(name)) {}

// A name does not enter into the calculation, so there is neither a recalculation nor a FitChanged
// here, just an event of its own.
void GuiRenameFitCommand::close() {
    morvast::db::commit();
    service::uiBridge()->postEvent("FitRenamed", {fitID});
}

bool GuiRenameFitCommand::perform() {
    bool success = internalHistory.submit(std::make_shared<CalcFitRenameCommand>(fitID, name_));
    close();
    return success;
}

// Goes through the history directly, since undoFully would not end in the close that belongs to a
// rename.
bool GuiRenameFitCommand::revert() {
    bool success = internalHistory.undoAll();
    close();
    return success;
}

// ---------------------------------------------------------------- security

GuiChangeFitPilotSecurityCommand::GuiChangeFitPilotSecurityCommand(int fitID, std::optional<double> secStatus)
    : GuiCommand("Change Fit Pilot Security", fitID), secStatus_(secStatus) {}

bool GuiChangeFitPilotSecurityCommand::perform() {
    bool success = internalHistory.submit(std::make_shared<CalcChangeFitPilotSecurityCommand>(fitID, secStatus_));
    closeWithoutFill(fitID);
    return success;
}

// Undoes the history by hand so that closeWithoutFill can follow, as it does in perform.
bool GuiChangeFitPilotSecurityCommand::revert() {
    bool success = internalHistory.undoAll();
    closeWithoutFill(fitID);
    return success;
}

GuiChangeFitSystemSecurityCommand::GuiChangeFitSystemSecurityCommand(int fitID, morvast::FitSystemSecurity secStatus)
    : GuiCommand("Change Fit System Security", fitID), secStatus_(secStatus) {}

bool GuiChangeFitSystemSecurityCommand::perform() {
    bool success = internalHistory.submit(std::make_shared<CalcChangeFitSystemSecurityCommand>(fitID, secStatus_));
    closeWithoutFill(fitID);
    return success;
}

bool GuiChangeFitSystemSecurityCommand::revert() {
    bool success = internalHistory.undoAll();
    closeWithoutFill(fitID);
    return success;
}

// ---------------------------------------------------------------- fitting restrictions

GuiToggleFittingRestrictionsCommand::GuiToggleFittingRestrictionsCommand(int fitID)
    : GuiCommand("Toggle Fitting Restrictions", fitID) {}

// Switches the flag over and works the same in both directions, so revert restores the old value
// only if perform has switched it exactly once. False means the fit was not found and nothing
// changed.
bool GuiToggleFittingRestrictionsCommand::flip() {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) return false;
    fit->ignoreRestrictions = !fit->ignoreRestrictions;
    return true;
}

bool GuiToggleFittingRestrictionsCommand::perform() {
    if (!flip()) return false;
    // Needs no null check, as flip has just found the fit. The flag read below is the new one:
    // false means that restrictions now apply and modules breaking them have to go.
    auto fit = service::Fit::getInstance().getFit(fitID);
    bool success = true;
    if (!fit->ignoreRestrictions) {
        bool anySubmitted = false, anyRemoved = false;
        // Runs from the end so that a removal cannot disturb the positions still to be visited.
        // The counter is a signed int because the loop ends when it falls to -1.
        for (int position = static_cast<int>(fit->modules.size()) - 1; position >= 0; --position) {
            auto module = fit->modules[static_cast<std::size_t>(position)];
            if (module->isEmpty() || module->fits(*fit, false)) continue;
            anySubmitted = true;
            anyRemoved = internalHistory.submit(std::make_shared<CalcRemoveLocalModulesCommand>(
                             fitID, std::vector<int>{position})) ||
                         anyRemoved;
        }
        // Fails only if there were modules to remove and none could be. No misfits gives true,
        // three misfits with one removed gives true, three with none removed gives false.
        success = !anySubmitted || anyRemoved;
    }
    finish(true, true, true, std::nullopt);
    return success;
}

bool GuiToggleFittingRestrictionsCommand::revert() {
    // The flag is not part of the history, so undoAll would leave it switched. The dummies are put
    // back before the removals are undone, as finish ran after those removals in perform.
    flip();
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false, std::nullopt);
    return success;
}

// ---------------------------------------------------------------- mode

GuiChangeShipModeCommand::GuiChangeShipModeCommand(int fitID, int itemID)
    : GuiCommand("Change Ship Mode", fitID), itemID_(itemID) {}

bool GuiChangeShipModeCommand::perform() {
    bool success = internalHistory.submit(std::make_shared<CalcChangeShipModeCommand>(fitID, itemID_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeShipModeCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- rebase

GuiRebaseItemsCommand::GuiRebaseItemsCommand(int fitID, std::map<int, int> rebaseMap)
    : GuiCommand("Rebase Items", fitID), rebaseMap_(std::move(rebaseMap)) {}

bool GuiRebaseItemsCommand::perform() {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (fit) {
        // An item not in the map gives no value and is left as it is.
        auto mapped = [&](int itemID) -> std::optional<int> {
            auto it = rebaseMap_.find(itemID);
            return it == rebaseMap_.end() ? std::nullopt : std::optional<int>(it->second);
        };
        for (std::size_t i = 0; i < fit->modules.size(); ++i) {
            const int position = static_cast<int>(i);
            auto module = fit->modules[i];
            if (module->isEmpty()) continue;
            if (auto to = mapped(module->item()->ID))
                internalHistory.submit(std::make_shared<CalcRebaseItemCommand>(fitID, "modules", position, *to));
            // Read again because the rebase may have put another module object at this position,
            // and the charge has to come from the one now in the fit. Module and charge are mapped
            // independently, so either can change without the other.
            module = fit->modules[i];
            if (module->charge())
                if (auto to = mapped(module->charge()->ID))
                    internalHistory.submit(std::make_shared<CalcChangeModuleChargesCommand>(
                        fitID, false, ChargeMap{{position, *to}}, false, false));
        }
        // `container` must name the same list as `list`, since the command gets only that name and
        // a position. Walking upwards relies on a rebase leaving the order and length of the list
        // as they are.
        auto rebaseList = [&](const char* container, const auto& list) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i]->item())
                    if (auto to = mapped(list[i]->item()->ID))
                        internalHistory.submit(
                            std::make_shared<CalcRebaseItemCommand>(fitID, container, static_cast<int>(i), *to));
        };
        rebaseList("drones", fit->drones);
        rebaseList("fighters", fit->fighters);
        rebaseList("implants", fit->implants);
        rebaseList("boosters", fit->boosters);
        // Cargo is copied first because the batches below change the list being read. The copy
        // also has each stack mapped once: with 10 to 20 and 20 to 30 in the map, a stack of 10
        // ends as 20 and is not carried on to 30.
        std::vector<std::pair<int, std::int64_t>> stacks;
        for (const auto& stack : fit->cargo) stacks.emplace_back(stack->itemID(), stack->amount);
        for (const auto& [itemID, amount] : stacks)
            if (auto to = mapped(itemID))
                internalHistory.submitBatch({std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, amount}),
                                             std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{*to, amount})});
    }
    finish(true, true, false, std::nullopt);
    // True if the history holds at least one command. A missing fit or a map that matches nothing
    // gives false, though the close has run.
    return !internalHistory.empty();
}

bool GuiRebaseItemsCommand::revert() { return undoFully(); }

}  // namespace altrix::fitCommands
