/*
 * Changes a fit's module list in steps that can be taken back. Do records what it is about to
 * alter, and Undo often runs an opposite command built from that record: a removal undoes an add
 * or a clone, and replacements undo a removal. Removing a module frees its entry without moving
 * the others, so saved positions still hold at undo time. Where a recalculation is followed by a
 * state check, the check may change other modules too, and its changes are taken back last. Undo
 * therefore relies on the members filled by the Do before it.
 */
#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

namespace altrix::fitCommands {

using morvast::Fit;
using morvast::Module;

namespace {
// The logger is fetched at the first call and then kept, so nothing is asked of the logging setup
// while static objects are still being initialised.
auto& localModulesLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.modules");
    return logger;
}

// An empty entry has no item, and the first test makes it answer false instead of reading through
// a null pointer.
bool isSubsystem(const Module& module) { return module.item() && module.item()->isSubsystem(); }
}  // namespace

// ---------------------------------------------------------------- charges

CalcChangeModuleChargesCommand::CalcChangeModuleChargesCommand(int fitID, bool projected, ChargeMap chargeMap,
                                                               bool ignoreRestrictions, bool recalc)
    : RecalcCommand(fitID), projected_(projected), chargeMap_(std::move(chargeMap)),
      ignoreRestrictions_(ignoreRestrictions), recalc_(recalc) {}

// Handles each entry on its own: one that cannot be applied is skipped and the rest still go in.
// One changed module is enough for true. If none changed, the in-place answer is given only when
// every named module already held its charge. For example, with position 0 already loaded as asked
// and position 3 empty, nothing is saved, allInPlace is false and the result is false.
bool CalcChangeModuleChargesCommand::Do() {
    savedChargeMap.clear();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto& market = service::Market::getInstance();
    bool allInPlace = true;  // every module named holds its charge already
    for (const auto& [position, chargeID] : chargeMap_) {
        auto module = projected_ ? at(fit->projectedModules, position) : at(fit->modules, position);
        if (!module || module->isEmpty()) {
            allInPlace = false;
            continue;
        }
        // No value stands for an unloaded module, so a request to unload one that holds nothing
        // compares equal and counts as in place.
        std::optional<int> current;
        if (module->charge()) current = module->charge()->ID;
        if (current == chargeID) continue;
        allInPlace = false;
        std::shared_ptr<const morvast::gamedata::Item> charge;
        if (chargeID) {
            charge = market.getItem(*chargeID);
            // An unknown identifier or an item that is no charge drops this entry alone.
            // allInPlace is false by now, so the skipped entry cannot pass for one already done.
            if (!charge || !charge->isCharge()) continue;
        }
        if (!ignoreRestrictions_ && !module->isValidCharge(charge.get())) {
            localModulesLog()->warn("Invalid charge {} for {}", charge ? charge->name : std::string("None"), module->itemName());
            continue;
        }
        if (!module->setCharge(charge)) continue;
        // Recorded only once setCharge has succeeded, so that Undo leaves the skipped modules
        // alone.
        savedChargeMap.emplace_back(position, current);
    }
    // An empty chargeMap ends here as well, with allInPlace still true.
    if (savedChargeMap.empty()) return allInPlace && inPlaceAnswer();
    if (recalc_) recalcAndCheck(*fit, nullptr, false);
    return true;
}

// Runs the saved charges through the same command, ignoring restrictions so that a charge the
// module held before is not refused now. The reverse command does no recalculation, so it makes no
// state check of its own, and the changes of the first check are taken back afterwards.
bool CalcChangeModuleChargesCommand::Undo() {
    CalcChangeModuleChargesCommand back(fitID, projected_, savedChargeMap, true, false);
    if (!restoring(back).Do()) return false;
    if (auto fit = this->fit()) restoreCheckedStates(*fit, savedStateCheckChanges);
    return true;
}

// ---------------------------------------------------------------- spool-up

CalcChangeModuleSpoolCommand::CalcChangeModuleSpoolCommand(int fitID, bool projected, int position,
                                                           std::optional<morvast::SpoolType> spoolType,
                                                           std::optional<double> spoolAmount)
    : CalcCommand(fitID), projected_(projected), position_(position), spoolType_(spoolType), spoolAmount_(spoolAmount) {}

