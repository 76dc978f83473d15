/*
 * Turns each edit of a fit's modules into calc-level commands, submits them to the internal
 * history and closes the fit, posting an event for the items added or removed. revert() undoes the
 * whole history and posts the opposite event, using IDs that the constructor or perform() stored.
 * Where perform() closes with a remembering fill, revert() must call restoreDummies() before
 * undoAll(); swap, charges and spool-up have neither. Add and replace also note the bay contents
 * before submitting, so stacks can be moved if a subsystem change takes their bay away.
 */
#include "gui/fitCommands/gui/localModules.h"

#include "gui/fitCommands/calc/localModules.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"

#include <memory>
#include <set>

namespace altrix::fitCommands {

namespace {
// A record with nothing set but the item; the other fields keep their defaults.
ModuleInfo itemOnly(int itemID) {
    ModuleInfo info;
    info.itemID = itemID;
    return info;
}

std::optional<GuiCommand::Action> noAction() { return std::nullopt; }

// An ID the market can't resolve counts as not being a subsystem.
bool isSubsystem(int itemID) {
    auto item = service::Market::getInstance().getItem(itemID);
    return item && item->isSubsystem();
}
}  // namespace

// ---------------------------------------------------------------- add

GuiAddLocalModuleCommand::GuiAddLocalModuleCommand(int fitID, int itemID)
    : GuiCommand("Add Local Module", fitID), itemID_(itemID) {}

bool GuiAddLocalModuleCommand::perform() {
    told_.clear();
    // Must come before the submit: once the subsystem is in, there is no telling from the fit what
    // the lost bay held.
    const auto inBay = stacksInBay();
    auto command = std::make_shared<CalcAddLocalModuleCommand>(fitID, itemOnly(itemID_));
    bool success = internalHistory.submit(command);
    // The order of the && chain matters. Stacks are moved only after an accepted add that went the
    // subsystem way, which the command shows by having set subsystemCmd.
    const bool moved = success && command->subsystemCmd && moveStacksOutOfLostBays(inBay);
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    // Moved stacks force a recalculation even if the add itself asks for none.
    finish(moved || command->needsGuiRecalc(), true, true,
           success ? std::optional<Action>(Action{"modadd", {itemID_}}) : noAction());
    return success;
}

bool GuiAddLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    // The undo asks for a recalculation unconditionally and reports the item as removed; a failed
    // undo reports no item.
    finish(true, true, false, success ? std::optional<Action>(Action{"moddel", {itemID_}}) : noAction());
    return success;
}

// ---------------------------------------------------------------- replace

GuiReplaceLocalModuleCommand::GuiReplaceLocalModuleCommand(int fitID, int itemID, std::vector<int> positions)
    : GuiCommand("Replace Local Module", fitID), itemID_(itemID), positions_(std::move(positions)) {}

bool GuiReplaceLocalModuleCommand::perform() {
    told_.clear();
    const auto inBay = stacksInBay();
    bool success = false;
    // Stays null when there are no positions; the test in the finish() call below relies on that.
    std::shared_ptr<CalcReplaceLocalModuleCommand> last;
    for (int position : positions_) {
        last = std::make_shared<CalcReplaceLocalModuleCommand>(fitID, position, itemOnly(itemID_));
        // submit() stands left of || so that each position is tried. The other way round, the
        // first success would stop the remaining replacements. With positions 2, 5 and 7 and only
        // 5 refused, the result is still true.
        success = internalHistory.submit(last) || success;
    }
    // Judged by the new item, since one item goes to all the positions.
    const bool moved = success && isSubsystem(itemID_) && moveStacksOutOfLostBays(inBay);
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(moved || (last && last->needsGuiRecalc()), true, true,
           success ? std::optional<Action>(Action{"modadd", {itemID_}}) : noAction());
    return success;
}

bool GuiReplaceLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false, success ? std::optional<Action>(Action{"moddel", {itemID_}}) : noAction());
    return success;
}

