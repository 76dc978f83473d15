/*
 * Declares one command class for each kind of edit. Constructors store the targets by value,
 * perform() carries the edit out and revert() undoes it, so an object has to outlive its perform()
 * for as long as an undo is possible. Members with a "saved" name are filled by perform() for use
 * in revert().
 */
#pragma once
// Interface-level commands on a fit's own modules: add, replace, remove, clone, swap, state
// changes, charges and spool-up. Positions are indexes of the fit's module list.

#include "gui/fitCommands/gui/guiCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

class GuiAddLocalModuleCommand : public GuiCommand {
public:
    GuiAddLocalModuleCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

// One item goes to several positions; the command succeeds if at least one of them took it.
class GuiReplaceLocalModuleCommand : public GuiCommand {
public:
    GuiReplaceLocalModuleCommand(int fitID, int itemID, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
    std::vector<int> positions_;
};

class GuiRemoveLocalModuleCommand : public GuiCommand {
public:
    GuiRemoveLocalModuleCommand(int fitID, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    // Item IDs in ascending order without repeats, rebuilt by each perform() and reported again by
    // revert().
    std::vector<int> savedTypeIDs_;
};

class GuiCloneLocalModuleCommand : public GuiCommand {
public:
    GuiCloneLocalModuleCommand(int fitID, int srcPosition, int dstPosition);
    bool perform() override;
    bool revert() override;

private:
    int srcPosition_;
    int dstPosition_;
    // Empty until perform() finds a module at the source position; revert() then names no item.
    std::optional<int> savedItemID_;
};

// Equal positions make perform() return false without touching the fit.
class GuiSwapLocalModulesCommand : public GuiCommand {
public:
    GuiSwapLocalModulesCommand(int fitID, int position1, int position2);
    bool perform() override;
    bool revert() override;

private:
    int position1_;
    int position2_;
};

class GuiChangeLocalModuleStatesCommand : public GuiCommand {
public:
    GuiChangeLocalModuleStatesCommand(int fitID, int mainPosition, std::vector<int> positions, std::string click);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
    std::string click_;
};

class GuiChangeLocalModuleChargesCommand : public GuiCommand {
public:
    GuiChangeLocalModuleChargesCommand(int fitID, std::vector<int> positions, std::optional<int> chargeItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    // Empty means the modules are unloaded.
    std::optional<int> chargeItemID_;
};

class GuiChangeLocalModuleSpoolCommand : public GuiCommand {
public:
    // Type and amount are separately optional and are passed on to the calc command unchanged.
    GuiChangeLocalModuleSpoolCommand(int fitID, int position, std::optional<morvast::SpoolType> spoolType,
                                     std::optional<double> spoolAmount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    std::optional<morvast::SpoolType> spoolType_;
    std::optional<double> spoolAmount_;
};

}  // namespace altrix::fitCommands
