/*
 * Carries out the links between a fit and the fits projected onto it or boosting it, each command
 * able to take back its own change. A linked fit is looked up by ID in the fit service on every
 * Do, and the link is then edited in place or made and removed through the receiving fit. Do notes
 * the old values before it writes, and Undo feeds them to a fresh command of the same or the
 * opposite kind. Adding, removing, switching or re-ranging a projection also recalculates the
 * receiving fit, which can change module states. An Undo therefore first reverses the state
 * changes made by its helper command, then those of the original Do.
 */
#include "gui/fitCommands/calc/fitLinks.h"

#include "gui/fitCommands/helpers.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::fitCommands {

namespace {
// The logger is fetched on the first call and kept for later ones, so nothing depends on logging
// being ready during static initialisation.
auto& fitLinksLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.fitLinks");
    return logger;
}

// Gives null when the service has no such fit. Callers hand that case to linkGone, which decides
// between refusing and succeeding without doing anything.
std::shared_ptr<morvast::Fit> projectedFit(int fitID) {
    auto fit = service::Fit::getInstance().getFit(fitID, true);
    if (!fit) fitLinksLog()->debug("Projected fit is not available");
    return fit;
}

std::shared_ptr<morvast::Fit> commandFit(int fitID) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) fitLinksLog()->debug("Command fit is not available");
    return fit;
}

// The link is kept by the projected fit under the ID of the fit it acts on, hence the lookup from
// the source side. The result is a pointer to the stored link, so writing through it changes the
// projection itself.
morvast::ProjectedFit* projectionOnto(const morvast::Fit& source, int targetID) {
    auto* link = source.getProjectionInfo(targetID);
    if (!link) fitLinksLog()->warn("Fit projection info is not available");
    return link;
}

// Counterpart of projectionOnto for boosts: the booster holds the link under the ID of the boosted
// fit.
morvast::CommandFit* commandOnto(const morvast::Fit& booster, int boostedID) {
    auto* link = booster.getCommandInfo(boostedID);
    if (!link) fitLinksLog()->warn("Fit command info is not available");
    return link;
}

// Whether the fit no longer exists (deleted since a command linked it).
bool fitGone(int fitID) { return !service::Fit::getInstance().getFit(fitID, true); }

// Compares addresses, not IDs: the very same Fit object has to be in the list. A fit merely equal
// in content does not count as linked.
bool isValidLinkOf(const std::vector<std::shared_ptr<morvast::Fit>>& valid, const morvast::Fit& fit) {
    return std::any_of(valid.begin(), valid.end(), [&](const auto& f) { return f.get() == &fit; });
}
}  // namespace

// ---------------------------------------------------------------- projected fit amount

CalcChangeProjectedFitAmountCommand::CalcChangeProjectedFitAmountCommand(int fitID, int projectedFitID, int amount,
                                                                         bool relative)
    : CalcFitLinkCommand(fitID), projectedFitID_(projectedFitID), amount_(amount), relative_(relative) {}

// Only the link's amount changes here and nothing is recalculated. The add and remove commands
// that use this one call recalcAndCheck themselves afterwards.
bool CalcChangeProjectedFitAmountCommand::doLink() {
    fitLinksLog()->debug("Doing change of projected fit {} amount to {} (relative {}) for fit {}", projectedFitID_, amount_,
                 relative_, fitID);
    auto projected = projectedFit(projectedFitID_);
    if (!projected) return linkGone();
    auto* link = projectionOnto(*projected, fitID);
    if (!link) return false;
    // Saved before clamping and before the equality test, so an undo gives back the real former
    // amount even if the request was cut short by the limits.
    savedAmount = link->amount;
    // The sum is made in long long so that a large relative amount cannot overflow int before the
    // clamp. With 18 copies and a relative 5, wanted is 23 and the link gets 20; with 3 copies and
    // a relative -7, wanted is -4 and the link gets 1.
    const long long wanted = relative_ ? static_cast<long long>(link->amount) + amount_ : amount_;
    const int amount = static_cast<int>(std::clamp<long long>(wanted, 1, kMaxAmount));
    if (amount == *savedAmount) return inPlaceAnswer();
    link->amount = amount;
    return true;
}

