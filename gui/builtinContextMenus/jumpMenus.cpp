/*
 * Takes the user from a clicked item or ship to the browser notebook page that shows it, and fixes
 * the order in which the built-in entries are registered. Both entries have a display test, a
 * label and an activate step. The two classes keep no state between these calls, so activate works
 * out its target again from the clicked object or the active fit. A clicked object is first
 * reduced to an item, its base item and a charge, and the market jump picks its target from those.
 */
#include "gui/builtinContextMenus/jumpMenus.h"
#include "gui/builtinContextMenus/implantSetMenus.h"

#include "gui/builtinContextMenus/additionMenus.h"
#include "gui/builtinContextMenus/displayOptionMenus.h"
#include "gui/builtinContextMenus/fitMenus.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/builtinContextMenus/mutationMenus.h"
#include "gui/builtinContextMenus/optionMenus.h"
#include "gui/builtinContextMenus/patternMenus.h"
#include "gui/builtinContextMenus/rahPatternMenu.h"
#include "gui/builtinContextMenus/skillMenus.h"

#include "gui/builtinShipBrowser/events.h"
#include "gui/chromeTabs.h"
#include "gui/contextMenu.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/shipBrowser.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/market.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace altrix::gui {
namespace {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

// The market group that is never offered as a jump target.
constexpr int kHiddenMarketGroup = 1663;

// In these two contexts the click means the loaded charge, so the jump goes to the charge and not
// to the module that holds it.
bool isChargeContext(const std::string& source) { return source == "fittingCharge" || source == "projectedCharge"; }

// The item a clicked object stands for, and the base item when it is mutated.
struct ObjectItems {
    // May be null, so callers test it before use.
    ItemPtr item;
    // Set only for mutated modules and drones, null otherwise.
    ItemPtr base;
    // Set only from a module; for other kinds of object it stays null.
    ItemPtr charge;
};

using menuSupport::objectAs;

// Tries one kind after another and takes the first that matches. The match is on the exact pointer
// type stored in the object, not on a common base class, so a new kind of clickable object needs
// its own branch here. Objects of unknown kind and empty modules give none.
std::optional<ObjectItems> itemsOf(const MenuObject& object) {
    if (auto* module = objectAs<morvast::Module>(object)) {
        // An empty module has no item to look up, so it counts as nothing to jump to.
        if (module->isEmpty()) return std::nullopt;
        return ObjectItems{module->item(), module->isMutated() ? module->baseItem() : nullptr, module->charge()};
    }
    if (auto* drone = objectAs<morvast::Drone>(object))
        return ObjectItems{drone->item(), drone->isMutated() ? drone->baseItem() : nullptr, nullptr};
    if (auto* fighter = objectAs<morvast::Fighter>(object)) return ObjectItems{fighter->item(), nullptr, nullptr};
    if (auto* implant = objectAs<morvast::Implant>(object)) return ObjectItems{implant->item(), nullptr, nullptr};
    if (auto* booster = objectAs<morvast::Booster>(object)) return ObjectItems{booster->item(), nullptr, nullptr};
    if (auto* cargo = objectAs<morvast::Cargo>(object)) return ObjectItems{cargo->item(), nullptr, nullptr};
    // A bare item arrives as a raw pointer, while the result holds shared pointers, so the item is
    // fetched again from the market service by its ID.
    if (auto* item = objectAs<morvast::gamedata::Item>(object))
        return ObjectItems{service::Market::getInstance().getItem(item->ID), nullptr, nullptr};
    return std::nullopt;
}

// Passes a null item through as a null group, so callers need to test only the result.
std::shared_ptr<const morvast::gamedata::MarketGroup> marketGroupOf(const ItemPtr& item) {
    return item ? service::Market::getInstance().getMarketGroupByItem(item) : nullptr;
}

// "{0} Market Group": shows the clicked object's item in the market browser.
class JumpToMarketItem : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        static constexpr std::array<std::string_view, 13> kContexts{
            "marketItemMisc", "fittingModule",   "fittingCharge", "droneItem",       "implantItem",
            "boosterItem",    "projectedModule", "projectedDrone", "projectedCharge", "cargoItem",
            "implantItemChar", "fighterItem",    "projectedFighter"};
        if (std::find(kContexts.begin(), kContexts.end(), source) == kContexts.end()) return false;
        auto items = itemsOf(mainItem);
        // Without an item there is nothing to find a group for, so the entry stays hidden.
        if (!items || !items->item) return false;
        auto group = marketGroupOf(items->item);
        // The base item's group counts only when the item has none of its own: a mutated module
        // without a group is still offered if its base has one, and the hidden group is then
        // tested against the base's group.
        if (!group && items->base) group = marketGroupOf(items->base);
        return group && group->ID != kHiddenMarketGroup;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        // Without a context name the label reads "Item Market Group", in translation. The name
        // goes through escapeMenuLabel because wx reads an ampersand in a menu label as the mark
        // of a shortcut letter.
        return {menuSupport::trFormat("{} Market Group", {escapeMenuLabel(itemContext.value_or(translated("Item")))})};
    }
    void activate(wxWindow*, const ContextPair& pair, const MenuObject& mainItem, int) override {
        auto items = itemsOf(mainItem);
        if (!items) return;
        // The charge contexts come first, then the base of a mutated item, then the item itself. A
        // mutated drone therefore jumps to its base item even if it has a market group of its own.
        const ItemPtr target = isChargeContext(pair.source) ? items->charge : items->base ? items->base : items->item;
        MainFrame* frame = MainFrame::getInstanceIfAny();
        // Without a target, main window or market browser the click does nothing, and the notebook
        // page is not switched either.
        if (!target || !frame || !frame->marketBrowser) return;
        frame->notebookBrowsers->SetSelection(0);
        frame->marketBrowser->jump(target);
    }
};

