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

    // Marks a command that an undo builds to set a kept value back. A command of its own refuses
    // a change that changes nothing, so that the history does not keep it; a restoring one
    // succeeds when the value is in place already, since the fit is then as it was, which is all
    // an undo must give. Without this an undo that finds its value in place would be refused, and
    // with it every older command of the history.
    template <class C>
    static C& restoring(C& command) {
        static_cast<CalcCommand&>(command).restoring_ = true;
        return command;
    }
    // Whether an undo built the command to set a kept value back.
    bool isRestoring() const { return restoring_; }
    // What Do answers when the value asked for is in place already.
    bool inPlaceAnswer() const { return restoring_; }

private:
    bool restoring_ = false;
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
