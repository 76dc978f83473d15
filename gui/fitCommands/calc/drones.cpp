/*
 * Changes the drones a fit has itself and the drones projected onto it. Own stacks are addressed
 * by position, because several stacks may hold the same item; projected stacks are addressed by
 * item identifier, and an add merges into the one already there. Do records the old counts, state
 * or range before changing them, and Undo either writes that record back or runs another command
 * built from it. Positions and records describe the list as Do left it, so commands have to be
 * undone in reverse order.
 */
#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace altrix::fitCommands {

namespace {
// The static inside the function fetches the logger at the first call and not during program
// start, and keeps it for later calls.
auto& dronesLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.drones");
    return logger;
}

// A new amount of a stack; a launched stack keeps the same number of drones in the bay, as far
// as it can.
void setAmount(morvast::Drone& drone, int amount) {
    const int difference = amount - drone.amount;
    // Has to be read before the counts change, since it decides which rule applies below.
    const bool active = drone.amountActive > 0;
    drone.amount = amount;
    // A stack of 5 with 3 launched has 2 in the bay: set to 8 it launches 6 and keeps 2 in the
    // bay. Set to 1, the sum is 3 - 4 = -1, which the clamp raises to 0. std::clamp requires an
    // amount of at least 0.
    if (active) drone.amountActive = std::clamp(drone.amountActive + difference, 0, amount);
    else drone.amountActive = std::min(drone.amountActive, amount);
}

// What the fit's drone bay and bandwidth hold of the stack, one line each where it holds
// fewer than the stack has (bay) or has launched (bandwidth); empty when it holds them all.
std::string beyondBayOrBandwidth(const morvast::Fit& fit, const morvast::Drone& drone) {
    const auto* ship = fit.ship();
    if (!ship || !drone.item()) return {};
    const std::string& name = drone.item()->typeName;
    // How many of the stack's drones fit in what the other stacks leave of `total`, each taking `each`.
    auto room = [](double total, double used, double each, int count) {
        // The used total includes this stack, so its own share is taken out first. With a total of
        // 125, 150 used and 4 drones of 25 each, the others use 50, which leaves 75 and room for
        // 3.
        const double left = total - (used - each * count);
        // The small addend keeps a quotient such as 2.9999999999 from being rounded down to 2.
        // Where the others already use more than the total, the room is 0 and not negative.
        return static_cast<long long>(std::max(0.0, std::floor(left / each + 1e-9)));
    };
    std::string note;
    const double volume = drone.item()->getAttribute("volume", 0.0);
    const double bay = ship->getModifiedItemAttr("droneCapacity");
    // A volume of 0 would make the division in room meaningless, and a ship with a bay of 0 gets
    // no line about the bay.
    if (volume > 0 && bay > 0) {
        const auto holds = room(bay, fit.droneBayUsed(), volume, drone.amount);
        if (holds < drone.amount)
            note = name + ": the drone bay holds at most " + std::to_string(holds) + " of them; the stack of " +
                   std::to_string(drone.amount) + " overfills it";
    }
    const double bandwidth = drone.getModifiedItemAttr("droneBandwidthUsed");
    // Bandwidth concerns launched drones, so a stack that lies wholly in the bay gets no line for
    // it.
    if (drone.amountActive > 0 && bandwidth > 0) {
        const auto launches = room(ship->getModifiedItemAttr("droneBandwidth"), fit.droneBandwidthUsed(), bandwidth,
                                   drone.amountActive);
        if (launches < drone.amountActive)
            note += (note.empty() ? "" : "\n") + name + ": the drone bandwidth launches at most " +
                    std::to_string(launches) + " of them; " + std::to_string(drone.amountActive) + " are launched";
    }
    return note;
}

// Writes both counts directly, because setAmount cannot recover a launched count it has clamped: 5
// drones with 3 launched, cut to 1, have 0 launched, and setAmount back to 5 would leave them at
// 0.
void restore(morvast::Drone& drone, const DroneInfo& info) {
    drone.amount = info.amount;
    drone.amountActive = info.amountActive;
}
}  // namespace

// ---------------------------------------------------------------- own stacks

CalcAddLocalDroneCommand::CalcAddLocalDroneCommand(int fitID, DroneInfo droneInfo, bool forceNewStack,
                                                   bool ignoreRestrictions)
    : CalcCommand(fitID), droneInfo_(std::move(droneInfo)), forceNewStack_(forceNewStack),
      ignoreRestrictions_(ignoreRestrictions) {}

