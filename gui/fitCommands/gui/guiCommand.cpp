#include "gui/fitCommands/gui/guiCommand.h"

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

namespace altrix::fitCommands {

void postFitChanged(int fitID, const std::optional<std::string>& action, const std::vector<int>& typeIDs) {
    if (action)
        service::uiBridge()->postFitChanged({fitID}, *action, typeIDs);
    else
        service::uiBridge()->postEvent("FitChanged", {fitID});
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

std::pair<std::vector<bool>, std::vector<bool>> GuiCommand::stacksInBay() const {
    std::pair<std::vector<bool>, std::vector<bool>> inBay;
    auto fit = fitOf(fitID);
    if (!fit) return inBay;
    for (const auto& drone : fit->drones) inBay.first.push_back(!service::port::droneBayRefusal(*fit, *drone));
    for (const auto& fighter : fit->fighters) inBay.second.push_back(!service::port::fighterBayRefusal(*fit, *fighter));
    return inBay;
}

bool GuiCommand::moveStacksOutOfLostBays(const std::vector<bool>& dronesInBay, const std::vector<bool>& fightersInBay) {
    auto fit = fitOf(fitID);
    if (!fit) return false;
    morvast::db::flush();
    service::Fit::getInstance().recalc(fit);
    std::vector<std::string> notes;  // highest first
    // Highest first: each removal leaves the positions below it as they were.
    for (std::size_t i = std::min(dronesInBay.size(), fit->drones.size()); i-- > 0;) {
        const auto drone = fit->drones[i];
        if (!dronesInBay[i]) continue;
        const auto destination = service::port::droneDestination(*fit, *drone, drone->item()->typeName);
        if (destination.inBay) continue;
        const auto result = internalHistory.submitBatch({
            std::make_shared<CalcRemoveLocalDroneCommand>(fitID, static_cast<int>(i), kAllDrones),
            std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{destination.item->ID, destination.amount}),
        });
        if (result) notes.push_back(destination.note);
    }
    const std::size_t droneNotes = notes.size();
    for (std::size_t i = std::min(fightersInBay.size(), fit->fighters.size()); i-- > 0;) {
        const auto fighter = fit->fighters[i];
        if (!fightersInBay[i]) continue;
        const auto destination = service::port::fighterDestination(*fit, *fighter, fighter->item()->typeName);
        if (destination.inBay) continue;
        const auto result = internalHistory.submitBatch({
            std::make_shared<CalcRemoveLocalFighterCommand>(fitID, static_cast<int>(i)),
            std::make_shared<CalcAddCargoCommand>(fitID, CargoInfo{destination.item->ID, destination.amount}),
        });
        if (result) notes.push_back(destination.note);
    }
    // Told in list order: the drones, then the squadrons.
    for (std::size_t i = droneNotes; i-- > 0;) tell(notes[i]);
    for (std::size_t i = notes.size(); i-- > droneNotes;) tell(notes[i]);
    return !notes.empty();
}

}  // namespace altrix::fitCommands
