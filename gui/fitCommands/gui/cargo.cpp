/*
 * Turns cargo edits into calculation-level commands, run one after another through
 * internalHistory, and then closes with finish, even when nothing succeeded. The commands that
 * take several items or lines report success when at least one step succeeded, so a partly applied
 * edit counts as done. Each revert hands over to undoShortly.
 */
#include "gui/fitCommands/gui/cargo.h"

#include "gui/fitCommands/calc/cargo.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"

#include <algorithm>
#include <string>

namespace altrix::fitCommands {

GuiAddCargoCommand::GuiAddCargoCommand(int fitID, int itemID, std::int64_t amount)
    : GuiCommand("Add Cargo", fitID), itemID_(itemID), amount_(amount) {}

bool GuiAddCargoCommand::perform() {
    const bool success = internalHistory.submit(std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID_, amount_}));
    // The item is stored as recently used whether or not the add succeeded.
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiAddCargoCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- remove

GuiRemoveCargosCommand::GuiRemoveCargosCommand(int fitID, std::vector<int> itemIDs)
    : GuiCommand("Remove Cargos", fitID), itemIDs_(std::move(itemIDs)) {}

bool GuiRemoveCargosCommand::perform() {
    bool success = false;
    for (int itemID : itemIDs_) {
        // The submission stands on the left of || on purpose: with success first, the short
        // circuit would skip every item after the first one that succeeded. The other loops here
        // keep the same order.
        success = internalHistory.submit(std::make_shared<CalcRemoveCargoCommand>(
                      fitID, CargoInfo{itemID, CalcRemoveCargoCommand::kAll})) ||
                  success;
        service::Market::getInstance().storeRecentlyUsed(itemID);
    }
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiRemoveCargosCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- amount

GuiChangeCargosAmountCommand::GuiChangeCargosAmountCommand(int fitID, std::vector<int> itemIDs, std::int64_t amount)
    : GuiCommand("Change Cargo Amount", fitID), itemIDs_(std::move(itemIDs)), amount_(amount) {}

bool GuiChangeCargosAmountCommand::perform() {
    bool success = false;
    for (int itemID : itemIDs_) {
        // The pointer is of the base type because the two branches make different commands. A
        // negative amount takes the removal branch just as 0 does.
        std::shared_ptr<Command> command;
        if (amount_ > 0)
            command = std::make_shared<CalcChangeCargoAmountCommand>(fitID, CargoInfo{itemID, amount_});
        else
            command = std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, CalcRemoveCargoCommand::kAll});
        success = internalHistory.submit(command) || success;
    }
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiChangeCargosAmountCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- variations

GuiChangeCargoMetasCommand::GuiChangeCargoMetasCommand(int fitID, std::vector<int> itemIDs, int newItemID)
    : GuiCommand("Change Cargo Metas", fitID), itemIDs_(std::move(itemIDs)), newItemID_(newItemID) {}

bool GuiChangeCargoMetasCommand::perform() {
    bool success = false;
    auto fit = service::Fit::getInstance().getFit(fitID);
    for (int itemID : itemIDs_) {
        // An item that already is the variation is left alone, which avoids removing its stack
        // only to add it again.
        if (itemID == newItemID_ || !fit) continue;
        auto stack = fit->cargo.findFirst(itemID);
        if (!stack) continue;
        // The amount is copied before the batch is built, since the removal takes the stack off
        // before the add needs its size. Example: 500 of item 10 changed to item 12 becomes a
        // removal of all of item 10, then an add of 500 of item 12. The stack is looked up anew
        // for each item, so the lookup sees what earlier rounds changed.
        const std::int64_t amount = stack->amount;
        success = internalHistory.submitBatch({
                      std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, CalcRemoveCargoCommand::kAll}),
                      std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{newItemID_, amount}),
                  }) ||
                  success;
    }
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiChangeCargoMetasCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- import

GuiImportCargosCommand::GuiImportCargosCommand(int fitID, const std::vector<ImportedItem>& cargos)
    : GuiCommand("Import Cargos", fitID) {
    // Lines of the same item are merged here so that perform submits one add per item. Example:
    // (34, 100), (35, 5), (34, 50) becomes (34, 150), (35, 5). The linear search keeps the order
    // of the list, which a map sorted by item would lose.
    for (const auto& line : cargos) {
        auto it = std::find_if(amounts_.begin(), amounts_.end(), [&](const auto& a) { return a.first == line.itemID; });
        if (it == amounts_.end())
            amounts_.emplace_back(line.itemID, line.amount);
        else
            it->second += line.amount;
    }
}

// An empty import submits nothing and returns false, though finish still runs.
bool GuiImportCargosCommand::perform() {
    bool success = false;
    for (const auto& [itemID, amount] : amounts_)
        success = internalHistory.submit(std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID, amount})) || success;
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiImportCargosCommand::revert() { return undoShortly(); }

}  // namespace altrix::fitCommands
