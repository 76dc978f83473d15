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

class CalcChangeProjectedFitAmountCommand : public CalcCommand {
public:
    // Amounts are held between 1 and 20.
    static constexpr int kMaxAmount = 20;

    CalcChangeProjectedFitAmountCommand(int fitID, int projectedFitID, int amount, bool relative = false);
    bool Do() override;
    bool Undo() override;

    std::optional<int> savedAmount;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int projectedFitID_;
    int amount_;
    bool relative_;
};

class CalcAddProjectedFitCommand : public RecalcCommand {
public:
    // `projectionRange`: the range of a new link (a removal taken back gives the one it had).
    CalcAddProjectedFitCommand(int fitID, int projectedFitID, int amount, std::optional<bool> state = std::nullopt,
                               std::optional<double> projectionRange = std::nullopt);
    bool Do() override;
    bool Undo() override;

    // The amount change when the fit was projected already.
    std::shared_ptr<CalcChangeProjectedFitAmountCommand> changeAmountCmd;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int projectedFitID_;
    int amount_;
    std::optional<bool> state_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedFitProjectionRangeCommand : public RecalcCommand {
public:
    CalcChangeProjectedFitProjectionRangeCommand(int fitID, int projectedFitID, std::optional<double> projectionRange);
    bool Do() override;
    bool Undo() override;

    std::optional<double> savedProjectionRange;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int projectedFitID_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedFitStateCommand : public RecalcCommand {
public:
    CalcChangeProjectedFitStateCommand(int fitID, int projectedFitID, bool state);
    bool Do() override;
    bool Undo() override;

    std::optional<bool> savedState;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int projectedFitID_;
    bool state_;
};

class CalcRemoveProjectedFitCommand : public RecalcCommand {
public:
    // Takes the whole projection away.
    static constexpr int kAll = std::numeric_limits<int>::max();

    CalcRemoveProjectedFitCommand(int fitID, int projectedFitID, int amount);
    bool Do() override;
    bool Undo() override;

    std::optional<bool> savedState;
    std::optional<int> savedAmount;
    std::optional<double> savedProjectionRange;
    std::shared_ptr<CalcChangeProjectedFitAmountCommand> changeAmountCmd;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int projectedFitID_;
    int amount_;
};

class CalcAddCommandCommand : public CalcCommand {
public:
    CalcAddCommandCommand(int fitID, int commandFitID, std::optional<bool> state = std::nullopt);
    bool Do() override;
    bool Undo() override;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int commandFitID_;
    std::optional<bool> state_;
};

class CalcRemoveCommandFitCommand : public CalcCommand {
public:
    CalcRemoveCommandFitCommand(int fitID, int commandFitID);
    bool Do() override;
    bool Undo() override;

    std::optional<bool> savedState;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int commandFitID_;
};

class CalcToggleCommandFitStatesCommand : public CalcCommand {
public:
    CalcToggleCommandFitStatesCommand(int fitID, int mainCommandFitID, std::vector<int> commandFitIDs,
                                      std::optional<std::map<int, bool>> forceStates = std::nullopt);
    bool Do() override;
    bool Undo() override;

    std::map<int, bool> savedStates;
    // The states the links were left in.
    std::map<int, bool> doneStates;

private:
    bool linkGone_ = false;  // Do found the linked fit deleted and did nothing
    int mainCommandFitID_;
    std::vector<int> commandFitIDs_;
    std::optional<std::map<int, bool>> forceStates_;
};

}  // namespace altrix::fitCommands
