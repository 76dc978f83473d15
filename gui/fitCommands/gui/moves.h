#pragma once
// Interface-level commands that move or copy modules and charges between a fit's racks and
// its cargo: one at a time, or all like modules at once. A module always enters cargo as one
// unit of its plain (unmutated) item. Positions are indexes of the fit's module list.

#include "gui/fitCommands/gui/guiCommand.h"

#include <optional>
#include <vector>

namespace altrix::fitCommands {

class GuiCargoToLocalModuleCommand : public GuiCommand {
public:
    GuiCargoToLocalModuleCommand(int fitID, int cargoItemID, int modPosition, bool copy);
    bool perform() override;
    bool revert() override;

    std::optional<int> removedItemID;
    std::optional<int> addedItemID;

private:
    int cargoItemID_;
    int modPosition_;
    bool copy_;
};

class GuiLocalModuleToCargoCommand : public GuiCommand {
public:
    // `cargoItemID`: the cargo stack the module was dropped on, or none.
    GuiLocalModuleToCargoCommand(int fitID, int modPosition, std::optional<int> cargoItemID, bool copy);
    bool perform() override;
    bool revert() override;

    std::optional<int> removedItemID;
    std::optional<int> addedItemID;

private:
    int modPosition_;
    std::optional<int> cargoItemID_;
    bool copy_;
};

class GuiBatchCargoToLocalModuleCommand : public GuiCommand {
public:
    GuiBatchCargoToLocalModuleCommand(int fitID, int cargoItemID, int targetPosition, bool copy);
    bool perform() override;
    bool revert() override;

    std::vector<int> replacedItemIDs;  // one per replaced module

private:
    int cargoItemID_;
    int targetPosition_;
    bool copy_;
};

class GuiBatchLocalModuleToCargoCommand : public GuiCommand {
public:
    GuiBatchLocalModuleToCargoCommand(int fitID, int modPosition, bool copy);
    bool perform() override;
    bool revert() override;

    std::vector<int> removedItemIDs;  // one per module taken off the rack

private:
    int modPosition_;
    bool copy_;
};

}  // namespace altrix::fitCommands
