/*
 * Builds the submenu that picks the damage pattern one hardener adapts to, and applies the pick.
 * `display` vets the clicked module and prepares `entries_` from the built-in and saved patterns,
 * `getSubMenu` turns these into menus and files the choice of each check entry in `byID_`, and a
 * click looks its choice up there and hands it to `choose`. `display` must therefore run first: it
 * also sets the fit and the module that `choose` relies on.
 */
#include "gui/builtinContextMenus/rahPatternMenu.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuChoices.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/damagePattern.h"
#include "service/fit.h"

#include <wx/menu.h>

namespace altrix::gui::rahPatternMenu {

namespace {

using patternMenus::Node;
using patternMenus::PatternPtr;

// Categories first, then the patterns of the level.
void addLevel(std::vector<RahEntry>& out, const Node<PatternPtr>& node, const Choice& current) {
    for (const auto& [name, sub] : node.categories) {
        RahEntry category;
        category.label = escapeMenuLabel(name);
        category.category = true;
        // The children are filled before the category is moved into `out`; after the move the
        // local record no longer holds them.
        addLevel(category.children, *sub, current);
        out.push_back(std::move(category));
    }
    for (const auto& [name, pattern] : node.entries) {
        RahEntry entry;
        entry.label = escapeMenuLabel(name);
        entry.choice = morvast::RahPatternOverride{false, pattern};
        // An unset choice, or one that disables adapting, checks no pattern here. When the module
        // holds a pattern that matches none in the tree, no entry of the menu is checked.
        entry.checked = current && !current->disable && patternMenus::samePattern(pattern, current->pattern);
        out.push_back(std::move(entry));
    }
}

}  // namespace

std::vector<RahEntry> menuEntries(const Node<PatternPtr>& tree, const Choice& current) {
    std::vector<RahEntry> out;
    RahEntry fitPattern;
    fitPattern.label = "Fit Pattern";
    // An unset choice means the fit's pattern, so `choice` stays empty on this entry, and it is
    // checked exactly when the module has no override.
    fitPattern.checked = !current;
    out.push_back(std::move(fitPattern));
    RahEntry noAdapting;
    noAdapting.label = "Do Not Adapt";
    noAdapting.choice = morvast::RahPatternOverride{true, nullptr};
    noAdapting.checked = current && current->disable;
    out.push_back(std::move(noAdapting));
    RahEntry separator;
    separator.separator = true;
    out.push_back(std::move(separator));
    addLevel(out, tree, current);
    return out;
}

bool ChangeRahPattern::display(wxWindow*, const std::string& source, const MenuObject& mainItem) {
    if (source != "fittingModule") return false;
    fitID_ = itemMenus::activeFit();
    if (!menuSupport::fitOf(fitID_)) return false;
    module_ = menuSupport::objectAs<morvast::Module>(mainItem);
    if (!module_ || module_->isEmpty() || !module_->item() || !module_->item()->group()) return false;
    if (module_->item()->group()->name != "Armor Resistance Shift Hardener") return false;
    // Cleared here and not in `build`, which calls itself for categories and would drop the ids
    // already filed for the outer levels.
    byID_.clear();
    std::vector<PatternPtr> saved;
    for (const auto& p : service::DamagePattern::getUserDamagePatternList()) saved.push_back(p);
    const auto tree = patternMenus::patternTree(
        patternMenus::orderedPatterns(service::DamagePattern::getBuiltinDamagePatternList(), saved), translated);
    entries_ = menuEntries(tree, module_->rahPatternOverride);
    return true;
}

std::vector<std::string> ChangeRahPattern::getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) {
    return {translated("RAH Damage Pattern")};
}

wxMenu* ChangeRahPattern::getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) {
    return build(entries_);
}

wxMenu* ChangeRahPattern::build(const std::vector<RahEntry>& entries) {
    // A click that comes after the item is gone, or on another item's entry, passes on.
    auto* menu = newSubmenu([this, alive = menuSupport::aliveGuard(*this)](wxCommandEvent& event) {
        if (!alive()) {
            event.Skip();
            return;
        }
        // The pointer tells whether the id is known; the choice behind it may itself be unset,
        // which is the valid pick "Fit Pattern".
        if (auto* chosen = chosenValue(byID_, event)) choose(*chosen);
    });
    for (const auto& entry : entries) {
        if (entry.separator) {
            menu->AppendSeparator();
        } else if (entry.category) {
            menu->Append(ContextMenu::nextID(), wxString::FromUTF8(entry.label), build(entry.children));
        } else {
            const int id = ContextMenu::nextID();
            menu->AppendCheckItem(id, wxString::FromUTF8(entry.label))->Check(entry.checked);
            byID_[id] = entry.choice;
        }
    }
    return menu;
}

void ChangeRahPattern::choose(const Choice& choice) {
    if (!fitID_ || itemMenus::activeFit() != fitID_) return;
    auto fit = menuSupport::fitOf(fitID_);
    if (!fit || !module_) return;
    for (const auto& module : fit->modules) {
        // The stored pointer is compared, not dereferenced; the override goes to the module found
        // in the fit's own list, and nothing happens when none matches.
        if (module.get() != module_) continue;
        service::Fit::getInstance().setRahOverride(*fitID_, *module, choice);
        if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({*fitID_}));
        return;
    }
}

void registerChangeRahPattern() {
    ContextMenu::registerMenu("ChangeRahPattern", [] { return std::make_unique<ChangeRahPattern>(); });
}

}  // namespace altrix::gui::rahPatternMenu
