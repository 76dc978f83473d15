#pragma once
// Interface-level commands on a fit's cargo. They close shortly: commit and FitChanged, with
// no recalculation (cargo takes no part in it) and no fill.

#include "gui/fitCommands/gui/guiCommand.h"

#include "gui/fitCommands/helpers.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace altrix::fitCommands {

class GuiAddCargoCommand : public GuiCommand {
public:
    GuiAddCargoCommand(int fitID, int itemID, std::int64_t amount);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
    std::int64_t amount_;
};

// Takes the whole stack of every item off.
class GuiRemoveCargosCommand : public GuiCommand {
public:
    GuiRemoveCargosCommand(int fitID, std::vector<int> itemIDs);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> itemIDs_;
};

// Sets the amount of every item's stack; 0 takes the stacks off.
class GuiChangeCargosAmountCommand : public GuiCommand {
public:
    GuiChangeCargosAmountCommand(int fitID, std::vector<int> itemIDs, std::int64_t amount);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> itemIDs_;
    std::int64_t amount_;
};

// Moves the whole amount of every item's stack to the variation item.
class GuiChangeCargoMetasCommand : public GuiCommand {
public:
    GuiChangeCargoMetasCommand(int fitID, std::vector<int> itemIDs, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> itemIDs_;
    int newItemID_;
};

// Adds the lines of a pasted list, amounts summed per item (mutations dropped).
class GuiImportCargosCommand : public GuiCommand {
public:
    GuiImportCargosCommand(int fitID, const std::vector<ImportedItem>& cargos);
    bool perform() override;
    bool revert() override;

private:
    std::vector<std::pair<int, std::int64_t>> amounts_;  // in order of first appearance
};

}  // namespace altrix::fitCommands
