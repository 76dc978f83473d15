/*
 * Carries out interface actions on a fit's drone stacks by building calculation commands and
 * submitting them to the internal history of the command. Additions go through droneAddition,
 * which asks where the hull takes the drones, while changes of item go through replaceStack.
 * Commands that need the present drone look it up by position when they run and keep no pointer to
 * it. A precondition that fails before the first submission returns false with nothing closed;
 * after a submission the close runs even if it failed. Undoing relies on the history that perform
 * has filled.
 */
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/lookups.h"

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/drones.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/bays.h"

#include <algorithm>
#include <functional>

namespace altrix::fitCommands {

namespace {
// Null stands for "no such drone" and is also the answer when the fit itself is not found, so
// callers test one value for both cases. The position goes to `at` as it came, with no range check
// here.
std::shared_ptr<morvast::Drone> droneAt(int fitID, int position) {
    auto fit = fitOf(fitID);
    return fit ? at(fit->drones, position) : nullptr;
}

// The calculation command that adds the drones where the fit's hull takes them: a drone stack,
// else cargo of the item (the base item of a mutated drone), told through `tell`.
template <class Tell>
std::shared_ptr<Command> droneAddition(int fitID, const DroneInfo& info, bool forceNewStack, Tell tell) {
    // The destination is settled while the command is built, not when it runs. A caller adding
    // several records must therefore submit one before building the next, or each decision would
    // rest on a bay that does not yet hold the earlier drones.
    auto& market = service::Market::getInstance();
    auto fit = fitOf(fitID);
    auto item = market.getItem(info.itemID);
    // Without both the fit and the item there is no destination to work out, so the drone command
    // is built regardless and its submission decides the outcome.
    if (!fit || !item) return std::make_shared<CalcAddLocalDroneCommand>(fitID, info, forceNewStack);
    // Stays null for a plain drone and for a base ID the market does not know; the name passed on
    // below is then the drone's own.
    auto base = info.baseItemID ? market.getItem(*info.baseItemID) : nullptr;
    const auto destination =
        service::port::droneDestination(*fit, item, base, info.amount, (base ? base : item)->typeName);
    if (destination.inBay) return std::make_shared<CalcAddLocalDroneCommand>(fitID, info, forceNewStack);
    // The note is told before the cargo command is submitted, so it stands whatever that
    // submission returns. Item and amount then come from the destination instead of `info`: the
    // cargo record has no place for active counts or mutations.
    tell(destination.note);
    return std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{destination.item->ID, destination.amount});
}

// One batch: the whole stack goes and the record comes back as a new stack at the end.
bool replaceStack(InternalCommandHistory& history, int fitID, int position, const DroneInfo& info) {
    // `info` must be complete before the call, since it is all that survives of the old stack. The
    // removal shifts every stack above `position` down by one, so a caller replacing several
    // stacks has to start with the highest position.
    return static_cast<bool>(history.submitBatch({
        std::make_shared<CalcRemoveLocalDroneCommand>(fitID, position, kAllDrones),
        std::make_shared<CalcAddLocalDroneCommand>(fitID, info, true, true),
    }));
}
}  // namespace

// Every drone command closes fully whatever its calculation commands returned.
#define ALTRIX_DRONE_UNDO(Name) \
    bool Name::revert() { return undoFully(); }

GuiAddLocalDroneCommand::GuiAddLocalDroneCommand(int fitID, int itemID, int amount)
    : GuiCommand("Add Local Drone", fitID), itemID_(itemID), amount_(amount) {}

bool GuiAddLocalDroneCommand::perform() {
    DroneInfo info;
    info.itemID = itemID_;
    info.amount = amount_;
    // Drops the notes of an earlier run, which would otherwise be told again when the command is
    // performed a second time.
    told_.clear();
    bool success = internalHistory.submit(droneAddition(fitID, info, false, [this](const std::string& line) { tell(line); }));
    // Counts as recently used even when the submission failed, unlike the removal below, which
    // records the item on success alone.
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiAddLocalDroneCommand)

