/*
 * Models a stack of identical drones in a fit: builds it from an item or a stored row, runs its
 * effects, and derives damage, repair, mining and hit point figures from the modified attributes.
 * Construction settles item_ first, then build makes the attribute store, applies mutators and
 * looks up the missile charge. The figures are computed on demand and the costlier ones kept in
 * caches_, which build, mutatorsChanged and clear empty. Cycle times are in milliseconds,
 * per-second figures divide by 1000. flushTo and deleteFrom keep the stack and its mutator rows in
 * step in the saved data.
 */
#include "morvast/saveddata/drone.h"

#include "morvast/db/trackedRow.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvast {
namespace {

auto droneLog() {
    static auto logger = altrix::logging::get("saveddata.drone");
    return logger;
}

std::invalid_argument badValue(double value, const char* field) {
    return std::invalid_argument(fmt::format("{} is not a valid value for {}", value, field));
}

}  // namespace

// The item is checked before build, which dereferences its base values and sets up the stores; an
// unsuitable item throws and no drone comes into being.
Drone::Drone(ItemPtr item, ItemPtr baseItem, MutaplasmidPtr mutaplasmid) {
    item_ = setUpMutation(std::move(item), std::move(baseItem), std::move(mutaplasmid));
    if (isInvalid()) throw std::invalid_argument("Passed item is not a Drone");
    build();
}

// Unlike the public constructor, this reports a bad row by logging it and returning null, so one
// unusable row need not stop a load by exception.
std::shared_ptr<Drone> Drone::fromStored(const DroneRow& row, const std::vector<MutatorRow>& mutators) {
    auto item = db::getItem(row.itemID);
    if (!item) {
        droneLog()->error("Item (id: {0}) does not exist", row.itemID);
        return nullptr;
    }
    std::shared_ptr<Drone> drone(new Drone());
    drone->baseItemID = row.baseItemID;
    drone->mutaplasmidID = row.mutaplasmidID;
    auto restored = drone->restoreMutation(row.itemID, std::move(item));
    if (!restored) return nullptr;  // the missing base item is logged
    drone->item_ = std::move(*restored);
    if (drone->isInvalid()) {
        droneLog()->error("Item (id: {0}) is not a Drone", row.itemID);
        return nullptr;
    }
    drone->ID = row.ID;
    // amount is floored at 0 first because it is the upper bound of the next clamp, and std::clamp
    // needs a bound not below 0. A row with amount 3 and amountActive 5 loads as 3 and 3; amount
    // -2 loads as 0 and 0.
    drone->amount = std::max(row.amount, 0);
    drone->amountActive = std::clamp(row.amountActive, 0, drone->amount);
    drone->projected_ = row.projected;
    drone->projectionRange = row.projectionRange;
    drone->created = row.created;
    drone->modified = row.modified;
    drone->build(mutators);
    return drone;
}

// The order matters: the store must exist before mutators attach to it, and the charge comes last
// because its type is read through that store. The constructor and rebase pass no stored rows, so
// they have no saved values to restore.
void Drone::build(const std::vector<MutatorRow>& storedMutators) {
    caches_ = {};
    buildItemStore(baseValuesOf(item_.get()));
    itemStore_->setMutators(this);
    for (const auto& row : storedMutators) restoreMutator(row.attrID, row.value, row.created, row.modified);
    loadMutators();
    // A drone that launches missiles carries them as its charge.
    charge_.reset();
    dropChargeStore();
    double missile = getModifiedItemAttr("entityMissileTypeID");
    // An attribute value of 0 means no missile. If the lookup finds no item, charge_ stays null
    // and the damage and cycle figures read the drone's own attributes instead.
    if (missile != 0.0) charge_ = db::getItem(static_cast<int>(missile));
    if (charge_) buildChargeStore(baseValuesOf(charge_.get()));
}

