#include "gui/fitCommands/gui/guiCommand.h"

#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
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
        auto removed = service.fill(std::optional<int>(fitID));
        if (keepDummies) savedRemovedDummies = std::move(removed);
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

void GuiCommand::restoreDummies() {
    if (savedRemovedDummies.empty()) return;
    if (auto fit = service::Fit::getInstance().getFit(fitID)) restoreRemovedDummies(*fit, savedRemovedDummies);
}

}  // namespace altrix::fitCommands
