/*
 * Declares reversible edits of fighter squadrons. Each object keeps its request in private fields,
 * while Do fills the public saved fields with what it found and Undo reads them to put it back, so
 * Do has to come first. Adding and removing undo each other; the toggles and the projected range
 * and state commands undo themselves by running their own class again with the saved values.
 */
#pragma once
// Calculation-level commands on fighter squadrons: the fit's own (its fighter list) and those
// projected onto it; `projected` names the list where a command serves both. Positions are
// indexes of the list. None recalculates: the interface-level commands always do.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

// Switches one ability, chosen by its effect, on several squadrons at once. Without forced states
// they all take the opposite of the main squadron's state.
class CalcToggleFighterAbilityStatesCommand : public CalcCommand {
public:
    CalcToggleFighterAbilityStatesCommand(int fitID, bool projected, int mainPosition, std::vector<int> positions,
                                          int effectID, std::optional<std::map<int, bool>> forceStates = std::nullopt);
    bool Do() override;
    bool Undo() override;

    // State by position before the change, rebuilt by each Do.
    std::map<int, bool> savedStates;

private:
    bool projected_;
    int mainPosition_;
    std::vector<int> positions_;
    int effectID_;
    // None asks for a toggle. An empty map is a different request: it forces nothing, and Do
    // returns false.
    std::optional<std::map<int, bool>> forceStates_;
};

// Refuses a request that leaves the size as it is.
class CalcChangeFighterAmountCommand : public CalcCommand {
public:
    CalcChangeFighterAmountCommand(int fitID, bool projected, int position, int amount);
    bool Do() override;
    bool Undo() override;

    // The stored amount before the change (-1: a full squadron).
    std::optional<int> savedAmount;
    // Set by Do when the size asked is beyond the squadron's: what was done instead.
    std::string confinedNote;

private:
    bool projected_;
    int position_;
    int amount_;
};

class CalcAddLocalFighterCommand : public CalcCommand {
public:
    CalcAddLocalFighterCommand(int fitID, FighterInfo fighterInfo, std::optional<int> position = std::nullopt,
                               bool ignoreRestrictions = false);
    bool Do() override;
    bool Undo() override;

private:
    FighterInfo fighterInfo_;
    // When none is given, Do appends and stores the resulting index here for Undo and for a
    // repeated Do.
    std::optional<int> position_;
    bool ignoreRestrictions_;
};

class CalcRemoveLocalFighterCommand : public CalcCommand {
public:
    CalcRemoveLocalFighterCommand(int fitID, int position);
    bool Do() override;
    bool Undo() override;

    // Filled by Do; without it Undo returns false.
    std::optional<FighterInfo> savedFighterInfo;

private:
    int position_;
};

// Forced positions should lie within the given ones or be the main one, since only those have
// their earlier state saved.
class CalcToggleLocalFighterStatesCommand : public CalcCommand {
public:
    CalcToggleLocalFighterStatesCommand(int fitID, int mainPosition, std::vector<int> positions,
                                        std::optional<std::map<int, bool>> forceStates = std::nullopt);
    bool Do() override;
    bool Undo() override;

    std::map<int, bool> savedStates;

private:
    int mainPosition_;
    std::vector<int> positions_;
    std::optional<std::map<int, bool>> forceStates_;
};

class CalcAddProjectedFighterCommand : public CalcCommand {
public:
    CalcAddProjectedFighterCommand(int fitID, FighterInfo fighterInfo, std::optional<int> position = std::nullopt);
    bool Do() override;
    bool Undo() override;

private:
    FighterInfo fighterInfo_;
    // Do replaces this with the index at which the squadron was found after adding.
    std::optional<int> position_;
};

class CalcChangeProjectedFighterProjectionRangeCommand : public CalcCommand {
public:
    CalcChangeProjectedFighterProjectionRangeCommand(int fitID, int position, std::optional<double> projectionRange);
    bool Do() override;
    bool Undo() override;

    // None before Do has run, and also when the squadron had no range.
    std::optional<double> savedProjectionRange;

private:
    int position_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedFighterStateCommand : public CalcCommand {
public:
    CalcChangeProjectedFighterStateCommand(int fitID, int position, bool state);
    bool Do() override;
    bool Undo() override;

    // None means that Do found no squadron; Undo then refuses.
    std::optional<bool> savedState;

private:
    int position_;
    bool state_;
};

class CalcRemoveProjectedFighterCommand : public CalcCommand {
public:
    CalcRemoveProjectedFighterCommand(int fitID, int position);
    bool Do() override;
    bool Undo() override;

    std::optional<FighterInfo> savedFighterInfo;

private:
    int position_;
};

}  // namespace altrix::fitCommands