// ---------------------------------------------------------------- remove

GuiRemoveLocalModuleCommand::GuiRemoveLocalModuleCommand(int fitID, std::vector<int> positions)
    : GuiCommand("Remove Local Module", fitID), positions_(std::move(positions)) {}

bool GuiRemoveLocalModuleCommand::perform() {
    // Gathered from each filled slot of the fit, not just the positions to remove, and read before
    // the removal while the modules are still there. The set sorts and merges: 20, 10, 20 gives
    // 10, 20.
    std::set<int> typeIDs;
    if (auto fit = service::Fit::getInstance().getFit(fitID))
        for (const auto& module : fit->modules)
            if (!module->isEmpty()) typeIDs.insert(module->item()->ID);
    // Kept in a field because revert() sends the same IDs back as "modadd". A missing fit leaves
    // it empty, and then neither direction names an item.
    savedTypeIDs_.assign(typeIDs.begin(), typeIDs.end());

    auto command = std::make_shared<CalcRemoveLocalModulesCommand>(fitID, positions_);
    bool success = internalHistory.submit(command);
    // The saved records exist only once the command has run, which is why the recently used list
    // is updated here and not before the submit.
    if (success) {
        // Subsystems, then the others, each from the highest position down, so the lowest
        // removed module ends up the most recent.
        auto& market = service::Market::getInstance();
        for (auto it = command->savedSubInfos.rbegin(); it != command->savedSubInfos.rend(); ++it)
            market.storeRecentlyUsed(it->second.itemID);
        for (auto it = command->savedModInfos.rbegin(); it != command->savedModInfos.rend(); ++it)
            market.storeRecentlyUsed(it->second.itemID);
    }
    finish(command->needsGuiRecalc(), true, true,
           success && !savedTypeIDs_.empty() ? std::optional<Action>(Action{"moddel", savedTypeIDs_}) : noAction());
    return success;
}

bool GuiRemoveLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false,
           success && !savedTypeIDs_.empty() ? std::optional<Action>(Action{"modadd", savedTypeIDs_}) : noAction());
    return success;
}

// ---------------------------------------------------------------- clone

GuiCloneLocalModuleCommand::GuiCloneLocalModuleCommand(int fitID, int srcPosition, int dstPosition)
    : GuiCommand("Clone Local Module", fitID), srcPosition_(srcPosition), dstPosition_(dstPosition) {}

bool GuiCloneLocalModuleCommand::perform() {
    // Cloning a slot onto itself ends here, with nothing submitted and no event posted.
    if (srcPosition_ == dstPosition_) return false;
    auto command = std::make_shared<CalcCloneLocalModuleCommand>(fitID, srcPosition_, dstPosition_);
    bool success = internalHistory.submit(command);
    auto& service = service::Fit::getInstance();
    // The steps of finish() are written out because the reported ID has to be read between the
    // fill and the commit.
    if (command->needsGuiRecalc()) {
        morvast::db::flush();
        service.recalc(std::optional<int>(fitID));
    }
    fillRemembering();
    // The item reported is the one at the source position after the fill.
    savedItemID_.reset();
    if (auto module = service.getModule(fitID, srcPosition_); module && !module->isEmpty())
        savedItemID_ = module->item()->ID;
    morvast::db::commit();
    // Both conditions are needed: an ID may be found at the source even though the clone was
    // refused, and then a plain event goes out.
    if (success && savedItemID_)
        postFitChanged(fitID, std::string("modadd"), {*savedItemID_});
    else
        postFitChanged(fitID);
    return success;
}

bool GuiCloneLocalModuleCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false,
           success && savedItemID_ ? std::optional<Action>(Action{"moddel", {*savedItemID_}}) : noAction());
    return success;
}

// ---------------------------------------------------------------- swap