bool CalcChangeModuleSpoolCommand::Do() {
    auto fit = this->fit();
    if (!fit) return false;
    auto module = projected_ ? at(fit->projectedModules, position_) : at(fit->modules, position_);
    if (!module || module->isEmpty()) {
        localModulesLog()->warn("Attempt to change spoolup for empty module");
        return false;
    }
    // Saved before the comparison, so Undo has the right values even when the module already stood
    // as requested.
    savedSpoolType = module->spoolType;
    savedSpoolAmount = module->spoolAmount;
    // Both type and amount must match. A module with the same type but another amount is still
    // changed.
    if (module->spoolType == spoolType_ && module->spoolAmount == spoolAmount_) return inPlaceAnswer();
    module->spoolType = spoolType_;
    module->spoolAmount = spoolAmount_;
    return true;
}

// Needs a Do before it: until then both saved values are empty, and the reverse command would
// write those to the module.
bool CalcChangeModuleSpoolCommand::Undo() {
    CalcChangeModuleSpoolCommand back(fitID, projected_, position_, savedSpoolType, savedSpoolAmount);
    return restoring(back).Do();
}

// ---------------------------------------------------------------- add

CalcAddLocalModuleCommand::CalcAddLocalModuleCommand(int fitID, ModuleInfo newModInfo)
    : RecalcCommand(fitID), newModInfo_(std::move(newModInfo)) {}

// When the add became a replacement, that command did any recalculating, so it has to give the
// answer.
bool CalcAddLocalModuleCommand::needsGuiRecalc() const {
    return subsystemCmd ? subsystemCmd->needsGuiRecalc() : RecalcCommand::needsGuiRecalc();
}

// Takes one of two paths: a subsystem whose subsystem slot is already held is handed to a replace
// command, and anything else is appended. Undo tells them apart by whether subsystemCmd is set,
// which is why both records are cleared first.
bool CalcAddLocalModuleCommand::Do() {
    savedPosition.reset();
    subsystemCmd.reset();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto module = toModule(newModInfo_, activeStateLimit(newModInfo_.itemID));
    if (!module) return false;

    // A subsystem replaces the one that holds its subsystem slot.
    if (isSubsystem(*module)) {
        double subSlot = module->item()->getAttribute("subSystemSlot", 0.0);
        // If no fitted subsystem has the same number, the loop runs out and the new one is added
        // like any other module.
        for (std::size_t i = 0; i < fit->modules.size(); ++i) {
            const auto& other = fit->modules[i];
            if (other->isEmpty() || other->slot() != module->slot()) continue;
            if (other->getModifiedItemAttr("subSystemSlot") != subSlot) continue;
            // The same subsystem is already there, so the add is refused before a replace command
            // is created.
            if (other->item()->ID == newModInfo_.itemID) return false;
            subsystemCmd = std::make_shared<CalcReplaceLocalModuleCommand>(fitID, static_cast<int>(i), newModInfo_);
            return subsystemCmd->Do();
        }
    }

    // One that cannot fit is refused before it is added: added, it would reach the saved data
    // and date the fit it leaves as it was.
    if (!module->fits(*fit)) {
        localModulesLog()->debug("Module does not fit");
        return false;
    }
    fit->addModule(module);
    // The position is read back and must lead to this very module, which proves that the list
    // accepted it.
    if (!module->position() || at(fit->modules, *module->position()) != module) {
        localModulesLog()->warn("Failed to append to list");
        return false;
    }
    // Must be set before the second fits test, because the Undo there finds the module through it.
    // Without it Undo would return false and leave the module in the fit.
    savedPosition = *module->position();
    morvast::db::flush();
    service::Fit::getInstance().recalc(fit);
    // Asked again because the recalculated figures now include the module and may give another
    // answer than the first test.
    if (!module->fits(*fit)) {
        localModulesLog()->warn("Module does not fit");
        Undo();
        return false;
    }
    savedStateCheckChanges = service::Fit::getInstance().checkStates(*fit, module.get());
    return true;
}

// An add that became a replacement is undone by that command alone. Otherwise the module is
// removed without a recalculation, and clearTail is set because the add may have lengthened the
// list.
bool CalcAddLocalModuleCommand::Undo() {
    if (subsystemCmd) return subsystemCmd->Undo();
    if (!savedPosition) return false;
    CalcRemoveLocalModulesCommand remove(fitID, {*savedPosition}, false, true);
    if (!remove.Do()) return false;
    // The check may have lowered the added module itself; its place is empty again.
    if (auto fit = this->fit()) restoreCheckedStates(*fit, savedStateCheckChanges, {*savedPosition});
    return true;
}

