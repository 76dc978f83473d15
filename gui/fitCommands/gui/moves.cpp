/*
 * Moves modules and charges between a fit's slots and its cargo by building each move as a batch
 * of calc commands in which cargo gains what the slots lose and the reverse. The amounts and IDs
 * for a batch are read from the fit before it is submitted, since the modules may be different
 * objects afterwards. The single moves share swapWithCargo(), the moves of all like modules share
 * matchingPositions(). With the copy flag the source keeps what it has: cargo isn't drawn on, or
 * the modules stay fitted. revert() undoes the whole history and posts the opposite events from
 * the IDs that perform() saved.
 */
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/lookups.h"

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace altrix::fitCommands {

namespace {
using Batch = std::vector<std::shared_ptr<Command>>;

// Returned as the base type so that cargo steps can sit in one Batch with replacements and charge
// changes.
std::shared_ptr<Command> addCargo(int fitID, int itemID, std::int64_t amount) {
    return std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID, amount});
}
std::shared_ptr<Command> removeCargo(int fitID, int itemID, std::int64_t amount) {
    return std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, amount});
}

// The item a module enters cargo as: the base item of a mutated module, else its own.
int plainItemID(const morvast::Module& module) { return fromModule(&module, true)->itemID; }

// The record of the slot's module with another item: charge, state, spool-up and hardener
// pattern kept, mutation dropped; an empty slot gives an online module of the item.
ModuleInfo recordWithItem(const morvast::Module& module, int itemID) {
    ModuleInfo info;
    if (module.isEmpty()) {
        info.state = morvast::FittingModuleState::ONLINE;
    } else {
        // The flag asks for the base item, as in plainItemID(), and this is what drops the
        // mutation.
        info = *fromModule(&module, true);
    }
    // Set last because the copied record arrives with the old module's item.
    info.itemID = itemID;
    return info;
}

// The fitted modules of exactly the item at the position, in rack order.
std::vector<int> matchingPositions(const morvast::Fit& fit, int position) {
    // Empty when the position is invalid or its slot is empty; otherwise it includes the position
    // itself. For items 10, 11, 10 and position 2 the result is 0 and 2, so the chosen module
    // isn't necessarily first.
    std::vector<int> out;
    auto main = at(fit.modules, position);
    if (!main || main->isEmpty()) return out;
    const int itemID = main->item()->ID;
    for (std::size_t i = 0; i < fit.modules.size(); ++i)
        if (!fit.modules[i]->isEmpty() && fit.modules[i]->item()->ID == itemID) out.push_back(static_cast<int>(i));
    return out;
}

// Swaps the cargo item into the slot: one batch that takes a cargo unit (when asked), puts
// the displaced module's plain item into cargo and replaces it; then settles the old charge
// through cargo. When anything fails the whole history is undone. Whether it succeeded.
bool swapWithCargo(InternalCommandHistory& history, int fitID, int position, int cargoItemID, bool takeFromCargo) {
    auto fit = fitOf(fitID);
    auto slot = fit ? at(fit->modules, position) : nullptr;
    if (!slot) return false;
    // Noted before the batch runs, because the replacement may drop or resize the load and the old
    // figures are needed to settle it.
    std::optional<int> oldChargeID;
    std::int64_t oldCount = 0;
    if (!slot->isEmpty() && slot->charge()) {
        oldChargeID = slot->charge()->ID;
        oldCount = slot->numCharges();
    }
    Batch batch;
    if (takeFromCargo) batch.push_back(removeCargo(fitID, cargoItemID, 1));
    if (!slot->isEmpty()) batch.push_back(addCargo(fitID, plainItemID(*slot), 1));
    // Built from the slot as it is now. The pointer is kept so that unloadedCharge can be read
    // after the batch has run.
    auto replace =
        std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position, recordWithItem(*slot, cargoItemID), true);
    batch.push_back(replace);
    bool success = static_cast<bool>(history.submitBatch(batch));
    // Settles the difference in charges. With 100 loaded before, a new module holding 120 takes 20
    // from cargo, one holding 80 returns 20, and an equal count moves nothing.
    if (success && oldChargeID) {
        // The new module didn't keep the charge, so the whole old load goes to cargo.
        if (replace->unloadedCharge) {
            success = history.submit(addCargo(fitID, *oldChargeID, oldCount));
        } else {
            // Looked up again, because slot still points to the module that was displaced.
            auto now = at(fit->modules, position);
            const std::int64_t newCount = now ? now->numCharges() : 0;
            // A module that takes more loads fully even when cargo lacks the difference.
            if (newCount > oldCount)
                history.submit(removeCargo(fitID, *oldChargeID, newCount - oldCount));
            else if (newCount < oldCount)
                success = history.submit(addCargo(fitID, *oldChargeID, oldCount - newCount));
        }
    }
    // This clears the entire history, not only this batch, so callers must not have earlier steps
    // in it that they want to keep.
    if (!success) history.undoAll();
    return success;
}

