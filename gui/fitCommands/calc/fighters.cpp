/*
 * Edits the fighter squadrons of a fit, held in fit->fighters or fit->projectedFighters. Each
 * command looks its squadrons up by index whenever Do runs and keeps what it is about to overwrite
 * in its saved fields. Most Undo methods build a temporary command from those saved values and run
 * its Do, so adding and removing reverse each other and a toggle reverses itself with forced
 * states. This works only if Undo follows a successful Do and the list has the same order as it
 * had then.
 */
#include "gui/fitCommands/calc/fighters.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::fitCommands {

namespace {
// The function-local static fetches the logger at the first call, not while globals are being
// initialised.
auto& fightersLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.fighters");
    return logger;
}

// Callers test the result for null before using it, which is how a position without a squadron
// makes a command refuse or skip.
std::shared_ptr<morvast::Fighter> squadron(morvast::Fit& fit, bool projected, int position) {
    return projected ? at(fit.projectedFighters, position) : at(fit.fighters, position);
}

// Returns the first ability with this effectID, or null. The pointer is borrowed from the fighter,
// so it must not outlive the fighter or a change to its abilities.
morvast::FighterAbility* abilityOf(morvast::Fighter& fighter, int effectID) {
    for (auto& ability : fighter.abilities())
        if (ability.effectID == effectID) return &ability;
    return nullptr;
}

// Takes the list by value, so the command's own positions_ stay as given for Undo. The main
// position is added only when missing: {2, 5} with main 3 gives {2, 5, 3}, while {2, 3} with main
// 3 stays as it is.
std::vector<int> withMain(std::vector<int> positions, int main) {
    if (std::find(positions.begin(), positions.end(), main) == positions.end()) positions.push_back(main);
    return positions;
}
}  // namespace

// ---------------------------------------------------------------- abilities

CalcToggleFighterAbilityStatesCommand::CalcToggleFighterAbilityStatesCommand(
    int fitID, bool projected, int mainPosition, std::vector<int> positions, int effectID,
    std::optional<std::map<int, bool>> forceStates)
    : CalcCommand(fitID), projected_(projected), mainPosition_(mainPosition), positions_(std::move(positions)),
      effectID_(effectID), forceStates_(std::move(forceStates)) {}

// Gathers the matching abilities by position, records all their states, and only then writes. With
// forced states each ability takes the state listed for its position; otherwise all follow the
// main one's new state.
bool CalcToggleFighterAbilityStatesCommand::Do() {
    fightersLog()->debug("Doing toggling of fighter ability {} at position {} for fit {}", effectID_, mainPosition_, fitID);
    savedStates.clear();
    auto fit = this->fit();
    if (!fit) return false;
    const auto touched = withMain(positions_, mainPosition_);
    std::map<int, morvast::FighterAbility*> abilities;
    // Positions without a squadron, or whose squadron lacks this ability, are left out. The map is
    // keyed by position, so one listed twice is still handled once.
    for (int position : touched)
        if (auto fighter = squadron(*fit, projected_, position))
            if (auto* ability = abilityOf(*fighter, effectID_)) abilities[position] = ability;
    // Recorded before any write, and also for abilities the toggle will leave alone, so Undo can
    // force the complete earlier picture.
    for (const auto& [position, ability] : abilities) savedStates[position] = ability->active;
    bool changed = false;
    if (forceStates_) {
        // A forced position counts only if it is also among the touched ones, so nothing is
        // written that savedStates does not cover. Finding the ability is enough for a true
        // result, even when it already had the forced state.
        for (const auto& [position, state] : *forceStates_) {
            auto it = abilities.find(position);
            if (it == abilities.end()) continue;
            changed = true;
            it->second->active = state;
        }
        return changed;
    }
    auto main = abilities.find(mainPosition_);
    if (main == abilities.end()) {
        fightersLog()->warn("Unable to find main fighter ability");
        // Nothing was written, so nothing may be restored: an Undo after this forces an empty map
        // and returns false.
        savedStates.clear();
        return false;
    }
    // A mixed selection ends up uniform. With main off, a second ability on and a third off, the
    // target is on: main and the third are switched and the second is skipped. Main itself always
    // differs from the target, so this path returns true.
    const bool on = !main->second->active;
    for (const auto& [position, ability] : abilities) {
        if (ability->active == on) continue;
        ability->active = on;
        changed = true;
    }
    return changed;
}