// Cached figures rest on attribute values that mutators change, so they are dropped together with
// the store's values.
void Drone::mutatorsChanged() {
    caches_ = {};
    // Fresh base values make the store read the mutated values again.
    if (itemStore_) itemStore_->setOriginal(itemStore_->original());
}

int Drone::itemID() const { return item_ ? item_->ID : 0; }

// Requires an item whose category is named "Drone" and whose mutation data passes
// isInvalidMutation. The constructor, fromStored and rebase each rely on this check before they
// call build.
bool Drone::isInvalid() const {
    if (!item_) return true;
    auto category = item_->category();
    if (!category || category->name != "Drone") return true;
    return isInvalidMutation();
}

void Drone::setAmount(int value) {
    if (value < 0) throw badValue(value, "amount");
    amount = value;
}

// Accepts 0 up to and including amount, so when both numbers grow, amount has to be set first:
// going from 3 active of 3 to 5 of 5 needs setAmount(5) before setAmountActive(5).
void Drone::setAmountActive(int value) {
    if (value < 0 || value > amount) throw badValue(value, "amountActive");
    amountActive = value;
}

// Looks at the drone item's own effects, not at those of its charge.
bool Drone::hasProjectedEffect() const {
    if (!item_) return false;
    for (const auto& effect : item_->effects())
        if (effect->isType("projected")) return true;
    return false;
}

// ---------------------------------------------------------------- effects

void Drone::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected,
                                        std::optional<std::optional<double>> forcedProjRange) {
    // Either the drone's own flag or the caller's request switches to projected mode, which
    // changes both the context handed to the effects and the effect type that is selected.
    bool projectedMode = projected_ || forceProjected;
    effects::EffectContext context =
        projectedMode ? effects::EffectContext(context::kProjectedDrone) : effects::EffectContext(context::kDrone);
    // The outer optional says whether the caller overrides the range and the inner one holds the
    // override. An engaged outer with an empty inner therefore forces "no range" instead of
    // falling back to projectionRange.
    std::optional<double> range = forcedProjRange ? *forcedProjRange : projectionRange;
    const char* wanted = projectedMode ? "projected" : "passive";
    if (item_) {
        for (const auto& effect : item_->effects()) {
            if (effect->runTime() != runTime || !effect->activeByDefault() || !effect->isType(wanted)) continue;
            // A grouped effect's handler accounts for the whole stack itself.
            bool grouped = effect->definition() && effect->definition()->grouped;
            // An ordinary effect of 5 active drones runs 5 times, and with none active it does not
            // run. A grouped effect runs once in both cases, and its handler is left to deal with
            // the count.
            int times = grouped ? 1 : amountActive;
            for (int i = 0; i < times; ++i) runEffect(*effect, fit, context, range);
        }
    }
    // Charge effects run once whatever the stack size, because the charge's attributes describe
    // one missile; baseVolley multiplies by amountActive later. They run in the drone charge
    // context in projected mode too, without the passive or projected filter.
    if (charge_) {
        for (const auto& effect : charge_->effects())
            if (effect->runTime() == runTime && effect->activeByDefault())
                runEffect(*effect, fit, context::kDroneCharge, range);
    }
}

// The cached figures were derived from modified attributes, so they must go when the base class
// clears its state.
void Drone::clear() {
    caches_ = {};
    EffectCarrier::clear();
}

// ---------------------------------------------------------------- cycles and damage

double Drone::cycleTime() const {
    double time = 0.0;
    // A missile drone is timed by its launch interval alone. For others the first non-zero
    // attribute wins: speed 0 and duration 5000 give 5000 ms. A result of 0 stands for "no cycle",
    // and negative values are raised to it.
    if (charge_) {
        time = getModifiedItemAttr("missileLaunchDuration");
    } else {
        for (const char* name : {"speed", "duration", "durationHighisGood"}) {
            time = getModifiedItemAttr(name);
            if (time != 0.0) break;
        }
    }
    return std::max(time, 0.0);
}

