#pragma once
// Calculation-level commands on modules projected onto a fit (remote modules and system-wide
// effects; at most one exclusive system effect). Positions are indexes of the fit's projected
// module list. Each recalculates the fit and re-checks states itself. Charges and spool-up of
// projected modules go through the shared commands of localModules.h built with `projected`.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

class CalcAddProjectedModuleCommand : public RecalcCommand {
public:
    CalcAddProjectedModuleCommand(int fitID, ModuleInfo modInfo, std::optional<int> position = std::nullopt,
                                  bool ignoreRestrictions = false, bool recalc = true);
    bool Do() override;
    bool Undo() override;

    std::optional<int> newPosition;
    std::optional<int> oldPosition;  // of the system effect the add displaced
    std::optional<ModuleInfo> oldModInfo;

private:
    ModuleInfo modInfo_;
    std::optional<int> position_;
    bool ignoreRestrictions_;
    bool recalc_;
};

class CalcChangeProjectedModuleProjectionRangeCommand : public RecalcCommand {
public:
    CalcChangeProjectedModuleProjectionRangeCommand(int fitID, int position, std::optional<double> projectionRange);
    bool Do() override;
    bool Undo() override;

    std::optional<double> savedProjectionRange;

private:
    int position_;
    std::optional<double> projectionRange_;
};

// `proposedState`: "inactive", "active" or "overheat" (anything else: std::invalid_argument).
class CalcChangeProjectedModuleStatesCommand : public RecalcCommand {
public:
    CalcChangeProjectedModuleStatesCommand(int fitID, std::vector<int> positions, const std::string& proposedState);
    bool Do() override;
    bool Undo() override;

    std::map<int, morvast::FittingModuleState> savedStates;

private:
    std::vector<int> positions_;
    morvast::FittingModuleState proposedState_;
};

class CalcRemoveProjectedModuleCommand : public RecalcCommand {
public:
    CalcRemoveProjectedModuleCommand(int fitID, int position, bool recalc = true);
    bool Do() override;
    bool Undo() override;

    std::optional<ModuleInfo> savedModInfo;
    // The record does not hold where the module was projected from.
    std::optional<double> savedProjectionRange;

private:
    int position_;
    bool recalc_;
};

}  // namespace altrix::fitCommands
