#pragma once
// Calculation-level commands that change a fit as a whole: its name, the pilot and system
// security assumed for it, its ship's tactical mode, and the item of one of its objects (a
// rebase: the object keeps its settings).

#include "gui/fitCommands/calc/calcCommand.h"
#include "morvast/const.h"

#include <optional>
#include <string>

namespace altrix::fitCommands {

class CalcFitRenameCommand : public CalcCommand {
public:
    CalcFitRenameCommand(int fitID, std::string name);
    bool Do() override;
    bool Undo() override;

    std::optional<std::string> savedName;

private:
    std::string name_;
};

class CalcChangeFitPilotSecurityCommand : public CalcCommand {
public:
    CalcChangeFitPilotSecurityCommand(int fitID, std::optional<double> secStatus);
    bool Do() override;
    bool Undo() override;

    std::optional<double> savedSecStatus;

private:
    std::optional<double> secStatus_;
};

class CalcChangeFitSystemSecurityCommand : public CalcCommand {
public:
    CalcChangeFitSystemSecurityCommand(int fitID, std::optional<morvast::FitSystemSecurity> secStatus);
    bool Do() override;
    bool Undo() override;

    std::optional<morvast::FitSystemSecurity> savedSecStatus;

private:
    std::optional<morvast::FitSystemSecurity> secStatus_;
};

class CalcChangeShipModeCommand : public CalcCommand {
public:
    CalcChangeShipModeCommand(int fitID, int itemID);
    bool Do() override;
    bool Undo() override;

    std::optional<int> savedItemID;
    // The stored mode identifier, none when the hull's default mode was never stored.
    std::optional<int> savedModeID;

private:
    int itemID_;
};

// `containerName`: "modules", "drones", "fighters", "implants" or "boosters".
class CalcRebaseItemCommand : public CalcCommand {
public:
    CalcRebaseItemCommand(int fitID, std::string containerName, int position, int itemID);
    bool Do() override;
    bool Undo() override;

    std::optional<int> savedItemID;

private:
    std::string containerName_;
    int position_;
    int itemID_;
};

}  // namespace altrix::fitCommands
