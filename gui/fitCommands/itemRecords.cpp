// Records of drone stacks, fighter squadrons, implants, boosters and cargo, their conversions
// both ways, the drone stack limit and the searches for similar modules and fighters.

#include "gui/fitCommands/helpers.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

namespace altrix::fitCommands {

namespace {
// The logger is fetched on the first call, not at program load, and kept in a local static; later
// calls get the same object.
auto& itemRecordsLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.helpers");
    return logger;
}

// A stream would print a bool as 1 or 0, so the other overloads hand their bool values to this
// one.
std::string text(bool value) { return value ? "True" : "False"; }

// An unset value reads "None", which keeps it apart in the text from a set zero or false.
template <class T>
std::string text(const std::optional<T>& value) {
    if (!value) return "None";
    std::ostringstream out;
    if constexpr (std::is_same_v<T, bool>)
        out << text(*value);
    else
        out << *value;
    return out.str();
}

// std::map iterates by ascending key, so equal contents give equal text: {3: true, 1: false}
// becomes "{1: False, 3: True}", and an empty map becomes "{}".
template <class K, class V>
std::string text(const std::map<K, V>& values) {
    std::ostringstream out;
    out << "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        out << (first ? "" : ", ") << key << ": ";
        if constexpr (std::is_same_v<V, bool>)
            out << text(value);
        else
            out << value;
        first = false;
    }
    out << "}";
    return out.str();
}

// Being more specialised than the plain optional template, this overload is the one chosen for an
// optional map. The plain one could not compile for it, since a map has no stream operator.
template <class K, class V>
std::string text(const std::optional<std::map<K, V>>& values) {
    return values ? text(*values) : std::string("None");
}

// Builds the saved object of the item; none, with the warning, when the item is missing or the
// object refuses it.
template <class T, class... Extra>
std::shared_ptr<T> build(int itemID, const service::Market::ItemPtr& item, Extra&&... extra) {
    std::shared_ptr<T> object;
    try {
        // Only std::invalid_argument counts as a refusal by the object; other exceptions, such as
        // a failed allocation, pass on to the caller.
        if (item) object = std::make_shared<T>(item, std::forward<Extra>(extra)...);
    } catch (const std::invalid_argument&) {
        object.reset();
    }
    // A missing item and a refused one meet here with a null object. The ID comes in as its own
    // argument because the item it belongs to may be null.
    if (!object) itemRecordsLog()->warn("Invalid item: {}", itemID);
    return object;
}
}  // namespace

// ---------------------------------------------------------------- records from saved objects

std::optional<DroneInfo> fromDrone(const morvast::Drone* drone) {
    if (!drone) return std::nullopt;
    DroneInfo info;
    info.amount = drone->amount;
    info.amountActive = drone->amountActive;
    info.itemID = drone->itemID();
    // These two IDs and the mutator values below are what toDrone needs to rebuild a mutated
    // drone.
    info.baseItemID = drone->baseItemID;
    info.mutaplasmidID = drone->mutaplasmidID;
    for (const auto& [attrID, mutator] : drone->mutators())
        if (mutator) info.mutations[attrID] = mutator->value();
    info.projectionRange = drone->projectionRange;
    return info;
}

std::optional<FighterInfo> fromFighter(const morvast::Fighter* fighter) {
    if (!fighter) return std::nullopt;
    FighterInfo info;
    info.itemID = fighter->itemID();
    info.amount = fighter->amount();
    info.state = fighter->active;
    // The map is created even when the fighter has no abilities, so such a record holds an empty
    // map ("{}" in the text form) and not an unset one ("None").
    info.abilities.emplace();
    for (const auto& ability : fighter->abilities()) (*info.abilities)[ability.effectID] = ability.active;
    info.projectionRange = fighter->projectionRange;
    return info;
}

std::optional<ImplantInfo> fromImplant(const morvast::Implant* implant) {
    return ImplantInfo::fromImplant(implant);
}

std::optional<BoosterInfo> fromBooster(const morvast::Booster* booster) {
    return BoosterInfo::fromBooster(booster);
}

std::optional<CargoInfo> fromCargo(const morvast::Cargo* cargo) {
    if (!cargo) return std::nullopt;
    return CargoInfo{cargo->itemID(), cargo->amount};
}

// ---------------------------------------------------------------- saved objects from records