// Tests whether a damage attribute is present, not its value, so a drone whose damage is 0 still
// counts here. isDealingDamage is the test that looks at the resulting numbers.
bool Drone::dealsDamage() const {
    for (const char* name : {"emDamage", "kineticDamage", "explosiveDamage", "thermalDamage"}) {
        if (itemStore_ && itemStore_->contains(name)) return true;
        if (chargeStore_ && chargeStore_->contains(name)) return true;
    }
    return false;
}

bool Drone::mines() const { return itemStore_ && itemStore_->contains("miningAmount"); }

// Returns nothing for a zero cycle time; getDps, getRemoteReps and miningStats rely on that to
// avoid dividing by zero. Drones have no reload here, so the override has no influence and the
// cycle repeats without end.
std::optional<utils::CycleInfo> Drone::getCycleParameters(std::optional<bool> /*reloadOverride*/) const {
    double time = cycleTime();
    if (time == 0.0) return std::nullopt;
    return utils::CycleInfo(time, 0.0, utils::kInfiniteCycles, false);
}

// Holds the volley of the active drones without a target profile, so one cached value serves every
// profile. With a charge the damage comes from the missile, but the multiplier is still the
// drone's. With emDamage 20, multiplier 1.5 and 5 active, the factor is 7.5 and the EM volley 150.
const utils::DmgTypes& Drone::baseVolley() const {
    if (!caches_.volley) {
        auto read = [this](const char* name) {
            return charge_ ? getModifiedChargeAttr(name) : getModifiedItemAttr(name);
        };
        double factor = amountActive * getModifiedItemAttr("damageMultiplier", 1.0);
        caches_.volley = utils::DmgTypes(read("emDamage") * factor, read("thermalDamage") * factor,
                                         read("kineticDamage") * factor, read("explosiveDamage") * factor);
    }
    return *caches_.volley;
}

// The key is the time offset within the cycle. Both returns hold an entry at 0.0, which is what
// lets getVolley call at(0.0) without a check.
std::map<double, utils::DmgTypes> Drone::getVolleyParameters(ProfilePtr targetProfile) const {
    if (!dealsDamage() || amountActive <= 0) return {{0.0, utils::DmgTypes()}};
    // Works on a copy, since setting the profile on the cached volley would leak it into later
    // calls with another profile.
    utils::DmgTypes volley = baseVolley();
    volley.setProfile(std::move(targetProfile));
    return {{0.0, std::move(volley)}};
}

utils::DmgTypes Drone::getVolley(ProfilePtr targetProfile) const {
    return getVolleyParameters(std::move(targetProfile)).at(0.0);
}

// Spreads one volley over the cycle: 300 damage every 4000 ms is 75 per second. Without damage or
// without a cycle the result is zero, but it still carries the profile.
utils::DmgTypes Drone::getDps(ProfilePtr targetProfile) const {
    utils::DmgTypes volley = getVolley(targetProfile);
    auto cycle = getCycleParameters();
    if (!volley || !cycle) {
        utils::DmgTypes zero;
        zero.setProfile(std::move(targetProfile));
        return zero;
    }
    utils::DmgTypes dps = volley / (cycleTime() / 1000.0);
    dps.setProfile(std::move(targetProfile));
    return dps;
}

bool Drone::isDealingDamage() const { return getVolley().total() > 0.0; }

// Judges by the item's effects, where dealsDamage judges by attributes. With ignoreState a stack
// with no active drones can qualify too.
bool Drone::canDealDamage(bool ignoreState) const {
    if (!item_) return false;
    bool damaging = false;
    for (const auto& effect : item_->effects())
        if (effect->dealsDamage()) damaging = true;
    return damaging && (ignoreState || amountActive > 0);
}

// ---------------------------------------------------------------- repairs and mining