// ---------------------------------------------------------------- states

CalcChangeLocalModuleStatesCommand::CalcChangeLocalModuleStatesCommand(int fitID, int mainPosition,
                                                                       std::vector<int> positions, std::string click)
    : RecalcCommand(fitID), mainPosition_(mainPosition), positions_(std::move(positions)), click_(std::move(click)) {}

// Collects the positions to touch, saves their states, then changes the main module first and the
// others after it. Missing and empty entries and repeats are dropped, and the main position is
// appended if it was not listed: positions 4, 4, 2 with main 1 give 4, 2, 1. Returns false when no
// state changed.
bool CalcChangeLocalModuleStatesCommand::Do() {
    savedStates.clear();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto main = at(fit->modules, mainPosition_);
    if (!main || main->isEmpty()) return false;

    std::vector<int> touched;
    for (int position : positions_) {
        auto module = at(fit->modules, position);
        if (module && !module->isEmpty() && std::find(touched.begin(), touched.end(), position) == touched.end())
            touched.push_back(position);
    }
    if (std::find(touched.begin(), touched.end(), mainPosition_) == touched.end()) touched.push_back(mainPosition_);
    // All states are saved before the first change, including those of modules that turn out to
    // stay as they are.
    for (int position : touched) savedStates[position] = at(fit->modules, position)->state();

    bool changed = false;
    auto proposed = Module::getProposedState(*main, click_);
    if (proposed != main->state()) {
        main->setState(proposed);
        changed = true;
    }
    // The others are given the state proposed for the main module. This runs even when the main
    // module already had that state, since the others may still differ from it.
    for (int position : touched) {
        if (position == mainPosition_) continue;
        auto module = at(fit->modules, position);
        auto state = Module::getProposedState(*module, click_, proposed);
        if (state != module->state()) {
            module->setState(state);
            changed = true;
        }
    }
    if (!changed) return false;
    recalcAndCheck(*fit, main.get(), false);
    return true;
}

bool CalcChangeLocalModuleStatesCommand::Undo() {
    auto fit = this->fit();
    if (!fit) return false;
    // The state check may have altered these same positions after the click. Listing them here
    // keeps the check's record from overwriting the states just put back.
    std::set<int> kept;
    for (const auto& [position, state] : savedStates) {
        if (auto module = at(fit->modules, position)) module->setState(state);
        kept.insert(position);
    }
    restoreCheckedStates(*fit, savedStateCheckChanges, kept);
    return true;
}

// ---------------------------------------------------------------- clone

CalcCloneLocalModuleCommand::CalcCloneLocalModuleCommand(int fitID, int srcPosition, int dstPosition)
    : RecalcCommand(fitID), srcPosition_(srcPosition), dstPosition_(dstPosition) {}

// Copies the source, tests the copy and only then puts it in the destination's place. The
// recalculation comes last so that it counts the copy.
bool CalcCloneLocalModuleCommand::Do() {
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto source = at(fit->modules, srcPosition_);
    auto destination = at(fit->modules, dstPosition_);
    if (!source || source->isEmpty() || !destination) return false;
    // A copy goes only into an empty slot of its own rack, as a drag in the fitting view does.
    if (destination->slot() != source->slot()) return false;
    auto copy = source->copy();
    copy->setOwner(fit.get());
    // Both tests come before the list is touched, so a refusal leaves the fit as it was.
    if (!copy->fits(*fit) || !destination->isEmpty()) return false;
    fit->modules.replace(static_cast<std::size_t>(dstPosition_), copy);
    if (at(fit->modules, dstPosition_) != copy) {
        localModulesLog()->warn("Failed to replace module");
        return false;
    }
    recalcAndCheck(*fit, copy.get(), true);
    return true;
}

// Frees the destination again. clearTail stays off because the clone filled an entry that already
// existed, so the list did not grow.
bool CalcCloneLocalModuleCommand::Undo() {
    CalcRemoveLocalModulesCommand remove(fitID, {dstPosition_}, false);
    if (!remove.Do()) return false;
    if (auto fit = this->fit()) restoreCheckedStates(*fit, savedStateCheckChanges, {dstPosition_});
    return true;
}

