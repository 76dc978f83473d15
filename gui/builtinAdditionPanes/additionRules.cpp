/*
 * Turns plain facts about a row, a key or a drag into a rank, a sort key or a small decision
 * value. The class ranks share one search over the order arrays, and the drop decisions go by the
 * payload's source text, answering a default ListDrop of kind None for a source they do not
 * handle. Nothing here keeps state or submits a command, so the functions may be called in
 * whatever order suits the caller.
 */
#include "gui/builtinAdditionPanes/additionRules.h"

#include <wx/defs.h>

namespace altrix::gui::additions {

namespace {
// N comes from the array itself, so the rank of unlisted names grows with the order: with nine
// drone classes an unknown name gets 9.
template <std::size_t N>
int rankIn(const std::array<std::string_view, N>& order, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (order[i] == name) return static_cast<int>(i);
    return static_cast<int>(N);
}
}  // namespace

int droneClassRank(std::string_view marketGroupName) { return rankIn(DRONE_ORDER, marketGroupName); }
int fighterClassRank(std::string_view groupName) { return rankIn(FIGHTER_ORDER, groupName); }

// Sorting makes squadrons with the same effects compare equal whatever order the effects arrived
// in: {7, 3} and {3, 7} both give {3, 7}.
std::vector<int> fighterAbilityKey(std::string_view groupName, std::vector<int> effectIDs) {
    if (groupName == "Support Fighter") return {};
    std::sort(effectIDs.begin(), effectIDs.end());
    return effectIDs;
}

// With positions 2 and 5 selected, a click on 5 gives {2, 5} while a click on 7 gives {7}.
std::vector<int> stateClickPositions(int mainPosition, const std::vector<int>& selectedPositions) {
    if (std::find(selectedPositions.begin(), selectedPositions.end(), mainPosition) == selectedPositions.end())
        return {mainPosition};
    return selectedPositions;
}

// Modifiers are compared exactly, so Control+Shift+A or Shift+Delete gives None.
ListKey decideListKey(int keyCode, int modifiers) {
    if (keyCode == WXK_ESCAPE && modifiers == wxMOD_NONE) return ListKey::Deselect;
    if (keyCode == 'A' && modifiers == wxMOD_CONTROL) return ListKey::SelectAll;
    if ((keyCode == WXK_DELETE || keyCode == WXK_NUMPAD_DELETE) && modifiers == wxMOD_NONE) return ListKey::Remove;
    return ListKey::None;
}

int droneMarketAmount(int heldModifiers, int stackLimit) { return heldModifiers == wxMOD_ALT ? stackLimit : 1; }

ListDrop decideDroneDrop(const DragPayload& payload, long targetRow, long rowCount, const Modifiers& mouse) {
    using K = ListDrop::Kind;
    if (payload.source == "market") return {K::MarketChoice, -1, -1, payload.value};
    if (payload.source != "drone") return {};
    const long source = payload.value;
    const bool sourceShown = source >= 0 && source < rowCount;
    // Cloning needs no target, so it is decided before the target row is checked, and a Control
    // drop below the rows still clones.
    if (mouse.onlyControl()) return sourceShown ? ListDrop{K::CloneDrone, source} : ListDrop{};
    if (targetRow < 0 || !sourceShown || targetRow >= rowCount) return {};
    return {K::MergeDrones, source, targetRow};
}

ListDrop decideFighterDrop(const DragPayload& payload) {
    // A squadron dropped on another changes nothing.
    if (payload.source == "market") return {ListDrop::Kind::MarketChoice, -1, -1, payload.value};
    return {};
}

ListDrop decideBoosterDrop(const DragPayload& payload) { return decideFighterDrop(payload); }

ListDrop decideImplantDrop(const DragPayload& payload) {
    if (payload.source == "market") return {ListDrop::Kind::AddItem, -1, -1, payload.value};
    return {};
}

ListDrop decideProjectedDrop(const DragPayload& payload) {
    if (payload.source == "market") return {ListDrop::Kind::AddItem, -1, -1, payload.value};
    // Here the payload value is a module position and goes into `source`; `itemID` stays 0.
    if (payload.source == "fitting") return {ListDrop::Kind::FitModule, payload.value};
    return {};
}

// Each step takes off the size of the block passed. With 2 fits and 3 modules, row 4 leaves 2 and
// is module 2; row 5 leaves 3, then 0, and is drone 0 if there is one.
ProjectedRow projectedRowAt(long row, std::size_t fits, std::size_t modules, std::size_t drones, std::size_t fighters) {
    using K = ProjectedRow::Kind;
    // Tested before the cast, which would turn a negative row into a huge index.
    if (row < 0) return {};
    auto r = static_cast<std::size_t>(row);
    if (r < fits) return {K::Fit, r};
    r -= fits;
    if (r < modules) return {K::Module, r};
    r -= modules;
    if (r < drones) return {K::Drone, r};
    r -= drones;
    if (r < fighters) return {K::Fighter, r};
    return {};
}

// Alt widens the removal in two ways: the whole amount for fits and drones, the similar objects
// for modules and fighters.
ProjectedRemoval decideProjectedRemoval(ProjectedRow::Kind kind, bool alt) {
    using K = ProjectedRow::Kind;
    switch (kind) {
        case K::Fit:
        case K::Drone: return {alt ? ProjectedRemoval::kAll : 1, false};
        case K::Module:
        case K::Fighter: return {1, alt};
        case K::None: break;
    }
    return {};
}

MenuContexts projectedMenuContexts(ProjectedRow::Kind kind, const std::optional<std::string>& chargeCategory,
                                   const std::string& projectedItem) {
    using K = ProjectedRow::Kind;
    MenuContexts out;
    switch (kind) {
        case K::Module:
            out.emplace_back("projectedModule", projectedItem);
            if (chargeCategory) out.emplace_back("projectedCharge", *chargeCategory);
            break;
        case K::Drone: out.emplace_back("projectedDrone", projectedItem); break;
        case K::Fighter: out.emplace_back("projectedFighter", projectedItem); break;
        case K::Fit: out.emplace_back("projectedFit", projectedItem); break;
        case K::None: break;
    }
    out.emplace_back("projected", std::nullopt);
    return out;
}

MenuContexts commandMenuContexts(bool onFit, const std::string& commandFit) {
    MenuContexts out;
    if (onFit) out.emplace_back("commandFit", commandFit);
    out.emplace_back("commandView", std::nullopt);
    return out;
}

}  // namespace altrix::gui::additions