const Drone::RepAmounts& Drone::baseRepAmounts(bool ignoreState) const {
    // Two slots are needed because the counts differ: slot 0 covers the active drones and slot 1
    // the whole stack. With armorDamageAmount 40, 3 active of 5, they hold 120 and 200.
    auto& slot = caches_.reps[ignoreState ? 1 : 0];
    if (!slot) {
        RepAmounts amounts;
        int counted = ignoreState ? amount : amountActive;
        if (counted > 0) {
            double shield = getModifiedItemAttr("shieldBonus") * counted;
            double armor = getModifiedItemAttr("armorDamageAmount") * counted;
            double hull = getModifiedItemAttr("structureDamageAmount") * counted;
            if (shield != 0.0) amounts.shield = shield;
            // Armour and hull share one entry, as they land at the same moment; a layer with no
            // repair is 0 in the pair. Nothing is set when both are 0, so callers can tell "no
            // repairs" from the missing entry.
            if (armor != 0.0 || hull != 0.0) amounts.armorHull = std::make_pair(armor, hull);
        }
        slot = amounts;
    }
    return *slot;
}

// Uses += so that with a cycle time of 0, where both offsets are 0.0, shield and armour amounts
// merge into one entry instead of one replacing the other.
std::map<double, utils::RRTypes> Drone::getRepAmountParameters(bool ignoreState) const {
    const RepAmounts& amounts = baseRepAmounts(ignoreState);
    std::map<double, utils::RRTypes> out;
    // Shield boosts land when the cycle starts, armour and hull repairs when it ends.
    if (amounts.shield) out[0.0] += utils::RRTypes{*amounts.shield, 0.0, 0.0, 0.0};
    if (amounts.armorHull) out[cycleTime()] += utils::RRTypes{0.0, amounts.armorHull->first, amounts.armorHull->second, 0.0};
    return out;
}

// Adds up the repairs of all offsets in one cycle and divides by its length in seconds: 200 armour
// per 5000 ms cycle gives 40 per second. No cycle or no repairs gives an empty result.
utils::RRTypes Drone::getRemoteReps(bool ignoreState) const {
    auto cycle = getCycleParameters();
    auto amounts = getRepAmountParameters(ignoreState);
    if (!cycle || amounts.empty() || cycle->averageTime() == 0.0) return {};
    utils::RRTypes total;
    for (const auto& [offset, rr] : amounts) total += rr;
    return total / (cycleTime() / 1000.0);
}

bool Drone::isRemoteRepping(bool ignoreState) const {
    for (const auto& [offset, rr] : getRepAmountParameters(ignoreState))
        if (rr) return true;
    return false;
}

// Computes yield and drain per second together, because drain builds on yield, and caches a pair
// for each ignoreState value. A stack of 5 with miningAmount 60 and a 60000 ms cycle yields 60 * 5
// / 60 = 5 per second. Without a cycle both stay 0.
const std::pair<double, double>& Drone::miningStats(bool ignoreState) const {
    auto& slot = caches_.mining[ignoreState ? 1 : 0];
    if (!slot) {
        double yield = 0.0, drain = 0.0;
        if ((ignoreState || amountActive > 0) && mines()) {
            auto cycle = getCycleParameters();
            // The whole stack mines, launched or not.
            if (cycle) yield = getModifiedItemAttr("miningAmount") * amount / (cycleTime() / 1000.0);
            // The attribute is a percentage, clamped to a share from 0 to 1. At 50 with a wasted
            // volume multiplier of 1, a yield of 5 drains 5 * 1.5 = 7.5 per second.
            double waste = std::clamp(getModifiedItemAttr("miningWasteProbability") / 100.0, 0.0, 1.0);
            drain = yield * (1.0 + waste * getModifiedItemAttr("miningWastedVolumeMultiplier"));
        }
        slot = std::make_pair(yield, drain);
    }
    return *slot;
}

// The two getters share one cached pair: the first is what is gained, the second what is taken
// out, waste included.
double Drone::getMiningYPS(bool ignoreState) const { return miningStats(ignoreState).first; }
double Drone::getMiningDPS(bool ignoreState) const { return miningStats(ignoreState).second; }

// ---------------------------------------------------------------- ranges and hit points