// ---------------------------------------------------------------- remove

CalcRemoveLocalModulesCommand::CalcRemoveLocalModulesCommand(int fitID, std::vector<int> positions, bool recalc,
                                                             bool clearTail)
    : RecalcCommand(fitID), positions_(std::move(positions)), recalc_(recalc), clearTail_(clearTail) {}

// Records each module before freeing its entry, with subsystems kept apart because Undo has to
// return them first. A position given twice is harmless: the second time its entry is empty and is
// skipped, so the record is not overwritten. Returns false if nothing was removed.
bool CalcRemoveLocalModulesCommand::Do() {
    savedSubInfos.clear();
    savedModInfos.clear();
    savedTail.clear();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    for (int position : positions_) {
        auto module = at(fit->modules, position);
        if (!module || module->isEmpty()) continue;
        auto info = fromModule(module.get());
        (isSubsystem(*module) ? savedSubInfos : savedModInfos)[position] = *info;
        fit->modules.free(static_cast<std::size_t>(position));
    }
    if (savedSubInfos.empty() && savedModInfos.empty()) return false;
    // Done after the loop, so that the list is not shortened while positions are still being
    // looked up. The removed entries are kept for Undo.
    if (clearTail_) savedTail = fit->clearTail();
    if (recalc_) recalcAndCheck(*fit, nullptr, true);
    return true;
}

bool CalcRemoveLocalModulesCommand::Undo() {
    auto fit = this->fit();
    if (!fit) return false;
    // The cut-off entries must return first: a replacement needs an existing entry of the right
    // rack at its position, and fails without one.
    restoreRemovedDummies(*fit, savedTail);
    bool anyRestored = false;
    // Subsystems first: the slots they give must exist before the other modules return.
    if (!savedSubInfos.empty()) {
        for (const auto& [position, info] : savedSubInfos) {
            // Restrictions are ignored because the modules return one at a time, and a
            // half-restored fit could refuse what the whole fit held. Recalculation is off for
            // each single step.
            CalcReplaceLocalModuleCommand put(fitID, position, info, false, true, false);
            anyRestored = put.Do() || anyRestored;
        }
        service::Fit::getInstance().recalc(fit);
    }
    for (const auto& [position, info] : savedModInfos) {
        CalcReplaceLocalModuleCommand put(fitID, position, info, false, true, false);
        // Do stands on the left of the || on purpose: the other way round, the first success would
        // short-circuit the rest and leave their modules out.
        anyRestored = put.Do() || anyRestored;
    }
    if (!anyRestored) return false;
    restoreCheckedStates(*fit, savedStateCheckChanges);
    return true;
}

// ---------------------------------------------------------------- replace

CalcReplaceLocalModuleCommand::CalcReplaceLocalModuleCommand(int fitID, int position, ModuleInfo newModInfo,
                                                             bool unloadInvalidCharges, bool ignoreRestrictions,
                                                             bool recalc)
    : RecalcCommand(fitID), position_(position), newModInfo_(std::move(newModInfo)),
      unloadInvalidCharges_(unloadInvalidCharges), ignoreRestrictions_(ignoreRestrictions), recalc_(recalc) {}

// Swaps the entry for a newly built module and, unless restrictions are ignored, tests it in place
// and takes it back if refused. An empty oldModInfo records that the entry was an empty slot, and
// Undo chooses its path by that. Replacing a module with an identical one returns false without
// touching the list.
bool CalcReplaceLocalModuleCommand::Do() {
    unloadedCharge = false;
    oldModInfo.reset();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto old = at(fit->modules, position_);
    if (!old) return false;
    if (!old->isEmpty()) oldModInfo = fromModule(old.get());
    if (oldModInfo && *oldModInfo == newModInfo_) return false;
    auto module = toModule(newModInfo_, activeStateLimit(newModInfo_.itemID));
    if (!module) return false;
    // Empty entries have a slot too, so this keeps the module in its rack whether or not the entry
    // was occupied.
    if (module->slot() != old->slot()) return false;
    module->setOwner(fit.get());
    fit->modules.replace(static_cast<std::size_t>(position_), module);
    if (at(fit->modules, position_) != module) {
        localModulesLog()->warn("Failed to replace in list");
        Undo();
        return false;
    }
    // Comes before the restriction tests, so that with recalculation on they see figures that
    // include the new module.
    if (recalc_) recalcAndCheck(*fit, module.get(), true);
    if (!ignoreRestrictions_) {
        if (!module->fits(*fit)) {
            localModulesLog()->warn("Module does not fit");
            refuse();
            return false;
        }
        if (!module->isValidCharge(module->charge().get())) {
            if (unloadInvalidCharges_) {
                // The charge goes after the recalculation, so the figures still include it.
                // unloadedCharge makes needsGuiRecalc answer true for that reason.
                module->setCharge(nullptr);
                unloadedCharge = true;
            } else {
                localModulesLog()->warn("Invalid charge");
                refuse();
                return false;
            }
        }
    }
    return true;
}

