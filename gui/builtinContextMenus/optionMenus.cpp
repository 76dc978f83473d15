/*
 * Offers four submenus that switch a setting of the ship, a module, a booster or a fighter
 * squadron. In each, display() checks the click and stores the active fit and the clicked object,
 * subLines() turns the object's present state into radio or check lines, and chooseLine() maps a
 * line index back to a value and submits a fit command. The index is only meaningful against the
 * list stored earlier (modes_, lineCycles_ or shown_), so the calls must come in that order on the
 * same menu object. Each chooseLine() also gives up when the active fit is no longer the one
 * stored. findCycles() stands apart as a pure function that thins out the cycle counts of the
 * spool-up submenu.
 */
#include "gui/builtinContextMenus/optionMenus.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/builtinStatsViews/statsSnapshot.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <cmath>
#include <set>
#include <sstream>

namespace altrix::gui::optionMenus {

std::vector<int> findCycles(int a, int b) {
    // Past this line the span is at least 1, so minStep is at least 1 too: the modulo never
    // divides by zero and both loops below advance.
    if (b <= a) return {a};
    const int diff = b - a;
    // The quotient diff / 20 moves in steps of 0.05, far coarser than nine decimals, so this
    // rounding cannot carry a value across a whole number before ceil or floor.
    auto rounded = [](double v) { return std::round(v * 1e9) / 1e9; };
    const int minStep = static_cast<int>(std::ceil(rounded(diff / 20.0)));
    const int maxStep = static_cast<int>(std::floor(rounded(diff / 4.0)));
    std::vector<int> out;
    // Steps are tried upwards and the first that divides the span wins, so the smallest fitting
    // step is used. From 0 to 45, minStep is 3 (45 / 20 = 2.25, rounded up) and maxStep is 11; 3
    // divides 45, which gives 0, 3, 6 and so on to 45, sixteen counts.
    for (int step = minStep; step <= maxStep; ++step) {
        if (diff % step != 0) continue;
        for (int c = a; c <= b; c += step) out.push_back(c);
        return out;
    }
    // Reached when no step divides the span, or when the span is below 4 and maxStep is 0. From 0
    // to 41 the step is 3 and the pairs are 0 and 41, 3 and 38, on to 18 and 23, after which the
    // ends cross. The set sorts the counts and merges the two ends when they meet, as for 0 to 2,
    // where the middle 1 comes from both sides.
    std::set<int> counts;
    for (int low = a, high = b; low <= high; low += minStep, high -= minStep) {
        counts.insert(low);
        counts.insert(high);
    }
    return {counts.begin(), counts.end()};
}

namespace {

using namespace menuSupport;
using Kind = ListedSubmenu::Kind;

// ---------------------------------------------------------------- tactical mode

class ChangeShipTacticalMode : public ContextMenuUnconditional, public ListedSubmenu {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source != "fittingShip") return false;
        fitID_ = itemMenus::activeFit();
        auto fit = fitOf(fitID_);
        if (!fit || !fit->ship() || !fit->ship()->modeItems()) return false;
        // Line i stands for modes_[i] from here on, so chooseLine() works from this stored list
        // and does not ask the ship again.
        modes_ = *fit->ship()->modeItems();
        // Stays null when the fit has no mode; then no radio line is marked.
        current_ = fit->mode() ? fit->mode()->item() : nullptr;
        return !modes_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override { return {translated("Tactical Mode")}; }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override { return buildSubmenu(*this); }

