// Module: which states a module may take, how a click changes its state, and the checks that
// decide whether it may sit on a fit.

#include "morvast/gamedata.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <array>

namespace morvast {
namespace {

using State = FittingModuleState;

bool itemHasEffectType(const gamedata::Item& item, std::string_view type) {
    for (const auto& effect : item.effects())
        if (effect->isType(type)) return true;
    return false;
}

// A missing item or group yields an empty string, so two modules without a group compare as being
// in the same one.
std::string groupNameOf(const gamedata::Item* item) {
    if (!item) return {};
    auto group = item->group();
    return group ? group->name : std::string();
}

// The state a plain click leads to, per current state; a missing entry leads to offline.
struct ClickTable {
    std::array<std::optional<State>, 4> next;  // indexed by state + 1
};
// The columns are the current states offline, online, active, overheated. A local click thus
// switches between online and active, and takes an overheated module back to active.
constexpr ClickTable kLocalMap{{State::ONLINE, State::ACTIVE, State::ONLINE, State::ACTIVE}};
// A projected module skips online: it switches between active and offline.
constexpr ClickTable kProjectedMap{{State::ACTIVE, State::ACTIVE, State::OFFLINE, State::ACTIVE}};
// System effects only switch between offline and online, matching isValidState(), which refuses
// them anything higher.
constexpr ClickTable kProjectedSystem{{State::ONLINE, State::OFFLINE, std::nullopt, std::nullopt}};

// Energy neutralisers and nosferatus work even on targets that refuse offensive modules.
constexpr std::array<std::string_view, 4> kDrainEffects{"leech", "energyNosferatuFalloff", "energyDestabilizationNew",
                                                        "energyNeutralizerFalloff"};

}  // namespace

bool Module::isCapitalSize() const { return getModifiedItemAttr("volume") >= 4000.0; }

bool Module::isProjected() const { return owner_ && owner_->projectedModules.contains(this); }

std::optional<int> Module::getModPosition(const Fit* fit) const {
    if (!fit) return std::nullopt;
    // The projected list is searched only when this fit owns the module and holds it as projected;
    // otherwise the position refers to the fitted modules. An unknown module has no position.
    std::optional<std::size_t> index = (owner_ == fit && isProjected()) ? fit->projectedModules.indexOf(this)
                                                                         : fit->modules.indexOf(this);
    if (!index) return std::nullopt;
    return static_cast<int>(*index);
}

// Takes a plain int so that getMaxState() can count through the states and out-of-range numbers
// are simply refused. An empty slot goes no higher than ONLINE, and OFFLINE passes for every
// module.
bool Module::isValidState(int state) const {
    if (state < toInt(State::OFFLINE) || state > toInt(State::OVERHEATED)) return false;
    if (isEmpty()) return state <= toInt(State::ONLINE);
    if (state >= toInt(State::ACTIVE)) {
        if (!itemHasEffectType(*item_, "active") || activationBlocked()) return false;
    }
    if (state == toInt(State::OVERHEATED) && !itemHasEffectType(*item_, "overheat")) return false;
    if (state > toInt(State::ONLINE) && hasSlot_ && slot_ == FittingSlot::SYSTEM) return false;
    return true;
}

bool Module::activationBlocked() const {
    return !isEmpty() && getModifiedItemAttr(fixedKey<"activationBlocked">()) > 0;
}

FittingModuleState Module::getMaxState(std::optional<FittingModuleState> proposedState) const {
    // Walks down from the top and returns the first valid state at or below the proposal.
    // Proposing OVERHEATED for a module that can be active but has no overheat effect gives
    // ACTIVE.
    for (int s = toInt(State::OVERHEATED); s >= toInt(State::OFFLINE); --s) {
        if (proposedState && s > toInt(*proposedState)) continue;
        if (isValidState(s)) return static_cast<State>(s);
    }
    return State::OFFLINE;
}

FittingModuleState Module::getProposedState(const Module& module, std::string_view click,
                                            std::optional<FittingModuleState> proposedState) {
    // Comes before the click is considered: empty slots and subsystems stay online whatever is
    // asked. After that an explicit proposed state outranks the click.
    if (module.isEmpty() || module.slot() == FittingSlot::SUBSYSTEM) return State::ONLINE;
    if (proposedState) return module.getMaxState(proposedState);
    if (click == "right") return module.getMaxState(State::OVERHEATED);
    if (click == "ctrl") return State::OFFLINE;

    const ClickTable& table = (module.hasSlot() && module.slot() == FittingSlot::SYSTEM) ? kProjectedSystem
                              : module.projected()                                      ? kProjectedMap
                                                                                        : kLocalMap;
    State current = module.state();
    State next = table.next[static_cast<std::size_t>(toInt(current) + 1)].value_or(State::OFFLINE);
    // Without this, a click on an online module that cannot be activated would be lowered from
    // ACTIVE back to ONLINE and change nothing. Sending it to offline keeps the click a toggle.
    if (!module.isValidState(next) && current == State::ONLINE) next = State::OFFLINE;
    return module.getMaxState(next);
}

// An empty result means no limit was found; a value is the state the module has to drop to. States
// below ONLINE and empty modules are never limited.
std::optional<FittingModuleState> Module::canHaveState(FittingModuleState state, const Fit* projectedOnto) const {
    if (!atLeast(state, State::ONLINE) || isEmpty()) return std::nullopt;

    if (!projectedOnto) {
        double maxOnline = getModifiedItemAttr(fixedKey<"maxGroupOnline">());
        double maxActive = getModifiedItemAttr(fixedKey<"maxGroupActive">());
        if (maxOnline == 0.0 && maxActive == 0.0) return std::nullopt;
        if (!owner_) return std::nullopt;
        const std::string group = groupNameOf(item_.get());
        std::optional<State> result;
        int online = 0;
        int active = 0;
        // Counts the states the modules hold at the moment, this module included if it is on the
        // fit; the state argument plays no part in the count.
        for (const auto& other : owner_->modules) {
            if (!other || other->isEmpty() || groupNameOf(other->item_.get()) != group) continue;
            if (atLeast(other->state_, State::ONLINE)) ++online;
            if (atLeast(other->state_, State::ACTIVE)) ++active;
            // OFFLINE is the strictest answer, so the search can stop here. Exceeding the active
            // limit does not stop it, since a later module may still break the online limit. With
            // maxGroupActive 1 and two active modules, the result is ONLINE.
            if (maxOnline != 0.0 && online > maxOnline) {
                result = State::OFFLINE;
                break;
            }
            if (maxActive != 0.0 && active > maxActive && (!result || toInt(*result) > toInt(State::ONLINE)))
                result = State::ONLINE;
        }
        return result;
    }

    const Ship* target = projectedOnto->ship();
    if (!target) return std::nullopt;
    if (item_->offensive() && target->getModifiedItemAttr("disallowOffensiveModifiers") == 1.0) {
        // A drain effect returns at once, which also skips the assistance check below.
        for (auto name : kDrainEffects)
            if (hasEffect(name)) return std::nullopt;
        return State::OFFLINE;
    }
    if (item_->assistive() && target->getModifiedItemAttr("disallowAssistance") == 1.0) return State::OFFLINE;
    return std::nullopt;
}

void Module::rebase(ItemPtr item) {
    // The mutation (base item, mutaplasmid and values) stays, clamped again on the new item.
    Module fresh(std::move(item), baseItem(), mutaplasmid());  // validates before anything changes
    // The values must be copied before dropMutators() runs, as they are put back onto the new item
    // at the end.
    auto keptValues = mutatorValues();
    ItemPtr charge = charge_;
    item_ = std::move(fresh.item_);
    slot_ = fresh.slot_;
    hasSlot_ = fresh.hasSlot_;
    hardpoint_ = fresh.hardpoint_;
    projected_ = false;
    reloadTimeFallback_.reset();
    forceReload_ = false;
    restrictionOverridden.reset();
    cache_.reset();
    dropMutators();
    // The order matters: buildMutators() does nothing without an item store, and the kept values
    // are added last so that they replace those the build gave.
    buildItemStore(baseValuesOf(item_.get()));
    buildMutators();
    for (auto& [attribute, value] : keptValues) addMutator(std::move(attribute), value);
    charge_.reset();
    dropChargeStore();
    // The charge is checked only after the new store is in place, because isValidCharge() reads
    // charge size and groups through it. A charge the new item does not take is dropped.
    if (charge && isValidCharge(charge.get())) {
        charge_ = std::move(charge);
        buildChargeStore(baseValuesOf(charge_.get()));
    }
}

FitRefusal Module::refusal(Fit& fit, bool hardpointLimit) {
    if (!hasSlot_ || isEmpty()) return FitRefusal::NoSlot;
    const bool held = owner_ == &fit;
    // A module already on this fit occupies its slot and hardpoint, so it needs no further free
    // one; a newcomer needs one of each it uses.
    const int needed = held ? 0 : 1;
    if (fit.getSlotsFree(slot_) < needed) return FitRefusal::SlotsFull;

    // Returns the first broken rule, so the order of the checks decides which reason is reported
    // when several apply.
    auto brokenRestriction = [&]() -> FitRefusal {
        const Ship* hull = fit.ship();
        if (!hull || !fit.canFit(*item_)) return FitRefusal::Hull;
        if (!fit.isStructure() && hull->getModifiedItemAttr("isCapitalSize") != 1.0 && isCapitalSize())
            return FitRefusal::CapitalSize;
        if (slot_ == FittingSlot::SUBSYSTEM) {
            auto* own = itemModifiedAttributes();
            auto mine = own ? own->get("subSystemSlot") : std::nullopt;
            for (const auto& other : fit.modules) {
                if (!other || other.get() == this || other->isEmpty()) continue;
                auto* store = other->itemModifiedAttributes();
                auto theirs = store ? store->get("subSystemSlot") : std::nullopt;
                // Two subsystems conflict only when both have a subSystemSlot and the values are
                // equal; a missing value never clashes.
                if (theirs && mine && *theirs == *mine) return FitRefusal::SubsystemTaken;
            }
        }
        if (slot_ == FittingSlot::RIG && getModifiedItemAttr("rigSize") != hull->getModifiedItemAttr("rigSize"))
            return FitRefusal::RigSize;
        double maxGroupFitted = item_->getAttribute("maxGroupFitted", 0.0);
        if (maxGroupFitted != 0.0) {
            const auto ownPosition = getModPosition(&fit);
            const auto groupID = item_->groupID;
            int count = 0;
            for (std::size_t i = 0; i < fit.modules.size(); ++i) {
                const auto& other = fit.modules[i];
                if (!other || other->isEmpty() || other->item_->groupID != groupID) continue;
                // Skips this module's own entry, so that only the others of its group are counted.
                // With maxGroupFitted 1, a module already on the fit passes alone, but is refused
                // as soon as one other is present.
                if (ownPosition && static_cast<int>(i) == *ownPosition) continue;
                ++count;
            }
            if (count >= maxGroupFitted) return FitRefusal::GroupLimit;
        }
        if (hardpointLimit && fit.getHardpointsFree(hardpoint_) < needed)
            return hardpoint_ == FittingHardpoint::TURRET ? FitRefusal::TurretHardpoints : FitRefusal::LauncherHardpoints;
        return FitRefusal::None;
    };

    const FitRefusal broken = brokenRestriction();
    // When restrictions are ignored, the broken rule is only recorded in restrictionOverridden.
    // The slot checks at the top have already run and still refuse.
    if (fit.ignoreRestrictions) {
        restrictionOverridden = broken != FitRefusal::None;
        return FitRefusal::None;
    }
    return broken;
}

// Judges by the item alone, using its unmodified attributes, so no module needs to be built. A
// null item is limited to ONLINE.
FittingModuleState Module::activeStateLimit(const gamedata::Item* item) {
    if (!item || !item->isType("active") || item->getAttribute("activationBlocked", 0.0) > 0.0)
        return FittingModuleState::ONLINE;
    return FittingModuleState::ACTIVE;
}

}  // namespace morvast