GuiSwapLocalModulesCommand::GuiSwapLocalModulesCommand(int fitID, int position1, int position2)
    : GuiCommand("Swap Local Modules", fitID), position1_(position1), position2_(position2) {}

bool GuiSwapLocalModulesCommand::perform() {
    if (position1_ == position2_) return false;
    bool success = internalHistory.submit(std::make_shared<CalcSwapLocalModuleCommand>(fitID, position1_, position2_));
    // A swap only exchanges positions, so both directions close without a recalculation and
    // without naming an item.
    finish(false, false, false, noAction());
    return success;
}

bool GuiSwapLocalModulesCommand::revert() {
    bool success = internalHistory.undoAll();
    finish(false, false, false, noAction());
    return success;
}

// ---------------------------------------------------------------- states

GuiChangeLocalModuleStatesCommand::GuiChangeLocalModuleStatesCommand(int fitID, int mainPosition,
                                                                     std::vector<int> positions, std::string click)
    : GuiCommand("Change Local Module States", fitID), mainPosition_(mainPosition), positions_(std::move(positions)),
      click_(std::move(click)) {}

bool GuiChangeLocalModuleStatesCommand::perform() {
    // The clicked position, the selection and the click are handed on as they are; working out the
    // new states is left to the calc command.
    auto command = std::make_shared<CalcChangeLocalModuleStatesCommand>(fitID, mainPosition_, positions_, click_);
    bool success = internalHistory.submit(command);
    // No item enters or leaves the fit, so the event carries no action in either direction.
    finish(command->needsGuiRecalc(), true, true, noAction());
    return success;
}

bool GuiChangeLocalModuleStatesCommand::revert() {
    restoreDummies();
    bool success = internalHistory.undoAll();
    finish(true, true, false, noAction());
    return success;
}

// ---------------------------------------------------------------- charges

GuiChangeLocalModuleChargesCommand::GuiChangeLocalModuleChargesCommand(int fitID, std::vector<int> positions,
                                                                       std::optional<int> chargeItemID)
    : GuiCommand("Change Local Module Charges", fitID), positions_(std::move(positions)), chargeItemID_(chargeItemID) {}

bool GuiChangeLocalModuleChargesCommand::perform() {
    ChargeMap map;
    // The same charge goes to each position: positions 1 and 3 with charge 200 give (1, 200) and
    // (3, 200). An empty chargeItemID_ means unload.
    for (int position : positions_) map.emplace_back(position, chargeItemID_);
    auto command = std::make_shared<CalcChangeModuleChargesCommand>(fitID, false, std::move(map));
    bool success = internalHistory.submit(command);
    // The third argument is false here, which is why revert() below has no restoreDummies() call.
    // Change the two together.
    finish(command->needsGuiRecalc(), true, false, noAction());
    return success;
}

bool GuiChangeLocalModuleChargesCommand::revert() {
    bool success = internalHistory.undoAll();
    finish(true, true, false, noAction());
    return success;
}

// ---------------------------------------------------------------- spool-up

GuiChangeLocalModuleSpoolCommand::GuiChangeLocalModuleSpoolCommand(int fitID, int position,
                                                                   std::optional<morvast::SpoolType> spoolType,
                                                                   std::optional<double> spoolAmount)
    : GuiCommand("Change Local Module Spool", fitID), position_(position), spoolType_(spoolType),
      spoolAmount_(spoolAmount) {}

bool GuiChangeLocalModuleSpoolCommand::perform() {
    // The command isn't kept in a variable, because the close below recalculates in any case and
    // needs no answer from it.
    bool success = internalHistory.submit(
        std::make_shared<CalcChangeModuleSpoolCommand>(fitID, false, position_, spoolType_, spoolAmount_));
    finish(true, true, false, noAction());
    return success;
}

bool GuiChangeLocalModuleSpoolCommand::revert() {
    bool success = internalHistory.undoAll();
    finish(true, true, false, noAction());
    return success;
}

}  // namespace altrix::fitCommands
