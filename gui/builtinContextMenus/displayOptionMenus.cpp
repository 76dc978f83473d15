#include "gui/builtinContextMenus/displayOptionMenus.h"
#include "gui/utils/translation.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuChoices.h"
#include "gui/contextMenu.h"
#include "gui/globalEvents.h"
#include "gui/graphLists.h"
#include "gui/mainFrame.h"
#include "service/const.h"
#include "service/fit.h"
#include "service/settings.h"
#include "morvast/saveddata/fit.h"

#include <map>
#include <wx/intl.h>
#include <wx/menu.h>

namespace altrix::gui::displayOptionMenus {

namespace {

// A stored switch: true, or a number other than 0.
bool isOn(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return false;
}

template <class Event>
void postToMain(const Event& event) {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, event);
}

// One part of the fit that counts in the total price (or not).
class ItemGroupPrice : public ContextMenuUnconditional {
public:
    ItemGroupPrice(const char* optionName, const char* label) : optionName_(optionName), label_(label) {}
    bool display(wxWindow*, const std::string& source) override {
        return source == "priceViewFull" || source == "priceViewMinimal";
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated(label_)};
    }
    std::optional<bool> isChecked(int) override {
        return isOn(service::MarketPriceSettings::getInstance().get(optionName_));
    }
    void activate(wxWindow*, const ContextPair&, int) override {
        auto& settings = service::MarketPriceSettings::getInstance();
        settings.set(optionName_, !isOn(settings.get(optionName_)));
        postToMain(FitChanged({itemMenus::activeFit()}));
    }

private:
    const char* optionName_;
    const char* label_;
};

class FactorReload : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override { return source == "firepowerViewFull"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Factor in Reload Time")};
    }
    std::optional<bool> isChecked(int) override {
        return isOn(service::Fit::getInstance().serviceFittingOptions()->get("useGlobalForceReload"));
    }
    bool enabled() const override { return itemMenus::activeFit().has_value(); }
    void activate(wxWindow*, const ContextPair&, int) override {
        std::vector<FitID> changed;
        for (int id : service::Fit::getInstance().toggleFactorReload()) changed.emplace_back(id);
        postToMain(FitChanged(changed));
    }
};

// A graph option switched by a check entry.
class GraphToggle : public ContextMenuUnconditional {
public:
    GraphToggle(const char* key, const char* label, std::vector<std::string> graphs, bool refreshes = false)
        : key_(key), label_(label), graphs_(std::move(graphs)), refreshes_(refreshes) {}
    bool display(wxWindow*, const std::string& source) override {
        return std::find(graphs_.begin(), graphs_.end(), source) != graphs_.end();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated(label_)};
    }
    std::optional<bool> isChecked(int) override { return isOn(service::GraphSettings::getInstance().get(key_)); }
    void activate(wxWindow*, const ContextPair&, int) override {
        auto& settings = service::GraphSettings::getInstance();
        settings.set(key_, !isOn(settings.get(key_)));
        postToMain(GraphOptionChanged(refreshes_, refreshes_));
    }

private:
    const char* key_;
    const char* label_;
    std::vector<std::string> graphs_;
    bool refreshes_;
};

class GraphDmgDroneModeMenu : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override { return source == "dmgStatsGraph"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Drone Mode")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        using service::GraphDpsDroneMode;
        static const std::pair<const char*, GraphDpsDroneMode> kModes[] = {
            {"Auto", GraphDpsDroneMode::auto_},
            {"Stick to Target", GraphDpsDroneMode::followTarget},
            {"Stick to Attacker", GraphDpsDroneMode::followAttacker}};
        const auto stored = service::GraphSettings::getInstance().get("mobileDroneMode");
        current_ = stored.is_number_integer() ? stored.get<int>() : static_cast<int>(GraphDpsDroneMode::auto_);
        std::vector<std::pair<std::string, int>> modes;
        for (const auto& [label, mode] : kModes) modes.emplace_back(translated(label), static_cast<int>(mode));
        return modeMenu(modes, current_, modes_, [this](wxCommandEvent& event) { choose(event); });
    }

