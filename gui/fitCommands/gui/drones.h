/*
 * Gives each user action on drone stacks a class of its own, which keeps the arguments from
 * construction until perform uses them. Stacks are remembered by position, so the drone list must
 * still have the same order when perform runs as when the command was made. Game data passed as
 * pointers is reduced to IDs or records in the constructors.
 */
#pragma once
// Interface-level commands on a fit's own drone stacks (positions in its drone list). Each
// closes fully: flush, recalculate, fill, commit and a plain FitChanged. The mutated values
// of a stack are changed by GuiChangeLocalDroneMutationCommand (mutations.h).

#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/helpers.h"

#include <map>
#include <memory>
#include <vector>

namespace altrix::fitCommands {

// Drones the hull does not take as a stack are added to its cargo instead, with a note to the
// user.
class GuiAddLocalDroneCommand : public GuiCommand {
public:
    GuiAddLocalDroneCommand(int fitID, int itemID, int amount);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
    int amount_;
};

// `amount`: drones taken from each stack (kAllDrones: the whole stacks).
class GuiRemoveLocalDronesCommand : public GuiCommand {
public:
    GuiRemoveLocalDronesCommand(int fitID, std::vector<int> positions, int amount);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    int amount_;
};

// Sets the stack to `amount`; 0 or less removes it.
class GuiChangeLocalDroneAmountCommand : public GuiCommand {
public:
    GuiChangeLocalDroneAmountCommand(int fitID, int position, int amount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int amount_;
};

// The copy becomes a separate stack and is never diverted to cargo.
class GuiCloneLocalDroneCommand : public GuiCommand {
public:
    GuiCloneLocalDroneCommand(int fitID, int position);
    bool perform() override;
    bool revert() override;

private:
    int position_;
};

// `amount` is what leaves the stack; it must be at least 1 and smaller than the stack.
class GuiSplitLocalDroneStackCommand : public GuiCommand {
public:
    GuiSplitLocalDroneStackCommand(int fitID, int position, int amount);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int amount_;
};

// The source stack disappears and the destination keeps its own settings, gaining only the amount.
class GuiMergeLocalDroneStacksCommand : public GuiCommand {
public:
    GuiMergeLocalDroneStacksCommand(int fitID, int srcPosition, int dstPosition);
    bool perform() override;
    bool revert() override;

private:
    int srcPosition_;
    int dstPosition_;
};

class GuiToggleLocalDroneStatesCommand : public GuiCommand {
public:
    GuiToggleLocalDroneStatesCommand(int fitID, int mainPosition, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
};

// Stacks that change item move to the end of the drone list, so positions held elsewhere no longer
// match afterwards.
class GuiChangeLocalDroneMetasCommand : public GuiCommand {
public:
    GuiChangeLocalDroneMetasCommand(int fitID, std::vector<int> positions, int newItemID);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
    int newItemID_;
};

// Refused for a drone that is already mutated.
class GuiConvertMutatedLocalDroneCommand : public GuiCommand {
public:
    GuiConvertMutatedLocalDroneCommand(int fitID, int position,
                                       const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    // 0 means that no mutaplasmid was given.
    int mutaplasmidID_ = 0;
    int resultingItemID_ = 0;
};

// Needs a mutated drone with a known base item; its mutated values are not kept.
class GuiRevertMutatedLocalDroneCommand : public GuiCommand {
public:
    GuiRevertMutatedLocalDroneCommand(int fitID, int position);
    bool perform() override;
    bool revert() override;

private:
    int position_;
};

// With a null mutaplasmid the base item is imported as a plain drone.
class GuiImportLocalMutatedDroneCommand : public GuiCommand {
public:
    GuiImportLocalMutatedDroneCommand(int fitID, const std::shared_ptr<const morvast::gamedata::Item>& baseItem,
                                      const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid,
                                      std::map<int, double> mutations, int amount);
    bool perform() override;
    bool revert() override;

private:
    DroneInfo droneInfo_;
};

// Lines are added one by one, so some may succeed where others fail.
class GuiImportLocalDronesCommand : public GuiCommand {
public:
    GuiImportLocalDronesCommand(int fitID, const std::vector<ImportedItem>& drones);
    bool perform() override;
    bool revert() override;

private:
    std::vector<DroneInfo> droneInfos_;
};

}  // namespace altrix::fitCommands
