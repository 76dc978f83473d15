/*
 * Changes what is projected onto a fit: modules, drones, fighters and other fits. The commands for
 * one kind of item build calculation commands in perform(), submit them to internalHistory and
 * pass finish() a recalculation flag; undoFully() unwinds that history. The commands for mixed
 * selections first reduce the selected objects to positions and IDs with sortProjectedItems(),
 * then feed one calculation command after another through a SelectionRun, which gathers success
 * and the flag. Modules and fighters are addressed by list position, which shifts on removal, so
 * code that removes several of them goes from the highest position down.
 */
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/lookups.h"

#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fighters.h"
#include "gui/fitCommands/calc/fitLinks.h"
#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/calc/projectedModules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace altrix::fitCommands {

namespace {
// Matches only when the any holds exactly a T*: a const T* or a smart pointer gives null, as does
// a stored null pointer, so callers need a single test.
template <class T>
T* objectIn(const std::any& item) {
    if (auto* const* object = std::any_cast<T*>(&item)) return *object;
    return nullptr;
}
}  // namespace

// Turns the selection's object pointers into values that do not depend on the objects staying
// alive: list positions for modules and fighters, item IDs for drones, fit IDs for fits. Objects
// of other types are ignored, and a missing fit gives empty lists.
ProjectedItems sortProjectedItems(int fitID, const std::vector<std::any>& items) {
    ProjectedItems out;
    auto fit = fitOf(fitID);
    if (!fit) return out;
    for (const auto& item : items) {
        if (auto* module = objectIn<morvast::Module>(item)) {
            // A module that is not in this fit's projected list has no index and is left out;
            // fighters are treated the same way below.
            if (auto index = fit->projectedModules.indexOf(module)) out.modules.push_back(static_cast<int>(*index));
        } else if (auto* drone = objectIn<morvast::Drone>(item)) {
            out.drones.push_back(drone->itemID());
        } else if (auto* fighter = objectIn<morvast::Fighter>(item)) {
            if (auto index = fit->projectedFighters.indexOf(fighter)) out.fighters.push_back(static_cast<int>(*index));
        } else if (auto* projected = objectIn<morvast::Fit>(item)) {
            // A projected fit without an ID cannot be named to the link commands, so it is
            // skipped.
            if (projected->ID) out.fits.push_back(*projected->ID);
        }
    }
    return out;
}

// ---------------------------------------------------------------- modules

GuiAddProjectedModuleCommand::GuiAddProjectedModuleCommand(int fitID, int itemID)
    : GuiCommand("Add Projected Module", fitID), itemID_(itemID) {}

// Only the item is chosen; the other fields of the record keep their ModuleInfo defaults. The
// command stays in a variable so that its recalculation answer can be read after it has run.
bool GuiAddProjectedModuleCommand::perform() {
    ModuleInfo info;
    info.itemID = itemID_;
    auto command = std::make_shared<CalcAddProjectedModuleCommand>(fitID, info);
    bool success = internalHistory.submit(command);
    finish(command->needsGuiRecalc(), true, false, std::nullopt);
    return success;
}

bool GuiAddProjectedModuleCommand::revert() { return undoFully(); }

GuiChangeProjectedModuleChargesCommand::GuiChangeProjectedModuleChargesCommand(int fitID, std::vector<int> positions,
                                                                               std::optional<int> chargeItemID)
    : GuiCommand("Change Projected Module Charges", fitID), positions_(std::move(positions)),
      chargeItemID_(chargeItemID) {}