private:
    void choose(wxCommandEvent& event) {
        auto* chosen = chosenValue(modes_, event);
        if (!chosen) return;
        if (*chosen == current_) return;
        service::GraphSettings::getInstance().set("mobileDroneMode", *chosen);
        postToMain(GraphOptionChanged());
    }
    int current_ = 1;
    std::map<int, int> modes_;
};

// How a fit used as a graph target applies its resists.
class TargetWrapperResists : public ContextMenuCombined {
public:
    bool display(wxWindow* callingWindow, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>& selection) override {
        if (source != "graphTgtList" || isOn(service::GraphSettings::getInstance().get("ignoreResists"))) return false;
        list_ = graphListOf(callingWindow);
        const auto row = list_ ? list_->rowOf(mainItem) : std::nullopt;
        if (!row || !row->fit || !row->resistMode) return false;
        current_ = static_cast<int>(*row->resistMode);
        selection_ = selection;
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {translated("Resist Mode")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*, int,
                       wxMenuItem*) override {
        using service::TargetResistMode;
        static const std::pair<const char*, TargetResistMode> kModes[] = {
            {"Auto", TargetResistMode::auto_},
            {"Shield", TargetResistMode::shield},
            {"Armor", TargetResistMode::armor},
            {"Hull", TargetResistMode::hull},
            {"Weighted Average", TargetResistMode::weightedAverage}};
        std::vector<std::pair<std::string, int>> modes;
        for (const auto& [label, mode] : kModes) modes.emplace_back(label, static_cast<int>(mode));
        return modeMenu(modes, current_, modes_, [this](wxCommandEvent& event) { choose(event); });
    }

private:
    void choose(wxCommandEvent& event) {
        auto* chosen = chosenValue(modes_, event);
        if (!chosen) return;
        if (!list_) return;
        postToMain(ResistModeChanged(list_->setResistMode(selection_, static_cast<service::TargetResistMode>(*chosen))));
    }
    std::optional<int> current_;
    std::vector<MenuObject> selection_;
    GraphList* list_ = nullptr;
    std::map<int, int> modes_;
};

}  // namespace

void registerTargetWrapperResists() {
    ContextMenu::registerMenu("TargetWrapperResists", [] { return std::make_unique<TargetWrapperResists>(); });
}

void registerPriceMenus() {
    ContextMenu::registerMenu("DronesPrice", [] { return std::make_unique<ItemGroupPrice>("drones", "Drones"); });
    ContextMenu::registerMenu("CargoPrice", [] { return std::make_unique<ItemGroupPrice>("cargo", "Cargo"); });
    ContextMenu::registerMenu("ImplantBoosterPrice",
                              [] { return std::make_unique<ItemGroupPrice>("character", "Implants && Boosters"); });
}

void registerFactorReload() {
    ContextMenu::registerMenu("FactorReload", [] { return std::make_unique<FactorReload>(); });
}

void registerGraphOptionMenus() {
    const std::vector<std::string> damage{"dmgStatsGraph"};
    const std::vector<std::string> ranged{"dmgStatsGraph", "remoteRepsGraph", "ewarStatsGraph"};
    ContextMenu::registerMenu("GraphDmgApplyProjectedMenu", [damage] {
        return std::make_unique<GraphToggle>("applyProjected", "Apply Projected Items", damage);
    });
    ContextMenu::registerMenu("GraphDmgIgnoreResistsMenu", [damage] {
        return std::make_unique<GraphToggle>("ignoreResists", "Ignore Target Resists", damage, true);
    });
    ContextMenu::registerMenu("GraphIgnoreLockRangeMenu", [ranged] {
        return std::make_unique<GraphToggle>("ignoreLockRange", "Ignore Lock Range", ranged);
    });
    ContextMenu::registerMenu("GraphIgnoreDcrMenu", [ranged] {
        return std::make_unique<GraphToggle>("ignoreDCR", "Ignore Drone Control Range", ranged);
    });
    ContextMenu::registerMenu("GraphDmgDroneModeMenu", [] { return std::make_unique<GraphDmgDroneModeMenu>(); });
}

}  // namespace altrix::gui::displayOptionMenus