// Without an added item the list is empty, even if a removed one is given. When both are there,
// the removal comes first.
std::vector<GuiCommand::Action> swapEvents(std::optional<int> removed, std::optional<int> added) {
    std::vector<GuiCommand::Action> out;
    if (!added) return out;
    if (removed) out.push_back({"moddel", {*removed}});
    out.push_back({"modadd", {*added}});
    return out;
}
}  // namespace

// ---------------------------------------------------------------- cargo to module

GuiCargoToLocalModuleCommand::GuiCargoToLocalModuleCommand(int fitID, int cargoItemID, int modPosition, bool copy)
    : GuiCommand("Cargo to Local Module", fitID), cargoItemID_(cargoItemID), modPosition_(modPosition), copy_(copy) {}

bool GuiCargoToLocalModuleCommand::perform() {
    // Cleared before the early returns, so that revert() can't pick up IDs from an earlier run.
    removedItemID.reset();
    addedItemID.reset();
    auto fit = fitOf(fitID);
    // The stack has to exist even for a copy, although a copy takes nothing from it.
    if (!fit || !fit->cargo.findFirst(cargoItemID_)) return false;
    auto slot = at(fit->modules, modPosition_);
    auto item = service::Market::getInstance().getItem(cargoItemID_);
    if (!slot || !item) return false;
    bool success = false;
    // A charge needs a fitted module to go into. Over an empty slot it falls through to the module
    // test below.
    if (item->isCharge() && !slot->isEmpty()) {
        if (slot->charge() && slot->charge()->ID == cargoItemID_) return false;
        Batch batch;
        // getNumCharges() gives the number of the new charge that the module holds, while
        // numCharges() in the next step is what is loaded now.
        if (!copy_) batch.push_back(removeCargo(fitID, cargoItemID_, slot->getNumCharges(item.get())));
        if (slot->charge()) batch.push_back(addCargo(fitID, slot->charge()->ID, slot->numCharges()));
        batch.push_back(std::make_shared<CalcChangeModuleChargesCommand>(fitID, false,
                                                                         ChargeMap{{modPosition_, cargoItemID_}}));
        success = static_cast<bool>(internalHistory.submitBatch(batch));
    } else if (item->isModule()) {
        if (!slot->isEmpty() && slot->item()->ID == cargoItemID_) return false;
        std::optional<int> displaced;
        // The ID has to be copied before the swap, which may put another module in this slot.
        if (!slot->isEmpty()) displaced = slot->item()->ID;
        success = swapWithCargo(internalHistory, fitID, modPosition_, cargoItemID_, !copy_);
        if (success) {
            removedItemID = displaced;
            addedItemID = cargoItemID_;
        }
    } else {
        return false;
    }
    // A failed attempt also gets here. Both IDs are then empty, so the fit is closed and no item
    // is named.
    finishWith(true, true, true, swapEvents(removedItemID, addedItemID));
    return success;
}

bool GuiCargoToLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    std::vector<Action> events;
    // Set only by a module swap, so undoing a charge move posts no item events.
    if (addedItemID) {
        events.push_back({"moddel", {*addedItemID}});
        if (removedItemID) events.push_back({"modadd", {*removedItemID}});
    }
    finishWith(true, true, false, events);
    return success;
}

// ---------------------------------------------------------------- module to cargo

GuiLocalModuleToCargoCommand::GuiLocalModuleToCargoCommand(int fitID, int modPosition, std::optional<int> cargoItemID,
                                                           bool copy)
    : GuiCommand("Local Module to Cargo", fitID), modPosition_(modPosition), cargoItemID_(cargoItemID), copy_(copy) {}

