/*
 * Adds and removes modules projected onto a fit and changes their range and state, as undoable
 * commands. A Do looks up the fit, finds its module by position in the projected list, records in
 * public members what it is about to overwrite, then makes the change; Undo reads those members
 * back. Adding and removing undo through each other, using a temporary command with recalculation
 * off, so the outer command's own savedStateCheckChanges is what gets restored. Positions hold
 * only while the list is as Do left it, so later changes to the list have to be undone first.
 */
#include "gui/fitCommands/calc/projectedModules.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace altrix::fitCommands {

using morvast::FittingModuleState;

namespace {
auto& projectedModulesLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.projectedModules");
    return logger;
}

// The match is exact and case-sensitive, so "Active" throws. The constructor of the states command
// calls this, so a bad word throws before any command exists. Note that "inactive" gives OFFLINE.
FittingModuleState stateOfWord(const std::string& word) {
    if (word == "inactive") return FittingModuleState::OFFLINE;
    if (word == "active") return FittingModuleState::ACTIVE;
    if (word == "overheat") return FittingModuleState::OVERHEATED;
    throw std::invalid_argument("Unknown projected module state: " + word);
}
}  // namespace

// ---------------------------------------------------------------- add

CalcAddProjectedModuleCommand::CalcAddProjectedModuleCommand(int fitID, ModuleInfo modInfo, std::optional<int> position,
                                                             bool ignoreRestrictions, bool recalc)
    : RecalcCommand(fitID), modInfo_(std::move(modInfo)), position_(position), ignoreRestrictions_(ignoreRestrictions),
      recalc_(recalc) {}

bool CalcAddProjectedModuleCommand::Do() {
    projectedModulesLog()->debug("Doing addition of projected module {} onto fit {}", describeRecord(modInfo_), fitID);
    // A redo runs on the same object, so the results of the earlier run are cleared before the
    // first early return can leave them behind.
    newPosition.reset();
    oldPosition.reset();
    oldModInfo.reset();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto module = toModule(modInfo_, FittingModuleState::ACTIVE);
    if (!module) return false;
    // The state is settled before the module enters the list. canHaveState may answer with a
    // different state than the one asked about, or with none, in which case the module keeps its
    // state.
    if (auto allowed = module->canHaveState(module->state(), fit.get())) module->setState(*allowed);
    if (!ignoreRestrictions_ && module->charge() && !module->isValidCharge(module->charge().get()))
        module->setCharge(nullptr);
    // This can already take an existing system effect out of the list, so the failures that need
    // no repair are all tested above it.
    auto [displacedAt, displaced] = fit->projectedModules.makeRoom(*module);
    module->setOwner(fit.get());
    if (position_)
        fit->projectedModules.insert(static_cast<std::size_t>(*position_), module);
    else
        fit->projectedModules.append(module);
    // The index is looked up by pointer after the insertion, which shows whether the list took the
    // module and where it ended up.
    auto index = fit->projectedModules.indexOf(module.get());
    if (!index) {
        // Put back a system effect the new one displaced.
        if (displacedAt && displaced)
            if (auto back = toModule(*displaced)) {
                back->setOwner(fit.get());
                fit->projectedModules.insert(*displacedAt, back);
            }
        return false;
    }
    newPosition = static_cast<int>(*index);
    if (displacedAt && displaced) {
        oldPosition = static_cast<int>(*displacedAt);
        oldModInfo = std::move(displaced);
    }
    if (recalc_) recalcAndCheck(*fit, nullptr, true);
    return true;
}

bool CalcAddProjectedModuleCommand::Undo() {
    projectedModulesLog()->debug("Undoing addition of projected module {} onto fit {}", describeRecord(modInfo_), fitID);
    bool success;
    // When the add displaced a system effect, putting the old one back makes room by displacing
    // the new one, so no separate removal is needed. Example: the old effect sat at 2 and the new
    // one was appended at 4; the nested add takes out the one at 4 and inserts the old one at 2.
    // Restrictions are ignored so that the recorded charge is kept.
    if (oldPosition && oldModInfo)
        success = CalcAddProjectedModuleCommand(fitID, *oldModInfo, oldPosition, true, false).Do();
    else
        success = newPosition && CalcRemoveProjectedModuleCommand(fitID, *newPosition, false).Do();
    if (!success) return false;
    if (auto fit = this->fit()) restoreCheckedStates(*fit, savedStateCheckChanges);
    return true;
}

// ---------------------------------------------------------------- range

CalcChangeProjectedModuleProjectionRangeCommand::CalcChangeProjectedModuleProjectionRangeCommand(
    int fitID, int position, std::optional<double> projectionRange)
    : RecalcCommand(fitID), position_(position), projectionRange_(projectionRange) {}