// The temporary command records into its own savedStates, so the ones held here survive the Undo.
bool CalcToggleFighterAbilityStatesCommand::Undo() {
    fightersLog()->debug("Undoing toggling of fighter ability {} for fit {}", effectID_, fitID);
    return CalcToggleFighterAbilityStatesCommand(fitID, projected_, mainPosition_, positions_, effectID_, savedStates).Do();
}

// ---------------------------------------------------------------- size

CalcChangeFighterAmountCommand::CalcChangeFighterAmountCommand(int fitID, bool projected, int position, int amount)
    : CalcCommand(fitID), projected_(projected), position_(position), amount_(amount) {}

// Compares the live size with the requested one held within 0 and full, and refuses when they
// match. With full 9 and a request of 12, a squadron of 6 is changed and the note says it was set
// to 9; a squadron of 9 is refused and the note says it has 9 already.
bool CalcChangeFighterAmountCommand::Do() {
    fightersLog()->debug("Doing change of fighter amount to {} at position {} for fit {}", amount_, position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? squadron(*fit, projected_, position_) : nullptr;
    if (!fighter) return false;
    // A size beyond the squadron's is the full squadron, told; one that changes nothing is refused.
    const int full = fighter->fighterSquadronMaxSize();
    // std::clamp requires full to be at least 0.
    const bool changes = fighter->amount() != std::clamp(amount_, 0, full);
    // Cleared on each run so that a repeated Do shows no old note. The note is filled before the
    // refusal below, so a caller can read it even when Do returns false.
    confinedNote.clear();
    if (amount_ > full)
        confinedNote = fighter->item()->typeName + ": a squadron holds at most " + std::to_string(full) + " fighters; " +
                       (changes ? "set to " + std::to_string(full) : "it has " + std::to_string(fighter->amount()) + " already");
    if (!changes) return false;
    // Keeps the raw stored value, not amount(), because the mark for a full squadron would be lost
    // in the computed size.
    savedAmount = fighter->amountStored;
    // Passes on the size as asked, not the clamped one, so the result named in the note depends on
    // setAmount keeping to the same limit.
    fighter->setAmount(amount_);
    return true;
}

bool CalcChangeFighterAmountCommand::Undo() {
    fightersLog()->debug("Undoing change of fighter amount at position {} for fit {}", position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? squadron(*fit, projected_, position_) : nullptr;
    if (!fighter || !savedAmount) return false;
    // The stored amount as it was, a full squadron's mark or one the saved data held beyond it.
    fighter->setAmount(*savedAmount < 0 ? fighter->fighterSquadronMaxSize() : *savedAmount);
    // Has to come after setAmount, so that the raw value is what remains. With a saved -1 and a
    // full size of 9, setAmount receives 9 and the field then returns to -1.
    fighter->amountStored = *savedAmount;
    return true;
}

// ---------------------------------------------------------------- own squadrons

CalcAddLocalFighterCommand::CalcAddLocalFighterCommand(int fitID, FighterInfo fighterInfo, std::optional<int> position,
                                                       bool ignoreRestrictions)
    : CalcCommand(fitID), fighterInfo_(std::move(fighterInfo)), position_(position),
      ignoreRestrictions_(ignoreRestrictions) {}

// Builds a new squadron from the record, checks it against the fit, settles its state if the
// record has none, and puts it in the list at the given index or at the end.
bool CalcAddLocalFighterCommand::Do() {
    fightersLog()->debug("Doing addition of local fighter {} to fit {}", describeRecord(fighterInfo_), fitID);
    auto fit = this->fit();
    if (!fit) return false;
    auto fighter = toFighter(fighterInfo_);
    if (!fighter) return false;
    // Undoing a removal passes ignoreRestrictions as true, so a squadron that was already on the
    // fit is not refused on its way back.
    if (!ignoreRestrictions_ && !fighter->fits(*fit)) {
        fightersLog()->warn("Fighter does not fit");
        return false;
    }
    // The counts are taken before the squadron joins the list, hence the >= tests: with 2 of 3
    // tubes used it can start active, with 3 of 3 it starts inactive. A squadron without a slot
    // type is judged by the tubes alone.
    if (!fighterInfo_.state) {
        const bool tubesFull = fit->fighterTubesUsed() >= fit->fighterTubesTotal();
        const bool slotsFull =
            fighter->slot() && fit->getSlotsUsed(*fighter->slot()) >= fit->getNumSlots(*fighter->slot());
        fighter->active = !(tubesFull || slotsFull);
    }
    fighter->setOwner(fit.get());
    if (position_) {
        fit->fighters.insert(static_cast<std::size_t>(*position_), fighter);
        // The insert call's outcome is not read, so looking for the squadron in the list is what
        // tells success from failure.
        if (!fit->fighters.contains(fighter.get())) {
            fightersLog()->warn("Failed to insert to list");
            return false;
        }
        return true;
    }
    fit->fighters.append(fighter);
    // Undo needs this index too, since it removes by position.
    auto index = fit->fighters.indexOf(fighter.get());
    if (!index) {
        fightersLog()->warn("Failed to append to list");
        return false;
    }
    // A second Do (the history's recovery) puts it back here.
    position_ = static_cast<int>(*index);
    return true;
}

// Run this only after a Do that succeeded: the removal goes by position alone and takes whichever
// squadron stands there.
bool CalcAddLocalFighterCommand::Undo() {
    fightersLog()->debug("Undoing addition of local fighter {} to fit {}", describeRecord(fighterInfo_), fitID);
    if (position_) CalcRemoveLocalFighterCommand(fitID, *position_).Do();
    return true;
}

CalcRemoveLocalFighterCommand::CalcRemoveLocalFighterCommand(int fitID, int position)
    : CalcCommand(fitID), position_(position) {}

// Keeps a record of the squadron, not the object. Undo builds a new Fighter from it, so pointers
// to the removed one do not refer to the one that comes back.
bool CalcRemoveLocalFighterCommand::Do() {
    fightersLog()->debug("Doing removal of local fighter at position {} from fit {}", position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? at(fit->fighters, position_) : nullptr;
    if (!fighter) return false;
    savedFighterInfo = fromFighter(fighter.get());
    fit->fighters.remove(fighter);
    return true;
}

bool CalcRemoveLocalFighterCommand::Undo() {
    fightersLog()->debug("Undoing removal of local fighter at position {} from fit {}", position_, fitID);
    return savedFighterInfo && CalcAddLocalFighterCommand(fitID, *savedFighterInfo, position_, true).Do();
}

CalcToggleLocalFighterStatesCommand::CalcToggleLocalFighterStatesCommand(int fitID, int mainPosition,
                                                                         std::vector<int> positions,
                                                                         std::optional<std::map<int, bool>> forceStates)
    : CalcCommand(fitID), mainPosition_(mainPosition), positions_(std::move(positions)),
      forceStates_(std::move(forceStates)) {}

// Works like the ability toggle, but on the active flag of whole squadrons. With forced states it
// returns true as soon as the fit is found, whether or not a listed position has a squadron.
bool CalcToggleLocalFighterStatesCommand::Do() {
    fightersLog()->debug("Doing toggling of local fighter states at position {} for fit {}", mainPosition_, fitID);
    savedStates.clear();
    auto fit = this->fit();
    if (!fit) return false;
    const auto touched = withMain(positions_, mainPosition_);
    for (int position : touched)
        if (auto fighter = at(fit->fighters, position)) savedStates[position] = fighter->active;
    if (forceStates_) {
        // These writes are not limited to the touched positions, while savedStates covers only
        // those. Forced positions must therefore be among positions_ or be the main one for Undo
        // to restore them.
        for (const auto& [position, state] : *forceStates_)
            if (auto fighter = at(fit->fighters, position)) fighter->active = state;
        return true;
    }
    auto main = at(fit->fighters, mainPosition_);
    if (!main) return false;
    // Read once before the loop, because the loop also flips main: with main active, every touched
    // squadron is switched off, whatever its own state was.
    const bool on = !main->active;
    for (int position : touched)
        if (auto fighter = at(fit->fighters, position)) fighter->active = on;
    return true;
}

bool CalcToggleLocalFighterStatesCommand::Undo() {
    fightersLog()->debug("Undoing toggling of local fighter states for fit {}", fitID);
    return CalcToggleLocalFighterStatesCommand(fitID, mainPosition_, positions_, savedStates).Do();
}

// ---------------------------------------------------------------- projected squadrons

CalcAddProjectedFighterCommand::CalcAddProjectedFighterCommand(int fitID, FighterInfo fighterInfo,
                                                               std::optional<int> position)
    : CalcCommand(fitID), fighterInfo_(std::move(fighterInfo)), position_(position) {}

// Unlike the local version, this neither asks whether the squadron fits nor works out a state from
// tubes and slots.
bool CalcAddProjectedFighterCommand::Do() {
    fightersLog()->debug("Doing addition of projected fighter {} to fit {}", describeRecord(fighterInfo_), fitID);
    auto fit = this->fit();
    if (!fit) return false;
    auto fighter = toFighter(fighterInfo_);
    if (!fighter) return false;
    fighter->setOwner(fit.get());
    if (position_)
        fit->projectedFighters.insert(static_cast<std::size_t>(*position_), fighter);
    else
        fit->projectedFighters.append(fighter);
    // Looked up after either path, so position_ holds where the squadron really stands, which is
    // what Undo removes by. No index means it did not get into the list.
    auto index = fit->projectedFighters.indexOf(fighter.get());
    if (!index) return false;
    position_ = static_cast<int>(*index);
    return true;
}

bool CalcAddProjectedFighterCommand::Undo() {
    fightersLog()->debug("Undoing addition of projected fighter {} to fit {}", describeRecord(fighterInfo_), fitID);
    return position_ && CalcRemoveProjectedFighterCommand(fitID, *position_).Do();
}

CalcChangeProjectedFighterProjectionRangeCommand::CalcChangeProjectedFighterProjectionRangeCommand(
    int fitID, int position, std::optional<double> projectionRange)
    : CalcCommand(fitID), position_(position), projectionRange_(projectionRange) {}

bool CalcChangeProjectedFighterProjectionRangeCommand::Do() {
    fightersLog()->debug("Doing change of projected fighter range at position {} for fit {}", position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? at(fit->projectedFighters, position_) : nullptr;
    if (!fighter) return false;
    // Two empty ranges compare equal, and an empty one differs from any number, 0 included.
    // Nothing is saved on this path.
    if (fighter->projectionRange == projectionRange_) return inPlaceAnswer();
    savedProjectionRange = fighter->projectionRange;
    fighter->projectionRange = projectionRange_;
    return true;
}

// There is no test for a missing saved value, because no range is itself a valid state to return
// to. Undo must therefore follow a Do that wrote the range.
bool CalcChangeProjectedFighterProjectionRangeCommand::Undo() {
    fightersLog()->debug("Undoing change of projected fighter range at position {} for fit {}", position_, fitID);
    CalcChangeProjectedFighterProjectionRangeCommand back(fitID, position_, savedProjectionRange);
    return restoring(back).Do();
}

CalcChangeProjectedFighterStateCommand::CalcChangeProjectedFighterStateCommand(int fitID, int position, bool state)
    : CalcCommand(fitID), position_(position), state_(state) {}

bool CalcChangeProjectedFighterStateCommand::Do() {
    fightersLog()->debug("Doing change of projected fighter state at position {} for fit {}", position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? at(fit->projectedFighters, position_) : nullptr;
    if (!fighter) return false;
    // Saved before the comparison, so Undo has a state to work with even when the squadron already
    // had the requested one.
    savedState = fighter->active;
    if (fighter->active == state_) return inPlaceAnswer();
    fighter->active = state_;
    return true;
}

bool CalcChangeProjectedFighterStateCommand::Undo() {
    fightersLog()->debug("Undoing change of projected fighter state at position {} for fit {}", position_, fitID);
    // An empty value here can only mean that Do found no squadron, as a found one always has a
    // state.
    if (!savedState) return false;
    CalcChangeProjectedFighterStateCommand back(fitID, position_, *savedState);
    return restoring(back).Do();
}

CalcRemoveProjectedFighterCommand::CalcRemoveProjectedFighterCommand(int fitID, int position)
    : CalcCommand(fitID), position_(position) {}

bool CalcRemoveProjectedFighterCommand::Do() {
    fightersLog()->debug("Doing removal of projected fighter at position {} from fit {}", position_, fitID);
    auto fit = this->fit();
    auto fighter = fit ? at(fit->projectedFighters, position_) : nullptr;
    if (!fighter) return false;
    savedFighterInfo = fromFighter(fighter.get());
    fit->projectedFighters.remove(fighter);
    return true;
}

bool CalcRemoveProjectedFighterCommand::Undo() {
    fightersLog()->debug("Undoing removal of projected fighter at position {} from fit {}", position_, fitID);
    // The record carries the size, state, abilities and range; the squadron goes back to its place.
    return savedFighterInfo && CalcAddProjectedFighterCommand(fitID, *savedFighterInfo, position_).Do();
}

}  // namespace altrix::fitCommands