// Restores the saved figure as an absolute amount instead of subtracting amount_, which would go
// wrong after clamping: 18 plus 5 became 20, and 20 minus 5 would give 15, not 18.
bool CalcChangeProjectedFitAmountCommand::undoLink() {
    fitLinksLog()->debug("Undoing change of projected fit {} amount for fit {}", projectedFitID_, fitID);
    if (!savedAmount) return false;
    CalcChangeProjectedFitAmountCommand back(fitID, projectedFitID_, *savedAmount);
    return restoring(back).Do();
}

// ---------------------------------------------------------------- add projected fit

CalcAddProjectedFitCommand::CalcAddProjectedFitCommand(int fitID, int projectedFitID, int amount,
                                                       std::optional<bool> state, std::optional<double> projectionRange)
    : CalcFitLinkCommand(fitID), projectedFitID_(projectedFitID), amount_(amount), state_(state),
      projectionRange_(projectionRange) {}

// Adds the projection, or raises the number of copies if the fit is projected already. Which of
// the two happened is remembered in changeAmountCmd, and undoLink chooses its path by it.
bool CalcAddProjectedFitCommand::doLink() {
    fitLinksLog()->debug("Doing addition of projected fit {} ({}) to fit {}", projectedFitID_, amount_, fitID);
    // The same object may run Do again. A changeAmountCmd left from an earlier run would send the
    // undo down the amount path after a plain addition.
    changeAmountCmd.reset();
    savedStateCheckChanges.reset();
    auto target = fit();
    auto projected = projectedFit(projectedFitID_);
    // The receiving fit is tested first, so its absence is a failure even where a deleted
    // projected fit would be tolerated.
    if (!target) return false;
    if (!projected) return linkGone();
    // An entry in victimOf is not enough by itself; the fit must also be among the projections the
    // target reports. Otherwise the code goes on to make the link anew.
    if (target->victimOf.contains(projectedFitID_) && isValidLinkOf(target->projectedFits(), *projected)) {
        // The final true makes the amount relative: a fit projected 2 times and added with amount
        // 3 ends at 5 copies. State and range given to this command are not applied in this case.
        auto change = std::make_shared<CalcChangeProjectedFitAmountCommand>(fitID, projectedFitID_, amount_, true);
        if (!change->Do()) return false;
        changeAmountCmd = change;
        recalcAndCheck(*target, nullptr, false);
        return true;
    }
    target->addProjectedFit(projected, amount_, state_.value_or(true), projectionRange_);
    recalcAndCheck(*target, nullptr, false);
    return true;
}

// Takes back either the raised amount or the whole link. After a raise the link existed before, so
// only the amount is returned and the projection stays.
bool CalcAddProjectedFitCommand::undoLink() {
    fitLinksLog()->debug("Undoing addition of projected fit {} to fit {}", projectedFitID_, fitID);
    auto target = fit();
    if (!target) return false;
    if (changeAmountCmd) {
        if (!changeAmountCmd->Undo()) return false;
        restoreCheckedStates(*target, savedStateCheckChanges);
        return true;
    }
    // A projected fit deleted meanwhile took its projection with it; the module states its
    // arrival changed come back all the same.
    if (fitGone(projectedFitID_)) {
        restoreCheckedStates(*target, savedStateCheckChanges);
        return true;
    }
    // Removing amount_ copies deletes the link when no more than that many are there; a larger
    // amount would only be lowered.
    CalcRemoveProjectedFitCommand remove(fitID, projectedFitID_, amount_);
    if (!remove.Do()) return false;
    // Newest changes first: the removal ran a state check of its own, and its changes have to be
    // reversed before those made when the projection arrived. In the other order the older states
    // would be overwritten by the newer ones.
    restoreCheckedStates(*target, remove.savedStateCheckChanges);
    restoreCheckedStates(*target, savedStateCheckChanges);
    return true;
}

// ---------------------------------------------------------------- projection range

CalcChangeProjectedFitProjectionRangeCommand::CalcChangeProjectedFitProjectionRangeCommand(
    int fitID, int projectedFitID, std::optional<double> projectionRange)
    : CalcFitLinkCommand(fitID), projectedFitID_(projectedFitID), projectionRange_(projectionRange) {}