std::shared_ptr<morvast::Drone> toDrone(const DroneInfo& info) {
    auto& market = service::Market::getInstance();
    auto item = market.getItem(info.itemID);
    service::Market::ItemPtr baseItem;
    morvast::Drone::MutaplasmidPtr mutaplasmid;
    // Both IDs are needed for a mutated drone. With only one of them set, the base item and the
    // mutaplasmid both stay null and the constructor gets neither.
    if (info.baseItemID && info.mutaplasmidID) {
        baseItem = market.getItem(*info.baseItemID);
        mutaplasmid = morvast::db::getDynamicItem(*info.mutaplasmidID);
    }
    auto drone = build<morvast::Drone>(info.itemID, item, baseItem, mutaplasmid);
    if (!drone) return nullptr;
    // Values can be put in only once the drone exists. A recorded attribute for which the new
    // drone has no mutator is dropped without a warning.
    for (const auto& [attrID, value] : info.mutations)
        if (auto* mutator = drone->mutator(attrID)) mutator->setValue(value);
    // A record that came from a stack always holds a valid pair; anything else is refused
    // rather than left half-built.
    if (info.amount < 0 || info.amountActive < 0 || info.amountActive > info.amount) {
        // With an amount of 5, an active count of 6 or -1 ends here, while 0 and 5 pass. The
        // active count is logged first, so the first case reads "6/5".
        itemRecordsLog()->warn("Invalid amounts {}/{} for drone {}", info.amountActive, info.amount, info.itemID);
        return nullptr;
    }
    // The total goes in before the active part, so that setAmountActive already meets the stack's
    // final size.
    drone->setAmount(info.amount);
    drone->setAmountActive(info.amountActive);
    drone->projectionRange = info.projectionRange;
    return drone;
}

std::shared_ptr<morvast::Fighter> toFighter(const FighterInfo& info) {
    auto fighter = build<morvast::Fighter>(info.itemID, service::Market::getInstance().getItem(info.itemID));
    if (!fighter) return nullptr;
    // Amount, state and abilities are optional in the record; one that is unset leaves what the
    // constructor gave the fighter.
    if (info.amount) fighter->setAmount(*info.amount);
    if (info.state) fighter->active = *info.state;
    if (info.abilities) {
        // The loop runs over the fighter's own abilities and looks each up by effect ID. An
        // ability the record does not name keeps its initial state, and a recorded ID the fighter
        // lacks is ignored.
        for (auto& ability : fighter->abilities())
            if (auto it = info.abilities->find(ability.effectID); it != info.abilities->end())
                ability.active = it->second;
    }
    fighter->projectionRange = info.projectionRange;
    return fighter;
}

std::shared_ptr<morvast::Implant> toImplant(const ImplantInfo& info) {
    auto implant = build<morvast::Implant>(info.itemID, service::Market::getInstance().getItem(info.itemID));
    if (!implant) return nullptr;
    // An unset state keeps the one the new implant starts with.
    if (info.state) implant->active = *info.state;
    return implant;
}

std::shared_ptr<morvast::Booster> toBooster(const BoosterInfo& info) {
    auto booster = build<morvast::Booster>(info.itemID, service::Market::getInstance().getItem(info.itemID));
    if (!booster) return nullptr;
    // Unlike an implant's, a booster's state is written without a check for being set. Side
    // effects are then matched by effect ID, as fighter abilities are.
    booster->active = info.state;
    for (auto& side : booster->sideEffects())
        if (auto it = info.sideEffects.find(side.effectID); it != info.sideEffects.end()) side.active = it->second;
    return booster;
}

std::shared_ptr<morvast::Cargo> toCargo(const CargoInfo& info) {
    // Any item may be cargo; only a missing one is refused.
    auto cargo = build<morvast::Cargo>(info.itemID, service::Market::getInstance().getItem(info.itemID));
    // A null cargo has already been warned about in build().
    if (cargo) cargo->amount = info.amount;
    return cargo;
}

// ---------------------------------------------------------------- text forms

std::string describeRecord(const DroneInfo& info) {
    // The mutation fields appear even when unset, the projection range only when set. A plain
    // stack reads "<DroneInfo(itemID=10, amount=5, amountActive=3, baseItemID=None,
    // mutaplasmidID=None, mutations={})>".
    std::ostringstream out;
    out << "<DroneInfo(itemID=" << info.itemID << ", amount=" << info.amount << ", amountActive=" << info.amountActive
        << ", baseItemID=" << text(info.baseItemID) << ", mutaplasmidID=" << text(info.mutaplasmidID)
        << ", mutations=" << text(info.mutations);
    if (info.projectionRange) out << ", projectionRange=" << *info.projectionRange;
    out << ")>";
    return out.str();
}

std::string describeRecord(const FighterInfo& info) {
    std::ostringstream out;
    out << "<FighterInfo(itemID=" << info.itemID << ", amount=" << text(info.amount) << ", state=" << text(info.state)
        << ", abilities=" << text(info.abilities);
    if (info.projectionRange) out << ", projectionRange=" << *info.projectionRange;
    out << ")>";
    return out.str();
}

std::string describeRecord(const ImplantInfo& info) {
    return "<ImplantInfo(itemID=" + std::to_string(info.itemID) + ", state=" + text(info.state) + ")>";
}

std::string describeRecord(const BoosterInfo& info) {
    return "<BoosterInfo(itemID=" + std::to_string(info.itemID) + ", state=" + text(info.state) +
           ", sideEffects=" + text(info.sideEffects) + ")>";
}

std::string describeRecord(const CargoInfo& info) {
    return "<CargoInfo(itemID=" + std::to_string(info.itemID) + ", amount=" + std::to_string(info.amount) + ")>";
}

// ---------------------------------------------------------------- drone stack limit

