/*
 * Builds two context menu entries around the mutation state of a clicked item. mutableOf() reduces
 * a module or a drone stack to one common state, which display() stores and the later calls on the
 * same menu object read, so display() has to run first. A plain item then gets a submenu whose
 * lines match mutaplasmids_ by index, while a mutated one gets a single revert entry. Changes go
 * out as GUI fit commands on positions looked up at the moment of the click; the copy entry
 * changes no fit and hands its text to copyText.
 */
#include "gui/builtinContextMenus/mutationMenus.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/utils/clipboard.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/port/mutation.h"

#include <algorithm>

namespace altrix::gui::mutationMenus {

// Held in a std::function, so another callable can take the place of toClipboard() at run time;
// the copy entry calls through this variable.
std::function<bool(const std::string&)> copyText = [](const std::string& text) { return toClipboard(text); };

namespace {

using namespace menuSupport;
using MutaplasmidPtr = std::shared_ptr<const morvast::gamedata::DynamicItem>;

// The trailing space is part of the prefix, so cutting by its size leaves no leading blank in the
// name.
constexpr std::string_view kGlorified = "Gl. ";

// The mutation state of a clicked module or drone stack.
struct Mutable {
    std::shared_ptr<const morvast::gamedata::Item> item;
    bool mutated = false;
    std::shared_ptr<const morvast::gamedata::Item> baseItem;
};
// An empty module slot and an object that is neither module nor drone both give nullopt, which
// keeps the entry hidden.
std::optional<Mutable> mutableOf(const MenuObject& object) {
    if (auto* module = objectAs<morvast::Module>(object)) {
        if (module->isEmpty()) return std::nullopt;
        return Mutable{module->item(), module->isMutated(), module->baseItem()};
    }
    if (auto* drone = objectAs<morvast::Drone>(object)) return Mutable{drone->item(), drone->isMutated(), drone->baseItem()};
    return std::nullopt;
}

// Sort key of a mutaplasmid: its name without the glorified prefix, then plain before glorified.
std::pair<std::string, bool> nameKey(const MutaplasmidPtr& mutaplasmid) {
    const std::string name = mutaplasmid->shortName();
    // "Gl. Gravid" becomes {"Gravid", true} and "Gravid" becomes {"Gravid", false}; as false sorts
    // before true, the two end up side by side with the plain one first.
    if (name.rfind(kGlorified, 0) == 0) return {name.substr(kGlorified.size()), true};
    return {name, false};
}

class ChangeItemMutation : public ContextMenuSingle, public ListedSubmenu {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (!oneOf(source, {"fittingModule", "droneItem"})) return false;
        fitID_ = itemMenus::activeFit();
        auto state = mutableOf(mainItem);
        if (!fitOf(fitID_) || !state || !state->item) return false;
        state_ = *state;
        main_ = mainItem;
        mutaplasmids_ = state_.item->mutaplasmids();
        std::stable_sort(mutaplasmids_.begin(), mutaplasmids_.end(),
                         [](const auto& a, const auto& b) { return nameKey(a) < nameKey(b); });
        // A mutated item needs no mutaplasmid in the list, since its only action is to revert; a
        // plain one without any would open an empty submenu.
        return !mutaplasmids_.empty() || state_.mutated;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        if (!state_.mutated) return {translated("Apply Mutaplasmid")};
        return {trFormat("Revert to {}", {escapeMenuLabel(state_.baseItem ? state_.baseItem->name : std::string())})};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) override {
        // Without a submenu, the entry of a mutated item is left to activate(), which reverts; a
        // plain item is handled by chooseLine().
        return state_.mutated ? nullptr : buildSubmenu(*this);
    }

    std::vector<Line> subLines() override {
        std::vector<Line> lines;
        for (const auto& m : mutaplasmids_) lines.push_back({escapeMenuLabel(m->shortName()), Kind::Plain, false});
        return lines;
    }
    void chooseLine(std::size_t index) override {
        // The stored index and item belong to the fit seen by display(), so a change of the active
        // fit while the menu was open cancels the choice.
        if (index >= mutaplasmids_.size() || itemMenus::activeFit() != fitID_) return;
        auto fit = fitOf(fitID_);
        if (!fit) return;
        using namespace fitCommands;
        // The position is looked up now rather than at opening, so an item that has left the fit
        // since then gets no command.
        if (auto position = fit->modules.indexOf(objectAs<morvast::Module>(main_)))
            submit(*fitID_, std::make_unique<GuiConvertMutatedLocalModuleCommand>(*fitID_, static_cast<int>(*position),
                                                                                 mutaplasmids_[index]));
        else if (auto stack = fit->drones.indexOf(objectAs<morvast::Drone>(main_)))
            submit(*fitID_, std::make_unique<GuiConvertMutatedLocalDroneCommand>(*fitID_, static_cast<int>(*stack),
                                                                                mutaplasmids_[index]));
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        const auto fitID = itemMenus::activeFit();
        auto fit = fitOf(fitID);
        if (!fit) return;
        using namespace fitCommands;
        if (auto position = fit->modules.indexOf(objectAs<morvast::Module>(mainItem)))
            submit(*fitID, std::make_unique<GuiRevertMutatedLocalModuleCommand>(*fitID, static_cast<int>(*position)));
        else if (auto stack = fit->drones.indexOf(objectAs<morvast::Drone>(mainItem)))
            submit(*fitID, std::make_unique<GuiRevertMutatedLocalDroneCommand>(*fitID, static_cast<int>(*stack)));
    }

private:
    std::optional<int> fitID_;
    Mutable state_;
    // Kept because chooseLine() receives only a line index, not the clicked object.
    MenuObject main_;
    std::vector<MutaplasmidPtr> mutaplasmids_;
};

class ExportMutatedModule : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        auto* module = objectAs<morvast::Module>(mainItem);
        return source == "fittingModule" && fitOf(itemMenus::activeFit()) && module && module->isMutated();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Copy Module to Clipboard")};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        auto fit = fitOf(itemMenus::activeFit());
        auto* module = objectAs<morvast::Module>(mainItem);
        if (!fit || !fit->modules.contains(module) || !module->isMutated()) return;
        // All three objects are needed for the text and two are dereferenced below, so a missing
        // one ends the copy without output.
        if (!module->baseItem() || !module->mutaplasmid() || !module->mutaplasmid()->item()) return;
        copyText(service::port::renderMutant(*module->baseItem(), *module->mutaplasmid()->item(),
                                             service::port::mutatedValues(*module), "", "  "));
    }
};

}  // namespace

void registerChangeItemMutation() {
    ContextMenu::registerMenu("ChangeItemMutation", [] { return std::make_unique<ChangeItemMutation>(); });
}
void registerExportMutatedModule() {
    ContextMenu::registerMenu("ExportMutatedModule", [] { return std::make_unique<ExportMutatedModule>(); });
}

}  // namespace altrix::gui::mutationMenus