GuiRemoveLocalDronesCommand::GuiRemoveLocalDronesCommand(int fitID, std::vector<int> positions, int amount)
    : GuiCommand("Remove Local Drones", fitID), positions_(std::move(positions)), amount_(amount) {}

bool GuiRemoveLocalDronesCommand::perform() {
    bool success = false;
    // Highest position first, because taking a whole stack away moves the later ones down. With
    // positions 1 and 3, removing 3 leaves 1 where it was; removing 1 first would put the other
    // stack at 2, and position 3 would name a different stack or none.
    for (int position : highestFirst(positions_)) {
        auto command = std::make_shared<CalcRemoveLocalDroneCommand>(fitID, position, amount_);
        if (internalHistory.submit(command)) {
            success = true;
            // The saved record is read after a successful submission only, as it is the removal
            // that fills it in. One success among the positions is enough for the whole command to
            // succeed.
            service::Market::getInstance().storeRecentlyUsed(command->savedDroneInfo->itemID);
        }
    }
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiRemoveLocalDronesCommand)

GuiChangeLocalDroneAmountCommand::GuiChangeLocalDroneAmountCommand(int fitID, int position, int amount)
    : GuiCommand("Change Local Drone Amount", fitID), position_(position), amount_(amount) {}

bool GuiChangeLocalDroneAmountCommand::perform() {
    told_.clear();
    bool success = false;
    // An amount of 0 or less means the stack is to go, so it turns into a removal instead of a
    // stack of no drones.
    if (amount_ > 0) {
        // Held in a variable because its note is read back after the submission; the note is
        // passed on whether or not the change succeeded.
        auto change = std::make_shared<CalcChangeLocalDroneAmountCommand>(fitID, position_, amount_);
        success = internalHistory.submit(change);
        if (!change->beyondNote.empty()) tell(change->beyondNote);
    } else {
        success = internalHistory.submit(std::make_shared<CalcRemoveLocalDroneCommand>(fitID, position_, kAllDrones));
    }
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiChangeLocalDroneAmountCommand)

GuiCloneLocalDroneCommand::GuiCloneLocalDroneCommand(int fitID, int position)
    : GuiCommand("Clone Local Drone", fitID), position_(position) {}

bool GuiCloneLocalDroneCommand::perform() {
    auto drone = droneAt(fitID, position_);
    if (!drone) return false;
    // Adds directly instead of through droneAddition, so the hull is not asked and a clone never
    // turns into cargo. Forcing a new stack keeps the copy from being merged into the stack it was
    // made from.
    bool success = internalHistory.submit(std::make_shared<CalcAddLocalDroneCommand>(fitID, *fromDrone(drone.get()), true));
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiCloneLocalDroneCommand)

GuiSplitLocalDroneStackCommand::GuiSplitLocalDroneStackCommand(int fitID, int position, int amount)
    : GuiCommand("Split Local Drone Stack", fitID), position_(position), amount_(amount) {}

// Takes part of a stack off and adds it back as a stack of its own. For a stack of 5 the amount
// may be 1 to 4: a split of 5 would leave nothing behind in the old stack.
bool GuiSplitLocalDroneStackCommand::perform() {
    auto drone = droneAt(fitID, position_);
    // A split of nothing would add an empty stack.
    if (!drone || amount_ >= drone->amount || amount_ <= 0) return false;
    DroneInfo info = *fromDrone(drone.get());
    info.amount = amount_;
    // Active drones go to the new stack first, up to its size. From a stack of 5 with 3 active,
    // splitting off 2 gives min(2, 3) = 2 active, and splitting off 4 gives 3.
    info.amountActive = std::min(amount_, drone->amountActive);
    // The new stack is forced here as well; otherwise the drones just taken off could be joined to
    // the stack they came from.
    bool success = static_cast<bool>(internalHistory.submitBatch({
        std::make_shared<CalcRemoveLocalDroneCommand>(fitID, position_, amount_),
        std::make_shared<CalcAddLocalDroneCommand>(fitID, info, true, true),
    }));
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiSplitLocalDroneStackCommand)

GuiMergeLocalDroneStacksCommand::GuiMergeLocalDroneStacksCommand(int fitID, int srcPosition, int dstPosition)
    : GuiCommand("Merge Local Drone Stacks", fitID), srcPosition_(srcPosition), dstPosition_(dstPosition) {}

// Moves all drones of the source into the destination and takes the source stack away. Both must
// hold the same item, and a stack cannot be merged with itself.
bool GuiMergeLocalDroneStacksCommand::perform() {
    if (srcPosition_ == dstPosition_) return false;
    auto source = droneAt(fitID, srcPosition_);
    auto destination = droneAt(fitID, dstPosition_);
    if (!source || !destination || source->itemID() != destination->itemID()) return false;
    // Read before the batch, while both stacks are untouched: 3 drones moved into a stack of 7 set
    // the destination to 10 and take 3 from the source.
    const int moved = source->amount;
    // The destination grows before the source is removed. With source 1 and destination 4,
    // removing first would shift the destination to 3, and the amount would be set on the wrong
    // stack.
    bool success = static_cast<bool>(internalHistory.submitBatch({
        std::make_shared<CalcChangeLocalDroneAmountCommand>(fitID, dstPosition_, destination->amount + moved),
        std::make_shared<CalcRemoveLocalDroneCommand>(fitID, srcPosition_, moved),
    }));
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiMergeLocalDroneStacksCommand)

GuiToggleLocalDroneStatesCommand::GuiToggleLocalDroneStatesCommand(int fitID, int mainPosition, std::vector<int> positions)
    : GuiCommand("Toggle Local Drone States", fitID), mainPosition_(mainPosition), positions_(std::move(positions)) {}

bool GuiToggleLocalDroneStatesCommand::perform() {
    // All positions go into one calculation command together with the main one, so the toggle is a
    // single step in the history instead of one per stack.
    bool success =
        internalHistory.submit(std::make_shared<CalcToggleLocalDroneStatesCommand>(fitID, mainPosition_, positions_));
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiToggleLocalDroneStatesCommand)

GuiChangeLocalDroneMetasCommand::GuiChangeLocalDroneMetasCommand(int fitID, std::vector<int> positions, int newItemID)
    : GuiCommand("Change Local Drone Meta", fitID), positions_(std::move(positions)), newItemID_(newItemID) {}

