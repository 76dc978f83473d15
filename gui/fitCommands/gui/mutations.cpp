/*
 * Carries out interface actions on mutated items: writing mutated values, converting a plain
 * module, turning it back, and adding a pasted mutated module. Each perform() builds one
 * calculation command, submits it to internalHistory and closes with finish(); the undo later
 * unwinds that same history. Conversion and its reverse read the fitted module first, because its
 * charge, state and spool-up must go into the replacement record, and they refuse before
 * submitting anything if the module is absent or of the wrong kind. The import needs no fitted
 * module, since its constructor fills the record.
 */
#include "gui/fitCommands/gui/mutations.h"

#include "gui/fitCommands/calc/localModules.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"

namespace altrix::fitCommands {

namespace {
// The module at the position when it is a fitted module (not a placeholder).
std::shared_ptr<morvast::Module> fittedModule(int fitID, int position) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    // Valid positions run from 0 to size - 1: with 8 modules, 7 is accepted while 8 and -1 give
    // null, as does a fit that was not found.
    if (!fit || position < 0 || static_cast<std::size_t>(position) >= fit->modules.size()) return nullptr;
    auto module = fit->modules[static_cast<std::size_t>(position)];
    return module && !module->isEmpty() ? module : nullptr;
}

// The record of a module with another item: charge, state and spool-up kept, no mutation data
// and no hardener override.
ModuleInfo carriedOver(const morvast::Module& module, int itemID) {
    ModuleInfo info;
    info.itemID = itemID;
    if (module.charge()) info.chargeID = module.charge()->ID;
    info.state = module.state();
    info.spoolType = module.spoolType;
    info.spoolAmount = module.spoolAmount;
    return info;
}
}  // namespace

// ---------------------------------------------------------------- mutated values

template <class Calc>
bool detail::GuiChangeMutationCommand<Calc>::perform() {
    bool success = internalHistory.submit(std::make_shared<Calc>(fitID, position_, mutation_, oldMutation_));
    finish(true, true, false, std::nullopt);
    return success;
}

template <class Calc>
bool detail::GuiChangeMutationCommand<Calc>::revert() {
    return undoFully();
}

// The template bodies stand in this file, so other files can link against them only through these
// explicit instantiations; another Calc type would need its own line.
template class detail::GuiChangeMutationCommand<CalcChangeLocalModuleMutationCommand>;
template class detail::GuiChangeMutationCommand<CalcChangeLocalDroneMutationCommand>;

// ---------------------------------------------------------------- convert and revert

GuiConvertMutatedLocalModuleCommand::GuiConvertMutatedLocalModuleCommand(
    int fitID, int position, const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid)
    : GuiCommand("Convert Local Module to Mutated", fitID), position_(position) {
    // Without a mutaplasmid both IDs stay 0, which perform() takes as a refusal.
    if (mutaplasmid) {
        mutaplasmidID_ = mutaplasmid->ID;
        resultingItemID_ = mutaplasmid->resultingTypeID;
    }
}

bool GuiConvertMutatedLocalModuleCommand::perform() {
    auto module = fittedModule(fitID, position_);
    if (!module || module->isMutated() || !mutaplasmidID_) return false;
    // The record is taken while the plain module is still in place, then gets its base item and
    // mutaplasmid. No mutated values are set here.
    ModuleInfo info = carriedOver(*module, resultingItemID_);
    info.baseItemID = module->item()->ID;
    info.mutaplasmidID = mutaplasmidID_;
    // Held in a variable because needsGuiRecalc() is asked after the command has run.
    auto command = std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position_, std::move(info));
    bool success = internalHistory.submit(command);
    finish(command->needsGuiRecalc(), true, false, std::nullopt);
    return success;
}

bool GuiConvertMutatedLocalModuleCommand::revert() { return undoFully(); }

GuiRevertMutatedLocalModuleCommand::GuiRevertMutatedLocalModuleCommand(int fitID, int position)
    : GuiCommand("Revert Local Module from Mutated", fitID), position_(position) {}

bool GuiRevertMutatedLocalModuleCommand::perform() {
    auto module = fittedModule(fitID, position_);
    if (!module || !module->isMutated()) return false;
    // Only the item ID is taken from this record; carriedOver() supplies the rest and leaves the
    // mutation fields unset, which makes the replacement plain.
    auto base = fromModule(module.get(), true);
    if (!base) return false;
    auto command =
        std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position_, carriedOver(*module, base->itemID));
    bool success = internalHistory.submit(command);
    finish(command->needsGuiRecalc(), true, false, std::nullopt);
    return success;
}

bool GuiRevertMutatedLocalModuleCommand::revert() { return undoFully(); }

// ---------------------------------------------------------------- import

GuiImportLocalMutatedModuleCommand::GuiImportLocalMutatedModuleCommand(
    int fitID, const std::shared_ptr<const morvast::gamedata::Item>& baseItem,
    const std::shared_ptr<const morvast::gamedata::DynamicItem>& mutaplasmid, Mutation mutations)
    : GuiCommand("Import Local Mutated Module", fitID) {
    if (mutaplasmid) {
        newModInfo_.itemID = mutaplasmid->resultingTypeID;
        newModInfo_.mutaplasmidID = mutaplasmid->ID;
    }
    if (baseItem) newModInfo_.baseItemID = baseItem->ID;
    newModInfo_.mutations = std::move(mutations);
}

bool GuiImportLocalMutatedModuleCommand::perform() {
    // The record is copied, not moved, because revert(), record() and a repeated perform() still
    // read it.
    auto command = std::make_shared<CalcAddLocalModuleCommand>(fitID, newModInfo_);
    bool success = internalHistory.submit(command);
    finish(command->needsGuiRecalc(), true, true, Action{"modadd", {newModInfo_.itemID}});
    return success;
}

// undoFully() takes no action to report, so the undo is spelled out here: it announces "moddel"
// with the item ID that perform() announced as "modadd".
bool GuiImportLocalMutatedModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false, Action{"moddel", {newModInfo_.itemID}});
    return success;
}

}  // namespace altrix::fitCommands
