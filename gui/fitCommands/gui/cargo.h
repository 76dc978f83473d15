#pragma once
// Interface-level commands on a fit's cargo. They close shortly: commit and FitChanged, with
// no recalculation (cargo takes no part in it) and no fill.

#include "gui/fitCommands/gui/guiCommand.h"

#include <cstdint>

namespace altrix::fitCommands {

class GuiAddCargoCommand : public GuiCommand {
public:
    GuiAddCargoCommand(int fitID, int itemID, std::int64_t amount);
    bool Do() override;
    bool Undo() override;

private:
    int itemID_;
    std::int64_t amount_;
};

}  // namespace altrix::fitCommands
