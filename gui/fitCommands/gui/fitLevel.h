#pragma once
// Interface-level commands on a fit as a whole: name, pilot and system security, whether it
// ignores fitting restrictions, the ship's tactical mode, and swapping item types across it.

#include "gui/fitCommands/gui/guiCommand.h"
#include "morvast/const.h"

#include <map>
#include <optional>
#include <string>

namespace altrix::fitCommands {

class GuiRenameFitCommand : public GuiCommand {
public:
    // A name longer than a fit's may be is cut (morvast::fitNameWithinLimit).
    GuiRenameFitCommand(int fitID, std::string name);
    bool perform() override;
    bool revert() override;

private:
    void close();
    std::string name_;
};

class GuiChangeFitPilotSecurityCommand : public GuiCommand {
public:
    GuiChangeFitPilotSecurityCommand(int fitID, std::optional<double> secStatus);
    bool perform() override;
    bool revert() override;

private:
    std::optional<double> secStatus_;
};

class GuiChangeFitSystemSecurityCommand : public GuiCommand {
public:
    GuiChangeFitSystemSecurityCommand(int fitID, morvast::FitSystemSecurity secStatus);
    bool perform() override;
    bool revert() override;

private:
    morvast::FitSystemSecurity secStatus_;
};

// Flips the fit's ignoreRestrictions; turning restrictions on again takes off, from the last
// position down, every module that no longer fits (hardpoints not counted).
class GuiToggleFittingRestrictionsCommand : public GuiCommand {
public:
    explicit GuiToggleFittingRestrictionsCommand(int fitID);
    bool perform() override;
    bool revert() override;

private:
    bool flip();
};

class GuiChangeShipModeCommand : public GuiCommand {
public:
    GuiChangeShipModeCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

// Swaps every item (and charge, and cargo stack) named in the map for the mapped item.
class GuiRebaseItemsCommand : public GuiCommand {
public:
    GuiRebaseItemsCommand(int fitID, std::map<int, int> rebaseMap);
    bool perform() override;
    bool revert() override;

private:
    std::map<int, int> rebaseMap_;
};

}  // namespace altrix::fitCommands
