#pragma once
// Calculation-level commands on a fit's cargo: a fit holds one stack per item; an add merges
// into it or appends one, a removal takes up to the asked amount and drops an emptied stack,
// which its undo puts back where it stood.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace altrix::fitCommands {

class CalcAddCargoCommand : public CalcCommand {
public:
    CalcAddCargoCommand(int fitID, CargoInfo cargoInfo);
    bool Do() override;
    bool Undo() override;

private:
    CargoInfo cargoInfo_;
};

// Sets a stack's amount (callers pass a positive amount; 0 is a removal).
class CalcChangeCargoAmountCommand : public CalcCommand {
public:
    CalcChangeCargoAmountCommand(int fitID, CargoInfo cargoInfo);
    bool Do() override;
    bool Undo() override;

    std::optional<CargoInfo> savedCargoInfo;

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
    // Where the stack stood when the removal dropped it; undo puts it back there.
    std::optional<std::size_t> savedPosition;

private:
    CargoInfo cargoInfo_;
};

}  // namespace altrix::fitCommands
