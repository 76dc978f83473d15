#include "gui/fitCommands/gui/guiCommand.h"

#include "gui/fitCommands/gui/cargoHold.h"

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fighters.h"
#include "gui/fitCommands/helpers.h"
#include "gui/fitCommands/lookups.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/port/bays.h"
#include "service/uiBridge.h"

#include <utility>

namespace altrix::fitCommands {

void postFitChanged(int fitID, const std::optional<std::string>& action, const std::vector<int>& typeIDs) {
    if (action)
        service::uiBridge()->postFitChanged({fitID}, *action, typeIDs);
    else
        service::uiBridge()->postEvent("FitChanged", {fitID});
}

bool GuiCommand::Do() {
    auto fit = fitOf(fitID);
    layoutBefore_ = fit ? moduleLayout(*fit) : ModuleLayout{};
    const auto cargoBefore = fit ? cargoAmounts(*fit) : CargoAmounts{};
    told_.clear();
    redoing_ = doneOnce_;
    // The states the last Undo took away serve this redo only.
    const auto undone = std::exchange(statesUndone_, std::nullopt);
    const bool done = perform();
    if (done && redoing_ && undone) giveBackStates(*undone);
    redoing_ = false;
    doneOnce_ = doneOnce_ || done;
    if (!done) restoreLayoutBefore();
    tellCargoHold(cargoBefore);
    return done;
}

bool GuiCommand::Undo() {
    auto fit = fitOf(fitID);
    const auto cargoBefore = fit ? cargoAmounts(*fit) : CargoAmounts{};
    told_.clear();
    if (fit) {
        statesUndone_ = checkedStates(*fit);
        takeBackGivenStates(*fit);
    }
    const bool undone = revert();
    if (undone) restoreLayoutBefore();
    tellCargoHold(cargoBefore);
    return undone;
}

void GuiCommand::giveBackStates(const service::StateCheck& undone) {
    auto fit = fitOf(fitID);
    if (!fit) return;
    auto found = checkedStates(*fit);
    if (found == undone) return;
    restoreCheckedStates(*fit, undone);
    statesReplaced_ = std::move(found);
    auto& service = service::Fit::getInstance();
    morvast::db::flush();
    service.recalc(fit);
    if (!service.checkStates(*fit).empty()) service.recalc(fit);
    morvast::db::commit();
    postFitChanged(fitID);
}

std::size_t GuiCommand::recordedStates() const {
    std::size_t count = 0;
    for (const auto* states : {&statesUndone_, &statesReplaced_})
        if (*states)
            count += (*states)->modules.size() + (*states)->projectedModules.size() + (*states)->projectedDrones.size();
    return count;
}

void GuiCommand::takeBackGivenStates(morvast::Fit& fit) {
    if (!statesReplaced_) return;
    restoreCheckedStates(fit, statesReplaced_);
    statesReplaced_.reset();
    morvast::db::flush();
    service::Fit::getInstance().recalc(fit.shared_from_this());
}

void GuiCommand::tellCargoHold(const std::map<int, std::int64_t>& before) {
    toldHoldOverfilled_ = false;
    auto fit = fitOf(fitID);
    if (!fit) return;
    for (const auto& line : cargoHoldOverfill(*fit, before)) {
        tell(line);
        toldHoldOverfilled_ = true;
    }
}

void GuiCommand::restoreLayoutBefore() {
    auto fit = fitOf(fitID);
    if (fit && restoreModuleLayout(*fit, layoutBefore_)) morvast::db::commit();
}

void GuiCommand::finish(bool recalc, bool fill, bool keepDummies, const std::optional<Action>& action) {
    finishWith(recalc, fill, keepDummies, action ? std::vector<Action>{*action} : std::vector<Action>{});
}

void GuiCommand::finishWith(bool recalc, bool fill, bool keepDummies, const std::vector<Action>& actions) {
    auto& service = service::Fit::getInstance();
    if (recalc) {
        morvast::db::flush();
        service.recalc(std::optional<int>(fitID));
    }
    if (fill) {
        if (keepDummies)
            fillRemembering();
        else
            service.fill(std::optional<int>(fitID));
    }
    morvast::db::commit();
    for (const auto& action : actions) postFitChanged(fitID, action.word, action.typeIDs);
    if (actions.empty()) postFitChanged(fitID);
}

bool GuiCommand::undoShortly() {
    const bool success = internalHistory.undoAll();
    finish(false, false, false, std::nullopt);
    return success;
}

bool GuiCommand::undoFully() {
    const bool success = internalHistory.undoAll();
    finish(true, true, false, std::nullopt);
    return success;
}

void GuiCommand::fillRemembering() {
    savedRemovedDummies.clear();
    savedAppendedDummies = 0;
    auto fit = fitOf(fitID);
    if (!fit) return;
    const std::size_t before = fit->modules.size();
    savedRemovedDummies = service::Fit::getInstance().fill(fit);
    // The fill removes first, then appends at the end.
    savedAppendedDummies = fit->modules.size() + savedRemovedDummies.size() - before;
}

void GuiCommand::restoreDummies() {
    auto fit = fitOf(fitID);
    if (!fit) return;
    for (std::size_t i = 0; i < savedAppendedDummies && !fit->modules.empty(); ++i) {
        auto last = fit->modules[fit->modules.size() - 1];
        if (!last->isEmpty()) break;
        fit->modules.remove(last);
    }
    restoreRemovedDummies(*fit, savedRemovedDummies);
}

void GuiCommand::tellNotFitted(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    if (auto fit = fitOf(fitID)) tell(notFittedText(*fit, item));
}

GuiCommand::StacksInBay GuiCommand::stacksInBay() const {
    StacksInBay inBay;
    auto fit = fitOf(fitID);
    if (!fit) return inBay;
    for (const auto& drone : fit->drones) inBay.drones.push_back(!service::port::droneBayRefusal(*fit, *drone));
    for (const auto& fighter : fit->fighters) inBay.fighters.push_back(!service::port::fighterBayRefusal(*fit, *fighter));
    return inBay;
}

bool GuiCommand::moveStacksOutOfLostBays(const StacksInBay& before) {
    auto fit = fitOf(fitID);
    if (!fit) return false;
    morvast::db::flush();
    service::Fit::getInstance().recalc(fit);
    // Highest first, so that each removal leaves the positions below it as they were; told in
    // list order.
    const auto moveOut = [&](const auto& list, const std::vector<bool>& inBay, const auto& destinationOf,
                             const auto& removal) {
        std::vector<std::string> notes;
        for (std::size_t i = std::min(inBay.size(), list.size()); i-- > 0;) {
            if (!inBay[i]) continue;
            const auto destination = destinationOf(*list[i]);
            if (destination.inBay) continue;
            const auto moved = internalHistory.submitBatch({
                removal(static_cast<int>(i)),
                std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{destination.item->ID, destination.amount}),
            });
            if (moved) notes.push_back(destination.note);
        }
        for (auto note = notes.rbegin(); note != notes.rend(); ++note) tell(*note);
        return !notes.empty();
    };
    const bool drones = moveOut(
        fit->drones, before.drones,
        [&](const morvast::Drone& drone) { return service::port::droneDestination(*fit, drone, drone.item()->typeName); },
        [&](int position) -> std::shared_ptr<Command> {
            return std::make_shared<CalcRemoveLocalDroneCommand>(fitID, position, kAllDrones);
        });
    const bool fighters = moveOut(
        fit->fighters, before.fighters,
        [&](const morvast::Fighter& fighter) {
            return service::port::fighterDestination(*fit, fighter, fighter.item()->typeName);
        },
        [&](int position) -> std::shared_ptr<Command> {
            return std::make_shared<CalcRemoveLocalFighterCommand>(fitID, position);
        });
    return drones || fighters;
}

}  // namespace altrix::fitCommands
