#pragma once
// Interface-level commands on the fits linked to a fit: fits projected onto it and fits whose
// command bursts boost it. `fitID` is the fit receiving them.

#include "gui/fitCommands/gui/guiCommand.h"

#include <map>
#include <vector>

namespace altrix::fitCommands {

class GuiAddProjectedFitsCommand : public GuiCommand {
public:
    GuiAddProjectedFitsCommand(int fitID, std::vector<int> projectedFitIDs, int amount);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> projectedFitIDs_;
    int amount_;
};

// An amount of 0 or less takes the projection away.
class GuiChangeProjectedFitAmountCommand : public GuiCommand {
public:
    GuiChangeProjectedFitAmountCommand(int fitID, int projectedFitID, int amount);
    bool perform() override;
    bool revert() override;

private:
    int projectedFitID_;
    int amount_;
};

class GuiAddCommandFitsCommand : public GuiCommand {
public:
    GuiAddCommandFitsCommand(int fitID, std::vector<int> commandFitIDs);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> commandFitIDs_;
};

class GuiRemoveCommandFitsCommand : public GuiCommand {
public:
    GuiRemoveCommandFitsCommand(int fitID, std::vector<int> commandFitIDs);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> commandFitIDs_;
};

class GuiToggleCommandFitStatesCommand : public GuiCommand {
public:
    GuiToggleCommandFitStatesCommand(int fitID, int mainCommandFitID, std::vector<int> commandFitIDs);
    bool perform() override;
    bool revert() override;

private:
    int mainCommandFitID_;
    std::vector<int> commandFitIDs_;
    std::map<int, bool> doneStates_;  // the states the first do left
};

}  // namespace altrix::fitCommands
