/*
 * Right-click menu entries that add things to the active fit: modules, drones, cargo and projected
 * items. An entry decides in display whether it is offered, words its label in getText and submits
 * one fit command in activate. Market entries share a base class that stores the clicked item and
 * the active fit during display and then asks the subclass whether it accepts them. Some labels
 * and amounts rest on what display stored, so display has to run first on the same object. After a
 * command that changed the fit, most entries bring the matching page of the additions pane
 * forward.
 */
#include "gui/builtinContextMenus/additionMenus.h"

#include "gui/additionsPane.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "gui/mainFrame.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <cmath>

namespace altrix::gui::additionMenus {

// Whole units that fit into the free volume, rounded down: 100 free at 30 per unit gives 3.33, so
// 3, and 10 free at 25 gives 0. An unknown, zero or negative unit volume returns 0 before the
// division, and so does a hold that is full or overfilled.
long long cargoFillCount(double freeVolume, std::optional<double> unitVolume) {
    if (!unitVolume || *unitVolume <= 0 || freeVolume <= 0) return 0;
    const double count = std::floor(freeVolume / *unitVolume);
    return count > 0 ? static_cast<long long>(count) : 0;
}

// A replaceable function rather than a plain one; this default does nothing while there is no main
// frame or no additions pane.
std::function<void(const std::string&)> showPage = [](const std::string& page) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (frame && frame->additionsPane) frame->additionsPane->select(page, false);
};

namespace {

using namespace menuSupport;
using Item = morvast::gamedata::Item;

// Compared with category IDs by the two plain cargo entries; the other entries compare category
// names instead.
constexpr int kChargeCategory = 8;

bool isMarketContext(const std::string& source) { return oneOf(source, {"marketItemGroup", "marketItemMisc"}); }

// An item without a category gives an empty name, which equals none of the names the callers
// compare with.
std::string categoryName(const Item& item) {
    auto category = item.category();
    return category ? category->name : std::string();
}

// The fallback is translated and stands in only when the menu has no item context. Either word is
// escaped, because wxWidgets reads an ampersand in a menu label as a mnemonic mark.
std::string contextWord(const std::optional<std::string>& itemContext, const char* fallback = "Item") {
    return escapeMenuLabel(itemContext.value_or(translated(fallback)));
}

// A market entry: shown for a clicked game item in the market contexts while a fit is active.
class MarketAddition : public ContextMenuSingle {
public:
    // The item and fit are stored before accepts is called, and the null tests come first in the
    // condition, so subclasses can take both by reference.
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (!isMarketContext(source)) return false;
        item_ = objectAs<Item>(mainItem);
        fit_ = fitOf(itemMenus::activeFit());
        return item_ && fit_ && accepts(*item_, *fit_);
    }

protected:
    // May also store what the label and the command need later, as the drone entry does with its
    // stack size.
    virtual bool accepts(const Item& item, const morvast::Fit& fit) = 0;
    // Submits the command to the active fit and turns to `page` when it changed the fit.
    void run(std::unique_ptr<fitCommands::Command> command, const std::string& page) {
        // The active fit is looked up again here instead of being read from fit_; without one the
        // command is dropped unsubmitted.
        const auto fitID = itemMenus::activeFit();
        if (!fitID || !fitOf(fitID)) return;
        // The submit comes first in the condition, so an empty page name still runs the command
        // and merely leaves the shown page alone.
        if (submit(*fitID, std::move(command)) && !page.empty()) showPage(page);
    }
    // Not owned, and null when the clicked object is not a game item.
    const Item* item_ = nullptr;
    // Shared ownership keeps the fit of the last display alive for as long as this entry holds it.
    std::shared_ptr<morvast::Fit> fit_;
};