// Both sides of the comparison are optional, so two absent ranges count as equal and lead to
// inPlaceAnswer without a recalculation.
bool CalcChangeProjectedFitProjectionRangeCommand::doLink() {
    fitLinksLog()->debug("Doing change of projected fit {} range for fit {}", projectedFitID_, fitID);
    savedStateCheckChanges.reset();
    auto target = fit();
    auto projected = projectedFit(projectedFitID_);
    if (!target) return false;
    if (!projected) return linkGone();
    auto* link = projectionOnto(*projected, fitID);
    if (!link) return false;
    if (link->projectionRange == projectionRange_) return inPlaceAnswer();
    savedProjectionRange = link->projectionRange;
    link->projectionRange = projectionRange_;
    recalcAndCheck(*target, nullptr, false);
    return true;
}

// The states are put back whether or not the range could be, and the result reports only the
// range. The helper is marked as restoring, so a projected fit deleted meanwhile does not make the
// undo fail.
bool CalcChangeProjectedFitProjectionRangeCommand::undoLink() {
    fitLinksLog()->debug("Undoing change of projected fit {} range for fit {}", projectedFitID_, fitID);
    CalcChangeProjectedFitProjectionRangeCommand back(fitID, projectedFitID_, savedProjectionRange);
    const bool success = restoring(back).Do();
    if (auto target = fit()) {
        restoreCheckedStates(*target, back.savedStateCheckChanges);
        restoreCheckedStates(*target, savedStateCheckChanges);
    }
    return success;
}

// ---------------------------------------------------------------- projection state

CalcChangeProjectedFitStateCommand::CalcChangeProjectedFitStateCommand(int fitID, int projectedFitID, bool state)
    : CalcFitLinkCommand(fitID), projectedFitID_(projectedFitID), state_(state) {}

// Switches the projection on or off while keeping the link with its amount and range.
bool CalcChangeProjectedFitStateCommand::doLink() {
    fitLinksLog()->debug("Doing change of projected fit {} state to {} for fit {}", projectedFitID_, state_, fitID);
    savedStateCheckChanges.reset();
    auto projected = projectedFit(projectedFitID_);
    if (!projected) return linkGone();
    auto* link = projectionOnto(*projected, fitID);
    if (!link) return false;
    savedState = link->active;
    if (link->active == state_) return inPlaceAnswer();
    link->active = state_;
    auto target = fit();
    // The switch is already written at this point, so a missing receiving fit only skips the
    // recalculation and the command still succeeds.
    if (target) recalcAndCheck(*target, nullptr, false);
    return true;
}

// Without a saved state there was no link to change, and the undo is refused. Otherwise the old
// switch goes back first, since that recalculates the fit, and the module states follow.
bool CalcChangeProjectedFitStateCommand::undoLink() {
    fitLinksLog()->debug("Undoing change of projected fit {} state for fit {}", projectedFitID_, fitID);
    if (!savedState) return false;
    CalcChangeProjectedFitStateCommand back(fitID, projectedFitID_, *savedState);
    if (!restoring(back).Do()) return false;
    if (auto target = fit()) {
        restoreCheckedStates(*target, back.savedStateCheckChanges);
        restoreCheckedStates(*target, savedStateCheckChanges);
    }
    return true;
}

// ---------------------------------------------------------------- remove projected fit

CalcRemoveProjectedFitCommand::CalcRemoveProjectedFitCommand(int fitID, int projectedFitID, int amount)
    : CalcFitLinkCommand(fitID), projectedFitID_(projectedFitID), amount_(amount) {}