int droneStackLimit(const morvast::Fit& fit, int itemID) {
    // The ID is resolved here and the overload below does the work; it accepts a null item.
    return droneStackLimit(fit, service::Market::getInstance().getItem(itemID));
}

int droneStackLimit(const morvast::Fit& fit, const std::shared_ptr<const morvast::gamedata::Item>& item) {
    // Five is a floor that the ship can only raise: a maxActiveDrones of 3 still gives 5, while 10
    // gives 10. The cast drops any fraction.
    int hardLimit = 5;
    if (const auto* ship = fit.ship())
        hardLimit = std::max(hardLimit, static_cast<int>(ship->getModifiedItemAttr("maxActiveDrones")));
    // A release limit of zero or less means no limit from that side, which is also how a null item
    // is treated. With a hard limit of 5, a release limit of 2 gives 2, while 8 or 0 gives 5.
    const int releaseLimit = item ? fit.getReleaseLimitForDrone(*item) : 0;
    return releaseLimit <= 0 ? hardLimit : std::min(hardLimit, releaseLimit);
}

// ---------------------------------------------------------------- similar items

std::vector<int> getSimilarModPositions(std::span<const std::shared_ptr<morvast::Module>> mods,
                                        const morvast::Module& mainMod) {
    // What the main module is compared by (group, market group and effect names) is gathered once,
    // before the loop. Without an item these stay unset, and then only the main module itself can
    // match.
    auto& market = service::Market::getInstance();
    const auto& mainItem = mainMod.item();
    std::optional<int> mainGroupID, mainMarketGroupID;
    // A set makes the comparison independent of the order in which an item lists its effects.
    std::set<std::string> mainEffects;
    if (mainItem) {
        if (auto group = market.getGroupByItem(mainItem)) mainGroupID = group->ID;
        if (auto marketGroup = market.getMarketGroupByItem(mainItem)) mainMarketGroupID = marketGroup->ID;
        for (const auto& effect : mainItem->effects()) mainEffects.insert(effect->name);
    }
    std::vector<int> positions;
    for (std::size_t position = 0; position < mods.size(); ++position) {
        const auto& mod = mods[position];
        // Skipped slots still count as positions: for the same module in the first and third slot
        // with an empty one between, the result is 0 and 2. The check also comes before the item
        // is dereferenced.
        if (!mod || mod->isEmpty()) continue;
        // The same object or the same item ID settles the match without asking the market.
        bool similar = mod.get() == &mainMod || (mainItem && mod->item()->ID == mainItem->ID);
        // A different item must share both groups, so when either is unknown for the main module
        // there is nothing further to compare.
        if (!similar && mainGroupID && mainMarketGroupID) {
            auto group = market.getGroupByItem(mod->item());
            auto marketGroup = market.getMarketGroupByItem(mod->item());
            if (group && marketGroup && group->ID == *mainGroupID && marketGroup->ID == *mainMarketGroupID) {
                std::set<std::string> effects;
                for (const auto& effect : mod->item()->effects()) effects.insert(effect->name);
                // The sets must be equal: a module with all the main effects and one more is not
                // similar.
                similar = effects == mainEffects;
            }
        }
        if (similar) positions.push_back(static_cast<int>(position));
    }
    // The positions are ascending; a caller that removes entries by them needs the reverse order,
    // which highestFirst gives.
    return positions;
}

std::vector<std::shared_ptr<morvast::Fighter>> getSimilarFighters(
    std::span<const std::shared_ptr<morvast::Fighter>> fighters, const morvast::Fighter& mainFighter) {
    auto& market = service::Market::getInstance();
    // Only the IDs are collected, so two fighters with the same abilities match even when
    // different ones are switched on.
    const auto abilityIDs = [](const morvast::Fighter& fighter) {
        std::set<int> ids;
        for (const auto& ability : fighter.abilities()) ids.insert(ability.effectID);
        return ids;
    };
    std::optional<int> mainGroupID;
    if (mainFighter.item())
        if (auto group = market.getGroupByItem(mainFighter.item())) mainGroupID = group->ID;
    const auto mainAbilities = abilityIDs(mainFighter);
    std::vector<std::shared_ptr<morvast::Fighter>> similar;
    for (const auto& fighter : fighters) {
        if (!fighter) continue;
        // Both items are checked before their IDs are read, so a fighter without an item can match
        // only as the main fighter itself.
        bool match = fighter.get() == &mainFighter ||
                     (fighter->item() && mainFighter.item() && fighter->item()->ID == mainFighter.item()->ID);
        // Two fighters without abilities have equal, empty sets; without the check for emptiness,
        // the group alone would make them similar. Unlike for modules, the market group plays no
        // part.
        if (!match && mainGroupID && fighter->item() && !mainAbilities.empty()) {
            auto group = market.getGroupByItem(fighter->item());
            match = group && group->ID == *mainGroupID && abilityIDs(*fighter) == mainAbilities;
        }
        if (match) similar.push_back(fighter);
    }
    return similar;
}

}  // namespace altrix::fitCommands