bool CalcAddLocalDroneCommand::Do() {
    dronesLog()->debug("Doing addition of local drone {} to fit {}", describeRecord(droneInfo_), fitID);
    // Both records are cleared first, since Undo reads from them what this run did: no position
    // means nothing was added, and a saved record means a merge.
    savedDroneInfo.reset();
    savedPosition.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto item = service::Market::getInstance().getItem(droneInfo_.itemID);
    // Merging is tried for drones that arrive in the bay. Launched drones get a stack of their
    // own, as does an item the market does not find, for which no stack limit can be asked.
    if (!forceNewStack_ && droneInfo_.amountActive == 0 && item) {
        const int limit = droneStackLimit(*fit, item);
        for (std::size_t i = 0; i < fit->drones.size(); ++i) {
            auto& stack = *fit->drones[i];
            if (stack.itemID() != droneInfo_.itemID || stack.amountActive != 0) continue;
            // The added drones are not split over stacks. With a limit of 5, adding 3 to a stack
            // of 3 would give 6, so the search goes on and ends in a new stack if no other has
            // room.
            if (stack.amount + droneInfo_.amount > limit) continue;
            // Taken before the amount grows, so that Undo can write the old counts back.
            savedDroneInfo = fromDrone(&stack);
            savedPosition = static_cast<int>(i);
            stack.amount += droneInfo_.amount;
            return true;
        }
    }
    auto drone = toDrone(droneInfo_);
    if (!drone) return false;
    if (!ignoreRestrictions_ && !drone->fits(*fit)) {
        dronesLog()->warn("Drone does not fit");
        return false;
    }
    fit->addDrone(drone);
    auto index = fit->drones.indexOf(drone.get());
    if (!index) {
        dronesLog()->warn("Failed to append to list");
        return false;
    }
    // The position is looked up after the add, so Undo uses the place the list really gave the
    // stack.
    savedPosition = static_cast<int>(*index);
    return true;
}

bool CalcAddLocalDroneCommand::Undo() {
    dronesLog()->debug("Undoing addition of local drone {} to fit {}", describeRecord(droneInfo_), fitID);
    if (!savedPosition) return false;
    // A saved record means the drones went into an existing stack, which must stay and get its old
    // counts back. Without one the stack was new, and its drones are removed at the saved
    // position.
    if (savedDroneInfo) {
        auto fit = this->fit();
        auto drone = fit ? at(fit->drones, *savedPosition) : nullptr;
        if (!drone) return false;
        restore(*drone, *savedDroneInfo);
        return true;
    }
    return CalcRemoveLocalDroneCommand(fitID, *savedPosition, droneInfo_.amount).Do();
}

CalcChangeLocalDroneAmountCommand::CalcChangeLocalDroneAmountCommand(int fitID, int position, int amount)
    : CalcCommand(fitID), position_(position), amount_(amount) {}

bool CalcChangeLocalDroneAmountCommand::Do() {
    dronesLog()->debug("Doing change of local drone quantity to {} at position {} for fit {}", amount_, position_, fitID);
    auto fit = this->fit();
    auto drone = fit ? at(fit->drones, position_) : nullptr;
    if (!drone) return false;
    savedDroneInfo = fromDrone(drone.get());
    // Cleared before the test below, so that a refused change does not show the note of an earlier
    // run.
    beyondNote.clear();
    if (drone->amount == amount_) return false;
    setAmount(*drone, amount_);
    // Comes after setAmount because the note compares the new amount and launched count with the
    // room.
    beyondNote = beyondBayOrBandwidth(*fit, *drone);
    return true;
}

bool CalcChangeLocalDroneAmountCommand::Undo() {
    dronesLog()->debug("Undoing change of local drone quantity at position {} for fit {}", position_, fitID);
    auto fit = this->fit();
    auto drone = fit ? at(fit->drones, position_) : nullptr;
    if (!drone || !savedDroneInfo) return false;
    restore(*drone, *savedDroneInfo);
    return true;
}

CalcRemoveLocalDroneCommand::CalcRemoveLocalDroneCommand(int fitID, int position, int amount)
    : CalcCommand(fitID), position_(position), amount_(amount) {}

