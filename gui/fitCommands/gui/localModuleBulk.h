#pragma once
// Interface-level commands on a fit's modules in bulk: filling every free slot of a kind with
// new modules of an item or with copies of a fitted module, and swapping modules for another
// variation of their item. Positions are indexes of the fit's module list.

#include "gui/fitCommands/gui/guiCommand.h"

#include <optional>
#include <set>
#include <vector>

namespace altrix::fitCommands {

class GuiFillWithNewLocalModulesCommand : public GuiCommand {
public:
    GuiFillWithNewLocalModulesCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

class GuiFillWithClonedLocalModulesCommand : public GuiCommand {
public:
    GuiFillWithClonedLocalModulesCommand(int fitID, int position);
    bool perform() override;
    bool revert() override;

    std::optional<int> savedItemID;

private:
    int position_;
};

class GuiChangeLocalModuleMetasCommand : public GuiCommand {
public:
    GuiChangeLocalModuleMetasCommand(int fitID, std::vector<int> positions, int newItemID);
    bool perform() override;
    bool revert() override;

    std::set<int> replacedItemIDs;

private:
    std::vector<int> positions_;
    int newItemID_;
};

}  // namespace altrix::fitCommands
