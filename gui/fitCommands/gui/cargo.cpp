#include "gui/fitCommands/gui/cargo.h"

#include "gui/fitCommands/calc/cargo.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace altrix::fitCommands {

namespace {

// What the fit's cargo hold takes of the item's stack, where it takes fewer than the stack
// has (what the other stacks leave, by the stack's volume each); empty when it takes them all.
std::string beyondCargoHold(int fitID, int itemID) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit || !fit->ship()) return {};
    auto stack = fit->cargo.findFirst(itemID);
    if (!stack || !stack->item()) return {};
    const double each = stack->modifiedVolume();
    const double hold = fit->ship()->getModifiedItemAttr("capacity");
    if (each <= 0 || hold <= 0) return {};
    const double left = hold - (fit->cargoBayUsed() - each * static_cast<double>(stack->amount));
    const auto holds = static_cast<long long>(std::max(0.0, std::floor(left / each + 1e-9)));
    if (holds >= stack->amount) return {};
    return stack->item()->typeName + ": the cargo hold holds at most " + std::to_string(holds) +
           " of them; the stack of " + std::to_string(stack->amount) + " overfills it";
}

}  // namespace

GuiAddCargoCommand::GuiAddCargoCommand(int fitID, int itemID, std::int64_t amount)
    : GuiCommand("Add Cargo", fitID), itemID_(itemID), amount_(amount) {}

bool GuiAddCargoCommand::perform() {
    told_.clear();
    const bool success = internalHistory.submit(std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID_, amount_}));
    if (success) tell(beyondCargoHold(fitID, itemID_));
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
    told_.clear();
    bool success = false;
    for (int itemID : itemIDs_) {
        std::shared_ptr<Command> command;
        if (amount_ > 0)
            command = std::make_shared<CalcChangeCargoAmountCommand>(fitID, CargoInfo{itemID, amount_});
        else
            command = std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, CalcRemoveCargoCommand::kAll});
        success = internalHistory.submit(command) || success;
    }
    // Judged once every stack has its new amount.
    if (amount_ > 0)
        for (int itemID : itemIDs_) tell(beyondCargoHold(fitID, itemID));
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiChangeCargosAmountCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- variations

GuiChangeCargoMetasCommand::GuiChangeCargoMetasCommand(int fitID, std::vector<int> itemIDs, int newItemID)
    : GuiCommand("Change Cargo Metas", fitID), itemIDs_(std::move(itemIDs)), newItemID_(newItemID) {}

bool GuiChangeCargoMetasCommand::perform() {
    told_.clear();
    bool success = false;
    auto fit = service::Fit::getInstance().getFit(fitID);
    for (int itemID : itemIDs_) {
        if (itemID == newItemID_ || !fit) continue;
        auto stack = fit->cargo.findFirst(itemID);
        if (!stack) continue;
        const std::int64_t amount = stack->amount;
        success = internalHistory.submitBatch({
                      std::make_shared<CalcRemoveCargoCommand>(fitID, CargoInfo{itemID, CalcRemoveCargoCommand::kAll}),
                      std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{newItemID_, amount}),
                  }) ||
                  success;
    }
    if (success) tell(beyondCargoHold(fitID, newItemID_));
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiChangeCargoMetasCommand::revert() { return undoShortly(); }

// ---------------------------------------------------------------- import

GuiImportCargosCommand::GuiImportCargosCommand(int fitID, const std::vector<ImportedItem>& cargos)
    : GuiCommand("Import Cargos", fitID) {
    for (const auto& line : cargos) {
        auto it = std::find_if(amounts_.begin(), amounts_.end(), [&](const auto& a) { return a.first == line.itemID; });
        if (it == amounts_.end())
            amounts_.emplace_back(line.itemID, line.amount);
        else
            it->second += line.amount;
    }
}

bool GuiImportCargosCommand::perform() {
    told_.clear();
    bool success = false;
    for (const auto& [itemID, amount] : amounts_)
        success = internalHistory.submit(std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID, amount})) || success;
    for (const auto& [itemID, amount] : amounts_) tell(beyondCargoHold(fitID, itemID));
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiImportCargosCommand::revert() { return undoShortly(); }

}  // namespace altrix::fitCommands
