#pragma once
// Menus of the fit-wide choices made from lists of named records: the damage pattern a fit's
// tank is computed against and the target profile of its applied firepower.
// The orders and trees below need no window; the menus are built from them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvast {
class DamagePattern;
class TargetProfile;
}  // namespace morvast

namespace altrix::gui::patternMenus {

// A category tree of named records: entries and subcategories, each in the order of first
// insertion; a later record of the same displayed name replaces the earlier one in place.
template <class T>
struct Node {
    std::vector<std::pair<std::string, T>> entries;
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> categories;

    Node& category(const std::string& name) {
        for (auto& [label, node] : categories)
            if (label == name) return *node;
        categories.emplace_back(name, std::make_shared<Node>());
        return *categories.back().second;
    }
    void add(const std::string& name, T value) {
        for (auto& [label, entry] : entries)
            if (label == name) {
                entry = std::move(value);
                return;
            }
        entries.emplace_back(name, std::move(value));
    }
};

using PatternPtr = std::shared_ptr<const morvast::DamagePattern>;
using ProfilePtr = std::shared_ptr<const morvast::TargetProfile>;
// The interface translation of a built-in name.
using Translate = std::function<std::string(const std::string&)>;

// Built-in patterns in table order, then the saved ones in natural order of their full names;
// "Uniform" and "Selected Ammo" (by full name) move to the front, keeping their order.
std::vector<PatternPtr> orderedPatterns(const std::vector<PatternPtr>& builtin, const std::vector<PatternPtr>& saved);
// Built-in and saved profiles together in natural order of their full names.
std::vector<ProfilePtr> orderedProfiles(const std::vector<ProfilePtr>& builtin, const std::vector<ProfilePtr>& saved);

// The tree of the records in list order: one level per category of the name; built-in
// category and short names pass through `translate`, saved names are shown as stored.
Node<PatternPtr> patternTree(const std::vector<PatternPtr>& ordered, const Translate& translate);
Node<ProfilePtr> profileTree(const std::vector<ProfilePtr>& ordered, const Translate& translate);

// The same record: the same object, or both built-in (or both saved) with one identifier.
bool samePattern(const PatternPtr& a, const PatternPtr& b);
bool sameProfile(const ProfilePtr& a, const ProfilePtr& b);

// Registration in menu order.
void registerAmmoToDmgPattern();
void registerChangeDamagePattern();
void registerTargetProfileSwitcher();
void registerTargetProfileAdder();
void registerTargetProfileEditorMenu();

}  // namespace altrix::gui::patternMenus
