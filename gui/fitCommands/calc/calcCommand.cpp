/*
 * Looks the fit up through the fit service at each call, and runs the optional flush, the
 * recalculation and the state check in that order, keeping the check's result.
 */
#include "gui/fitCommands/calc/calcCommand.h"

#include "morvast/db/db.h"
#include "morvast/saveddata/fit.h"

namespace altrix::fitCommands {

std::shared_ptr<morvast::Fit> CalcCommand::fit() const { return service::Fit::getInstance().getFit(fitID); }

void RecalcCommand::recalcAndCheck(morvast::Fit& fit, const morvast::Module* base, bool flushFirst) {
    if (flushFirst) morvast::db::flush();
    auto& service = service::Fit::getInstance();
    service.recalc(fit.shared_from_this());
    savedStateCheckChanges = service.checkStates(fit, base);
}

}  // namespace altrix::fitCommands