    std::vector<Line> subLines() override {
        std::vector<Line> lines;
        for (const auto& mode : modes_)
            lines.push_back({escapeMenuLabel(translated(modeLabel(mode->typeName).c_str())), Kind::Radio,
                             current_ && current_->ID == mode->ID});
        return lines;
    }
    void chooseLine(std::size_t index) override {
        // A stale index, a switch to another fit or a fit that can no longer be found ends the
        // choice before modes_ or fitID_ is dereferenced.
        if (index >= modes_.size() || itemMenus::activeFit() != fitID_ || !fitOf(fitID_)) return;
        submit(*fitID_, std::make_unique<fitCommands::GuiChangeShipModeCommand>(*fitID_, modes_[index]->ID));
    }

private:
    // The mode's key is the second-to-last word of its English name ("Confessor Defense Mode").
    static std::string modeLabel(const std::string& typeName) {
        // "Confessor Defense Mode" splits into three words and gives the one at index 1,
        // "Defense". A name of a single word has no second-to-last one and is returned whole. The
        // result is the key handed to translated(), so it has to stay in English here.
        std::istringstream words(typeName);
        std::vector<std::string> all;
        for (std::string w; words >> w;) all.push_back(w);
        return all.size() >= 2 ? all[all.size() - 2] : typeName;
    }

    std::optional<int> fitID_;
    std::vector<std::shared_ptr<const morvast::gamedata::Item>> modes_;
    std::shared_ptr<const morvast::gamedata::Item> current_;
};

// ---------------------------------------------------------------- spool-up

class ChangeModuleSpool : public ContextMenuSingle, public ListedSubmenu {
public:
    std::optional<std::string> visibilitySetting() const override { return "spoolup"; }
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (!oneOf(source, {"fittingModule", "projectedModule"})) return false;
        fitID_ = itemMenus::activeFit();
        auto* module = objectAs<morvast::Module>(mainItem);
        if (!fitOf(fitID_) || !module || module->isEmpty()) return false;
        // The emptiness test above must come first, because item() is dereferenced here without a
        // check of its own.
        auto group = module->item()->group();
        if (!group || !oneOf(group->name, {"Precursor Weapon", "Mutadaptive Remote Armor Repairer"})) return false;
        module_ = module;
        source_ = source;
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Spoolup Cycles")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) override {
        return buildSubmenu(*this);
    }

    std::vector<Line> subLines() override {
        using morvast::SpoolType;
        const double d = defaultSpoolFraction();
        // The module counts as having its own setting only when both type and amount are set; one
        // alone is treated like none.
        const bool own = module_->spoolType.has_value() && module_->spoolAmount.has_value();
        // Turns a fraction of the full spool-up, from 0 to 1, into whole cycles; the cast drops
        // any fractional part.
        auto cycles = [this](double amount, bool force) {
            return static_cast<int>(module_->getSpoolData(morvast::utils::SpoolOptions{SpoolType::SPOOL_SCALE, amount, force}).first);
        };
        // Both counts use the default fraction and differ only in the force flag; the unforced one
        // is taken as the count in effect. Forced 0 and 1 give the two ends of the range.
        const int byDefault = cycles(d, true), current = cycles(d, false);
        const int least = cycles(0, true), most = cycles(1, true);
        const auto shown = findCycles(least, most);
        lineCycles_.clear();
        std::vector<Line> lines;
        // The bounds include byDefault and current, which need not lie between least and most.
        // Counts outside findCycles() still appear if they are current, or the default while the
        // module has no own setting. With thinned counts 0, 3, 6, 9 and so on and an own setting
        // of 7, the lines run 0, 3, 6, 7, 9 and 7 is the checked one. Without an own setting
        // nothing is checked and the default carries its suffix instead.
        for (int c = std::min({byDefault, current, least}); c <= std::max({byDefault, current, most}); ++c) {
            std::string label;
            if (!own && c == byDefault) label = trFormat("{} (default)", {std::to_string(c)});
            else if (c == current || std::find(shown.begin(), shown.end(), c) != shown.end()) label = std::to_string(c);
            else continue;
            lines.push_back({label, Kind::Check, own && c == current});
            // Must be pushed together with the line above, as chooseLine() finds the count by line
            // index; a skipped count adds to neither list.
            lineCycles_.push_back(c);
        }
        lines.push_back({translated("Reset"), Kind::Plain, false});
        // Reset is the one line without a count. In chooseLine() it leaves both type and amount as
        // nullopt, the combination that subLines() reads as no own setting.
        lineCycles_.push_back(std::nullopt);
        return lines;
    }
    void chooseLine(std::size_t index) override {
        if (index >= lineCycles_.size() || itemMenus::activeFit() != fitID_) return;
        auto fit = fitOf(fitID_);
        if (!fit) return;
        const auto cycles = lineCycles_[index];
        const std::optional<morvast::SpoolType> type =
            cycles ? std::optional(morvast::SpoolType::CYCLES) : std::nullopt;
        const std::optional<double> amount = cycles ? std::optional<double>(*cycles) : std::nullopt;
        using namespace fitCommands;
        // A module that left its list between the opening and the choice is left alone.
        if (source_ == "fittingModule") {
            // This index is the module's position in the fit and hides the line index of the
            // parameter; the cycle count was read from lineCycles_ before that.
            if (auto index = fit->modules.indexOf(module_))
                submit(*fitID_, std::make_unique<GuiChangeLocalModuleSpoolCommand>(*fitID_, static_cast<int>(*index), type, amount));
        } else if (auto index = fit->projectedModules.indexOf(module_)) {
            submit(*fitID_, std::make_unique<GuiChangeProjectedModuleSpoolCommand>(*fitID_, static_cast<int>(*index), type, amount));
        }
    }

private:
    std::optional<int> fitID_;
    // Not owned. chooseLine() uses it only to search the fit's lists, so it does not read through
    // the pointer.
    morvast::Module* module_ = nullptr;
    std::string source_;
    std::vector<std::optional<int>> lineCycles_;
};

