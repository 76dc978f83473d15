#pragma once
// Calculation-level commands on a fit's cargo: a fit holds one stack per item; an add merges
// into it or appends one, a removal takes up to the asked amount and drops an emptied stack.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <cstdint>
#include <limits>

namespace altrix::fitCommands {

class CalcAddCargoCommand : public CalcCommand {
public:
    CalcAddCargoCommand(int fitID, CargoInfo cargoInfo);
    bool Do() override;
    bool Undo() override;

private:
    CargoInfo cargoInfo_;
};

class CalcRemoveCargoCommand : public CalcCommand {
public:
    // The whole stack, whatever its amount.
    static constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

    CalcRemoveCargoCommand(int fitID, CargoInfo cargoInfo);
    bool Do() override;
    bool Undo() override;

    std::int64_t savedRemovedAmount = 0;

private:
    CargoInfo cargoInfo_;
};

}  // namespace altrix::fitCommands
