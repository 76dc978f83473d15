// The decisions of the additions lists without a window: row orders, state click targets,
// keys, drops, projected rows and their removals and menus.
#include "gui/builtinAdditionPanes/additionRules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <string>
#include <vector>

using namespace altrix::gui;
using namespace altrix::gui::additions;

namespace {

// The keys in list order.
template <class Key>
std::vector<Key> sorted(const std::vector<Key>& keys) {
    std::vector<Key> out;
    // listOrder returns positions in the input, not reordered keys: entry i is the index of the
    // key shown at row i. Copying the keys through those indices gives the list as it would
    // appear, so a test can compare names rather than numbers.
    for (std::size_t index : listOrder(keys)) out.push_back(keys[index]);
    return out;
}

// A group's rank is its place in a fixed list, counted from 0. A group that is not listed, the
// empty name included, gets 9, one past the last listed class, so unknown groups still sort
// normally and end up at the bottom.
TEST(AdditionOrders, DroneClassesFollowTheFixedOrder) {
    struct Case {
        const char* group;
        int rank;
    };
    const Case cases[] = {
        {"Light Scout Drones", 0},   {"Medium Scout Drones", 1}, {"Heavy Attack Drones", 2},
        {"Sentry Drones", 3},        {"Combat Utility Drones", 4}, {"Electronic Warfare Drones", 5},
        {"Logistic Drones", 6},      {"Mining Drones", 7},       {"Salvage Drones", 8},
        // Not a drone class (or a translated name): after every listed class.
        {"Лёгкие боевые дроны", 9},  {"", 9},
    };
    for (const auto& c : cases) EXPECT_EQ(droneClassRank(c.group), c.rank) << c.group;
    // Each structure group ranks directly after the ordinary group of the same class, so light
    // fighters of both sorts (0 and 1) come before any heavy one (2 and 3).
    const struct {
        const char* group;
        int rank;
    } fighters[] = {{"Light Fighter", 0},   {"Structure Light Fighter", 1}, {"Heavy Fighter", 2},
                    {"Structure Heavy Fighter", 3}, {"Support Fighter", 4}, {"Structure Support Fighter", 5},
                    {"Fighter Drone", 6}};
    for (const auto& c : fighters) EXPECT_EQ(fighterClassRank(c.group), c.rank) << c.group;
}

TEST(AdditionOrders, DronesByClassThenMutationThenName) {
    // The parts of the key are compared in turn: class rank, then the mutation flag with false
    // first, then the name. A later part matters only when the earlier ones are equal.
    const std::vector<DroneKey> keys{
        {droneClassRank("Salvage Drones"), false, "Salvage Drone I"},
        {droneClassRank("Sentry Drones"), false, "Warden I"},
        {droneClassRank("Light Scout Drones"), true, "Unstable Hobgoblin I"},
        {droneClassRank("Light Scout Drones"), false, "Warrior I"},
        {droneClassRank("Logistic Drones"), false, "Light Shield Maintenance Bot I"},
        {droneClassRank("Light Scout Drones"), false, "Hobgoblin I"},
        // Two inactive stacks of one drone stay in the fit's order.
        {droneClassRank("Sentry Drones"), false, "Warden I"},
    };
    const auto order = listOrder(keys);
    // The ranks here are 0 for light scouts, 3 for sentries, 6 for logistics and 8 for salvage.
    // Among the light scouts the unmutated Hobgoblin (5) and Warrior (3) precede the mutated drone
    // (2), although its name would sort before Warrior. Indices are compared rather than names
    // because the two Warden keys are equal: only 1 before 6 shows that ties keep their input
    // order.
    EXPECT_EQ(order, (std::vector<std::size_t>{5, 3, 2, 1, 6, 4, 0}));
}

TEST(AdditionOrders, FightersByClassAbilitiesAndName) {
    // The group is used twice: it gives the class rank, and it also decides whether the effects
    // take part in the order at all.
    const auto key = [](const char* group, std::vector<int> effects, const char* name) {
        return FighterKey{fighterClassRank(group), fighterAbilityKey(group, std::move(effects)), name};
    };
    const std::vector<FighterKey> keys{
        key("Support Fighter", {6500, 6501}, "Dromi I"),
        key("Heavy Fighter", {6470, 6480}, "Mantis I"),
        key("Heavy Fighter", {6470, 6480}, "Ametat I"),
        key("Heavy Fighter", {6460, 6490}, "Templar Heavy"),
        key("Light Fighter", {6430}, "Templar I"),
        key("Support Fighter", {6300}, "Cenobite I"),
        key("Heavy Fighter", {6480, 6470}, "Antaeus I"),  // same set in another order
        key("Heavy Fighter", {6470}, "Shorter I"),        // a prefix comes first
    };
    std::vector<std::string> names;
    for (const auto& k : sorted(keys)) names.push_back(k.name);
    // Light comes first by rank. Among the heavies the ability keys compare number by number:
    // {6460, 6490}, then {6470}, then {6470, 6480}. Three fighters share that last key, so their
    // names decide: Ametat, Antaeus, Mantis. The support fighters close the list.
    EXPECT_EQ(names, (std::vector<std::string>{"Templar I", "Templar Heavy", "Shorter I", "Ametat I", "Antaeus I",
                                               "Mantis I", "Cenobite I", "Dromi I"}));
    // Support fighters carry no ability part: their order is by name alone.
    EXPECT_TRUE(fighterAbilityKey("Support Fighter", {3, 1}).empty());
    // The effects are sorted inside the key, so two squadrons with the same set get equal keys
    // whatever order their effects were listed in.
    EXPECT_EQ(fighterAbilityKey("Light Fighter", {3, 1, 2}), (std::vector<int>{1, 2, 3}));
}

TEST(AdditionOrders, CargoSlotsAndProjectedItems) {
    const std::vector<CargoKey> cargo{
        {"Module", "Stasis Web", "Stasis Webifier I"},
        {"Charge", "Projectile Ammo", "EMP S"},
        {"Commodity", "General", "Spirits"},
        {"Charge", "Hybrid Charge", "Antimatter Charge S"},
        {"Charge", "Projectile Ammo", "Barrage S"},
    };
    std::vector<std::string> names;
    for (const auto& k : sorted(cargo)) names.push_back(k.name);
    // The three texts compare from left to right, so the name decides last. Charge sorts before
    // Commodity and Module, and within Charge the Hybrid Charge entry precedes the two Projectile
    // Ammo ones, which then follow their names.
    EXPECT_EQ(names, (std::vector<std::string>{"Antimatter Charge S", "Barrage S", "EMP S", "Spirits", "Stasis Webifier I"}));

    // Slots: a missing slot counts as 0 and comes first; equal slots keep their order.
    const std::vector<int> slots{slotKey(3), slotKey(std::nullopt), slotKey(1), slotKey(3)};
    EXPECT_EQ(listOrder(slots), (std::vector<std::size_t>{1, 2, 0, 3}));

    const std::vector<ProjectedModuleKey> modules{
        {false, "Stasis Webifier I"}, {true, "Wolf Rayet Effect Beacon"}, {false, "Remote Sensor Dampener I"}};
    // Here the flag sorts true first, the opposite of the mutation flag in DroneKey: the beacon
    // leads although its name would put it last. The other two follow by name.
    EXPECT_EQ(listOrder(modules), (std::vector<std::size_t>{1, 2, 0}));
    const std::vector<ProjectedDroneKey> drones{{droneClassRank("Logistic Drones"), "Light Armor Maintenance Bot I"},
                                                {droneClassRank("Light Scout Drones"), "Warrior I"},
                                                {droneClassRank("Light Scout Drones"), "Hobgoblin I"}};
    EXPECT_EQ(listOrder(drones), (std::vector<std::size_t>{2, 1, 0}));
    // Texts compare by code point: capitals before small letters, accented letters last.
    const std::vector<std::string> fits{"beta", "Zulu", "\xC3\x89lan", "Alpha"};
    // The escaped bytes are the UTF-8 form of É (U+00C9), which lies above every ASCII letter. A
    // is 0x41, Z is 0x5A and b is 0x62, hence Alpha, Zulu, beta, Élan.
    EXPECT_EQ(listOrder(fits), (std::vector<std::size_t>{3, 1, 0, 2}));
}

TEST(AdditionStateClick, TogglesTheSelectionOnlyWhenTheClickedObjectIsInIt) {
    struct Case {
        const char* what;
        int main;
        std::vector<int> selected;
        std::vector<int> toggled;
    };
    // The clicked position is looked up in the selection. If it is there, the whole selection is
    // toggled: 3 in {1, 3} gives {1, 3}. If not, the selection is ignored and the clicked position
    // stands alone: 0 with {1, 3} gives {0}.
    const Case cases[] = {
        {"nothing selected", 2, {}, {2}},
        {"clicked outside a selection of two", 0, {1, 3}, {0}},
        {"clicked on one of the selected", 3, {1, 3}, {1, 3}},
        {"clicked on the only selected", 1, {1}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(stateClickPositions(c.main, c.selected), c.toggled) << c.what;
}

TEST(AdditionKeys, ReleasedKeysActOnlyWithTheirExactModifiers) {
    struct Case {
        int key;
        int modifiers;
        ListKey action;
    };
    // The modifiers must match as a whole, not merely contain the wanted one, so Control+Shift+A
    // does not select all. The numeric pad's Delete has its own key code in wxWidgets and needs
    // its own case.
    const Case cases[] = {
        {WXK_ESCAPE, wxMOD_NONE, ListKey::Deselect},   {WXK_ESCAPE, wxMOD_SHIFT, ListKey::None},
        {'A', wxMOD_CONTROL, ListKey::SelectAll},      {'A', wxMOD_CONTROL | wxMOD_SHIFT, ListKey::None},
        {'A', wxMOD_NONE, ListKey::None},              {WXK_DELETE, wxMOD_NONE, ListKey::Remove},
        {WXK_NUMPAD_DELETE, wxMOD_NONE, ListKey::Remove}, {WXK_DELETE, wxMOD_CONTROL, ListKey::None},
        {WXK_BACK, wxMOD_NONE, ListKey::None},
    };
    for (const auto& c : cases) EXPECT_EQ(decideListKey(c.key, c.modifiers), c.action) << c.key << " " << c.modifiers;
}

TEST(AdditionMarket, DroneChoiceAddsTheStackLimitOnlyWithAltAlone) {
    // The second argument is the stack limit and is returned only when Alt is the sole modifier.
    // Any other state tested here, Alt with Control included, gives a single drone.
    EXPECT_EQ(droneMarketAmount(wxMOD_ALT, 5), 5);
    EXPECT_EQ(droneMarketAmount(wxMOD_ALT, 8), 8);
    EXPECT_EQ(droneMarketAmount(wxMOD_NONE, 5), 1);
    EXPECT_EQ(droneMarketAmount(wxMOD_ALT | wxMOD_CONTROL, 5), 1);
    EXPECT_EQ(droneMarketAmount(wxMOD_SHIFT, 5), 1);
}

TEST(AdditionDrops, DecisionsOfEveryList) {
    using K = ListDrop::Kind;
    // The flags start with Control, then Alt. Control clones only when Alt is not held too; with
    // both, a drop on a row is an ordinary merge.
    const Modifiers none{}, control{true, false, false}, controlAlt{true, true, false};
    struct Case {
        const char* what;
        ListDrop drop;
        ListDrop expected;
    };
    // The number beside the drag kind is a row for "drone" and "fitting" but an item ID for
    // "market". With 3 stacks the valid rows are 0 to 2, so source 3 is already stale. In an
    // expected decision the source comes first, then the target, then the item; -1 marks an unused
    // place, and {} means that nothing happens.
    const Case cases[] = {
        // Drones: Control clones wherever it lands, a drop on a row merges, the empty area
        // below the rows does nothing; market items become market choices.
        {"drone with Control below the rows", decideDroneDrop({"drone", 1}, -1, 3, control), {K::CloneDrone, 1}},
        {"drone with Control on a row", decideDroneDrop({"drone", 1}, 0, 3, control), {K::CloneDrone, 1}},
        {"drone with Control and Alt", decideDroneDrop({"drone", 1}, 0, 3, controlAlt), {K::MergeDrones, 1, 0}},
        {"drone on another row", decideDroneDrop({"drone", 2}, 0, 3, none), {K::MergeDrones, 2, 0}},
        {"drone below the rows", decideDroneDrop({"drone", 2}, -1, 3, none), {}},
        {"stale source row", decideDroneDrop({"drone", 5}, 0, 3, none), {}},
        {"stale source row cloned", decideDroneDrop({"drone", 3}, -1, 3, control), {}},
        {"target beyond the stacks", decideDroneDrop({"drone", 0}, 4, 3, none), {}},
        {"market drone on drones", decideDroneDrop({"market", 2488}, 0, 3, none), {K::MarketChoice, -1, -1, 2488}},
        {"fit module on drones", decideDroneDrop({"fitting", 0}, 0, 3, none), {}},
        {"cargo on drones", decideDroneDrop({"cargo", 2488}, 0, 3, none), {}},
        // Fighters and boosters take market items only; a squadron on a squadron does nothing.
        {"market item on fighters", decideFighterDrop({"market", 40362}), {K::MarketChoice, -1, -1, 40362}},
        {"fighter row on fighters", decideFighterDrop({"fighter", 0}), {}},
        {"market item on boosters", decideBoosterDrop({"market", 3898}), {K::MarketChoice, -1, -1, 3898}},
        {"fit module on boosters", decideBoosterDrop({"fitting", 1}), {}},
        // Implants add the market item themselves.
        {"market item on implants", decideImplantDrop({"market", 13283}), {K::AddItem, -1, -1, 13283}},
        {"drone row on implants", decideImplantDrop({"drone", 0}), {}},
        // Projected: market items by kind, and the item of a fit module.
        {"market item on projected", decideProjectedDrop({"market", 526}), {K::AddItem, -1, -1, 526}},
        {"fit module on projected", decideProjectedDrop({"fitting", 4}), {K::FitModule, 4}},
        {"cargo on projected", decideProjectedDrop({"cargo", 526}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.drop, c.expected) << c.what;
}

TEST(ProjectedRows, KindsInTheirOrderAndTheirRemoval) {
    using K = ProjectedRow::Kind;
    struct Case {
        long row;
        ProjectedRow expected;
    };
    // 2 fits, 1 module, 3 drones, 1 fighter.
    const Case cases[] = {{-1, {}},          {0, {K::Fit, 0}},     {1, {K::Fit, 1}},     {2, {K::Module, 0}},
                          {3, {K::Drone, 0}}, {5, {K::Drone, 2}}, {6, {K::Fighter, 0}}, {7, {}}};
    // The counts are given as fits, modules, drones, fighters, and each kind's block starts where
    // the previous one ends. Row 5 passes 2 fits and 1 module, which leaves drone 2; row 7 is past
    // all 7 objects and gives the empty value.
    for (const auto& c : cases) EXPECT_EQ(projectedRowAt(c.row, 2, 1, 3, 1), c.expected) << c.row;
    // The placeholder row of an empty list is no object.
    EXPECT_EQ(projectedRowAt(0, 0, 0, 0, 0), ProjectedRow{});
    // Kinds that are absent are skipped.
    EXPECT_EQ(projectedRowAt(0, 0, 0, 2, 0), (ProjectedRow{K::Drone, 0}));

    // Without Alt one unit is removed, whatever the kind. With Alt, fits and drones use kAll in
    // place of a count, while modules and fighters keep the count of 1 and set the second value
    // instead.
    const struct {
        K kind;
        bool alt;
        ProjectedRemoval removal;
    } removals[] = {
        {K::Fit, false, {1, false}},   {K::Fit, true, {ProjectedRemoval::kAll, false}},
        {K::Module, false, {1, false}}, {K::Module, true, {1, true}},
        {K::Drone, false, {1, false}},  {K::Drone, true, {ProjectedRemoval::kAll, false}},
        {K::Fighter, false, {1, false}}, {K::Fighter, true, {1, true}},
    };
    for (const auto& c : removals)
        EXPECT_EQ(decideProjectedRemoval(c.kind, c.alt), c.removal) << static_cast<int>(c.kind) << " " << c.alt;
}

TEST(ProjectedRows, MenuContexts) {
    using K = ProjectedRow::Kind;
    using C = MenuContexts;
    const std::string item = "Projected Item";
    // Contexts run from the specific to the general: the object, then a module's charge if it has
    // one, and last the list itself, which carries no item name.
    EXPECT_EQ(projectedMenuContexts(K::Module, std::string("Charge"), item),
              (C{{"projectedModule", item}, {"projectedCharge", "Charge"}, {"projected", std::nullopt}}));
    EXPECT_EQ(projectedMenuContexts(K::Module, std::nullopt, item),
              (C{{"projectedModule", item}, {"projected", std::nullopt}}));
    EXPECT_EQ(projectedMenuContexts(K::Drone, std::nullopt, item), (C{{"projectedDrone", item}, {"projected", std::nullopt}}));
    EXPECT_EQ(projectedMenuContexts(K::Fighter, std::nullopt, item),
              (C{{"projectedFighter", item}, {"projected", std::nullopt}}));
    EXPECT_EQ(projectedMenuContexts(K::Fit, std::nullopt, item), (C{{"projectedFit", item}, {"projected", std::nullopt}}));
    // The placeholder row, or a menu from the keyboard: the list's context alone.
    EXPECT_EQ(projectedMenuContexts(K::None, std::nullopt, item), (C{{"projected", std::nullopt}}));
    EXPECT_EQ(commandMenuContexts(true, "Command Fit"), (C{{"commandFit", "Command Fit"}, {"commandView", std::nullopt}}));
    // With false the fit's name is left out even though it was passed in, so only the list's own
    // context remains.
    EXPECT_EQ(commandMenuContexts(false, "Command Fit"), (C{{"commandView", std::nullopt}}));
}

}  // namespace