bool CalcRemoveLocalDroneCommand::Do() {
    dronesLog()->debug("Doing removal of {} local drones at position {} from fit {}", amount_, position_, fitID);
    // Reset at each run, because Undo uses it to choose between inserting a new stack and
    // restoring the one still there.
    removedStack = false;
    auto fit = this->fit();
    auto drone = fit ? at(fit->drones, position_) : nullptr;
    if (!drone) return false;
    savedDroneInfo = fromDrone(drone.get());
    // A negative request counts as 0, and a request beyond the stack empties it: 5 less 8 gives 0.
    drone->amount = std::max(drone->amount - std::max(amount_, 0), 0);
    // Drones in the bay go first, unlike in setAmount. Of 5 with 3 launched, removing 1 leaves 4
    // with 3 launched, and removing 3 leaves 2, both launched.
    drone->amountActive = std::min(drone->amountActive, drone->amount);
    if (drone->amount == 0) {
        // Later stacks move down by one place here, so positions noted for them before this no
        // longer hold.
        fit->drones.remove(drone);
        removedStack = true;
    }
    return true;
}

bool CalcRemoveLocalDroneCommand::Undo() {
    dronesLog()->debug("Undoing removal of local drones at position {} from fit {}", position_, fitID);
    auto fit = this->fit();
    if (!fit || !savedDroneInfo) return false;
    if (removedStack) {
        auto drone = toDrone(*savedDroneInfo);
        if (!drone) return false;
        // The stack is rebuilt from the record and put straight into the list, so its owner is set
        // here before the insertion.
        drone->setOwner(fit.get());
        fit->drones.insert(static_cast<std::size_t>(position_), drone);
        if (!fit->drones.contains(drone.get())) {
            dronesLog()->warn("Failed to insert to list");
            return false;
        }
        return true;
    }
    // The stack was reduced but not dropped, so it still stands at its position and just needs its
    // counts back.
    auto drone = at(fit->drones, position_);
    if (!drone) return false;
    restore(*drone, *savedDroneInfo);
    return true;
}

CalcToggleLocalDroneStatesCommand::CalcToggleLocalDroneStatesCommand(int fitID, int mainPosition,
                                                                     std::vector<int> positions,
                                                                     std::optional<std::map<int, int>> forceActiveAmounts)
    : CalcCommand(fitID), mainPosition_(mainPosition), positions_(std::move(positions)),
      forceActiveAmounts_(std::move(forceActiveAmounts)) {}

bool CalcToggleLocalDroneStatesCommand::Do() {
    dronesLog()->debug("Doing toggling of local drone state at position {} for fit {}", mainPosition_, fitID);
    savedActiveAmounts.clear();
    auto fit = this->fit();
    if (!fit) return false;
    std::vector<int> touched = positions_;
    // The main stack is toggled with the others even if the caller left it out of the list, and it
    // is not entered twice.
    if (std::find(touched.begin(), touched.end(), mainPosition_) == touched.end()) touched.push_back(mainPosition_);
    // The launched counts are saved before either branch below changes them. Positions without a
    // stack are skipped and get no entry.
    for (int position : touched)
        if (auto drone = at(fit->drones, position)) savedActiveAmounts[position] = drone->amountActive;
    // Undo takes this path: it sets exact counts instead of toggling, and limits them to what the
    // stack holds now.
    if (forceActiveAmounts_) {
        for (const auto& [position, amount] : *forceActiveAmounts_)
            if (auto drone = at(fit->drones, position)) drone->amountActive = std::clamp(amount, 0, drone->amount);
        return true;
    }
    auto main = at(fit->drones, mainPosition_);
    if (!main) return false;
    // Read once before the loop, because the main stack is among the touched ones. Testing it
    // again after its own change would turn the remaining stacks the other way.
    const bool mainActive = main->amountActive > 0;
    for (int position : touched) {
        auto drone = at(fit->drones, position);
        if (!drone) continue;
        // The selection follows the main stack instead of flipping stack by stack. If main is
        // launched, launched stacks are recalled and the others stay in the bay. If it is not,
        // stacks with none launched are launched whole, while one with 2 of 5 launched stays at 2.
        if (mainActive && drone->amountActive > 0) drone->amountActive = 0;
        else if (!mainActive && drone->amountActive == 0) drone->amountActive = drone->amount;
    }
    return true;
}

bool CalcToggleLocalDroneStatesCommand::Undo() {
    dronesLog()->debug("Undoing toggling of local drone state at position {} for fit {}", mainPosition_, fitID);
    // The saved counts go in as forced amounts, because toggling again would lose partial
    // launches: a stack that had 2 of 5 launched gets 2 back, not 5.
    return CalcToggleLocalDroneStatesCommand(fitID, mainPosition_, positions_, savedActiveAmounts).Do();
}