bool GuiLocalModuleToCargoCommand::perform() {
    removedItemID.reset();
    addedItemID.reset();
    auto fit = fitOf(fitID);
    auto module = fit ? at(fit->modules, modPosition_) : nullptr;
    if (!module || module->isEmpty()) return false;
    bool success = false;
    // A swap needs a module stack as the drop target and is not tried for copies, which must leave
    // the slot alone.
    if (!copy_ && cargoItemID_ && fit->cargo.findFirst(*cargoItemID_)) {
        auto item = service::Market::getInstance().getItem(*cargoItemID_);
        if (item && item->isModule()) {
            if (*cargoItemID_ == module->item()->ID) return false;
            const int moduleItemID = module->item()->ID;
            success = swapWithCargo(internalHistory, fitID, modPosition_, *cargoItemID_, true);
            if (success) {
                removedItemID = moduleItemID;
                addedItemID = *cargoItemID_;
            }
        }
    }
    // Reached when no swap applied and also when one was refused. The refused swap has already
    // undone its steps, so the plain move starts from an empty history.
    if (!success) {
        module = at(fit->modules, modPosition_);  // a refused swap put back a module of its own
        // Module and loaded charges enter cargo as separate stacks, and the removal comes last. If
        // any step is refused, the batch as a whole fails.
        Batch batch{addCargo(fitID, plainItemID(*module), 1)};
        if (module->charge()) batch.push_back(addCargo(fitID, module->charge()->ID, module->numCharges()));
        if (!copy_) batch.push_back(std::make_shared<CalcRemoveLocalModulesCommand>(fitID, std::vector<int>{modPosition_}));
        success = static_cast<bool>(internalHistory.submitBatch(batch));
    }
    finishWith(true, true, true, swapEvents(removedItemID, addedItemID));
    return success;
}

bool GuiLocalModuleToCargoCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    std::vector<Action> events;
    // removedItemID can be read without a test because perform() sets the two IDs together.
    if (addedItemID) events = {{"moddel", {*addedItemID}}, {"modadd", {*removedItemID}}};
    finishWith(true, true, false, events);
    return success;
}

// ---------------------------------------------------------------- all like modules from cargo

GuiBatchCargoToLocalModuleCommand::GuiBatchCargoToLocalModuleCommand(int fitID, int cargoItemID, int targetPosition,
                                                                     bool copy)
    : GuiCommand("Batch Cargo to Local Modules", fitID), cargoItemID_(cargoItemID), targetPosition_(targetPosition),
      copy_(copy) {}

bool GuiBatchCargoToLocalModuleCommand::perform() {
    replacedItemIDs.clear();
    auto fit = fitOf(fitID);
    auto stack = fit ? fit->cargo.findFirst(cargoItemID_) : nullptr;
    auto item = service::Market::getInstance().getItem(cargoItemID_);
    if (!stack || !item) return false;
    // A copy draws nothing from the stack, so its size sets no limit; the largest value makes the
    // comparisons below pass without a special case.
    const std::int64_t available = copy_ ? std::numeric_limits<std::int64_t>::max() : stack->amount;
    auto target = at(fit->modules, targetPosition_);
    Batch batch;
    std::vector<Action> events;
    if (item->isCharge()) {
        if (!target || target->isEmpty()) return false;
        ChargeMap map;
        std::int64_t total = 0;
        for (int position : matchingPositions(*fit, targetPosition_)) {
            if (static_cast<std::int64_t>(map.size()) >= available) break;
            auto module = at(fit->modules, position);
            if (module->charge() && module->charge()->ID != cargoItemID_)
                batch.push_back(addCargo(fitID, module->charge()->ID, module->numCharges()));
            map.emplace_back(position, cargoItemID_);
            total += module->getNumCharges(item.get());
        }
        if (!copy_ && total > 0) batch.push_back(removeCargo(fitID, cargoItemID_, total));
        batch.push_back(std::make_shared<CalcChangeModuleChargesCommand>(fitID, false, std::move(map)));
    } else {
        if (!item->isModule() || !target) return false;
        std::vector<int> positions;
        // An empty target means filling empty slots of its kind, searched from the start of the
        // list. With a stack of 2 and free slots 1, 4 and 6, slots 1 and 4 are filled whichever of
        // the three was the target.
        if (target->isEmpty()) {
            for (std::size_t i = 0; i < fit->modules.size(); ++i) {
                if (static_cast<std::int64_t>(positions.size()) >= available) break;
                const auto& module = fit->modules[i];
                if (module->isEmpty() && module->slot() == target->slot()) positions.push_back(static_cast<int>(i));
            }
        } else {
            // A filled target means replacing modules of the same item, again no more than the
            // stack has units.
            for (int position : matchingPositions(*fit, targetPosition_)) {
                if (static_cast<std::int64_t>(positions.size()) >= available) break;
                positions.push_back(position);
            }
        }
        if (positions.empty()) return false;
        // One removal covers all the slots: three positions take 3 units in a single step.
        if (!copy_) batch.push_back(removeCargo(fitID, cargoItemID_, static_cast<std::int64_t>(positions.size())));
        std::vector<int> replaced;
        for (int position : positions) {
            auto module = at(fit->modules, position);
            ModuleInfo info;
            info.itemID = cargoItemID_;
            // An empty slot takes a record with only the item set and sends nothing to cargo; a
            // filled one passes on its charge, state and spool-up and goes to cargo itself.
            if (!module->isEmpty()) {
                batch.push_back(addCargo(fitID, plainItemID(*module), 1));
                info = recordWithItem(*module, cargoItemID_);
                replaced.push_back(module->item()->ID);
            }
            batch.push_back(std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position, info, true));
        }
        // One event per replaced module, so equal IDs repeat, followed by a single one for the new
        // item.
        for (int itemID : replaced) events.push_back({"moddel", {itemID}});
        events.push_back({"modadd", {cargoItemID_}});
        replacedItemIDs = std::move(replaced);
    }
    // All or nothing: if the batch is refused, the history is undone and the fit isn't closed, so
    // no event goes out.
    if (!internalHistory.submitBatch(batch)) {
        internalHistory.undoAll();
        replacedItemIDs.clear();
        return false;
    }
    finishWith(true, true, true, events);
    return true;
}

