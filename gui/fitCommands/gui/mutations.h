#pragma once
// Interface-level commands on mutated items: writing the mutated values of a fitted module or
// drone stack, turning a plain module into a mutated one and back, and adding a mutated module
// read from the clipboard. Positions are indexes of the fit's module or drone list.

#include "gui/fitCommands/calc/mutations.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/helpers.h"

#include <memory>
#include <optional>

namespace morvast::gamedata {
class Item;
class DynamicItem;
}  // namespace morvast::gamedata

namespace altrix::fitCommands {

namespace detail {
// Writes mutated values through the calculation command `Calc`, then closes fully.
template <class Calc>
class GuiChangeMutationCommand : public GuiCommand {
public:
    bool perform() override;
    bool revert() override;

protected:
    GuiChangeMutationCommand(const char* name, int fitID, int position, Mutation mutation,
                             std::optional<Mutation> oldMutation)
        : GuiCommand(name, fitID), position_(position), mutation_(std::move(mutation)),
          oldMutation_(std::move(oldMutation)) {}

private:
    int position_;
    Mutation mutation_;
    std::optional<Mutation> oldMutation_;
};
}  // namespace detail

// `mutation`: the values to show; `oldMutation`: the values before an editor changed them live
// (the undo restores those). Unchanged values are refused.
class GuiChangeLocalModuleMutationCommand : public detail::GuiChangeMutationCommand<CalcChangeLocalModuleMutationCommand> {
public:
    GuiChangeLocalModuleMutationCommand(int fitID, int position, Mutation mutation,
                                        std::optional<Mutation> oldMutation = std::nullopt)
        : GuiChangeMutationCommand("Change Local Module Mutation", fitID, position, std::move(mutation),
                                   std::move(oldMutation)) {}
};

class GuiChangeLocalDroneMutationCommand : public detail::GuiChangeMutationCommand<CalcChangeLocalDroneMutationCommand> {
public:
    GuiChangeLocalDroneMutationCommand(int fitID, int position, Mutation mutation,
                                       std::optional<Mutation> oldMutation = std::nullopt)
        : GuiChangeMutationCommand("Change Local Drone Mutation", fitID, position, std::move(mutation),
                                   std::move(oldMutation)) {}
};

// Replaces a plain module by the mutaplasmid's result on it, keeping charge, state and spool-up.
class GuiConvertMutatedLocalModuleCommand : public GuiCommand {
public:
    GuiConvertMutatedLocalModuleCommand(int fitID, int position,
                                        const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int mutaplasmidID_ = 0;
    int resultingItemID_ = 0;
};

// Replaces a mutated module by its base item, keeping charge, state and spool-up.
class GuiRevertMutatedLocalModuleCommand : public GuiCommand {
public:
    GuiRevertMutatedLocalModuleCommand(int fitID, int position);
    bool perform() override;
    bool revert() override;

private:
    int position_;
};

class GuiImportLocalMutatedModuleCommand : public GuiCommand {
public:
    GuiImportLocalMutatedModuleCommand(int fitID, const std::shared_ptr<const morvast::gamedata::Item>& baseItem,
                                       const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid,
                                       Mutation mutations);
    bool perform() override;
    bool revert() override;

    const ModuleInfo& record() const { return newModInfo_; }

private:
    ModuleInfo newModInfo_;
};

}  // namespace altrix::fitCommands