// Lowers the number of copies, or drops the link when none would remain. As with the addition,
// changeAmountCmd records which way was taken.
bool CalcRemoveProjectedFitCommand::doLink() {
    fitLinksLog()->debug("Doing removal of projected fit {} ({}) from fit {}", projectedFitID_, amount_, fitID);
    changeAmountCmd.reset();
    savedStateCheckChanges.reset();
    auto target = fit();
    auto projected = projectedFit(projectedFitID_);
    if (!target) return false;
    if (!projected) return linkGone();
    auto* link = projectionOnto(*projected, fitID);
    if (!link) return false;
    // All three values must be read now: after removeProjectedFit the link is gone, and undoLink
    // needs them to build an equal one.
    savedState = link->active;
    savedAmount = link->amount;
    savedProjectionRange = link->projectionRange;
    // With 5 copies and amount_ 2, the remainder 3 is set as an absolute amount and the link
    // stays. With 2 copies and amount_ 2 it is 0, and with kAll it is far below zero; both take
    // the link away.
    const long long remainder = static_cast<long long>(link->amount) - amount_;
    if (remainder > 0) {
        auto change = std::make_shared<CalcChangeProjectedFitAmountCommand>(fitID, projectedFitID_, static_cast<int>(remainder));
        if (!change->Do()) return false;
        changeAmountCmd = change;
        recalcAndCheck(*target, nullptr, false);
        return true;
    }
    // The link was found from the projected fit's side; the receiving fit must know it too before
    // it is asked to remove it.
    if (!target->victimOf.contains(projectedFitID_)) {
        fitLinksLog()->warn("Unable to find projected fit in projected dict");
        return false;
    }
    target->removeProjectedFit(projectedFitID_);
    recalcAndCheck(*target, nullptr, false);
    return true;
}

// Three cases: the amount is raised again, nothing is relinked because the fit is gone, or the
// link is added anew. Each of them ends in restoring the module states that the removal changed.
bool CalcRemoveProjectedFitCommand::undoLink() {
    fitLinksLog()->debug("Undoing removal of projected fit {} from fit {}", projectedFitID_, fitID);
    auto target = fit();
    if (!target) return false;
    if (changeAmountCmd) {
        if (!changeAmountCmd->Undo()) return false;
    } else if (fitGone(projectedFitID_)) {
        // Deleted meanwhile: there is no projection to give back.
    } else {
        if (!savedAmount) return false;
        // The link comes back with the amount, switch and range it had.
        CalcAddProjectedFitCommand add(fitID, projectedFitID_, *savedAmount, savedState, savedProjectionRange);
        if (!add.Do()) return false;
        // The projection back may block what ran without it (a microwarpdrive under a warp
        // scrambler); what the fit had before the removal comes back, not what the state
        // check of the new projection would make of it.
        restoreCheckedStates(*target, add.savedStateCheckChanges);
    }
    restoreCheckedStates(*target, savedStateCheckChanges);
    return true;
}

// ---------------------------------------------------------------- command fits

CalcAddCommandCommand::CalcAddCommandCommand(int fitID, int commandFitID, std::optional<bool> state)
    : CalcFitLinkCommand(fitID), commandFitID_(commandFitID), state_(state) {}

// Unlike a projection, a boost has no number of copies, so adding one that exists is refused
// instead of being merged.
bool CalcAddCommandCommand::doLink() {
    fitLinksLog()->debug("Doing addition of command fit {} for fit {}", commandFitID_, fitID);
    auto boosted = fit();
    auto booster = commandFit(commandFitID_);
    if (!boosted) return false;
    if (!booster) return linkGone();
    if (isValidLinkOf(boosted->commandFits(), *booster)) {
        fitLinksLog()->debug("Command fit had been applied already");
        return false;
    }
    // Catches an entry that is in boostedOf but that commandFits did not report, so a second link
    // is not made over it.
    if (boosted->boostedOf.contains(commandFitID_)) {
        fitLinksLog()->debug("Commanding fit is in command dict already");
        return false;
    }
    boosted->addCommandFit(booster, state_.value_or(true));
    return true;
}

bool CalcAddCommandCommand::undoLink() {
    fitLinksLog()->debug("Undoing addition of command fit {} for fit {}", commandFitID_, fitID);
    // A command fit deleted meanwhile took its link with it.
    if (fitGone(commandFitID_)) return true;
    return CalcRemoveCommandFitCommand(fitID, commandFitID_).Do();
}

CalcRemoveCommandFitCommand::CalcRemoveCommandFitCommand(int fitID, int commandFitID)
    : CalcFitLinkCommand(fitID), commandFitID_(commandFitID) {}