std::optional<double> Drone::maxRange() const {
    // The order is a priority list: the first non-zero attribute is the range, so reordering the
    // names changes the answer for an item that has several.
    for (const char* name : {"shieldTransferRange", "powerTransferRange", "energyDestabilizationRange", "empFieldRange",
                             "ecmBurstRange", "maxRange", "ECMRangeOptimal"}) {
        double value = getModifiedItemAttr(name);
        if (value != 0.0) return value;
    }
    // Reached when the drone has no range attribute of its own: missile flight time in seconds
    // times speed. An explosionDelay of 10000 ms at maxVelocity 2000 gives 20000.
    if (charge_) return getModifiedChargeAttr("explosionDelay") / 1000.0 * getModifiedChargeAttr("maxVelocity");
    return std::nullopt;
}

std::optional<double> Drone::falloff() const {
    for (const char* name : {"falloff", "falloffEffectiveness"}) {
        double value = getModifiedItemAttr(name);
        if (value != 0.0) return value;
    }
    // Empty means that neither attribute has a non-zero value, so a falloff of 0 is not reported
    // as a number.
    return std::nullopt;
}

std::map<std::string, double> Drone::hp() const {
    return {{"shield", getModifiedItemAttr("shieldCapacity")},
            {"armor", getModifiedItemAttr("armorHP")},
            {"hull", getModifiedItemAttr("hp")}};
}

// Effective hit points depend on the damage pattern of the owning fit; with no owner or no pattern
// the raw hit points stand in, under the same three keys.
std::map<std::string, double> Drone::ehp() const {
    if (!caches_.ehp) {
        auto pattern = owner_ ? owner_->damagePattern() : nullptr;
        caches_.ehp = pattern ? pattern->calculateEhp(*this) : hp();
    }
    return *caches_.ehp;
}

// This is the peak rate, reached at a quarter of capacity, where sqrt(x) * (1 - sqrt(x)) is
// greatest. Capacity 1000 with a recharge time of 100000 ms gives tau 100 and 2.5 * 1000 / 100 =
// 25 per second. The zero check guards the division.
double Drone::calculateShieldRecharge() const {
    double tau = getModifiedItemAttr("shieldRechargeRate") / 1000.0;
    if (tau == 0.0) return 0.0;
    // 10 / tau * sqrt(0.25) * (1 - sqrt(0.25)) * capacity
    return 2.5 * getModifiedItemAttr("shieldCapacity") / tau;
}

// ---------------------------------------------------------------- fitting checks

bool Drone::fits(const Fit& fit) const {
    // A fit without a ship accepts no drone. A ship that names no allowed group takes any; once it
    // names one, an item without a group is refused.
    Ship* ship = fit.ship();
    if (!ship || !item_) return false;
    std::vector<int> allowed;
    for (const char* name : {"allowedDroneGroup1", "allowedDroneGroup2"}) {
        double group = ship->getModifiedItemAttr(name);
        if (group != 0.0) allowed.push_back(static_cast<int>(group));
    }
    if (allowed.empty()) return true;
    return item_->groupID && std::find(allowed.begin(), allowed.end(), *item_->groupID) != allowed.end();
}

bool Drone::canBeApplied(const Fit& projectedOnto) const { return itemCanBeApplied(item_.get(), projectedOnto); }

// Static, so an item can be tested before a drone is made from it. With no item or no ship there
// is nothing to forbid, and the answer is true.
bool Drone::itemCanBeApplied(const gamedata::Item* item, const Fit& projectedOnto) {
    Ship* ship = projectedOnto.ship();
    if (!item || !ship) return true;
    // A ship that refuses offensive modifiers still lets through items with one of the listed
    // drain effects. Passing here is not final, since the assistance rule below is tested
    // separately.
    if (item->offensive() && ship->getModifiedItemAttr("disallowOffensiveModifiers") == 1.0) {
        const auto& effects = item->effects();
        bool drains = false;
        for (const char* name : {"leech", "energyNosferatuFalloff", "energyDestabilizationNew", "energyNeutralizerFalloff"})
            if (effects.contains(name)) drains = true;
        if (!drains) return false;
    }
    if (item->assistive() && ship->getModifiedItemAttr("disallowAssistance") == 1.0) return false;
    return true;
}