// "Open in Fitting Browser": shows the fits of the active fit's ship type in the ship browser.
class JumpToShip : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source != "fittingShip") return false;
        const auto shipType = activeShipType();
        if (!shipType) return false;
        // Not while the ship browser already shows the fits of this ship type.
        MainFrame* frame = MainFrame::getInstanceIfAny();
        // Page 1 of the notebook is the ship browser, and its stage 3 lists the fits of one ship
        // type.
        if (frame && frame->shipBrowser && frame->notebookBrowsers->GetSelection() == 1 &&
            frame->shipBrowser->GetActiveStage() == 3) {
            const auto data = frame->shipBrowser->GetStageData(3);
            // The stage data can hold other types than an int; get_if then gives null and the
            // entry stays visible. With ship type 100 shown and 100 active the entry is hidden,
            // with 200 active it is offered.
            if (const int* shown = std::get_if<int>(&data); shown && *shown == *shipType) return false;
        }
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Open in Fitting Browser")};
    }
    void activate(wxWindow*, const ContextPair&, int) override {
        // Read again at the click, so the jump follows the fit that is active now and not the one
        // seen by the display test.
        const auto shipType = activeShipType();
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (!shipType || !frame || !frame->shipBrowser) return;
        frame->notebookBrowsers->SetSelection(1);
        // The event is queued, not handled at once: the ship browser changes its stage after this
        // handler has returned, when its page is already selected.
        wxPostEvent(frame->shipBrowser, Stage3Selected(*shipType, true));
    }

private:
    // None when no fit is active, the fit cannot be found, or it has no ship or ship item. The
    // display test and the jump both use this, so they judge by the same rule.
    static std::optional<int> activeShipType() {
        auto fitID = itemMenus::activeFit();
        auto fit = fitID ? service::Fit::getInstance().getFit(*fitID) : nullptr;
        if (!fit || !fit->ship() || !fit->ship()->item()) return std::nullopt;
        return fit->ship()->item()->ID;
    }
};

}  // namespace

// The sequence of calls is the order of the entries, so moving a line moves its entry in the menu.
// JumpToMarketItem and JumpToShip are registered here directly because their classes are local to
// this source; each gets a factory that makes a new object per call.
void registerBuiltinMenus() {
    fitMenus::registerOpenFitInNewTab();
    fitMenus::registerAddBrowsedFits();
    fitMenus::registerAddCurrentlyOpenFit();
    fitMenus::registerAddEnvironmentEffect();
    fitMenus::registerAddCommandFit();
    patternMenus::registerTargetProfileAdder();
    optionMenus::registerTacticalMode();
    itemMenus::registerChargeMenu();
    optionMenus::registerSpool();
    rahPatternMenu::registerChangeRahPattern();
    optionMenus::registerBoosterSideEffects();
    optionMenus::registerFighterAbilities();
    displayOptionMenus::registerTargetWrapperResists();
    patternMenus::registerTargetProfileEditorMenu();
    registerItemStatsMenu();
    fitMenus::registerFitDiff();
    ContextMenu::registerMenu("JumpToMarketItem", [] { return std::make_unique<JumpToMarketItem>(); });
    fitMenus::registerSecurityMenus();
    ContextMenu::registerMenu("JumpToShip", [] { return std::make_unique<JumpToShip>(); });
    itemMenus::registerRemoveItem();
    itemMenus::registerAmountMenus();
    fitMenus::registerProjectionRange();
    itemMenus::registerDroneSplitStack();
    itemMenus::registerVariations();
    mutationMenus::registerChangeItemMutation();
    additionMenus::registerFillWithModule();
    mutationMenus::registerExportMutatedModule();
    skillMenus::registerAffectingSkills();
    additionMenus::registerMarketAdditions();
    patternMenus::registerAmmoToDmgPattern();
    registerImplantSetMenus();
    registerImplantSetSave();
    displayOptionMenus::registerPriceMenus();
    patternMenus::registerChangeDamagePattern();
    displayOptionMenus::registerFactorReload();
    patternMenus::registerTargetProfileSwitcher();
    displayOptionMenus::registerGraphOptionMenus();
    additionMenus::registerAdditionsCopyPaste();
}

}  // namespace altrix::gui
