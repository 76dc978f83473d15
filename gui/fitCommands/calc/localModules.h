#pragma once
// Calculation-level commands on a fit's own modules (charges and spool-up also on its
// projected modules). Positions are indexes of the fit's module list.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::fitCommands {

// Position -> charge item identifier (none unloads), in the order given.
using ChargeMap = std::vector<std::pair<int, std::optional<int>>>;

class CalcChangeModuleChargesCommand : public RecalcCommand {
public:
    CalcChangeModuleChargesCommand(int fitID, bool projected, ChargeMap chargeMap, bool ignoreRestrictions = false,
                                   bool recalc = true);
    bool Do() override;
    bool Undo() override;

    ChargeMap savedChargeMap;

private:
    bool projected_;
    ChargeMap chargeMap_;
    bool ignoreRestrictions_;
    bool recalc_;
};

class CalcChangeModuleSpoolCommand : public CalcCommand {
public:
    CalcChangeModuleSpoolCommand(int fitID, bool projected, int position, std::optional<morvast::SpoolType> spoolType,
                                 std::optional<double> spoolAmount);
    bool Do() override;
    bool Undo() override;

    std::optional<morvast::SpoolType> savedSpoolType;
    std::optional<double> savedSpoolAmount;

private:
    bool projected_;
    int position_;
    std::optional<morvast::SpoolType> spoolType_;
    std::optional<double> spoolAmount_;
};

class CalcReplaceLocalModuleCommand;

class CalcAddLocalModuleCommand : public RecalcCommand {
public:
    CalcAddLocalModuleCommand(int fitID, ModuleInfo newModInfo);
    bool Do() override;
    bool Undo() override;
    bool needsGuiRecalc() const override;

    std::optional<int> savedPosition;
    std::shared_ptr<CalcReplaceLocalModuleCommand> subsystemCmd;

private:
    ModuleInfo newModInfo_;
};

class CalcChangeLocalModuleStatesCommand : public RecalcCommand {
public:
    CalcChangeLocalModuleStatesCommand(int fitID, int mainPosition, std::vector<int> positions, std::string click);
    bool Do() override;
    bool Undo() override;

    std::map<int, morvast::FittingModuleState> savedStates;

private:
    int mainPosition_;
    std::vector<int> positions_;
    std::string click_;
};

// Copies a fitted module into an empty slot of the same rack; refuses any other destination.
class CalcCloneLocalModuleCommand : public RecalcCommand {
public:
    CalcCloneLocalModuleCommand(int fitID, int srcPosition, int dstPosition);
    bool Do() override;
    bool Undo() override;

private:
    int srcPosition_;
    int dstPosition_;
};

class CalcRemoveLocalModulesCommand : public RecalcCommand {
public:
    CalcRemoveLocalModulesCommand(int fitID, std::vector<int> positions, bool recalc = true, bool clearTail = false);
    bool Do() override;
    bool Undo() override;

    std::map<int, ModuleInfo> savedSubInfos;
    std::map<int, ModuleInfo> savedModInfos;
    std::map<int, morvast::FittingSlot> savedTail;

private:
    std::vector<int> positions_;
    bool recalc_;
    bool clearTail_;
};

class CalcReplaceLocalModuleCommand : public RecalcCommand {
public:
    CalcReplaceLocalModuleCommand(int fitID, int position, ModuleInfo newModInfo, bool unloadInvalidCharges = false,
                                  bool ignoreRestrictions = false, bool recalc = true);
    bool Do() override;
    bool Undo() override;
    bool needsGuiRecalc() const override { return RecalcCommand::needsGuiRecalc() || unloadedCharge; }

    std::optional<ModuleInfo> oldModInfo;
    bool unloadedCharge = false;

private:
    int position_;
    ModuleInfo newModInfo_;
    bool unloadInvalidCharges_;
    bool ignoreRestrictions_;
    bool recalc_;

    void refuse();
};

// Swaps a fitted module with another entry (a module or an empty slot) of the same rack; refuses
// a swap that starts from an empty slot or crosses racks.
class CalcSwapLocalModuleCommand : public CalcCommand {
public:
    CalcSwapLocalModuleCommand(int fitID, int position1, int position2);
    bool Do() override;
    bool Undo() override;

private:
    bool swap(int from, int to);
    int position1_;
    int position2_;
};

}  // namespace altrix::fitCommands
