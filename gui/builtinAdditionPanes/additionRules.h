#pragma once
// The decisions of the additions lists that need no window: the row orders of each list, the
// objects a state click or a removal acts on, what a key does and what a drop does. The list
// windows (additionViews) only gather the facts and submit the commands decided here.

#include "gui/dragDrop.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::gui::additions {

// Drone classes in list order, by the untranslated names of their market groups.
inline constexpr std::array<std::string_view, 9> DRONE_ORDER{
    "Light Scout Drones",    "Medium Scout Drones",       "Heavy Attack Drones",
    "Sentry Drones",         "Combat Utility Drones",     "Electronic Warfare Drones",
    "Logistic Drones",       "Mining Drones",             "Salvage Drones"};
// Fighter classes in list order, by the untranslated names of their groups.
inline constexpr std::array<std::string_view, 6> FIGHTER_ORDER{
    "Light Fighter",   "Structure Light Fighter",   "Heavy Fighter",
    "Structure Heavy Fighter", "Support Fighter", "Structure Support Fighter"};

// The place of a class in its order; a class that is not listed comes after all listed ones.
int droneClassRank(std::string_view marketGroupName);
int fighterClassRank(std::string_view groupName);

// Row keys. Texts compare byte by byte, which for UTF-8 is code point order.
struct DroneKey {
    int rank = 0;
    bool mutated = false;
    std::string name;  // the full name
    auto operator<=>(const DroneKey&) const = default;
};
struct FighterKey {
    int rank = 0;
    std::vector<int> abilities;  // ascending effect identifiers; empty for support fighters
    std::string name;
    auto operator<=>(const FighterKey&) const = default;
};
// The ability part of a fighter key: the effect identifiers in ascending order, none for the
// group "Support Fighter" (support squadrons are ordered by name alone).
std::vector<int> fighterAbilityKey(std::string_view groupName, std::vector<int> effectIDs);
struct CargoKey {
    std::string category, group, name;  // untranslated category and group names
    auto operator<=>(const CargoKey&) const = default;
};
// Implants and boosters: by slot, a missing slot counting as 0.
inline int slotKey(std::optional<int> slot) { return slot.value_or(0); }
// Projected modules: exclusive system effects first, then by name.
struct ProjectedModuleKey {
    bool exclusive = false;
    std::string name;
    bool operator<(const ProjectedModuleKey& other) const {
        if (exclusive != other.exclusive) return exclusive;
        return name < other.name;
    }
};
// Projected drones: by drone class, then by item name.
struct ProjectedDroneKey {
    int rank = 0;
    std::string name;
    auto operator<=>(const ProjectedDroneKey&) const = default;
};

// The indices of `keys` in list order: a stable sort, so equal keys keep their order.
template <class Key>
std::vector<std::size_t> listOrder(const std::vector<Key>& keys) {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

// The positions a state click toggles: those of the selected rows, when the clicked object is
// among them, else the clicked object's alone. Positions are those in the fit's own list.
std::vector<int> stateClickPositions(int mainPosition, const std::vector<int>& selectedPositions);

// What a released key does to a list (key codes and modifiers of the toolkit).
enum class ListKey { None, Deselect, SelectAll, Remove };
ListKey decideListKey(int keyCode, int modifiers);

// A market choice of a drone adds the stack limit with Alt alone, one drone otherwise.
int droneMarketAmount(int heldModifiers, int stackLimit);

// What a drop on a list does.
struct ListDrop {
    enum class Kind {
        None,
        CloneDrone,     // source row
        MergeDrones,    // source row onto target row
        MarketChoice,   // the item as if chosen in the market
        AddItem,        // the list's own add of the item (cargo, implants)
        FitModule,      // a fit module (its position) onto the list
    };
    Kind kind = Kind::None;
    long source = -1;
    long target = -1;
    long itemID = 0;
    bool operator==(const ListDrop&) const = default;
};
// Rows in these decisions are display rows; `rowCount` is the number of objects shown.
ListDrop decideDroneDrop(const DragPayload& payload, long targetRow, long rowCount, const Modifiers& mouse);
ListDrop decideFighterDrop(const DragPayload& payload);
ListDrop decideBoosterDrop(const DragPayload& payload);
ListDrop decideImplantDrop(const DragPayload& payload);
ListDrop decideProjectedDrop(const DragPayload& payload);

// The rows of the projected list: fits, modules, drones, then fighters.
struct ProjectedRow {
    enum class Kind { None, Fit, Module, Drone, Fighter };
    Kind kind = Kind::None;
    std::size_t index = 0;
    bool operator==(const ProjectedRow&) const = default;
};
ProjectedRow projectedRowAt(long row, std::size_t fits, std::size_t modules, std::size_t drones, std::size_t fighters);

// A double click on a projected row removes `amount` (kAll: everything) of the object, and
// with `similar` the similar modules or fighters too.
struct ProjectedRemoval {
    static constexpr int kAll = -1;
    int amount = 1;
    bool similar = false;
    bool operator==(const ProjectedRemoval&) const = default;
};
ProjectedRemoval decideProjectedRemoval(ProjectedRow::Kind kind, bool alt);

// The (source context, item context) pairs of a projected row's menu: the row's own first,
// then always "projected". `projectedItem` is the translated "Projected Item"; a module's
// charge adds its category's display name.
using MenuContexts = std::vector<std::pair<std::string, std::optional<std::string>>>;
MenuContexts projectedMenuContexts(ProjectedRow::Kind kind, const std::optional<std::string>& chargeCategory,
                                   const std::string& projectedItem);
// The command list's menu: ("commandFit", "Command Fit") for a fit row, then "commandView".
MenuContexts commandMenuContexts(bool onFit, const std::string& commandFit);

}  // namespace altrix::gui::additions