bool CalcChangeProjectedModuleProjectionRangeCommand::Do() {
    projectedModulesLog()->debug("Doing change of projected module range at position {} for fit {}", position_, fitID);
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    auto module = fit ? at(fit->projectedModules, position_) : nullptr;
    if (!module) return false;
    // An equal range returns here before savedProjectionRange is overwritten and without reaching
    // the recalculation below.
    if (module->projectionRange == projectionRange_) return inPlaceAnswer();
    savedProjectionRange = module->projectionRange;
    module->projectionRange = projectionRange_;
    recalcAndCheck(*fit, nullptr, false);
    return true;
}

bool CalcChangeProjectedModuleProjectionRangeCommand::Undo() {
    projectedModulesLog()->debug("Undoing change of projected module range at position {} for fit {}", position_, fitID);
    CalcChangeProjectedModuleProjectionRangeCommand back(fitID, position_, savedProjectionRange);
    // The nested Do recalculates and checks states itself, which can change them again. The states
    // recorded by the first Do are therefore put back after it.
    bool success = restoring(back).Do();
    if (auto fit = this->fit()) restoreCheckedStates(*fit, savedStateCheckChanges);
    return success;
}

// ---------------------------------------------------------------- states

CalcChangeProjectedModuleStatesCommand::CalcChangeProjectedModuleStatesCommand(int fitID, std::vector<int> positions,
                                                                               const std::string& proposedState)
    : RecalcCommand(fitID), positions_(std::move(positions)), proposedState_(stateOfWord(proposedState)) {}

bool CalcChangeProjectedModuleStatesCommand::Do() {
    projectedModulesLog()->debug("Doing change of projected module states for fit {}", fitID);
    savedStates.clear();
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    if (!fit) return false;
    // All states are recorded before any is changed. With positions {1, 1} a single combined loop
    // would overwrite the original state of 1 with the new one on its second pass. Positions
    // without a module are skipped in both loops.
    for (int position : positions_)
        if (auto module = at(fit->projectedModules, position)) savedStates[position] = module->state();
    bool changed = false;
    for (int position : positions_) {
        auto module = at(fit->projectedModules, position);
        if (!module) continue;
        // The state the module answers with is compared and set, not the requested one, so a
        // request can end in no change for a module.
        auto state = morvast::Module::getProposedState(*module, "", proposedState_);
        if (state == module->state()) continue;
        module->setState(state);
        changed = true;
    }
    if (!changed) return false;
    recalcAndCheck(*fit, nullptr, false);
    return true;
}

bool CalcChangeProjectedModuleStatesCommand::Undo() {
    projectedModulesLog()->debug("Undoing change of projected module states for fit {}", fitID);
    auto fit = this->fit();
    if (!fit) return false;
    // The states changed by the check go back first and the recorded ones second, so for a
    // position found in both the state from before Do wins.
    restoreCheckedStates(*fit, savedStateCheckChanges);
    for (const auto& [position, state] : savedStates)
        if (auto module = at(fit->projectedModules, position)) module->setState(state);
    return true;
}

// ---------------------------------------------------------------- remove

CalcRemoveProjectedModuleCommand::CalcRemoveProjectedModuleCommand(int fitID, int position, bool recalc)
    : RecalcCommand(fitID), position_(position), recalc_(recalc) {}

bool CalcRemoveProjectedModuleCommand::Do() {
    projectedModulesLog()->debug("Doing removal of projected module at position {} from fit {}", position_, fitID);
    savedStateCheckChanges.reset();
    auto fit = this->fit();
    auto module = fit ? at(fit->projectedModules, position_) : nullptr;
    if (!module) return false;
    // The record and the range are read before the removal, as Undo rebuilds a module from them
    // instead of keeping the removed object.
    savedModInfo = fromModule(module.get());
    savedProjectionRange = module->projectionRange;
    fit->projectedModules.remove(module);
    if (recalc_) recalcAndCheck(*fit, nullptr, true);
    return true;
}

bool CalcRemoveProjectedModuleCommand::Undo() {
    projectedModulesLog()->debug("Undoing removal of projected module at position {} from fit {}", position_, fitID);
    // Without a record from an earlier Do there is nothing to rebuild. The add goes to the
    // original position, ignoring restrictions so that the charge survives; the range is set
    // afterwards on the module found there.
    if (!savedModInfo || !CalcAddProjectedModuleCommand(fitID, *savedModInfo, position_, true, false).Do()) return false;
    if (auto fit = this->fit()) {
        if (auto module = at(fit->projectedModules, position_)) module->projectionRange = savedProjectionRange;
        restoreCheckedStates(*fit, savedStateCheckChanges);
    }
    return true;
}

}  // namespace altrix::fitCommands