// ---------------------------------------------------------------- projected stacks

CalcAddProjectedDroneCommand::CalcAddProjectedDroneCommand(int fitID, DroneInfo droneInfo, std::optional<int> position)
    : CalcCommand(fitID), droneInfo_(std::move(droneInfo)), position_(position) {}

bool CalcAddProjectedDroneCommand::Do() {
    dronesLog()->debug("Doing addition of projected drone {} to fit {}", describeRecord(droneInfo_), fitID);
    savedDroneInfo.reset();
    auto fit = this->fit();
    if (!fit) return false;
    // Merging keeps one projected stack per item, which the other projected commands need to find
    // it by identifier.
    if (auto stack = fit->projectedDrones.findFirst(droneInfo_.itemID)) {
        savedDroneInfo = fromDrone(stack.get());
        stack->amount += droneInfo_.amount;
        // An active stack takes the new drones in as active: 5 of 5 plus 2 becomes 7 of 7. An
        // inactive one stays inactive, whatever the added record says.
        if (stack->amountActive > 0) stack->amountActive += droneInfo_.amount;
        return true;
    }
    auto drone = toDrone(droneInfo_);
    if (!drone) return false;
    if (!drone->hasProjectedEffect()) {
        dronesLog()->debug("Drone is not projectable");
        return false;
    }
    // A position comes from the undo of a removal. If the last of three stacks was dropped, its
    // index 2 equals the remaining size, so the test fails and the ordinary add appends it.
    if (position_ && *position_ >= 0 && static_cast<std::size_t>(*position_) < fit->projectedDrones.size()) {
        drone->setOwner(fit.get());
        fit->projectedDrones.insert(static_cast<std::size_t>(*position_), drone);
    } else {
        fit->addProjectedDrone(drone);
    }
    if (!fit->projectedDrones.contains(drone.get())) {
        dronesLog()->warn("Failed to append to list");
        return false;
    }
    return true;
}

bool CalcAddProjectedDroneCommand::Undo() {
    dronesLog()->debug("Undoing addition of projected drone {} to fit {}", describeRecord(droneInfo_), fitID);
    auto fit = this->fit();
    if (!fit) return false;
    // A saved record marks a merge, so the stack gets its earlier counts back. Otherwise the add
    // created the stack, and the whole of it is removed.
    if (savedDroneInfo) {
        auto stack = fit->projectedDrones.findFirst(savedDroneInfo->itemID);
        if (!stack) {
            dronesLog()->warn("Unable to find projected drone for modification");
            return false;
        }
        restore(*stack, *savedDroneInfo);
        return true;
    }
    return CalcRemoveProjectedDroneCommand(fitID, droneInfo_.itemID, kAllDrones).Do();
}

CalcChangeProjectedDroneAmountCommand::CalcChangeProjectedDroneAmountCommand(int fitID, int itemID, int amount)
    : CalcCommand(fitID), itemID_(itemID), amount_(amount) {}

bool CalcChangeProjectedDroneAmountCommand::Do() {
    dronesLog()->debug("Doing change of projected drone {} quantity to {} for fit {}", itemID_, amount_, fitID);
    auto fit = this->fit();
    auto stack = fit ? fit->projectedDrones.findFirst(itemID_) : nullptr;
    if (!stack) {
        dronesLog()->warn("Cannot find projected drone");
        return false;
    }
    savedDroneInfo = fromDrone(stack.get());
    // An unchanged amount is refused, which keeps the command out of the history.
    if (stack->amount == amount_) return false;
    setAmount(*stack, amount_);
    return true;
}

bool CalcChangeProjectedDroneAmountCommand::Undo() {
    dronesLog()->debug("Undoing change of projected drone {} quantity for fit {}", itemID_, fitID);
    auto fit = this->fit();
    auto stack = fit ? fit->projectedDrones.findFirst(itemID_) : nullptr;
    if (!stack || !savedDroneInfo) {
        dronesLog()->warn("Cannot find projected drone");
        return false;
    }
    restore(*stack, *savedDroneInfo);
    return true;
}

CalcChangeProjectedDroneProjectionRangeCommand::CalcChangeProjectedDroneProjectionRangeCommand(
    int fitID, int itemID, std::optional<double> projectionRange)
    : CalcCommand(fitID), itemID_(itemID), projectionRange_(projectionRange) {}