// ---------------------------------------------------------------- copies

std::shared_ptr<Drone> Drone::copy() const {
    // Rebuilds the twin through the constructor and then carries over the mutated values.
    // Identifier, timestamps, owner and projected flag are not copied, so the twin is a separate
    // record from this one.
    auto twin = std::make_shared<Drone>(item_, baseItem(), mutaplasmid());
    twin->amount = amount;
    twin->amountActive = amountActive;
    twin->projectionRange = projectionRange;
    applyMutatorsTo(*twin);
    return twin;
}

// Replaces the item while keeping counts, range and mutated values. The values are read at the
// start because dropMutators discards them, and are added again after build has made the new
// store.
void Drone::rebase(ItemPtr item) {
    int keptAmount = amount, keptActive = amountActive;
    auto keptRange = projectionRange;
    auto keptValues = mutatorValues();
    ItemPtr newItem = setUpMutation(std::move(item), baseItem(), mutaplasmid());
    // isInvalid inspects item_, so the new item has to be put in place before it can be judged. On
    // failure the old item returns and the exception leaves before mutators or stores are touched.
    ItemPtr oldItem = std::exchange(item_, std::move(newItem));
    if (isInvalid()) {
        item_ = std::move(oldItem);
        throw std::invalid_argument("Passed item is not a Drone");
    }
    dropMutators();
    build();
    amount = keptAmount;
    amountActive = keptActive;
    projectionRange = keptRange;
    for (auto& [attribute, value] : keptValues) addMutator(std::move(attribute), value);
}

// ---------------------------------------------------------------- saved data

std::string Drone::repr() const {
    return fmt::format("Drone(ID={}, name={}) at {}", itemID(), item_ ? item_->name : std::string("None"),
                       static_cast<const void*>(this));
}

void Drone::flushTo(SQLite::Database& db) {
    // A drone outside a stored fit has no fitID to write, so it is passed over without an error.
    if (!owner_ || !owner_->ID || !item_) return;
    // The values passed to writeTrackedRow must follow this column order one for one; a new column
    // needs its value at the same place.
    static constexpr db::Column columns[] = {"fitID",        "itemID",    "baseItemID",      "mutaplasmidID", "amount",
                                             "amountActive", "projected", "projectionRange", "position"};
    // The stack's place in the fit's list, so that the list loads back in its order.
    const auto position = (projected_ ? owner_->projectedDrones : owner_->drones).positionOf(this);
    db::writeTrackedRow(db, "drones", "groupID", columns,
                        {static_cast<std::int64_t>(*owner_->ID), static_cast<std::int64_t>(item_->ID),
                         db::optionalValue(baseItemID), db::optionalValue(mutaplasmidID),
                         static_cast<std::int64_t>(amount), static_cast<std::int64_t>(amountActive),
                         static_cast<std::int64_t>(projected_ ? 1 : 0), db::optionalValue(projectionRange),
                         db::optionalValue(position)},
                        {ID, created, modified, *this});
    // Comes after the stack's own row because the mutator rows refer to its identifier, which a
    // new drone lacks until that row is written.
    flushMutators(db, "mutatorsDrones", "groupID", *ID);
}

void Drone::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    // The mutator rows are found through the stack's identifier, so they go first, while ID is
    // still set.
    deleteMutators(db, "mutatorsDrones", "groupID", *ID);
    SQLite::Statement q(db, "DELETE FROM drones WHERE groupID = ?");
    q.bind(1, *ID);
    q.exec();
    // Takes the identifier before the reset below. With ID empty, a second deleteFrom returns at
    // once.
    db::keepUntilCommit(*this, ID);
    ID.reset();
}

}  // namespace morvast
