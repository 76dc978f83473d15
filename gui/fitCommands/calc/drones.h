#pragma once
// Calculation-level commands on a fit's drones: its own stacks (named by position in its drone
// list) and stacks projected onto it (named by item). None recalculates: the interface-level
// commands always do.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace altrix::fitCommands {

// Takes the whole stack.
inline constexpr int kAllDrones = std::numeric_limits<int>::max();

class CalcAddLocalDroneCommand : public CalcCommand {
public:
    CalcAddLocalDroneCommand(int fitID, DroneInfo droneInfo, bool forceNewStack = false, bool ignoreRestrictions = false);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;  // the stack that received the drones, none for a new stack
    std::optional<int> savedPosition;

private:
    DroneInfo droneInfo_;
    bool forceNewStack_;
    bool ignoreRestrictions_;
};

class CalcChangeLocalDroneAmountCommand : public CalcCommand {
public:
    CalcChangeLocalDroneAmountCommand(int fitID, int position, int amount);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;
    // Set by Do when the new size is more than the drone bay holds, or its launched drones more
    // than the bandwidth lets out: what the bay or the bandwidth holds, one a line. The size is
    // taken all the same; the fit's figures show the overfull bay.
    std::string beyondNote;

private:
    int position_;
    int amount_;
};

class CalcRemoveLocalDroneCommand : public CalcCommand {
public:
    CalcRemoveLocalDroneCommand(int fitID, int position, int amount);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;
    bool removedStack = false;

private:
    int position_;
    int amount_;
};

class CalcToggleLocalDroneStatesCommand : public CalcCommand {
public:
    CalcToggleLocalDroneStatesCommand(int fitID, int mainPosition, std::vector<int> positions,
                                      std::optional<std::map<int, int>> forceActiveAmounts = std::nullopt);
    bool Do() override;
    bool Undo() override;

    std::map<int, int> savedActiveAmounts;

private:
    int mainPosition_;
    std::vector<int> positions_;
    std::optional<std::map<int, int>> forceActiveAmounts_;
};

// A new stack goes to `position` of the projected list (the end when none or beyond it).
class CalcAddProjectedDroneCommand : public CalcCommand {
public:
    CalcAddProjectedDroneCommand(int fitID, DroneInfo droneInfo, std::optional<int> position = std::nullopt);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;

private:
    DroneInfo droneInfo_;
    std::optional<int> position_;
};

class CalcChangeProjectedDroneAmountCommand : public CalcCommand {
public:
    CalcChangeProjectedDroneAmountCommand(int fitID, int itemID, int amount);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;

private:
    int itemID_;
    int amount_;
};

class CalcChangeProjectedDroneProjectionRangeCommand : public CalcCommand {
public:
    CalcChangeProjectedDroneProjectionRangeCommand(int fitID, int itemID, std::optional<double> projectionRange);
    bool Do() override;
    bool Undo() override;

    std::optional<double> savedProjectionRange;

private:
    int itemID_;
    std::optional<double> projectionRange_;
};

class CalcChangeProjectedDroneStateCommand : public CalcCommand {
public:
    CalcChangeProjectedDroneStateCommand(int fitID, int itemID, bool state);
    bool Do() override;
    bool Undo() override;

    std::optional<bool> savedState;

private:
    int itemID_;
    bool state_;
};

class CalcRemoveProjectedDroneCommand : public CalcCommand {
public:
    CalcRemoveProjectedDroneCommand(int fitID, int itemID, int amount);
    bool Do() override;
    bool Undo() override;

    std::optional<DroneInfo> savedDroneInfo;
    // Where the stack stood in the projected list, when the whole stack went.
    std::optional<int> savedPosition;

private:
    int itemID_;
    int amount_;
};

}  // namespace altrix::fitCommands
