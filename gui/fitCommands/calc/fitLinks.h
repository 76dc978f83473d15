#pragma once
// Calculation-level commands that link whole fits to a fit: fits projected onto it (a number
// of copies, a range, on or off) and fits whose command bursts boost it (on or off). `fitID`
// is the fit receiving the projection or the boost.

#include "gui/fitCommands/calc/calcCommand.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace altrix::fitCommands {

// Base of the commands on a link to another fit. The linked fit may have been deleted since the
// command was made, taking its link with it. Where that is allowed, in a redo and in an undo's
// restoring command (where the fit is then as the undo would leave it), Do succeeds doing
// nothing and its Undo does nothing either, so that the history goes on; elsewhere a command on
// a fit that does not exist is refused.
template <class Base>
class CalcFitLinkCommand : public Base {
public:
    using Base::Base;
    // A redo builds its commands with this.
    void allowDeletedLink() { allowDeletedLink_ = true; }

    bool Do() final {
        linkGone_ = false;
        return doLink();
    }
    bool Undo() final { return linkGone_ || undoLink(); }

protected:
    virtual bool doLink() = 0;
    virtual bool undoLink() = 0;
    // What doLink answers on finding the linked fit deleted.
    bool linkGone() {
        linkGone_ = this->isRestoring() || allowDeletedLink_;
        return linkGone_;
    }

private:
    bool allowDeletedLink_ = false;
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
};

class CalcChangeProjectedFitAmountCommand : public CalcFitLinkCommand<CalcCommand> {
public:
    // Amounts are held between 1 and 20.
    static constexpr int kMaxAmount = 20;

    CalcChangeProjectedFitAmountCommand(int fitID, int projectedFitID, int amount, bool relative = false);

    std::optional<int> savedAmount;

private:
    bool doLink() override;
    bool undoLink() override;

    int projectedFitID_;
    int amount_;
    bool relative_;
};

class CalcAddProjectedFitCommand : public CalcFitLinkCommand<RecalcCommand> {
public:
    // `projectionRange`: the range of a new link (a removal taken back gives the one it had).
    CalcAddProjectedFitCommand(int fitID, int projectedFitID, int amount, std::optional<bool> state = std::nullopt,
                               std::optional<double> projectionRange = std::nullopt);

    // The amount change when the fit was projected already.
    std::shared_ptr<CalcChangeProjectedFitAmountCommand> changeAmountCmd;

private:
    bool doLink() override;
    bool undoLink() override;

    int projectedFitID_;
    int amount_;
    std::optional<bool> state_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedFitProjectionRangeCommand : public CalcFitLinkCommand<RecalcCommand> {
public:
    CalcChangeProjectedFitProjectionRangeCommand(int fitID, int projectedFitID, std::optional<double> projectionRange);

    std::optional<double> savedProjectionRange;

private:
    bool doLink() override;
    bool undoLink() override;

    int projectedFitID_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedFitStateCommand : public CalcFitLinkCommand<RecalcCommand> {
public:
    CalcChangeProjectedFitStateCommand(int fitID, int projectedFitID, bool state);

    std::optional<bool> savedState;

private:
    bool doLink() override;
    bool undoLink() override;

    int projectedFitID_;
    bool state_;
};

class CalcRemoveProjectedFitCommand : public CalcFitLinkCommand<RecalcCommand> {
public:
    // Takes the whole projection away.
    static constexpr int kAll = std::numeric_limits<int>::max();

    CalcRemoveProjectedFitCommand(int fitID, int projectedFitID, int amount);

    std::optional<bool> savedState;
    std::optional<int> savedAmount;
    std::optional<double> savedProjectionRange;
    std::shared_ptr<CalcChangeProjectedFitAmountCommand> changeAmountCmd;

private:
    bool doLink() override;
    bool undoLink() override;

    int projectedFitID_;
    int amount_;
};

class CalcAddCommandCommand : public CalcFitLinkCommand<CalcCommand> {
public:
    CalcAddCommandCommand(int fitID, int commandFitID, std::optional<bool> state = std::nullopt);

private:
    bool doLink() override;
    bool undoLink() override;

    int commandFitID_;
    std::optional<bool> state_;
};

class CalcRemoveCommandFitCommand : public CalcFitLinkCommand<CalcCommand> {
public:
    CalcRemoveCommandFitCommand(int fitID, int commandFitID);

    std::optional<bool> savedState;

private:
    bool doLink() override;
    bool undoLink() override;

    int commandFitID_;
};

class CalcToggleCommandFitStatesCommand : public CalcFitLinkCommand<CalcCommand> {
public:
    CalcToggleCommandFitStatesCommand(int fitID, int mainCommandFitID, std::vector<int> commandFitIDs,
                                      std::optional<std::map<int, bool>> forceStates = std::nullopt);

    std::map<int, bool> savedStates;
    // The states the links were left in.
    std::map<int, bool> doneStates;

private:
    bool doLink() override;
    bool undoLink() override;

    int mainCommandFitID_;
    std::vector<int> commandFitIDs_;
    std::optional<std::map<int, bool>> forceStates_;
};

}  // namespace altrix::fitCommands