// ---------------------------------------------------------------- booster side effects

class BoosterSideEffects : public ContextMenuSingle, public ListedSubmenu {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (source != "boosterItem") return false;
        fitID_ = itemMenus::activeFit();
        booster_ = objectAs<morvast::Booster>(mainItem);
        if (!fitOf(fitID_) || !booster_) return false;
        shown_.clear();
        // Effects that are not implemented get no line, and a booster left with none of the others
        // gets no entry at all.
        for (const auto& side : booster_->sideEffects())
            if (side.effect && side.effect->isImplemented()) shown_.push_back(side.effectID);
        return !shown_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Side Effects")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) override {
        return buildSubmenu(*this);
    }

    std::vector<Line> subLines() override {
        std::vector<Line> lines;
        // Goes through shown_ rather than the booster's own list, because chooseLine() reads the
        // effect from shown_ by line index. The active flag is taken fresh from the booster each
        // time.
        for (int effectID : shown_)
            for (const auto& side : booster_->sideEffects())
                if (side.effectID == effectID) lines.push_back({escapeMenuLabel(side.name()), Kind::Check, side.active});
        return lines;
    }
    void chooseLine(std::size_t index) override {
        if (index >= shown_.size() || itemMenus::activeFit() != fitID_) return;
        auto fit = fitOf(fitID_);
        if (!fit) return;
        // Membership in the fit is confirmed before booster_ is dereferenced below, so this order
        // must be kept.
        auto position = fit->boosters.indexOf(booster_);
        if (!position) return;
        const int effectID = shown_[index];
        const auto& sides = booster_->sideEffects();
        // The command names the effect by its identifier, so the booster must still carry that
        // effect when the choice arrives.
        if (std::none_of(sides.begin(), sides.end(), [effectID](const auto& s) { return s.effectID == effectID; })) return;
        submit(*fitID_, std::make_unique<fitCommands::GuiToggleBoosterSideEffectStateCommand>(
                            *fitID_, static_cast<int>(*position), effectID));
    }

private:
    std::optional<int> fitID_;
    morvast::Booster* booster_ = nullptr;
    std::vector<int> shown_;  // effect identifiers of the entries
};

// ---------------------------------------------------------------- fighter abilities

class FighterAbilities : public ContextMenuCombined, public ListedSubmenu {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>& sel) override {
        if (!oneOf(source, {"fighterItem", "projectedFighter"})) return false;
        fitID_ = itemMenus::activeFit();
        fighter_ = objectAs<morvast::Fighter>(mainItem);
        if (!fitOf(fitID_) || !fighter_) return false;
        selection_ = sel;
        projected_ = source == "projectedFighter";
        // Refilled on each display, and may stay empty: unlike the booster entry, this one is
        // shown even when no ability is implemented.
        shown_.clear();
        for (const auto& ability : fighter_->abilities())
            if (ability.effect && ability.effect->isImplemented()) shown_.push_back(ability.effectID);
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {translated("Abilities")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*, int,
                       wxMenuItem*) override {
        return buildSubmenu(*this);
    }

