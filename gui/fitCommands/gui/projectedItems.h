#pragma once
// Interface-level commands on what is projected onto a fit: modules (also system effects),
// drone stacks, fighter squadrons and, through a mixed selection, whole fits. Projected fits
// are added and counted by fitLinks.h. `fitID` is the fit receiving the projections.

#include "gui/fitCommands/gui/guiCommand.h"
#include "morvast/const.h"

#include <any>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

// A mixed selection of the projected list sorted by kind: module and squadron positions,
// drone items and projected fit identifiers.
struct ProjectedItems {
    std::vector<int> modules;
    std::vector<int> drones;
    std::vector<int> fighters;
    std::vector<int> fits;
};

// Sorts the selected objects (the fit's morvast::Module*, Drone*, Fighter* and Fit* as the
// projected list holds them): a module or squadron counts only when it is in the fit's
// projected list.
ProjectedItems sortProjectedItems(int fitID, const std::vector<std::any>& items);

class GuiAddProjectedModuleCommand : public GuiCommand {
public:
    GuiAddProjectedModuleCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

class GuiChangeProjectedModuleChargesCommand : public GuiCommand {
public:
    GuiChangeProjectedModuleChargesCommand(int fitID, std::vector<int> positions, std::optional<int> chargeItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    std::optional<int> chargeItemID_;
};

class GuiChangeProjectedModuleMetasCommand : public GuiCommand {
public:
    GuiChangeProjectedModuleMetasCommand(int fitID, std::vector<int> positions, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    int newItemID_;
};

class GuiChangeProjectedModuleSpoolCommand : public GuiCommand {
public:
    GuiChangeProjectedModuleSpoolCommand(int fitID, int position, std::optional<morvast::SpoolType> spoolType,
                                         std::optional<double> spoolAmount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    std::optional<morvast::SpoolType> spoolType_;
    std::optional<double> spoolAmount_;
};

class GuiAddProjectedDroneCommand : public GuiCommand {
public:
    GuiAddProjectedDroneCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

class GuiChangeProjectedDroneAmountCommand : public GuiCommand {
public:
    GuiChangeProjectedDroneAmountCommand(int fitID, int itemID, int amount);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
    int amount_;
};

class GuiChangeProjectedDroneMetasCommand : public GuiCommand {
public:
    GuiChangeProjectedDroneMetasCommand(int fitID, std::vector<int> itemIDs, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> itemIDs_;
    int newItemID_;
};

class GuiAddProjectedFighterCommand : public GuiCommand {
public:
    GuiAddProjectedFighterCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

class GuiChangeProjectedFighterAmountCommand : public GuiCommand {
public:
    GuiChangeProjectedFighterAmountCommand(int fitID, int position, int amount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int amount_;
};

class GuiChangeProjectedFighterMetasCommand : public GuiCommand {
public:
    GuiChangeProjectedFighterMetasCommand(int fitID, std::vector<int> positions, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    int newItemID_;
};

class GuiToggleProjectedFighterAbilityStateCommand : public GuiCommand {
public:
    GuiToggleProjectedFighterAbilityStateCommand(int fitID, int mainPosition, std::vector<int> positions, int effectID);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
    int effectID_;
};

// `projectionRange` in metres, none for no range.
class GuiChangeProjectedItemsProjectionRangeCommand : public GuiCommand {
public:
    GuiChangeProjectedItemsProjectionRangeCommand(int fitID, const std::vector<std::any>& items,
                                                  std::optional<double> projectionRange);
    bool perform() override;
    bool revert() override;

private:
    ProjectedItems items_;
    std::optional<double> projectionRange_;
};

// `click`: "left" or "right"; the main item fixes the proposed state when the command is built.
class GuiChangeProjectedItemStatesCommand : public GuiCommand {
public:
    GuiChangeProjectedItemStatesCommand(int fitID, const std::any& mainItem, const std::vector<std::any>& items,
                                        const std::string& click);
    bool perform() override;
    bool revert() override;

    const std::optional<std::string>& proposedState() const { return proposedState_; }

private:
    ProjectedItems items_;
    std::optional<std::string> proposedState_;
};

// `amount`: drones of a stack and copies of a projected fit to take (modules and squadrons
// always go whole).
class GuiRemoveProjectedItemsCommand : public GuiCommand {
public:
    GuiRemoveProjectedItemsCommand(int fitID, const std::vector<std::any>& items, int amount);
    bool perform() override;
    bool revert() override;

private:
    ProjectedItems items_;
    int amount_;
};

}  // namespace altrix::fitCommands