// Works from a module already in the fit, so it does not use the market base class and leaves the
// additions pane as it is.
class FillWithModule : public ContextMenuSingle {
public:
    std::optional<std::string> visibilitySetting() const override { return "moduleFill"; }
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        auto* module = objectAs<morvast::Module>(mainItem);
        // An empty slot is a module object too, but offers nothing to clone.
        return source == "fittingModule" && module && !module->isEmpty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Fill With {}", {contextWord(itemContext, "Module")})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        const auto fitID = itemMenus::activeFit();
        auto fit = fitOf(fitID);
        if (!fit) return;
        // The command addresses the module by its position in the fit. A module that left the fit
        // while the menu was open has no position, and nothing is submitted.
        auto index = fit->modules.indexOf(objectAs<morvast::Module>(mainItem));
        if (!index) return;
        submit(*fitID, std::make_unique<fitCommands::GuiFillWithClonedLocalModulesCommand>(*fitID, static_cast<int>(*index)));
    }
};

class FillWithItem : public MarketAddition {
public:
    std::optional<std::string> visibilitySetting() const override { return "moduleFill"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Fill With Module")};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        if (auto* item = objectAs<Item>(mainItem); item && itemMenus::activeFit())
            run(std::make_unique<fitCommands::GuiFillWithNewLocalModulesCommand>(*itemMenus::activeFit(), item->ID), {});
    }

protected:
    // The name must match exactly, so the "Structure Module" category, which the projecting entry
    // does handle, is not offered here.
    bool accepts(const Item& item, const morvast::Fit&) override { return categoryName(item) == "Module"; }
};

class DroneAddStack : public MarketAddition {
public:
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        // The count is left out for a single drone; a stack of 5 ends in "(x5)".
        if (stack_ == 1) return {trFormat("Add {} to Drone Bay", {contextWord(itemContext)})};
        return {trFormat("Add {} to Drone Bay (x{})", {contextWord(itemContext), std::to_string(stack_)})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        if (auto* item = objectAs<Item>(mainItem); item && itemMenus::activeFit())
            run(std::make_unique<fitCommands::GuiAddLocalDroneCommand>(*itemMenus::activeFit(), item->ID, stack_), "Drones");
    }

protected:
    bool accepts(const Item& item, const morvast::Fit& fit) override {
        if (categoryName(item) != "Drone") return false;
        // Worked out on each display that reaches this point, then used by both the label and the
        // command, so the amount added is the amount announced. A limit below 1 hides the entry.
        stack_ = fitCommands::droneStackLimit(fit, item.ID);
        return stack_ >= 1;
    }

private:
    int stack_ = 0;
};

class AddToCargo : public MarketAddition {
public:
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Add {} to Cargo", {contextWord(itemContext)})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        if (auto* item = objectAs<Item>(mainItem); item && itemMenus::activeFit())
            run(std::make_unique<fitCommands::GuiAddCargoCommand>(*itemMenus::activeFit(), item->ID, 1), "Cargo");
    }

protected:
    // A structure takes only charges through this entry, while for other fits any market item will
    // do.
    bool accepts(const Item& item, const morvast::Fit& fit) override {
        if (!fit.isStructure()) return true;
        auto category = item.category();
        return category && category->ID == kChargeCategory;
    }
};

// Serves cargo rows as well as market items, which is why it does its own checks instead of using
// the market base class.
class FillCargoWithItem : public ContextMenuSingle {
public:
    std::optional<std::string> visibilitySetting() const override { return "cargoFill"; }
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (!fitOf(itemMenus::activeFit())) return false;
        // A cargo row qualifies whatever its category; the charge or commodity test below applies
        // to market items only.
        if (source == "cargoItem") return objectAs<morvast::Cargo>(mainItem) != nullptr;
        if (!isMarketContext(source)) return false;
        auto* item = objectAs<Item>(mainItem);
        return item && oneOf(categoryName(*item), {"Charge", "Commodity"});
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Fill Cargo With {}", {contextWord(itemContext)})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        const auto fitID = itemMenus::activeFit();
        auto fit = fitOf(fitID);
        // The ship is needed because the hold's capacity is read from it.
        if (!fit || !fit->ship()) return;
        // Holds for a market click; for a cargo row the entry's own item replaces it below.
        const Item* item = objectAs<Item>(mainItem);
        if (auto* cargo = objectAs<morvast::Cargo>(mainItem)) {
            // A cargo entry that left the fit is not read.
            if (!fit->cargo.contains(cargo)) return;
            item = cargo->item().get();
        }
        if (!item) return;
        // Free space is the ship's modified capacity less what the cargo already uses: 500 with
        // 380 used leaves 120, which takes 12 units of volume 10. It turns negative when the hold
        // is overfilled, and the count is then 0.
        const double freeVolume =
            fit->ship()->getModifiedItemAttr(morvast::fixedKey<"capacity">()) - fit->cargoBayUsed();
        const auto count = cargoFillCount(freeVolume, item->getAttribute("volume"));
        // Nothing fits or the volume is unknown: no command is submitted and the page stays as it
        // is.
        if (count <= 0) return;
        if (submit(*fitID, std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, item->ID, count))) showPage("Cargo");
    }
};