bool CalcChangeProjectedDroneProjectionRangeCommand::Do() {
    dronesLog()->debug("Doing change of projected drone {} range for fit {}", itemID_, fitID);
    auto fit = this->fit();
    auto stack = fit ? fit->projectedDrones.findFirst(itemID_) : nullptr;
    if (!stack) {
        dronesLog()->warn("Cannot find projected drone");
        return false;
    }
    // Both sides are optional, so two unset ranges count as equal, and an unset range differs from
    // a range of 0.
    if (stack->projectionRange == projectionRange_) return inPlaceAnswer();
    savedProjectionRange = stack->projectionRange;
    stack->projectionRange = projectionRange_;
    return true;
}

bool CalcChangeProjectedDroneProjectionRangeCommand::Undo() {
    dronesLog()->debug("Undoing change of projected drone {} range for fit {}", itemID_, fitID);
    // Marked as restoring, so the undo also succeeds when the old range is already in place.
    CalcChangeProjectedDroneProjectionRangeCommand back(fitID, itemID_, savedProjectionRange);
    return restoring(back).Do();
}

CalcChangeProjectedDroneStateCommand::CalcChangeProjectedDroneStateCommand(int fitID, int itemID, bool state)
    : CalcCommand(fitID), itemID_(itemID), state_(state) {}

bool CalcChangeProjectedDroneStateCommand::Do() {
    dronesLog()->debug("Doing change of projected drone {} state to {} for fit {}", itemID_, state_, fitID);
    auto fit = this->fit();
    auto stack = fit ? fit->projectedDrones.findFirst(itemID_) : nullptr;
    if (!stack) {
        dronesLog()->warn("Unable to find projected drone");
        return false;
    }
    savedState = stack->amountActive > 0;
    // Tested before canBeApplied, so restoring a state that is already in place does not depend on
    // that check.
    if (*savedState == state_) return inPlaceAnswer();
    if (state_) {
        // Switching on needs this check, while switching off is possible without it.
        if (!stack->canBeApplied(*fit)) {
            dronesLog()->warn("Projected drone cannot be applied");
            return false;
        }
        stack->amountActive = stack->amount;
    } else {
        stack->amountActive = 0;
    }
    return true;
}

bool CalcChangeProjectedDroneStateCommand::Undo() {
    dronesLog()->debug("Undoing change of projected drone {} state for fit {}", itemID_, fitID);
    if (!savedState) return false;
    CalcChangeProjectedDroneStateCommand back(fitID, itemID_, *savedState);
    return restoring(back).Do();
}

CalcRemoveProjectedDroneCommand::CalcRemoveProjectedDroneCommand(int fitID, int itemID, int amount)
    : CalcCommand(fitID), itemID_(itemID), amount_(amount) {}

bool CalcRemoveProjectedDroneCommand::Do() {
    dronesLog()->debug("Doing removal of {} projected drones {} from fit {}", amount_, itemID_, fitID);
    auto fit = this->fit();
    auto stack = fit ? fit->projectedDrones.findFirst(itemID_) : nullptr;
    if (!stack) {
        dronesLog()->warn("Unable to find projected drone");
        return false;
    }
    // Taken before the amounts change, so the record has the full counts for Undo.
    savedDroneInfo = fromDrone(stack.get());
    savedPosition.reset();
    stack->amount = std::max(stack->amount - std::max(amount_, 0), 0);
    if (stack->amount == 0) {
        // Read while the stack is still in the list. The position stays empty when the stack is
        // merely reduced.
        if (auto index = fit->projectedDrones.indexOf(stack.get())) savedPosition = static_cast<int>(*index);
        fit->projectedDrones.remove(stack);
    } else
        stack->amountActive = std::min(stack->amountActive, stack->amount);
    return true;
}

bool CalcRemoveProjectedDroneCommand::Undo() {
    dronesLog()->debug("Undoing removal of projected drones {} from fit {}", itemID_, fitID);
    auto fit = this->fit();
    if (!fit || !savedDroneInfo) return false;
    // A stack that is still there was reduced, and gets its counts back in place. A dropped one is
    // built anew from the record through the add command, at its saved position.
    if (auto stack = fit->projectedDrones.findFirst(itemID_)) {
        restore(*stack, *savedDroneInfo);
        return true;
    }
    // The record carries the range; the stack goes back to its place in the list.
    return CalcAddProjectedDroneCommand(fitID, *savedDroneInfo, savedPosition).Do();
}

}  // namespace altrix::fitCommands
