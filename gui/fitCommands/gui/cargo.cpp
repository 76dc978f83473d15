#include "gui/fitCommands/gui/cargo.h"

#include "gui/fitCommands/calc/cargo.h"
#include "service/market.h"

namespace altrix::fitCommands {

GuiAddCargoCommand::GuiAddCargoCommand(int fitID, int itemID, std::int64_t amount)
    : GuiCommand("Add Cargo", fitID), itemID_(itemID), amount_(amount) {}

bool GuiAddCargoCommand::Do() {
    const bool success = internalHistory.submit(std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{itemID_, amount_}));
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiAddCargoCommand::Undo() {
    const bool success = internalHistory.undoAll();
    finish(false, false, false, std::nullopt);
    return success;
}

}  // namespace altrix::fitCommands