class AddToCargoAmmo : public MarketAddition {
public:
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Add {} to Cargo (x{})", {contextWord(itemContext), std::to_string(amount())})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        // Set again from the clicked object because amount() reads item_, so the number added
        // belongs to the item the command names.
        item_ = objectAs<Item>(mainItem);
        if (item_ && itemMenus::activeFit())
            run(std::make_unique<fitCommands::GuiAddCargoCommand>(*itemMenus::activeFit(), item_->ID, amount()), "Cargo");
    }

protected:
    bool accepts(const Item& item, const morvast::Fit&) override {
        auto category = item.category();
        return category && category->ID == kChargeCategory;
    }

private:
    // Used by both label and command. Items whose own market group is "Scan Probes" come in
    // eights; all others, including those without a market group, come in thousands.
    int amount() const {
        auto group = item_ ? item_->marketGroup() : nullptr;
        return group && group->name == "Scan Probes" ? 8 : 1000;
    }
};

class ProjectItem : public MarketAddition {
public:
    std::optional<std::string> visibilitySetting() const override { return "project"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {"Project " + contextWord(itemContext) + " onto Fit"};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        auto* item = objectAs<Item>(mainItem);
        const auto fitID = itemMenus::activeFit();
        if (!item || !fitID) return;
        // Modules are told by category name, drones and fighters by the item's own tests. An item
        // that matches none of these submits nothing.
        const std::string category = categoryName(*item);
        using namespace fitCommands;
        if (category == "Module" || category == "Structure Module")
            run(std::make_unique<GuiAddProjectedModuleCommand>(*fitID, item->ID), "Projected");
        else if (item->isDrone())
            run(std::make_unique<GuiAddProjectedDroneCommand>(*fitID, item->ID), "Projected");
        else if (item->isFighter())
            run(std::make_unique<GuiAddProjectedFighterCommand>(*fitID, item->ID), "Projected");
    }

protected:
    // Not offered while the active fit is a structure.
    bool accepts(const Item& item, const morvast::Fit& fit) override {
        return !fit.isStructure() && item.isType("projected");
    }
};

}  // namespace

// The factory builds a new entry on each call, so what display stores in one object is not shared
// with another.
void registerFillWithModule() {
    ContextMenu::registerMenu("FillWithModule", [] { return std::make_unique<FillWithModule>(); });
}

// The entry that fills the cargo is registered here too, although it also appears on cargo rows.
void registerMarketAdditions() {
    ContextMenu::registerMenu("FillWithItem", [] { return std::make_unique<FillWithItem>(); });
    ContextMenu::registerMenu("DroneAddStack", [] { return std::make_unique<DroneAddStack>(); });
    ContextMenu::registerMenu("AddToCargo", [] { return std::make_unique<AddToCargo>(); });
    ContextMenu::registerMenu("FillCargoWithItem", [] { return std::make_unique<FillCargoWithItem>(); });
    ContextMenu::registerMenu("AddToCargoAmmo", [] { return std::make_unique<AddToCargoAmmo>(); });
    ContextMenu::registerMenu("ProjectItem", [] { return std::make_unique<ProjectItem>(); });
}

}  // namespace altrix::gui::additionMenus
