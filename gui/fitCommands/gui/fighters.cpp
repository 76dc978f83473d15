/*
 * Carries out interface actions on a fit's fighter squadrons as calculation commands in an
 * internal history, closing the fit after the submissions whatever they returned. Adding and
 * importing share fighterAddition, which chooses between the tubes and the cargo hold, while a
 * change of item removes the squadron and adds its successor in one batch. Squadrons are named by
 * position, so loops that remove them run from the highest position down. Undoing is left to
 * undoFully and the history that perform has built.
 */
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/lookups.h"

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/fighters.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/bays.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace altrix::fitCommands {

namespace {
// The calculation command that adds the squadron where the fit's hull takes it: its tubes,
// else cargo of the item, told through `tell`.
template <class Tell>
std::shared_ptr<Command> fighterAddition(int fitID, const FighterInfo& info, Tell tell) {
    auto fit = fitOf(fitID);
    auto item = service::Market::getInstance().getItem(info.itemID);
    if (!fit || !item) return std::make_shared<CalcAddLocalFighterCommand>(fitID, info);
    // An amount that was not given stands for a full squadron when the destination is asked: with
    // a maximum size of 9, no amount asks for 9 and an amount of 4 asks for 4. An item without the
    // attribute counts as 0.
    const auto full = static_cast<int>(item->getAttribute("fighterSquadronMaxSize", 0.0));
    const auto destination =
        service::port::fighterDestination(*fit, item, info.amount.value_or(full), item->typeName);
    // The record goes on unchanged, so an amount that was not given is still not given; the full
    // size above serves the question of destination only.
    if (destination.inBay) return std::make_shared<CalcAddLocalFighterCommand>(fitID, info);
    tell(destination.note);
    return std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{destination.item->ID, destination.amount});
}
}  // namespace

GuiAddLocalFighterCommand::GuiAddLocalFighterCommand(int fitID, int itemID)
    : GuiCommand("Add Local Fighter", fitID), itemID_(itemID) {}