bool GuiBatchCargoToLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    std::vector<Action> events{{"moddel", {cargoItemID_}}};
    for (int itemID : replacedItemIDs) events.push_back({"modadd", {itemID}});
    finishWith(true, true, false, events);
    return success;
}

// ---------------------------------------------------------------- all like modules to cargo

GuiBatchLocalModuleToCargoCommand::GuiBatchLocalModuleToCargoCommand(int fitID, int modPosition, bool copy)
    : GuiCommand("Batch Local Module to Cargo", fitID), modPosition_(modPosition), copy_(copy) {}

bool GuiBatchLocalModuleToCargoCommand::perform() {
    removedItemIDs.clear();
    auto fit = fitOf(fitID);
    auto main = fit ? at(fit->modules, modPosition_) : nullptr;
    if (!main || main->isEmpty()) return false;
    const auto positions = matchingPositions(*fit, modPosition_);
    Batch batch;
    std::vector<int> removed;
    // The chosen module decides for the group: if it is loaded, the charges are unloaded and the
    // modules stay; if not, the modules themselves move.
    if (main->charge()) {
        ChargeMap unload;
        for (int position : positions) {
            auto module = at(fit->modules, position);
            if (module->charge()) batch.push_back(addCargo(fitID, module->charge()->ID, module->numCharges()));
            // Modules without a charge are listed too, though they add nothing to cargo. The empty
            // value stands for "no charge".
            unload.emplace_back(position, std::nullopt);
        }
        if (!copy_) batch.push_back(std::make_shared<CalcChangeModuleChargesCommand>(fitID, false, std::move(unload)));
    } else {
        // Mutated modules enter cargo as their base item, so the ID added here can differ from the
        // one reported as removed.
        for (int position : positions) batch.push_back(addCargo(fitID, plainItemID(*at(fit->modules, position)), 1));
        if (!copy_) {
            batch.push_back(std::make_shared<CalcRemoveLocalModulesCommand>(fitID, positions));
            // The removal is only queued at this point; the modules are still in their slots, so
            // their IDs can be read.
            for (int position : positions) removed.push_back(at(fit->modules, position)->item()->ID);
        }
    }
    if (!internalHistory.submitBatch(batch)) {
        internalHistory.undoAll();
        return false;
    }
    // Stored only after the batch was accepted, so revert() reports exactly the modules that left.
    // It stays empty for copies and for unloaded charges.
    removedItemIDs = std::move(removed);
    std::vector<Action> events;
    for (int itemID : removedItemIDs) events.push_back({"moddel", {itemID}});
    finishWith(true, true, true, events);
    return true;
}

bool GuiBatchLocalModuleToCargoCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    std::vector<Action> events;
    // Each module comes back with its own event, equal IDs included.
    for (int itemID : removedItemIDs) events.push_back({"modadd", {itemID}});
    finishWith(true, true, false, events);
    return success;
}

}  // namespace altrix::fitCommands
