#pragma once
// Base of the interface-level commands: each runs calculation commands in its own internal
// history, then recalculates when needed, fills empty slots, commits and posts FitChanged.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/helpers.h"
#include "gui/fitCommands/internalHistory.h"

#include "morvast/const.h"
#include "service/fit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

class GuiCommand : public Command {
public:
    GuiCommand(std::string name, int fitID) : Command(std::move(name), true), fitID(fitID) {}
    const int fitID;
    InternalCommandHistory internalHistory;

    // Runs `perform`, remembering the order of the fit's module list first; a refused command
    // leaves the list in that order. A redo then gives back the module states the last Undo
    // took away (see `giveBackStates`), and keeps them no longer.
    bool Do() final;
    // Runs `revert`, then puts the module list back in the order Do found it in. The slot fill
    // appends what a subsystem change adds at the end of the list and a later command's fill
    // may build the tail of the list anew, so the steps taken back alone need not give the same
    // order: the order recorded does, and a redo then starts from exactly that fit.
    bool Undo() final;

    // What the last Do did otherwise than asked (drones put in the cargo of a hull without a
    // drone bay, say), one line each, for the window to tell; empty when it did as asked. After
    // a Do or an Undo that leaves the fit's cargo hold overfilled, its last lines tell that
    // (cargoHoldOverfill); after an Undo, they are all it tells.
    const std::string& told() const { return told_; }
    // Whether told() ends with the fit's cargo hold overfilled.
    bool toldHoldOverfilled() const { return toldHoldOverfilled_; }

    // The action part of a FitChanged event; none posts the plain event.
    struct Action {
        std::string word;
        std::vector<int> typeIDs;
    };

protected:
    // The command's own work, and taking it back; each true on success.
    virtual bool perform() = 0;
    virtual bool revert() = 0;

    // Whether the running Do is a redo (an earlier Do of the command succeeded).
    bool redoing() const { return redoing_; }
    // A calculation command on a link to another fit, made for the running Do: in a redo, that
    // fit deleted since the first do leaves it nothing to do, and it succeeds.
    template <class C>
    std::shared_ptr<C> linkCommand(std::shared_ptr<C> command) const {
        if (redoing_) command->allowDeletedLink();
        return command;
    }

    // Flushes and recalculates the fit when asked, fills it (remembering what the fill changed
    // when `keepDummies`, for `restoreDummies`), commits and posts FitChanged.
    void finish(bool recalc, bool fill, bool keepDummies, const std::optional<Action>& action);
    // The same, posting one FitChanged per action in order (a plain one when there is none).
    void finishWith(bool recalc, bool fill, bool keepDummies, const std::vector<Action>& actions);
    // Fills the fit and remembers what the fill changed, for `restoreDummies`.
    void fillRemembering();
    // Takes back what the remembered fill did: drops the placeholders it appended at the end of
    // the module list and puts back those it removed, so that the list is again exactly as the
    // calculation commands left it (a subsystem change moves slots between racks).
    void restoreDummies();
    // Which drone stacks and fighter squadrons of the fit are in their bay, by position.
    struct StacksInBay {
        std::vector<bool> drones;
        std::vector<bool> fighters;
    };
    StacksInBay stacksInBay() const;
    // After a subsystem change: the drone stacks and fighter squadrons that were in their bay
    // `before` and that the hull can no longer hold go to the cargo, each told, as steps of the
    // internal history (so that the undo brings them back). Judged on the fit calculated afresh;
    // true when any moved.
    bool moveStacksOutOfLostBays(const StacksInBay& before);
    // The undo of the commands that close shortly (commit and plain FitChanged only).
    bool undoShortly();
    // The undo of the commands that close fully (flush, recalculate, fill, commit, plain
    // FitChanged) and keep no placeholders.
    bool undoFully();
    // How many states (of modules, projected modules and projected drone stacks) the command
    // keeps recorded: those the last Undo took away, until the redo that gives them back, and
    // those that redo replaced, until the next Undo takes them back.
    std::size_t recordedStates() const;

    std::map<int, morvast::FittingSlot> savedRemovedDummies;
    std::size_t savedAppendedDummies = 0;
    std::string told_;
    void tell(const std::string& line) {
        if (!line.empty()) told_ += (told_.empty() ? "" : "\n") + line;
    }
    // Tells why a module of the item was not fitted (see notFittedText).
    void tellNotFitted(const std::shared_ptr<const morvast::gamedata::Item>& item);

private:
    // Puts the fit's module list back in the order Do found it in, committing when it moved.
    void restoreLayoutBefore();
    // Tells the fit's cargo hold when the step just run (which found the cargo as `before`)
    // left it overfilled.
    void tellCargoHold(const std::map<int, std::int64_t>& before);
    // After a redo: the states of the fit's modules, projected modules and projected drone
    // stacks become those the last Undo took away (`undone`), so that the redo gives back
    // exactly the fit the undo took. A redo runs the command's steps anew, and they need not
    // come out as the first time: a linked fit deleted since leaves a redo that links it nothing
    // to do, and with it gone the state checks let stand, or a click proposes, other states. A
    // state the fit no longer allows is lowered by the service's check, as after any command.
    void giveBackStates(const service::StateCheck& undone);
    // Before an Undo: puts back the states the last redo found, so that the command's own steps
    // are taken back from the fit they left.
    void takeBackGivenStates(morvast::Fit& fit);
    ModuleLayout layoutBefore_;
    // The states the last Undo took away, kept until the next Do (the redo that gives them back).
    std::optional<service::StateCheck> statesUndone_;
    // The states the last redo replaced (only when it replaced any), kept until the next Undo.
    std::optional<service::StateCheck> statesReplaced_;
    bool toldHoldOverfilled_ = false;
    bool doneOnce_ = false;
    bool redoing_ = false;
};

// The FitChanged event of a fit, plain or with an action.
void postFitChanged(int fitID, const std::optional<std::string>& action = std::nullopt,
                    const std::vector<int>& typeIDs = {});

}  // namespace altrix::fitCommands
