#include "gui/fitCommands/gui/fitLinks.h"

#include "gui/fitCommands/calc/fitLinks.h"

#include <memory>

namespace altrix::fitCommands {

// ---------------------------------------------------------------- projected fits

GuiAddProjectedFitsCommand::GuiAddProjectedFitsCommand(int fitID, std::vector<int> projectedFitIDs, int amount)
    : GuiCommand("Add Projected Fits", fitID), projectedFitIDs_(std::move(projectedFitIDs)), amount_(amount) {}

bool GuiAddProjectedFitsCommand::perform() {
    bool success = false;
    for (int id : projectedFitIDs_)
        success = internalHistory.submit(linkCommand(std::make_shared<CalcAddProjectedFitCommand>(fitID, id, amount_))) || success;
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddProjectedFitsCommand::revert() { return undoFully(); }

GuiChangeProjectedFitAmountCommand::GuiChangeProjectedFitAmountCommand(int fitID, int projectedFitID, int amount)
    : GuiCommand("Change Projected Fit Amount", fitID), projectedFitID_(projectedFitID), amount_(amount) {}

bool GuiChangeProjectedFitAmountCommand::perform() {
    std::shared_ptr<Command> command;
    if (amount_ > 0)
        command = linkCommand(std::make_shared<CalcChangeProjectedFitAmountCommand>(fitID, projectedFitID_, amount_));
    else
        command = linkCommand(
            std::make_shared<CalcRemoveProjectedFitCommand>(fitID, projectedFitID_, CalcRemoveProjectedFitCommand::kAll));
    bool success = internalHistory.submit(command);
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeProjectedFitAmountCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- command fits

GuiAddCommandFitsCommand::GuiAddCommandFitsCommand(int fitID, std::vector<int> commandFitIDs)
    : GuiCommand("Add Command Fits", fitID), commandFitIDs_(std::move(commandFitIDs)) {}

bool GuiAddCommandFitsCommand::perform() {
    bool success = false;
    for (int id : commandFitIDs_)
        success = internalHistory.submit(linkCommand(std::make_shared<CalcAddCommandCommand>(fitID, id))) || success;
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddCommandFitsCommand::revert() { return undoFully(); }

GuiRemoveCommandFitsCommand::GuiRemoveCommandFitsCommand(int fitID, std::vector<int> commandFitIDs)
    : GuiCommand("Remove Command Fits", fitID), commandFitIDs_(std::move(commandFitIDs)) {}

bool GuiRemoveCommandFitsCommand::perform() {
    bool success = false;
    for (int id : commandFitIDs_)
        success = internalHistory.submit(linkCommand(std::make_shared<CalcRemoveCommandFitCommand>(fitID, id))) || success;
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiRemoveCommandFitsCommand::revert() { return undoFully(); }

GuiToggleCommandFitStatesCommand::GuiToggleCommandFitStatesCommand(int fitID, int mainCommandFitID,
                                                                   std::vector<int> commandFitIDs)
    : GuiCommand("Toggle Command Fit States", fitID), mainCommandFitID_(mainCommandFitID),
      commandFitIDs_(std::move(commandFitIDs)) {}

bool GuiToggleCommandFitStatesCommand::perform() {
    // A redo sets the states the first do left, so that the links still there come out the
    // same when the main fit has been deleted since.
    std::optional<std::map<int, bool>> states;
    if (redoing()) states = doneStates_;
    auto command = linkCommand(
        std::make_shared<CalcToggleCommandFitStatesCommand>(fitID, mainCommandFitID_, commandFitIDs_, states));
    bool success = internalHistory.submit(command);
    if (success && !redoing()) doneStates_ = command->doneStates;
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiToggleCommandFitStatesCommand::revert() { return undoFully(); }

}  // namespace altrix::fitCommands
