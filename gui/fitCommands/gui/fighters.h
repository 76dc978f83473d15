#pragma once
// Interface-level commands on a fit's own fighter squadrons (positions in its fighter list).
// Each closes fully: flush, recalculate, fill, commit and a plain FitChanged.

#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/helpers.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace altrix::fitCommands {

class GuiAddLocalFighterCommand : public GuiCommand {
public:
    GuiAddLocalFighterCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

class GuiRemoveLocalFightersCommand : public GuiCommand {
public:
    GuiRemoveLocalFightersCommand(int fitID, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
};

// An amount of 0 or less takes the squadron away.
class GuiChangeLocalFighterAmountCommand : public GuiCommand {
public:
    GuiChangeLocalFighterAmountCommand(int fitID, int position, int amount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int amount_;
};

class GuiToggleLocalFighterStatesCommand : public GuiCommand {
public:
    GuiToggleLocalFighterStatesCommand(int fitID, int mainPosition, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
};

class GuiToggleLocalFighterAbilityStateCommand : public GuiCommand {
public:
    GuiToggleLocalFighterAbilityStateCommand(int fitID, int mainPosition, std::vector<int> positions, int effectID);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
    int effectID_;
};

class GuiChangeLocalFighterMetasCommand : public GuiCommand {
public:
    GuiChangeLocalFighterMetasCommand(int fitID, std::vector<int> positions, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    int newItemID_;
};

// Pasted squadrons come in inactive with the pasted size (mutations dropped).
class GuiImportLocalFightersCommand : public GuiCommand {
public:
    GuiImportLocalFightersCommand(int fitID, const std::vector<ImportedItem>& fighters);
    bool perform() override;
    bool revert() override;

private:
    std::vector<std::pair<int, std::int64_t>> fighters_;
};

}  // namespace altrix::fitCommands