bool GuiChangeProjectedModuleChargesCommand::perform() {
    // Built anew on each run because the map is moved into the command, while positions_ stays
    // intact for a redo. Positions 2 and 5 give two entries with the same charge.
    ChargeMap map;
    for (int position : positions_) map.emplace_back(position, chargeItemID_);
    auto command = std::make_shared<CalcChangeModuleChargesCommand>(fitID, true, std::move(map));
    bool success = internalHistory.submit(command);
    finish(command->needsGuiRecalc(), true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedModuleChargesCommand::revert() { return undoFully(); }

GuiChangeProjectedModuleMetasCommand::GuiChangeProjectedModuleMetasCommand(int fitID, std::vector<int> positions,
                                                                           int newItemID)
    : GuiCommand("Change Projected Module Metas", fitID), positions_(std::move(positions)), newItemID_(newItemID) {}

// Replaces each module by removing it and adding a record with the new item. Going from the
// highest position down keeps the remaining positions valid: for 1 and 4, removing 4 leaves 1 in
// place, while removing 1 first would shift the module at 4 to 3.
bool GuiChangeProjectedModuleMetasCommand::perform() {
    bool success = false;
    std::shared_ptr<CalcAddProjectedModuleCommand> lastAdd;
    auto fit = fitOf(fitID);
    for (int position : highestFirst(positions_)) {
        if (!fit || position < 0 || static_cast<std::size_t>(position) >= fit->projectedModules.size()) continue;
        auto module = fit->projectedModules[static_cast<std::size_t>(position)];
        // Empty slots and modules that already are the new item are passed over, so a selection
        // made up of those submits nothing and returns false.
        if (module->isEmpty() || module->item()->ID == newItemID_) continue;
        // Read before the removal is submitted; the copy keeps everything fromModule() recorded
        // except the item.
        auto info = *fromModule(module.get());
        info.itemID = newItemID_;
        auto add = std::make_shared<CalcAddProjectedModuleCommand>(fitID, info);
        if (internalHistory.submitBatch({std::make_shared<CalcRemoveProjectedModuleCommand>(fitID, position), add})) {
            success = true;
            // Only a pair that went through may answer for the recalculation, and the last one
            // counts; if none did, finish() gets false.
            lastAdd = add;
        }
    }
    finish(lastAdd && lastAdd->needsGuiRecalc(), true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedModuleMetasCommand::revert() { return undoFully(); }

GuiChangeProjectedModuleSpoolCommand::GuiChangeProjectedModuleSpoolCommand(int fitID, int position,
                                                                           std::optional<morvast::SpoolType> spoolType,
                                                                           std::optional<double> spoolAmount)
    : GuiCommand("Change Projected Module Spool", fitID), position_(position), spoolType_(spoolType),
      spoolAmount_(spoolAmount) {}

bool GuiChangeProjectedModuleSpoolCommand::perform() {
    bool success = internalHistory.submit(
        std::make_shared<CalcChangeModuleSpoolCommand>(fitID, true, position_, spoolType_, spoolAmount_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedModuleSpoolCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- drones

GuiAddProjectedDroneCommand::GuiAddProjectedDroneCommand(int fitID, int itemID)
    : GuiCommand("Add Projected Drone", fitID), itemID_(itemID) {}

bool GuiAddProjectedDroneCommand::perform() {
    // A new projection starts as a stack of one drone, switched on.
    DroneInfo info;
    info.itemID = itemID_;
    info.amount = 1;
    info.amountActive = 1;
    bool success = internalHistory.submit(std::make_shared<CalcAddProjectedDroneCommand>(fitID, info));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddProjectedDroneCommand::revert() { return undoFully(); }

GuiChangeProjectedDroneAmountCommand::GuiChangeProjectedDroneAmountCommand(int fitID, int itemID, int amount)
    : GuiCommand("Change Projected Drone Amount", fitID), itemID_(itemID), amount_(amount) {}

// An amount of 0 or less removes the whole stack through kAllDrones: 3 goes to the change command,
// 0 to the removal.
bool GuiChangeProjectedDroneAmountCommand::perform() {
    std::shared_ptr<Command> command;
    if (amount_ > 0)
        command = std::make_shared<CalcChangeProjectedDroneAmountCommand>(fitID, itemID_, amount_);
    else
        command = std::make_shared<CalcRemoveProjectedDroneCommand>(fitID, itemID_, kAllDrones);
    bool success = internalHistory.submit(command);
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedDroneAmountCommand::revert() { return undoFully(); }

GuiChangeProjectedDroneMetasCommand::GuiChangeProjectedDroneMetasCommand(int fitID, std::vector<int> itemIDs,
                                                                         int newItemID)
    : GuiCommand("Change Projected Drone Metas", fitID), itemIDs_(std::move(itemIDs)), newItemID_(newItemID) {}

// Stacks are found by item ID, which does not shift when another stack is removed, so the IDs are
// taken in the order given, without the sorting that positions need.
bool GuiChangeProjectedDroneMetasCommand::perform() {
    bool success = false;
    auto fit = fitOf(fitID);
    for (int itemID : itemIDs_) {
        // A stack that already has the new item is treated like a missing one: no lookup and no
        // command.
        auto stack = fit && itemID != newItemID_ ? fit->projectedDrones.findFirst(itemID) : nullptr;
        if (!stack) continue;
        // Copied out before the batch removes the stack, so that what fromDrone() recorded passes
        // on to the new item.
        DroneInfo info = *fromDrone(stack.get());
        info.itemID = newItemID_;
        // The batch stands left of the || so that it runs even after an earlier success; the other
        // way round, the short circuit would stop the work after the first replaced stack.
        success = static_cast<bool>(internalHistory.submitBatch({
                      std::make_shared<CalcRemoveProjectedDroneCommand>(fitID, itemID, kAllDrones),
                      std::make_shared<CalcAddProjectedDroneCommand>(fitID, info),
                  })) ||
                  success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedDroneMetasCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- fighters

GuiAddProjectedFighterCommand::GuiAddProjectedFighterCommand(int fitID, int itemID)
    : GuiCommand("Add Projected Fighter", fitID), itemID_(itemID) {}

bool GuiAddProjectedFighterCommand::perform() {
    // Only the item ID is set; the calculation command receives the other fields as FighterInfo's
    // defaults.
    FighterInfo info;
    info.itemID = itemID_;
    bool success = internalHistory.submit(std::make_shared<CalcAddProjectedFighterCommand>(fitID, info));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddProjectedFighterCommand::revert() { return undoFully(); }

GuiChangeProjectedFighterAmountCommand::GuiChangeProjectedFighterAmountCommand(int fitID, int position, int amount)
    : GuiCommand("Change Projected Fighter Amount", fitID), position_(position), amount_(amount) {}

bool GuiChangeProjectedFighterAmountCommand::perform() {
    // Notes of an earlier run are dropped, so a redo does not report them a second time.
    told_.clear();
    bool success = false;
    if (amount_ > 0) {
        auto change = std::make_shared<CalcChangeFighterAmountCommand>(fitID, true, position_, amount_);
        success = internalHistory.submit(change);
        // The note is read after the command has run, which is why the change is held in a
        // variable of its concrete type. An empty note is not passed on.
        if (!change->confinedNote.empty()) tell(change->confinedNote);
    } else {
        success = internalHistory.submit(std::make_shared<CalcRemoveProjectedFighterCommand>(fitID, position_));
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedFighterAmountCommand::revert() { return undoFully(); }

GuiChangeProjectedFighterMetasCommand::GuiChangeProjectedFighterMetasCommand(int fitID, std::vector<int> positions,
                                                                             int newItemID)
    : GuiCommand("Change Projected Fighter Metas", fitID), positions_(std::move(positions)), newItemID_(newItemID) {}

// Follows the scheme of the module version: highest position first, since a removal moves the
// later squadrons down by one, and squadrons that already have the new item are skipped.
bool GuiChangeProjectedFighterMetasCommand::perform() {
    bool success = false;
    auto fit = fitOf(fitID);
    for (int position : highestFirst(positions_)) {
        if (!fit || position < 0 || static_cast<std::size_t>(position) >= fit->projectedFighters.size()) continue;
        auto fighter = fit->projectedFighters[static_cast<std::size_t>(position)];
        if (fighter->itemID() == newItemID_) continue;
        FighterInfo info = *fromFighter(fighter.get());
        info.itemID = newItemID_;
        success = static_cast<bool>(internalHistory.submitBatch({
                      std::make_shared<CalcRemoveProjectedFighterCommand>(fitID, position),
                      std::make_shared<CalcAddProjectedFighterCommand>(fitID, info),
                  })) ||
                  success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedFighterMetasCommand::revert() { return undoFully(); }

GuiToggleProjectedFighterAbilityStateCommand::GuiToggleProjectedFighterAbilityStateCommand(int fitID, int mainPosition,
                                                                                           std::vector<int> positions,
                                                                                           int effectID)
    : GuiCommand("Toggle Projected Fighter Ability State", fitID), mainPosition_(mainPosition),
      positions_(std::move(positions)), effectID_(effectID) {}

bool GuiToggleProjectedFighterAbilityStateCommand::perform() {
    bool success = internalHistory.submit(
        std::make_shared<CalcToggleFighterAbilityStatesCommand>(fitID, true, mainPosition_, positions_, effectID_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiToggleProjectedFighterAbilityStateCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- mixed selections

namespace {
// Submits the commands one by one; the recalculation flag is that of the last command that
// reports one (drone and fighter commands always ask), starting true.
struct SelectionRun {
    // Refers to the owning command's history, so that its undoFully() also unwinds what is
    // submitted through here.
    InternalCommandHistory& history;
    // Turns true with the first accepted command and stays so; one refusal in a mixed selection
    // does not fail the whole run.
    bool success = false;
    bool recalc = true;

    void submit(const std::shared_ptr<Command>& command, bool asksRecalc) {
        success = history.submit(command) || success;
        // Overwritten whether or not the submission succeeded: a module that answers false
        // followed by a drone ends as true, a drone followed by a fit that answers false ends as
        // false.
        recalc = asksRecalc;
    }
    // Keeps the concrete type C so that needsGuiRecalc() can be called on it, and calls it only
    // after submit() has run the command.
    template <class C>
    void submitRecalc(const std::shared_ptr<C>& command) {
        success = history.submit(command) || success;
        recalc = command->needsGuiRecalc();
    }
};
}  // namespace

// The selection is sorted once, here, so perform() and a redo work on the stored positions and IDs
// and no longer touch the selected objects.
GuiChangeProjectedItemsProjectionRangeCommand::GuiChangeProjectedItemsProjectionRangeCommand(
    int fitID, const std::vector<std::any>& items, std::optional<double> projectionRange)
    : GuiCommand("Change Projected Items Projection Range", fitID), items_(sortProjectedItems(fitID, items)),
      projectionRange_(projectionRange) {}

// Nothing is removed from the lists here, so the positions stay valid in the order given. Fits
// come last, so with fits selected the final one decides the recalculation flag.
bool GuiChangeProjectedItemsProjectionRangeCommand::perform() {
    SelectionRun run{internalHistory};
    for (int position : items_.modules)
        run.submitRecalc(std::make_shared<CalcChangeProjectedModuleProjectionRangeCommand>(fitID, position, projectionRange_));
    for (int itemID : items_.drones)
        run.submit(std::make_shared<CalcChangeProjectedDroneProjectionRangeCommand>(fitID, itemID, projectionRange_), true);
    for (int position : items_.fighters)
        run.submit(std::make_shared<CalcChangeProjectedFighterProjectionRangeCommand>(fitID, position, projectionRange_), true);
    for (int id : items_.fits)
        run.submitRecalc(linkCommand(std::make_shared<CalcChangeProjectedFitProjectionRangeCommand>(fitID, id, projectionRange_)));
    finish(run.recalc, true, false, std::nullopt);
    return run.success;
}

bool GuiChangeProjectedItemsProjectionRangeCommand::revert() { return undoFully(); }

// Decides one target state from the clicked item as it is now, and perform() later applies it to
// the whole selection. Because the proposal is stored and not worked out again, a redo sets the
// same state even if the clicked item has changed since.
GuiChangeProjectedItemStatesCommand::GuiChangeProjectedItemStatesCommand(int fitID, const std::any& mainItem,
                                                                         const std::vector<std::any>& items,
                                                                         const std::string& click)
    : GuiCommand("Change Projected Item States", fitID), items_(sortProjectedItems(fitID, items)) {
    if (auto* module = objectIn<morvast::Module>(mainItem)) {
        // A right click proposes overheating whatever the present state. A left click asks the
        // module for its next state and keeps only two outcomes: OFFLINE becomes "inactive", any
        // other answer "active".
        if (click == "right")
            proposedState_ = "overheat";
        else if (click == "left")
            proposedState_ = morvast::Module::getProposedState(*module, click) == morvast::FittingModuleState::OFFLINE
                                 ? "inactive"
                                 : "active";
    } else if (click != "left") {
        // A right click on a drone, squadron or fit proposes nothing.
    } else if (auto* drone = objectIn<morvast::Drone>(mainItem)) {
        // A stack counts as on as soon as one drone is active: 2 active of 5 proposes "inactive",
        // 0 of 5 proposes "active".
        proposedState_ = drone->amountActive == 0 ? "active" : "inactive";
    } else if (auto* fighter = objectIn<morvast::Fighter>(mainItem)) {
        proposedState_ = fighter->active ? "inactive" : "active";
    } else if (auto* projected = objectIn<morvast::Fit>(mainItem)) {
        // The link is looked up on the projected fit by the ID of the fit it is projected onto;
        // without a link nothing is proposed.
        if (auto* link = projected->getProjectionInfo(fitID)) proposedState_ = link->active ? "inactive" : "active";
    }
}

bool GuiChangeProjectedItemStatesCommand::perform() {
    // With no proposal, as after a right click on a drone, the command refuses before anything is
    // submitted and without calling finish().
    if (!proposedState_) return false;
    SelectionRun run{internalHistory};
    // Drones, squadrons and fits are only switched on or off, so "overheat" counts as on:
    // right-clicking a module also switches on the other kinds in the selection.
    const bool on = *proposedState_ != "inactive";
    // All modules share one command, unlike the other kinds, which get one per item. The test
    // keeps a selection without modules from submitting a command with an empty list.
    if (!items_.modules.empty())
        run.submitRecalc(std::make_shared<CalcChangeProjectedModuleStatesCommand>(fitID, items_.modules, *proposedState_));
    for (int itemID : items_.drones)
        run.submit(std::make_shared<CalcChangeProjectedDroneStateCommand>(fitID, itemID, on), true);
    for (int position : items_.fighters)
        run.submit(std::make_shared<CalcChangeProjectedFighterStateCommand>(fitID, position, on), true);
    for (int id : items_.fits) run.submitRecalc(linkCommand(std::make_shared<CalcChangeProjectedFitStateCommand>(fitID, id, on)));
    finish(run.recalc, true, false, std::nullopt);
    return run.success;
}

bool GuiChangeProjectedItemStatesCommand::revert() { return undoFully(); }

GuiRemoveProjectedItemsCommand::GuiRemoveProjectedItemsCommand(int fitID, const std::vector<std::any>& items, int amount)
    : GuiCommand("Remove Projected Items", fitID), items_(sortProjectedItems(fitID, items)), amount_(amount) {}

// The amount applies to drone stacks and projected fits only; a selected module or squadron is
// removed whole.
bool GuiRemoveProjectedItemsCommand::perform() {
    SelectionRun run{internalHistory};
    // With modules 0 and 2 selected, 2 goes first and 0 still names the right module; in the
    // opposite order the second removal would hit position 2 after the list had moved up.
    for (int position : highestFirst(items_.modules))
        run.submitRecalc(std::make_shared<CalcRemoveProjectedModuleCommand>(fitID, position));
    // Drones, like the fits below, are named by ID, so earlier removals cannot make an entry point
    // to another item and no sorting is needed.
    for (int itemID : items_.drones)
        run.submit(std::make_shared<CalcRemoveProjectedDroneCommand>(fitID, itemID, amount_), true);
    for (int position : highestFirst(items_.fighters))
        run.submit(std::make_shared<CalcRemoveProjectedFighterCommand>(fitID, position), true);
    for (int id : items_.fits) run.submitRecalc(linkCommand(std::make_shared<CalcRemoveProjectedFitCommand>(fitID, id, amount_)));
    finish(run.recalc, true, false, std::nullopt);
    return run.success;
}

bool GuiRemoveProjectedItemsCommand::revert() { return undoFully(); }

}  // namespace altrix::fitCommands
