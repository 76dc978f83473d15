/*
 * Runs bulk module edits as a series of calc-level commands in one internal history, so that a
 * single undoAll() in revert() takes back the whole series. The two fills repeat one add until it
 * is refused; the variation swap visits its positions one by one and counts as done when at least
 * one replacement went through. Fills close through finish(), while the swap closes by hand
 * because it posts a removal, an addition and in-place changes. Each revert() calls
 * restoreDummies() before undoing, to match the fill that perform() remembered.
 */
#include "gui/fitCommands/gui/localModuleBulk.h"

#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/uiBridge.h"

#include <memory>

namespace altrix::fitCommands {

namespace {
using ModulePtr = std::shared_ptr<morvast::Module>;

// Adds modules of the record through the history until one is refused; the refused add
// (whose needsGuiRecalc decides the recalculation) and how many were added.
std::pair<std::shared_ptr<CalcAddLocalModuleCommand>, int> addUntilRefused(InternalCommandHistory& history, int fitID,
                                                                          const ModuleInfo& info) {
    int added = 0;
    while (true) {
        // A new command object for each pass, because each accepted one is a separate step of the
        // history that undoAll() has to reverse.
        auto command = std::make_shared<CalcAddLocalModuleCommand>(fitID, info);
        // The only way out of the loop. If three adds are accepted and the fourth is refused, the
        // result is the fourth command and 3; if the first is refused, the count is 0.
        if (!history.submit(command)) return {command, added};
        ++added;
    }
}

// The module objects at the positions (null where a position is outside the list).
std::vector<ModulePtr> objectsAt(int fitID, const std::vector<int>& positions) {
    // One entry per requested position, nulls included, so that two results for the same positions
    // can be compared index by index. The shared pointers also keep replaced modules alive, so an
    // old address can't be reused by a new module in between.
    std::vector<ModulePtr> out;
    auto fit = service::Fit::getInstance().getFit(fitID);
    for (int position : positions) {
        if (fit && position >= 0 && static_cast<std::size_t>(position) < fit->modules.size())
            out.push_back(fit->modules[static_cast<std::size_t>(position)]);
        else
            out.push_back(nullptr);
    }
    return out;
}

// Compares object identity, not item IDs: a position counts as changed when another module object
// sits there, and untouched positions post nothing.
void postInplaceChanges(int fitID, const std::vector<ModulePtr>& before, const std::vector<ModulePtr>& after) {
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) service::uiBridge()->postItemChangedInplace(fitID, before[i], after[i]);
}
}  // namespace

// ---------------------------------------------------------------- fill with new modules

GuiFillWithNewLocalModulesCommand::GuiFillWithNewLocalModulesCommand(int fitID, int itemID)
    : GuiCommand("Fill with New Local Modules", fitID), itemID_(itemID) {}

bool GuiFillWithNewLocalModulesCommand::perform() {
    ModuleInfo info;
    info.itemID = itemID_;
    auto [refused, added] = addUntilRefused(internalHistory, fitID, info);
    // Recorded whether or not a module could be added.
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    const bool success = added > 0;
    // The user is told only when nothing at all was fitted; a fill that stops after some modules
    // is a normal success.
    if (auto item = service::Market::getInstance().getItem(itemID_); !success && item) tellNotFitted(item);
    finish(refused->needsGuiRecalc(), true, true, success ? std::optional<Action>(Action{"modadd", {itemID_}}) : std::nullopt);
    return success;
}

bool GuiFillWithNewLocalModulesCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false, success ? std::optional<Action>(Action{"moddel", {itemID_}}) : std::nullopt);
    return success;
}

// ---------------------------------------------------------------- fill with copies

GuiFillWithClonedLocalModulesCommand::GuiFillWithClonedLocalModulesCommand(int fitID, int position)
    : GuiCommand("Fill with Cloned Local Modules", fitID), position_(position) {}

bool GuiFillWithClonedLocalModulesCommand::perform() {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit || position_ < 0 || static_cast<std::size_t>(position_) >= fit->modules.size()) return false;
    auto module = fit->modules[static_cast<std::size_t>(position_)];
    // These early returns come before any submit, so the history stays empty and no event is
    // posted.
    if (!module || module->isEmpty()) return false;
    savedItemID = module->item()->ID;
    // Taken once, before the first add, so each copy comes from the same record.
    auto info = fromModule(module.get());
    auto [refused, added] = addUntilRefused(internalHistory, fitID, *info);
    const bool success = added > 0;
    if (!success) tellNotFitted(module->item());
    finish(refused->needsGuiRecalc(), true, true,
           success ? std::optional<Action>(Action{"modadd", {*savedItemID}}) : std::nullopt);
    return success;
}

bool GuiFillWithClonedLocalModulesCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false,
           success && savedItemID ? std::optional<Action>(Action{"moddel", {*savedItemID}}) : std::nullopt);
    return success;
}

// ---------------------------------------------------------------- variations

GuiChangeLocalModuleMetasCommand::GuiChangeLocalModuleMetasCommand(int fitID, std::vector<int> positions, int newItemID)
    : GuiCommand("Change Local Module Metas", fitID), positions_(std::move(positions)), newItemID_(newItemID) {}

bool GuiChangeLocalModuleMetasCommand::perform() {
    replacedItemIDs.clear();
    told_.clear();
    // Has to be read before the first replacement, since it is the "before" half of the in-place
    // events.
    const auto before = objectsAt(fitID, positions_);
    // The bay contents must also be noted before any subsystem changes; they are used only if one
    // did.
    const auto inBay = stacksInBay();
    bool success = false;
    bool subsystemChanged = false;
    // A replacement refused once the new module was in place puts the old one back without
    // calculating the fit again: the figures of the attempt must not stay.
    bool recalc = false;
    for (int position : positions_) {
        // Looked up anew on each pass rather than taken from the list above, because earlier
        // passes may have put other objects there. With positions 4 and 4, the second pass finds
        // the new item and skips it.
        auto module = objectsAt(fitID, {position}).front();
        if (!module || module->isEmpty() || module->item()->ID == newItemID_) continue;
        auto info = fromModule(module.get());
        const int oldItemID = info->itemID;
        // Only the item ID changes; the rest of the old module's record carries over to the
        // variation.
        info->itemID = newItemID_;
        auto command = std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position, *info, true);
        if (internalHistory.submit(command)) {
            replacedItemIDs.insert(oldItemID);
            success = true;
            subsystemChanged = subsystemChanged || module->item()->isSubsystem();
        }
        recalc = command->needsGuiRecalc() || recalc;
    }
    // The call must stay on the left of ||: it moves stacks as a side effect and would be skipped
    // if recalc were already true.
    if (subsystemChanged) recalc = moveStacksOutOfLostBays(inBay) || recalc;
    auto& service = service::Fit::getInstance();
    if (recalc) {
        morvast::db::flush();
        service.recalc(std::optional<int>(fitID));
    }
    fillRemembering();
    morvast::db::commit();
    // Read after the fill, so the events name the objects that now stand in the list.
    const auto after = objectsAt(fitID, positions_);
    // Removal goes out before addition. Swapping items 10, 10 and 11 for 12 posts "moddel" with 10
    // and 11, then "modadd" with 12.
    if (success && !replacedItemIDs.empty())
        postFitChanged(fitID, std::string("moddel"), {replacedItemIDs.begin(), replacedItemIDs.end()});
    if (success)
        postFitChanged(fitID, std::string("modadd"), {newItemID_});
    else
        postFitChanged(fitID);
    if (success) postInplaceChanges(fitID, before, after);
    return success;
}

bool GuiChangeLocalModuleMetasCommand::revert() {
    const auto before = objectsAt(fitID, positions_);
    restoreDummies();
    bool success = internalHistory.undoAll();
    auto& service = service::Fit::getInstance();
    // Unlike perform(), the undo recalculates without asking the commands whether it is needed.
    morvast::db::flush();
    service.recalc(std::optional<int>(fitID));
    service.fill(std::optional<int>(fitID));
    morvast::db::commit();
    const auto after = objectsAt(fitID, positions_);
    // The mirror of perform(): the new item is reported as removed first, then the old ones as
    // added.
    if (success) postFitChanged(fitID, std::string("moddel"), {newItemID_});
    if (success && !replacedItemIDs.empty())
        postFitChanged(fitID, std::string("modadd"), {replacedItemIDs.begin(), replacedItemIDs.end()});
    if (!success) postFitChanged(fitID);
    if (success) postInplaceChanges(fitID, before, after);
    return success;
}

}  // namespace altrix::fitCommands