bool GuiChangeLocalDroneMetasCommand::perform() {
    bool success = false;
    // Replaced stacks land at the end, so the walk runs from the highest position down. With five
    // stacks and positions 1 and 3, replacing 3 puts its successor at 4 and leaves 1 alone.
    for (int position : highestFirst(positions_)) {
        auto drone = droneAt(fitID, position);
        // A stack that already holds the new item is left in place, since replacing it would only
        // move it to the end.
        if (!drone || drone->itemID() == newItemID_) continue;
        DroneInfo info = *fromDrone(drone.get());
        info.itemID = newItemID_;
        // The call stands before `|| success` on purpose: the other way round, the first success
        // would keep all later stacks from being replaced.
        success = replaceStack(internalHistory, fitID, position, info) || success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiChangeLocalDroneMetasCommand)

GuiConvertMutatedLocalDroneCommand::GuiConvertMutatedLocalDroneCommand(
    int fitID, int position, const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid)
    : GuiCommand("Convert Local Drone to Mutated", fitID), position_(position) {
    // Without a mutaplasmid both IDs keep their 0, which perform takes as a reason to refuse.
    if (mutaplasmid) {
        mutaplasmidID_ = mutaplasmid->ID;
        resultingItemID_ = mutaplasmid->resultingTypeID;
    }
}

bool GuiConvertMutatedLocalDroneCommand::perform() {
    auto drone = droneAt(fitID, position_);
    if (!drone || drone->isMutated() || !mutaplasmidID_) return false;
    // The present item becomes the base and the mutaplasmid's resulting item takes its place. No
    // mutation values are set here; amount and active count carry over.
    DroneInfo info;
    info.amount = drone->amount;
    info.amountActive = drone->amountActive;
    info.itemID = resultingItemID_;
    info.baseItemID = drone->itemID();
    info.mutaplasmidID = mutaplasmidID_;
    bool success = replaceStack(internalHistory, fitID, position_, info);
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiConvertMutatedLocalDroneCommand)

GuiRevertMutatedLocalDroneCommand::GuiRevertMutatedLocalDroneCommand(int fitID, int position)
    : GuiCommand("Revert Local Drone from Mutated", fitID), position_(position) {}

bool GuiRevertMutatedLocalDroneCommand::perform() {
    auto drone = droneAt(fitID, position_);
    if (!drone || !drone->isMutated() || !drone->baseItemID) return false;
    // Built from an empty record instead of fromDrone, so that the mutaplasmid and the mutated
    // values stay behind. Only the counts and the base item pass to the new stack.
    DroneInfo info;
    info.amount = drone->amount;
    info.amountActive = drone->amountActive;
    info.itemID = *drone->baseItemID;
    bool success = replaceStack(internalHistory, fitID, position_, info);
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiRevertMutatedLocalDroneCommand)

namespace {
// `itemID` is the item before mutation. Item 100 with mutaplasmid 7 that results in 200 gives
// itemID 200, baseItemID 100 and mutaplasmidID 7; without a mutaplasmid the item stays 100 and
// `values` is dropped.
DroneInfo importedRecord(int itemID, int amount, const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid,
                         std::map<int, double> values) {
    DroneInfo info;
    info.itemID = itemID;
    info.amount = amount;
    if (mutaplasmid) {
        info.itemID = mutaplasmid->resultingTypeID;
        info.baseItemID = itemID;
        info.mutaplasmidID = mutaplasmid->ID;
        info.mutations = std::move(values);
    }
    return info;
}
}  // namespace

// A null base item is recorded as item ID 0 instead of being dereferenced.
GuiImportLocalMutatedDroneCommand::GuiImportLocalMutatedDroneCommand(
    int fitID, const std::shared_ptr<const morvast::gamedata::Item>& baseItem,
    const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid, std::map<int, double> mutations, int amount)
    : GuiCommand("Import Local Mutated Drone", fitID),
      droneInfo_(importedRecord(baseItem ? baseItem->ID : 0, amount, mutaplasmid, std::move(mutations))) {}

bool GuiImportLocalMutatedDroneCommand::perform() {
    told_.clear();
    bool success =
        internalHistory.submit(droneAddition(fitID, droneInfo_, true, [this](const std::string& line) { tell(line); }));
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiImportLocalMutatedDroneCommand)

GuiImportLocalDronesCommand::GuiImportLocalDronesCommand(int fitID, const std::vector<ImportedItem>& drones)
    : GuiCommand("Import Local Drones", fitID) {
    // The lines are turned into records once, so perform no longer depends on the caller's list.
    for (const auto& line : drones) {
        // A mutation naming an unknown mutaplasmid imports the plain item.
        const bool mutated = line.mutation && line.mutation->mutaplasmid;
        droneInfos_.push_back(importedRecord(line.itemID, static_cast<int>(line.amount),
                                             mutated ? line.mutation->mutaplasmid : nullptr,
                                             mutated ? line.mutation->values : std::map<int, double>{}));
    }
}

bool GuiImportLocalDronesCommand::perform() {
    bool success = false;
    told_.clear();
    // Each addition is built after the one before it was submitted, so its destination takes the
    // earlier lines into account. Submitting stands before `||` so that a success does not cut the
    // import short; one added line makes the whole import succeed.
    for (const auto& info : droneInfos_)
        success = internalHistory.submit(droneAddition(fitID, info, true, [this](const std::string& line) { tell(line); })) ||
                  success;
    finish(true, true, false, std::nullopt);
    return success;
}
ALTRIX_DRONE_UNDO(GuiImportLocalDronesCommand)

#undef ALTRIX_DRONE_UNDO

}  // namespace altrix::fitCommands
