#pragma once
// Bases of the calculation-level commands: each makes one change to the saved objects of one
// fit, named by identifier and fetched from the fit service in every Do and Undo.

#include "gui/fitCommands/command.h"
#include "service/fit.h"

#include <memory>
#include <optional>

namespace morvast {
class Fit;
class Module;
}  // namespace morvast

namespace altrix::fitCommands {

class CalcCommand : public Command {
public:
    explicit CalcCommand(int fitID) : Command(std::string(), true), fitID(fitID) {}
    const int fitID;

protected:
    std::shared_ptr<morvast::Fit> fit() const;
};

// A calculation command that recalculates the fit itself and re-checks module states.
class RecalcCommand : public CalcCommand {
public:
    using CalcCommand::CalcCommand;
    // Whether the interface must recalculate: the command did not recalculate (refused, or
    // recalculation switched off), or its state check changed states after recalculating.
    virtual bool needsGuiRecalc() const { return !savedStateCheckChanges || !savedStateCheckChanges->empty(); }

    std::optional<service::StateCheck> savedStateCheckChanges;

protected:
    // Flushes (when asked), recalculates through the fit service and keeps its state check.
    void recalcAndCheck(morvast::Fit& fit, const morvast::Module* base, bool flushFirst);
};

}  // namespace altrix::fitCommands