    std::vector<Line> subLines() override {
        std::vector<Line> lines;
        for (int effectID : shown_)
            for (const auto& ability : fighter_->abilities())
                if (ability.effectID == effectID) lines.push_back({escapeMenuLabel(ability.name()), Kind::Check, ability.active});
        return lines;
    }
    void chooseLine(std::size_t index) override {
        if (index >= shown_.size() || itemMenus::activeFit() != fitID_) return;
        auto fit = fitOf(fitID_);
        if (!fit) return;
        const int effectID = shown_[index];
        const auto& abilities = fighter_->abilities();
        if (std::none_of(abilities.begin(), abilities.end(), [effectID](const auto& a) { return a.effectID == effectID; }))
            return;
        using namespace fitCommands;
        // The two branches differ in the list searched and in the command sent. A position is only
        // valid within its own list, so projected_ must match the source that display() saw.
        if (projected_) {
            auto [main, positions] = positionsOf(fit->projectedFighters);
            // No main position means the clicked squadron has left the list; nothing is sent then,
            // even if other selected squadrons are still there.
            if (main) submit(*fitID_, std::make_unique<GuiToggleProjectedFighterAbilityStateCommand>(*fitID_, *main, positions, effectID));
        } else {
            auto [main, positions] = positionsOf(fit->fighters);
            if (main) submit(*fitID_, std::make_unique<GuiToggleLocalFighterAbilityStateCommand>(*fitID_, *main, positions, effectID));
        }
    }

private:
    // The clicked squadron's position and those of the squadrons to change: every similar one
    // with exactly Alt or Control held, else the selection; squadrons that left are skipped.
    template <class List>
    std::pair<std::optional<int>, std::vector<int>> positionsOf(const List& list) {
        auto main = list.indexOf(fighter_);
        if (!main) return {};
        std::vector<morvast::Fighter*> chosen;
        if (itemMenus::similarHeld()) {
            // The copy gives getSimilarFighters() the vector it takes. Raw pointers are enough for
            // the result, since the fit's list goes on owning the squadrons.
            const std::vector<std::shared_ptr<morvast::Fighter>> all(list.begin(), list.end());
            for (const auto& f : fitCommands::getSimilarFighters(all, *fighter_)) chosen.push_back(f.get());
        } else {
            for (const auto& object : selection_)
                if (auto* f = objectAs<morvast::Fighter>(object)) chosen.push_back(f);
        }
        // Positions follow the order of the chosen squadrons and are not sorted. With squadrons 2
        // and 0 selected in that order and 2 clicked, the result is main 2 and positions {2, 0}.
        std::vector<int> positions;
        for (auto* f : chosen)
            if (auto index = list.indexOf(f)) positions.push_back(static_cast<int>(*index));
        return {static_cast<int>(*main), positions};
    }

    std::optional<int> fitID_;
    morvast::Fighter* fighter_ = nullptr;
    std::vector<MenuObject> selection_;
    bool projected_ = false;
    std::vector<int> shown_;  // effect identifiers of the entries
};

}  // namespace

// Passes a factory instead of an object, so the state kept between display() and chooseLine()
// lives in an instance that the factory makes.
void registerTacticalMode() {
    ContextMenu::registerMenu("ChangeShipTacticalMode", [] { return std::make_unique<ChangeShipTacticalMode>(); });
}
void registerSpool() {
    ContextMenu::registerMenu("ChangeModuleSpool", [] { return std::make_unique<ChangeModuleSpool>(); });
}
void registerBoosterSideEffects() {
    ContextMenu::registerMenu("BoosterSideEffects", [] { return std::make_unique<BoosterSideEffects>(); });
}
void registerFighterAbilities() {
    ContextMenu::registerMenu("FighterAbilities", [] { return std::make_unique<FighterAbilities>(); });
}

}  // namespace altrix::gui::optionMenus