// Requires the link on both sides, in the booster's command info and in the boosted fit's
// boostedOf. The switch is saved before removal so that the undo can bring back a boost that was
// off as off.
bool CalcRemoveCommandFitCommand::doLink() {
    fitLinksLog()->debug("Doing removal of command fit {} for fit {}", commandFitID_, fitID);
    auto boosted = fit();
    auto booster = commandFit(commandFitID_);
    if (!boosted) return false;
    if (!booster) return linkGone();
    auto* link = commandOnto(*booster, fitID);
    if (!link) return false;
    savedState = link->active;
    if (!boosted->boostedOf.contains(commandFitID_)) {
        fitLinksLog()->warn("Unable to find commanding fit in command dict");
        return false;
    }
    boosted->removeCommandFit(commandFitID_);
    return true;
}

bool CalcRemoveCommandFitCommand::undoLink() {
    fitLinksLog()->debug("Undoing removal of command fit {} for fit {}", commandFitID_, fitID);
    // A command fit deleted meanwhile: there is no link to give back.
    if (fitGone(commandFitID_)) return true;
    return CalcAddCommandCommand(fitID, commandFitID_, savedState).Do();
}

CalcToggleCommandFitStatesCommand::CalcToggleCommandFitStatesCommand(int fitID, int mainCommandFitID,
                                                                     std::vector<int> commandFitIDs,
                                                                     std::optional<std::map<int, bool>> forceStates)
    : CalcFitLinkCommand(fitID), mainCommandFitID_(mainCommandFitID), commandFitIDs_(std::move(commandFitIDs)),
      forceStates_(std::move(forceStates)) {}

// Sets many boosts at once, either to the opposite of the main one or to the forced states. Named
// fits that are deleted or not linked are passed over as long as one link is found.
bool CalcToggleCommandFitStatesCommand::doLink() {
    fitLinksLog()->debug("Doing toggling of command fit {} states for fit {}", mainCommandFitID_, fitID);
    savedStates.clear();
    doneStates.clear();
    std::vector<int> touched = commandFitIDs_;
    // The main fit is always included, so its link is available for reading the state to flip and
    // is saved with the others.
    if (std::find(touched.begin(), touched.end(), mainCommandFitID_) == touched.end()) touched.push_back(mainCommandFitID_);
    std::map<int, morvast::CommandFit*> links;
    for (int id : touched) {
        auto booster = commandFit(id);
        if (!booster) continue;
        if (auto* link = commandOnto(*booster, fitID)) links[id] = link;
    }
    if (links.empty()) {
        // Nothing left to set when every fit whose link is to be set has been deleted since
        // (those of the forced states, or all named).
        bool allGone = true;
        if (forceStates_)
            for (const auto& [id, state] : *forceStates_) allGone = allGone && fitGone(id);
        else
            for (int id : touched) allGone = allGone && fitGone(id);
        // linkGone is reached only if every relevant fit is deleted. If one still exists but has
        // no link, the command fails even in a redo or a restore.
        return allGone && linkGone();
    }
    // Taken for all found links before any write, because flipping the main one would otherwise
    // spoil its saved state.
    for (const auto& [id, link] : links) savedStates[id] = link->active;
    if (forceStates_) {
        // A forced state applies only to fits among the links gathered above; other IDs in the map
        // are ignored.
        for (const auto& [id, state] : *forceStates_)
            if (auto it = links.find(id); it != links.end()) it->second->active = state;
    } else {
        auto main = links.find(mainCommandFitID_);
        if (main == links.end()) {
            savedStates.clear();
            return false;
        }
        // Read once before the loop, since the main link is one of those written. With the main
        // boost on and two others off, the value is false and all three end off.
        const bool on = !main->second->active;
        for (const auto& [id, link] : links) link->active = on;
    }
    for (const auto& [id, link] : links) doneStates[id] = link->active;
    return true;
}

// Passes the saved states as forced ones, so a mixed set such as on, off, on returns exactly,
// which a second toggle could not do. This path does not need the main link to exist.
bool CalcToggleCommandFitStatesCommand::undoLink() {
    fitLinksLog()->debug("Undoing toggling of command fit {} states for fit {}", mainCommandFitID_, fitID);
    CalcToggleCommandFitStatesCommand back(fitID, mainCommandFitID_, commandFitIDs_, savedStates);
    return restoring(back).Do();
}

}  // namespace altrix::fitCommands