bool GuiAddLocalFighterCommand::perform() {
    // The amount stays unset, which fighterAddition reads as a full squadron.
    FighterInfo info;
    info.itemID = itemID_;
    told_.clear();
    bool success = internalHistory.submit(fighterAddition(fitID, info, [this](const std::string& line) { tell(line); }));
    // Recorded even if the addition failed or went to cargo.
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddLocalFighterCommand::revert() { return undoFully(); }

GuiRemoveLocalFightersCommand::GuiRemoveLocalFightersCommand(int fitID, std::vector<int> positions)
    : GuiCommand("Remove Local Fighters", fitID), positions_(std::move(positions)) {}

bool GuiRemoveLocalFightersCommand::perform() {
    bool success = false;
    // A removal moves the later squadrons down by one. With positions 0 and 2, taking 2 first
    // leaves 0 valid, while taking 0 first would put the second squadron at 1.
    for (int position : highestFirst(positions_)) {
        auto command = std::make_shared<CalcRemoveLocalFighterCommand>(fitID, position);
        if (internalHistory.submit(command)) {
            success = true;
            // The saved record is filled in by the removal, so it is read after a successful
            // submission only.
            service::Market::getInstance().storeRecentlyUsed(command->savedFighterInfo->itemID);
        }
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiRemoveLocalFightersCommand::revert() { return undoFully(); }

GuiChangeLocalFighterAmountCommand::GuiChangeLocalFighterAmountCommand(int fitID, int position, int amount)
    : GuiCommand("Change Local Fighter Amount", fitID), position_(position), amount_(amount) {}

bool GuiChangeLocalFighterAmountCommand::perform() {
    told_.clear();
    bool success = false;
    // A squadron of 0 or fewer fighters is removed instead of resized.
    if (amount_ > 0) {
        auto change = std::make_shared<CalcChangeFighterAmountCommand>(fitID, false, position_, amount_);
        success = internalHistory.submit(change);
        // The note is read after the submission, which is why the command is kept in a variable;
        // it is told on failure too.
        if (!change->confinedNote.empty()) tell(change->confinedNote);
    } else {
        success = internalHistory.submit(std::make_shared<CalcRemoveLocalFighterCommand>(fitID, position_));
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeLocalFighterAmountCommand::revert() { return undoFully(); }

GuiToggleLocalFighterStatesCommand::GuiToggleLocalFighterStatesCommand(int fitID, int mainPosition,
                                                                       std::vector<int> positions)
    : GuiCommand("Toggle Local Fighter States", fitID), mainPosition_(mainPosition), positions_(std::move(positions)) {}

bool GuiToggleLocalFighterStatesCommand::perform() {
    bool success =
        internalHistory.submit(std::make_shared<CalcToggleLocalFighterStatesCommand>(fitID, mainPosition_, positions_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiToggleLocalFighterStatesCommand::revert() { return undoFully(); }

GuiToggleLocalFighterAbilityStateCommand::GuiToggleLocalFighterAbilityStateCommand(int fitID, int mainPosition,
                                                                                   std::vector<int> positions, int effectID)
    : GuiCommand("Toggle Local Fighter Ability State", fitID), mainPosition_(mainPosition),
      positions_(std::move(positions)), effectID_(effectID) {}

bool GuiToggleLocalFighterAbilityStateCommand::perform() {
    // The main position, the other positions and the effect go into one calculation command, so
    // all squadrons are switched in a single history step.
    bool success = internalHistory.submit(
        std::make_shared<CalcToggleFighterAbilityStatesCommand>(fitID, false, mainPosition_, positions_, effectID_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiToggleLocalFighterAbilityStateCommand::revert() { return undoFully(); }

GuiChangeLocalFighterMetasCommand::GuiChangeLocalFighterMetasCommand(int fitID, std::vector<int> positions,
                                                                     int newItemID)
    : GuiCommand("Change Local Fighter Metas", fitID), positions_(std::move(positions)), newItemID_(newItemID) {}

bool GuiChangeLocalFighterMetasCommand::perform() {
    bool success = false;
    auto fit = service::Fit::getInstance().getFit(fitID);
    for (int position : highestFirst(positions_)) {
        // Tested on every pass against the current list, because each replacement changes it. A
        // missing fit skips all positions, yet the command still closes below.
        if (!fit || position < 0 || static_cast<std::size_t>(position) >= fit->fighters.size()) continue;
        auto fighter = fit->fighters[static_cast<std::size_t>(position)];
        // A squadron that already has the new item is not taken out and put back.
        if (fighter->itemID() == newItemID_) continue;
        // The record is copied before the batch removes the squadron, so everything but the item
        // carries over from it.
        FighterInfo info = *fromFighter(fighter.get());
        info.itemID = newItemID_;
        // Submitted before `|| success` is looked at, so an earlier success does not stop the
        // remaining squadrons from being changed.
        success = static_cast<bool>(internalHistory.submitBatch({
                      std::make_shared<CalcRemoveLocalFighterCommand>(fitID, position),
                      std::make_shared<CalcAddLocalFighterCommand>(fitID, info, std::nullopt, true),
                  })) ||
                  success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeLocalFighterMetasCommand::revert() { return undoFully(); }

GuiImportLocalFightersCommand::GuiImportLocalFightersCommand(int fitID, const std::vector<ImportedItem>& fighters)
    : GuiCommand("Import Local Fighters", fitID) {
    // Only item and amount are kept from a pasted line.
    for (const auto& line : fighters) fighters_.emplace_back(line.itemID, line.amount);
}

bool GuiImportLocalFightersCommand::perform() {
    bool success = false;
    told_.clear();
    for (const auto& [itemID, amount] : fighters_) {
        FighterInfo info;
        info.itemID = itemID;
        // Pasted amounts are 64-bit, so they are capped before being narrowed: with a 32-bit int,
        // 3000000000 becomes 2147483647 instead of turning into some unrelated, possibly negative
        // number.
        info.amount = static_cast<int>(std::min<std::int64_t>(amount, std::numeric_limits<int>::max()));
        info.state = false;
        // Each squadron is submitted before the next destination is asked, so tubes filled by
        // earlier lines are taken into account. One success is enough for the import to succeed.
        success = internalHistory.submit(fighterAddition(fitID, info, [this](const std::string& line) { tell(line); })) ||
                  success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiImportLocalFightersCommand::revert() { return undoFully(); }

}  // namespace altrix::fitCommands