// Puts the old entry back after a refusal found once the new module was in place. The figures
// calculated with the new module no longer hold, so the command answers as one that did not
// recalculate: the interface recalculates the fit as it is again.
void CalcReplaceLocalModuleCommand::refuse() {
    Undo();
    // Cleared only after Undo, which still needs the record to restore the other modules' states.
    savedStateCheckChanges.reset();
}

// If the entry was empty before, the new module is simply removed. Otherwise the old one is
// rebuilt from its saved info and put back as a new object, so pointers to the former module do
// not lead to it.
bool CalcReplaceLocalModuleCommand::Undo() {
    auto fit = this->fit();
    if (!fit) return false;
    if (!oldModInfo) {
        CalcRemoveLocalModulesCommand remove(fitID, {position_}, recalc_);
        if (!remove.Do()) return false;
        restoreCheckedStates(*fit, savedStateCheckChanges, {position_});
        return true;
    }
    auto old = toModule(*oldModInfo);
    // The rebuild is checked before the entry is freed, so a failure here leaves the list
    // unchanged.
    if (!old) return false;
    old->setOwner(fit.get());
    fit->modules.free(static_cast<std::size_t>(position_));
    fit->modules.replace(static_cast<std::size_t>(position_), old);
    if (at(fit->modules, position_) != old) {
        localModulesLog()->warn("Failed to replace in list");
        Do();
        return false;
    }
    // The old module comes back in its recorded state, whatever the check did to the new one.
    restoreCheckedStates(*fit, savedStateCheckChanges, {position_});
    return true;
}

// ---------------------------------------------------------------- swap

CalcSwapLocalModuleCommand::CalcSwapLocalModuleCommand(int fitID, int position1, int position2)
    : CalcCommand(fitID), position1_(position1), position2_(position2) {}

// Exchanges two entries, checking after each placement that the list took the module. If one was
// not taken, both entries are put back where they were and the result is false.
bool CalcSwapLocalModuleCommand::swap(int from, int to) {
    auto fit = this->fit();
    if (!fit) return false;
    auto first = at(fit->modules, from);
    auto second = at(fit->modules, to);
    if (!first || !second) return false;
    // Entries change places only within one rack.
    if (first->slot() != second->slot()) return false;
    auto& list = fit->modules;
    auto a = static_cast<std::size_t>(from);
    auto b = static_cast<std::size_t>(to);
    auto putBack = [&] {
        list.replace(a, first);
        list.replace(b, second);
    };
    // Both places are freed before either is filled, so neither entry is in the list twice. With
    // from 2 and to 5, the first goes to 5 and then the second to 2.
    list.free(a);
    list.free(b);
    list.replace(b, first);
    if (list[b] != first) {
        putBack();
        return false;
    }
    list.replace(a, second);
    if (list[a] != second) {
        // The first entry already stands at b, so it is taken out before putBack sets it at a
        // again.
        list.free(b);
        putBack();
        return false;
    }
    return true;
}

bool CalcSwapLocalModuleCommand::Do() {
    // A swap moves a fitted module; it never starts from an empty slot.
    auto fit = this->fit();
    if (!fit) return false;
    auto first = at(fit->modules, position1_);
    if (!first || first->isEmpty()) return false;
    return swap(position1_, position2_);
}
// The positions are given in reverse, so what moved from 1 to 4 goes from 4 back to 1. Nothing
// needs saving, since the positions alone describe the swap.
bool CalcSwapLocalModuleCommand::Undo() { return swap(position2_, position1_); }

}  // namespace altrix::fitCommands
