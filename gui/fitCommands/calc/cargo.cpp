/*
 * Adds, resizes and removes the cargo of one fit, finding a stack by item identifier instead of by
 * position. The undo of an add runs a removal, the undo of an amount change runs a second change
 * with the kept amount, and the undo of a removal either adds the amount back or reinserts the
 * dropped stack. The last two depend on what Do saved, so Do has to run first.
 */
#include "gui/fitCommands/calc/cargo.h"

#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::fitCommands {
namespace {

auto cargoLog() { return logging::get("gui.fitCommands.calc.cargo"); }

}  // namespace

CalcAddCargoCommand::CalcAddCargoCommand(int fitID, CargoInfo cargoInfo)
    : CalcCommand(fitID), cargoInfo_(cargoInfo) {}

bool CalcAddCargoCommand::Do() {
    cargoLog()->debug("Doing addition of cargo {} to fit {}", describeRecord(cargoInfo_), fitID);
    auto f = fit();
    if (!f) return false;
    if (auto stack = f->cargo.findFirst(cargoInfo_.itemID)) {
        stack->amount += cargoInfo_.amount;
        return true;
    }
    auto stack = toCargo(cargoInfo_);
    if (!stack) return false;
    f->addCargo(stack);
    if (!f->cargo.contains(stack.get())) {
        cargoLog()->warn("Failed to append to list");
        return false;
    }
    return true;
}

bool CalcAddCargoCommand::Undo() {
    cargoLog()->debug("Undoing addition of cargo {} to fit {}", describeRecord(cargoInfo_), fitID);
    return CalcRemoveCargoCommand(fitID, cargoInfo_).Do();
}

CalcChangeCargoAmountCommand::CalcChangeCargoAmountCommand(int fitID, CargoInfo cargoInfo)
    : CalcCommand(fitID), cargoInfo_(cargoInfo) {}

bool CalcChangeCargoAmountCommand::Do() {
    cargoLog()->debug("Doing change of cargo {} for fit {}", describeRecord(cargoInfo_), fitID);
    // Forgets the record of an earlier run, so that an Undo after a Do that found no stack answers
    // false.
    savedCargoInfo.reset();
    auto f = fit();
    if (!f) return false;
    auto stack = f->cargo.findFirst(cargoInfo_.itemID);
    if (!stack) {
        cargoLog()->warn("Cannot find cargo item");
        return false;
    }
    savedCargoInfo = fromCargo(stack.get());
    if (stack->amount == cargoInfo_.amount) return inPlaceAnswer();
    stack->amount = cargoInfo_.amount;
    return true;
}

bool CalcChangeCargoAmountCommand::Undo() {
    cargoLog()->debug("Undoing change of cargo {} for fit {}", describeRecord(cargoInfo_), fitID);
    if (!savedCargoInfo) return false;
    CalcChangeCargoAmountCommand back(fitID, *savedCargoInfo);
    return restoring(back).Do();
}

CalcRemoveCargoCommand::CalcRemoveCargoCommand(int fitID, CargoInfo cargoInfo)
    : CalcCommand(fitID), cargoInfo_(cargoInfo) {}

bool CalcRemoveCargoCommand::Do() {
    cargoLog()->debug("Doing removal of cargo {} from fit {}", describeRecord(cargoInfo_), fitID);
    auto f = fit();
    if (!f) return false;
    auto stack = f->cargo.findFirst(cargoInfo_.itemID);
    if (!stack) return false;
    // Takes no more than the stack has: asking for 10 of a stack of 4 saves 4, and undo brings
    // back 4.
    savedRemovedAmount = std::min(stack->amount, cargoInfo_.amount);
    savedPosition.reset();
    stack->amount -= savedRemovedAmount;
    if (stack->amount <= 0) {
        // The index is read before the removal, while the stack still has one.
        savedPosition = f->cargo.indexOf(stack.get());
        f->cargo.remove(stack);
    }
    return true;
}

bool CalcRemoveCargoCommand::Undo() {
    cargoLog()->debug("Undoing removal of cargo {} from fit {}", describeRecord(cargoInfo_), fitID);
    auto f = fit();
    if (!f) return false;
    // Without a saved position the stack was merely reduced; with a stack of the item present,
    // inserting would make a second one. Both cases merge through an add.
    if (!savedPosition || f->cargo.findFirst(cargoInfo_.itemID))
        return CalcAddCargoCommand(fitID, CargoInfo{cargoInfo_.itemID, savedRemovedAmount}).Do();
    auto stack = toCargo(CargoInfo{cargoInfo_.itemID, savedRemovedAmount});
    if (!stack) return false;
    stack->setOwner(f.get());
    // The position is capped at the list's size, so a list that has become shorter gets the stack
    // at its end.
    f->cargo.insert(std::min(*savedPosition, f->cargo.size()), stack);
    if (!f->cargo.contains(stack.get())) {
        cargoLog()->warn("Failed to insert to list");
        return false;
    }
    return true;
}

}  // namespace altrix::fitCommands
