/*
 * Models a fighter squadron: which abilities of its item are switched on, how they act on a fit,
 * and what damage they deal over time. Construction and loading both end up in build(), which
 * matches the abilities to the item's effects and makes the attribute stores; the calculation then
 * runs the active abilities' effects one pass at a time. Damage goes from an ability's volley
 * through a cycle plan per effect ID to damage per second, where the squadron picks the better of
 * two plans. Volleys and effective hit points are cached, so clear() has to come before a new
 * calculation.
 */
#include "morvast/saveddata/fighter.h"

#include "morvast/db/db.h"
#include "morvast/db/trackedRow.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace morvast {
namespace {

auto fighterLog() {
    static auto logger = altrix::logging::get("saveddata.fighter");
    return logger;
}

constexpr std::string_view kBombPrefix = "fighterAbilityLaunchBomb";

bool isFighterItem(const gamedata::Item* item) {
    if (!item) return false;
    auto category = item->category();
    return category && category->name == "Fighter";
}

// The charge figures of a squadron role: shots before it must refuel, and the time to rearm one
// shot. The cycle plans read zero shots as "no limit", and a role that is not listed gets zero for
// both.
struct RoleRow {
    int role;
    int shots;
    double rearmPerShot;  // ms
};
constexpr RoleRow kRoles[] = {{1, 0, 0.0}, {2, 12, 4000.0}, {4, 6, 6000.0}, {5, 3, 20000.0}};

// The value comes in as a copy, so a cached volley can be given a profile without changing the
// cache.
utils::DmgTypes withProfile(utils::DmgTypes value, std::shared_ptr<const utils::DamageProfile> profile) {
    value.setProfile(std::move(profile));
    return value;
}

}  // namespace

// ---------------------------------------------------------------- abilities

FighterAbility::FighterAbility(std::shared_ptr<const gamedata::Effect> e, Fighter* owner)
    : effect(std::move(e)), effectID(effect ? effect->ID : 0), fighter(owner) {}

std::string FighterAbility::name() const {
    if (!effect) return {};
    const effects::EffectHandlerDef* def = effect->definition();
    if (def && def->displayName) return *def->displayName;
    return effect->name;
}

std::string FighterAbility::attrPrefix() const {
    const effects::EffectHandlerDef* def = effect ? effect->definition() : nullptr;
    return def && def->prefix ? *def->prefix : std::string();
}

bool FighterAbility::grouped() const {
    const effects::EffectHandlerDef* def = effect ? effect->definition() : nullptr;
    return def && def->grouped;
}

bool FighterAbility::hasCharges() const {
    const effects::EffectHandlerDef* def = effect ? effect->definition() : nullptr;
    return def && def->hasCharges;
}

// With a charge loaded this holds for any ability of the squadron, even one without a damage
// multiplier. It says that a volley is worth computing, not that it will be above zero.
bool FighterAbility::dealsDamage() const {
    if (!fighter) return false;
    const ModifiedAttributeDict* store = fighter->itemModifiedAttributes();
    if (store && store->contains(attrPrefix() + "DamageMultiplier")) return true;
    return fighter->hasAmmo();
}

// In milliseconds, which is why getDps divides by 1000. An ability whose time is zero gets no
// cycle plan.
double FighterAbility::cycleTime() const {
    return fighter ? fighter->getModifiedItemAttr(attrPrefix() + "Duration") : 0.0;
}

int FighterAbility::numShots() const {
    // Zero also stands for an ability that uses no charges, so callers take it as unlimited and
    // not as empty.
    if (!hasCharges() || !fighter) return 0;
    return Fighter::numShotsOfRole(static_cast<int>(fighter->getModifiedItemAttr("fighterSquadronRole")));
}

double FighterAbility::getReloadTime(std::optional<int> spentShots) const {
    if (!fighter) return 0.0;
    int shots = numShots();
    int spent = std::max(shots, spentShots.value_or(shots));
    // Refuelling takes its time even when nothing is rearmed; charges add to it per shot. For role
    // 2 with its full 12 shots, rearming adds 12 * 4000 = 48000 ms.
    double time = fighter->getModifiedItemAttr("fighterRefuelingTime");
    if (hasCharges())
        time += Fighter::rearmTimeOfRole(static_cast<int>(fighter->getModifiedItemAttr("fighterSquadronRole"))) * spent;
    return time;
}

utils::DmgTypes FighterAbility::getVolley(ProfilePtr targetProfile) const {
    // A switched-off ability answers with an empty volley instead of failing, so sums over the
    // abilities need no check of their own.
    if (!fighter || !active || !dealsDamage()) return withProfile(utils::DmgTypes(), std::move(targetProfile));
    const std::string prefix = attrPrefix();
    double em, thermal, kinetic, explosive;
    // A bomb's damage sits on the charge, while other abilities carry theirs on the squadron's
    // item under their own prefix.
    if (prefix == kBombPrefix) {
        em = fighter->getModifiedChargeAttr("emDamage");
        thermal = fighter->getModifiedChargeAttr("thermalDamage");
        kinetic = fighter->getModifiedChargeAttr("kineticDamage");
        explosive = fighter->getModifiedChargeAttr("explosiveDamage");
    } else {
        em = fighter->getModifiedItemAttr(prefix + "DamageEM");
        thermal = fighter->getModifiedItemAttr(prefix + "DamageTherm");
        kinetic = fighter->getModifiedItemAttr(prefix + "DamageKin");
        explosive = fighter->getModifiedItemAttr(prefix + "DamageExp");
    }
    // The volley is that of the whole squadron: 6 fighters with a multiplier of 1.5 and 100 EM
    // damage give 900 EM. A missing multiplier counts as 1, so damage that has none is not wiped
    // out.
    double factor = fighter->amount() * fighter->getModifiedItemAttr(prefix + "DamageMultiplier", 1.0);
    return withProfile(utils::DmgTypes(em * factor, thermal * factor, kinetic * factor, explosive * factor),
                       std::move(targetProfile));
}

utils::DmgTypes FighterAbility::getDps(ProfilePtr targetProfile, std::optional<double> cycleTimeOverride) const {
    utils::DmgTypes volley = getVolley(targetProfile);
    // The override is the average cycle of a plan, which spreads refuelling over the shots. A
    // volley of 900 every 4500 ms makes 200 per second; a time of zero or less is caught below
    // before it can divide.
    double time = cycleTimeOverride.value_or(cycleTime());
    if (!volley || time <= 0.0) return withProfile(utils::DmgTypes(), std::move(targetProfile));
    return withProfile(volley / (time / 1000.0), std::move(targetProfile));
}

// ---------------------------------------------------------------- squadron

int Fighter::numShotsOfRole(int role) {
    for (const auto& row : kRoles)
        if (row.role == role) return row.shots;
    return 0;
}

double Fighter::rearmTimeOfRole(int role) {
    for (const auto& row : kRoles)
        if (row.role == role) return row.rearmPerShot;
    return 0.0;
}

Fighter::Fighter(ItemPtr item) {
    if (!isFighterItem(item.get())) throw std::invalid_argument("Passed item is not a Fighter");
    init(std::move(item));
}

// Resets the squadron to a fresh one of the item, at full size and active. The caller checks the
// item first, since nothing here refuses a wrong one.
void Fighter::init(ItemPtr item) {
    item_ = std::move(item);
    projected_ = false;
    projectionRange.reset();
    active = true;
    amountStored = -1;
    // The old abilities may have saved rows, so their effect IDs are noted before the list is
    // emptied; flushTo deletes those rows.
    for (const auto& ability : abilities_) removedAbilities_.push_back(ability.effectID);
    abilities_.clear();
    for (const auto& effect : item_->effects()) abilities_.emplace_back(effect, this);
    build();
    // Comes after build(), which may replace the ability list and with it any switches set
    // earlier.
    switchOnDefaults();
}

// Missing or unsuitable items are logged and give a null pointer, so the caller has to test the
// result. The stored switches are taken as they are, without switchOnDefaults().
std::shared_ptr<Fighter> Fighter::fromStored(const FighterRow& row) {
    auto item = db::getItem(row.itemID);
    if (!item) {
        fighterLog()->error("Item (id: {0}) does not exist", row.itemID);
        return nullptr;
    }
    if (!isFighterItem(item.get())) {
        fighterLog()->error("Item (id: {0}) is not a Fighter", row.itemID);
        return nullptr;
    }
    std::shared_ptr<Fighter> fighter(new Fighter());
    fighter->item_ = std::move(item);
    fighter->ID = row.ID;
    fighter->active = row.active;
    // -1 is the mark for a full squadron, so a lower stored number is raised to it.
    fighter->amountStored = std::max(row.amount, -1);
    fighter->projected_ = row.projected;
    fighter->projectionRange = row.projectionRange;
    fighter->created = row.created;
    fighter->modified = row.modified;
    for (const auto& [effectID, on] : row.abilities) {
        std::shared_ptr<const gamedata::Effect> effect;
        for (const auto& e : fighter->item_->effects())
            if (e->ID == effectID) effect = e;
        if (!effect) fighterLog()->error("Effect (id: {0}) does not exist", effectID);
        FighterAbility ability(effect, fighter.get());
        // An effect the item no longer has leaves the pointer null and the constructor's ID at 0.
        // Setting the stored ID here lets build() notice the mismatch and queue the stale row for
        // deletion.
        ability.effectID = effectID;
        ability.active = on;
        fighter->abilities_.push_back(std::move(ability));
    }
    fighter->build();
    return fighter;
}

void Fighter::build() {
    caches_ = {};
    // When the game data changed the item's effects, the saved switches no longer apply.
    std::set<int> stored, current;
    for (const auto& ability : abilities_) stored.insert(ability.effectID);
    for (const auto& effect : item_->effects()) current.insert(effect->ID);
    // The IDs are compared as sets, so a different order alone does not discard the switches.
    // After init() both sets come from the same item and are equal; they can differ for a stored
    // squadron.
    if (stored != current) {
        for (int effectID : stored)
            if (!current.count(effectID)) removedAbilities_.push_back(effectID);
        abilities_.clear();
        for (const auto& effect : item_->effects()) abilities_.emplace_back(effect, this);
    }
    // The store has to exist before the reads below, as the squadron's kind and its bomb are both
    // looked up in it.
    buildItemStore(baseValuesOf(item_.get()));
    slot_.reset();
    static constexpr std::pair<const char*, FittingSlot> kTypes[] = {
        {"fighterSquadronIsLight", FittingSlot::F_LIGHT},
        {"fighterSquadronIsSupport", FittingSlot::F_SUPPORT},
        {"fighterSquadronIsHeavy", FittingSlot::F_HEAVY},
        {"fighterSquadronIsStandupLight", FittingSlot::FS_LIGHT},
        {"fighterSquadronIsStandupSupport", FittingSlot::FS_SUPPORT},
        {"fighterSquadronIsStandupHeavy", FittingSlot::FS_HEAVY}};
    // The first flag that is not zero decides the kind. With none set the slot stays empty, and
    // fits() then refuses every hull.
    for (const auto& [name, kind] : kTypes) {
        if (getModifiedItemAttr(name) != 0.0) {
            slot_ = kind;
            break;
        }
    }
    charge_.reset();
    dropChargeStore();
    double bomb = getModifiedItemAttr("fighterAbilityLaunchBombType");
    // The charge is set before its store is built, because buildChargeStore asks chargeItem() for
    // the overrides. A bomb type that finds no item leaves the squadron without charge and charge
    // store.
    if (bomb != 0.0) charge_ = db::getItem(static_cast<int>(bomb));
    if (charge_) buildChargeStore(baseValuesOf(charge_.get()));
}

void Fighter::switchOnDefaults() {
    // Abilities up to the standard attack are on, never propulsion; those after it stay off.
    bool attackSeen = false;
    // The order of the item's effects matters here. With propulsion, a support ability, the
    // standard attack and a missile salvo in that order, the support ability and the attack are
    // switched on. On an item without the standard attack, every implemented ability but the two
    // propulsion ones is.
    for (auto& ability : abilities_) {
        if (!ability.effect || !ability.effect->isImplemented()) continue;
        const std::string& name = ability.effect->name;
        if (name == "fighterAbilityAttackM") {
            ability.active = true;
            attackSeen = true;
        } else if (!attackSeen && name != "fighterAbilityMicroWarpDrive" && name != "fighterAbilityEvasiveManeuvers") {
            ability.active = true;
        }
    }
}

int Fighter::itemID() const { return item_ ? item_->ID : 0; }

bool Fighter::isInvalid() const { return !isFighterItem(item_.get()); }

int Fighter::fighterSquadronMaxSize() const { return static_cast<int>(getModifiedItemAttr("fighterSquadronMaxSize")); }

// A full squadron is stored as -1 and not as a number, so its size follows the modified maximum
// when effects raise or lower it.
int Fighter::amount() const { return amountStored == -1 ? fighterSquadronMaxSize() : amountStored; }

void Fighter::setAmount(double value) {
    // With a maximum of 9, an input of 7.8 becomes 7, -3 becomes 0, and both 9 and 12 become -1, a
    // full squadron. The caches go because volleys are multiplied by the amount.
    int whole = std::max(0, static_cast<int>(std::trunc(value)));
    amountStored = whole >= fighterSquadronMaxSize() ? -1 : whole;
    caches_ = {};
}

bool Fighter::hasProjectedEffect() const {
    for (const auto& ability : abilities_)
        if (ability.effect && ability.effect->isType("projected")) return true;
    return false;
}

void Fighter::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected,
                                          std::optional<std::optional<double>> forcedProjRange) {
    // An inactive squadron has no effect in either mode, even when projection is forced.
    if (!active) return;
    bool projectedMode = projected_ || forceProjected;
    effects::EffectContext context =
        projectedMode ? effects::EffectContext(context::kProjectedFighter) : effects::EffectContext(context::kFighter);
    // The outer optional says whether a range is forced and the inner one is that range. A forced
    // empty range therefore replaces the squadron's own, while leaving the argument out keeps it.
    std::optional<double> range = forcedProjRange ? *forcedProjRange : projectionRange;
    for (const auto& ability : abilities_) {
        if (!ability.active || !ability.effect) continue;
        const gamedata::Effect& effect = *ability.effect;
        if (effect.runTime() != runTime || !effect.activeByDefault()) continue;
        if (projectedMode && !effect.isType("projected")) continue;
        // A grouped ability's handler multiplies by the squadron size itself.
        int times = ability.grouped() ? 1 : amount();
        // A handler that is not grouped acts for one fighter, so a squadron of 6 runs it six times
        // and an empty one not at all. The count is read before the first run, so a handler that
        // changes the maximum size does not alter it.
        for (int i = 0; i < times; ++i) runEffect(effect, fit, context, range);
    }
}

// The caches are computed from modified attributes, so they have to go together with the
// modifications they were based on.
void Fighter::clear() {
    caches_ = {};
    EffectCarrier::clear();
    for (auto& ability : abilities_) ability.clear();
}

// ---------------------------------------------------------------- damage

bool Fighter::canDealDamage(bool ignoreState, bool ignoreAbilityState) const {
    // Asks the effect records whether damage is possible, unlike isDealingDamage(), which needs a
    // computed volley above zero. The two flags skip the squadron's switch and the abilities'
    // switches separately.
    if (!item_) return false;
    if (!active && !ignoreState) return false;
    for (const auto& ability : abilities_)
        if ((ability.active || ignoreAbilityState) && ability.effect && ability.effect->dealsDamage()) return true;
    return false;
}

bool Fighter::isDealingDamage() const {
    for (const auto& [effectID, volley] : getVolleyPerEffect())
        if (volley.total() > 0.0) return true;
    return false;
}

std::map<int, std::map<double, utils::DmgTypes>> Fighter::getVolleyParametersPerEffect(ProfilePtr targetProfile) const {
    if (!active || amount() <= 0) return {};
    // Volleys are cached without a profile and the requested one is put on each copy, so a single
    // cache serves all profiles. A switch changed directly on an ability shows up here once
    // clear(), setAmount() or build() has dropped the cache.
    if (!caches_.volleys) {
        std::map<int, utils::DmgTypes> volleys;
        for (const auto& ability : abilities_) volleys.emplace(ability.effectID, ability.getVolley());
        caches_.volleys = std::move(volleys);
    }
    std::map<int, std::map<double, utils::DmgTypes>> out;
    // The whole volley lands at offset 0.0, the key getVolleyPerEffect() relies on when it calls
    // at(0.0).
    for (const auto& [effectID, volley] : *caches_.volleys) out[effectID].emplace(0.0, withProfile(volley, targetProfile));
    return out;
}

std::map<int, utils::DmgTypes> Fighter::getVolleyPerEffect(ProfilePtr targetProfile) const {
    std::map<int, utils::DmgTypes> out;
    for (auto& [effectID, byOffset] : getVolleyParametersPerEffect(targetProfile)) out.emplace(effectID, byOffset.at(0.0));
    return out;
}

utils::DmgTypes Fighter::getVolley(ProfilePtr targetProfile) const {
    utils::DmgTypes total;
    for (const auto& [effectID, volley] : getVolleyPerEffect(targetProfile)) total += volley;
    return withProfile(total, std::move(targetProfile));
}

Fighter::CyclePlans Fighter::getCycleParametersPerEffectInfinite() const {
    CyclePlans plans;
    for (const auto& ability : abilities_) {
        double time = ability.cycleTime();
        // Abilities with limited shots are left out altogether, since this plan assumes the
        // squadron never goes back. They then add nothing to its damage per second.
        if (time > 0.0 && ability.numShots() == 0)
            plans.emplace(ability.effectID, std::make_shared<utils::CycleInfo>(time, 0.0, utils::kInfiniteCycles, false));
    }
    return plans;
}

Fighter::CyclePlans Fighter::getCycleParametersPerEffect(std::optional<bool> reloadOverride) const {
    // The caller's choice comes first, then the owning fit's setting; a squadron without owner
    // does not count reloading.
    bool reload = reloadOverride.value_or(owner_ ? owner_->factorReload : false);
    bool anyLimited = false;
    for (const auto& ability : abilities_)
        if (ability.cycleTime() > 0.0 && ability.numShots() > 0) anyLimited = true;
    // Without refuelling, or when no ability runs out, each ability with a cycle time repeats
    // forever, and limited ones fire as if their shots never ended.
    if (reload && anyLimited) return cyclePlansWithRefuel();
    CyclePlans plans;
    for (const auto& ability : abilities_) {
        double time = ability.cycleTime();
        if (time > 0.0)
            plans.emplace(ability.effectID, std::make_shared<utils::CycleInfo>(time, 0.0, utils::kInfiniteCycles, false));
    }
    return plans;
}

Fighter::CyclePlans Fighter::cyclePlansWithRefuel() const {
    // The most limited ability decides when the whole squadron goes back to refuel.
    const FighterAbility* limiting = nullptr;
    // Takes for granted that at least one ability is limited, which getCycleParametersPerEffect()
    // checks with the same conditions before it calls.
    double untilRefuel = 0.0;
    for (const auto& ability : abilities_) {
        double time = ability.cycleTime();
        int shots = ability.numShots();
        if (time <= 0.0 || shots <= 0) continue;
        // The shortest total firing time wins: 12 shots of 10000 ms last 120000 ms and beat 3
        // shots of 50000 ms at 150000 ms. On a tie the earlier ability stays.
        if (!limiting || time * shots < untilRefuel) {
            limiting = &ability;
            untilRefuel = time * shots;
        }
    }
    struct Fire {
        const FighterAbility* ability;
        double cycleTime;
        int wholeCycles;
        std::optional<double> extraShot;  // the length of a last, shorter shot
    };
    // Two passes are needed: the refuelling time is the longest over all abilities, so it has to
    // be known before the first plan is built.
    std::vector<Fire> fires;
    double refuelTime = 0.0;
    for (const auto& ability : abilities_) {
        double time = ability.cycleTime();
        if (time <= 0.0) continue;
        Fire fire{&ability, time, 0, std::nullopt};
        if (&ability == limiting) {
            fire.wholeCycles = ability.numShots();
        } else {
            // In 120000 ms an ability with a 7000 ms cycle fits 17 whole cycles, or 119000 ms, and
            // the remaining 1000 ms become a shortened last shot. The quotient goes through
            // floatUnerr because a value a hair below 17 would floor to 16.
            fire.wholeCycles = static_cast<int>(std::floor(utils::floatUnerr(untilRefuel / time)));
            double remainder = utils::floatUnerr(untilRefuel - fire.wholeCycles * time);
            if (remainder > 0.0) fire.extraShot = remainder;
        }
        int spent = fire.wholeCycles + (fire.extraShot ? 1 : 0);
        // The squadron leaves and returns as one, so the slowest ability to get ready sets the
        // pause for all of them.
        refuelTime = std::max(refuelTime, ability.getReloadTime(spent));
        fires.push_back(fire);
    }
    CyclePlans plans;
    for (const auto& fire : fires) {
        std::vector<std::shared_ptr<const utils::CycleBase>> sequence;
        if (fire.extraShot) {
            // No whole cycle fits when the ability's cycle is longer than the time until
            // refuelling; the shortened shot is then the entire sequence.
            if (fire.wholeCycles > 0)
                sequence.push_back(std::make_shared<utils::CycleInfo>(fire.cycleTime, 0.0, fire.wholeCycles, false));
            sequence.push_back(std::make_shared<utils::CycleInfo>(*fire.extraShot, refuelTime, 1, true));
        } else {
            // The last cycle is split off to carry the refuelling pause: 12 shots become 11 plain
            // cycles and one with the pause, and a single shot becomes just the latter.
            if (fire.wholeCycles > 1)
                sequence.push_back(std::make_shared<utils::CycleInfo>(fire.cycleTime, 0.0, fire.wholeCycles - 1, false));
            sequence.push_back(std::make_shared<utils::CycleInfo>(fire.cycleTime, refuelTime, 1, true));
        }
        plans.emplace(fire.ability->effectID,
                      std::make_shared<utils::CycleSequence>(std::move(sequence), utils::kInfiniteCycles));
    }
    return plans;
}

std::map<int, utils::DmgTypes> Fighter::dpsUnder(const CyclePlans& plans, const ProfilePtr& profile) const {
    std::map<int, utils::DmgTypes> out;
    for (const auto& ability : abilities_) {
        auto plan = plans.find(ability.effectID);
        // An ability the plan leaves out gets no entry at all, so its damage is missing from the
        // total. That is how the choice of plan changes the result.
        if (plan == plans.end()) continue;
        out.emplace(ability.effectID, ability.getDps(profile, plan->second->averageTime()));
    }
    return out;
}

double Fighter::totalDps(const Fighter& fighter, const CyclePlans& plans, const ProfilePtr& profile) {
    double total = 0.0;
    for (const auto& [effectID, dps] : fighter.dpsUnder(plans, profile)) total += dps.total();
    return total;
}

// Weighs staying out with the unlimited abilities alone against using every timed ability under
// the usual plan. At 300 per second against 280 the first is chosen, and a tie goes to it as well.
Fighter::CyclePlans Fighter::getCycleParametersPerEffectOptimizedDps(ProfilePtr targetProfile,
                                                                     std::optional<bool> reloadOverride) const {
    CyclePlans unlimited = getCycleParametersPerEffectInfinite();
    CyclePlans refuelling = getCycleParametersPerEffect(reloadOverride);
    return totalDps(*this, unlimited, targetProfile) >= totalDps(*this, refuelling, targetProfile) ? unlimited
                                                                                                     : refuelling;
}

std::map<int, utils::DmgTypes> Fighter::getDpsPerEffect(ProfilePtr targetProfile) const {
    if (!active || amount() <= 0) return {};
    // No reload override is passed, so the owning fit's setting decides whether refuelling counts.
    return dpsUnder(getCycleParametersPerEffectOptimizedDps(targetProfile), targetProfile);
}

utils::DmgTypes Fighter::getDps(ProfilePtr targetProfile) const {
    utils::DmgTypes total;
    for (const auto& [effectID, dps] : getDpsPerEffect(targetProfile)) total += dps;
    return withProfile(total, std::move(targetProfile));
}

// ---------------------------------------------------------------- ranges, hit points, checks

std::optional<double> Fighter::maxRange() const {
    // The order of the names is the priority: a specific range such as that of an energy
    // neutralizer is preferred to the general maxRange.
    if (itemStore_) {
        for (const char* name : {"shieldTransferRange", "powerTransferRange", "energyDestabilizationRange",
                                 "empFieldRange", "ecmBurstRange", "maxRange"})
            if (auto value = itemStore_->get(name)) return value;
    }
    // Flight time in seconds times speed: 5000 ms at 2000 m/s reach 10000 m.
    if (charge_) return getModifiedChargeAttr("explosionDelay") / 1000.0 * getModifiedChargeAttr("maxVelocity");
    return std::nullopt;
}

std::optional<double> Fighter::falloff() const {
    if (itemStore_)
        for (const char* name : {"falloff", "falloffEffectiveness"})
            if (auto value = itemStore_->get(name)) return value;
    return std::nullopt;
}

std::map<std::string, double> Fighter::hp() const {
    return {{"shield", getModifiedItemAttr("shieldCapacity")},
            {"armor", getModifiedItemAttr("armorHP")},
            {"hull", getModifiedItemAttr("hp")}};
}

std::map<std::string, double> Fighter::ehp() const {
    if (!caches_.ehp) {
        // Without an owner or a damage pattern the plain hit points stand in, and they are cached
        // in the same way.
        auto pattern = owner_ ? owner_->damagePattern() : nullptr;
        caches_.ehp = pattern ? pattern->calculateEhp(*this) : hp();
    }
    return *caches_.ehp;
}

double Fighter::calculateShieldRecharge() const {
    // A recharge rate of zero would divide by zero below. Otherwise 1000 shield points and 250000
    // ms give 2.5 * 1000 / 250 = 10 points per second.
    double tau = getModifiedItemAttr("shieldRechargeRate") / 1000.0;
    if (tau == 0.0) return 0.0;
    return 2.5 * getModifiedItemAttr("shieldCapacity") / tau;
}

bool Fighter::fits(const Fit& fit) const {
    Ship* ship = fit.ship();
    if (!ship || !slot_) return false;
    // The hull's tubes of each kind.
    static constexpr std::pair<FittingSlot, const char*> kTubes[] = {
        {FittingSlot::F_LIGHT, "fighterLightSlots"},
        {FittingSlot::F_SUPPORT, "fighterSupportSlots"},
        {FittingSlot::F_HEAVY, "fighterHeavySlots"},
        {FittingSlot::FS_LIGHT, "fighterStandupLightSlots"},
        {FittingSlot::FS_SUPPORT, "fighterStandupSupportSlots"},
        {FittingSlot::FS_HEAVY, "fighterStandupHeavySlots"}};
    // One tube of the squadron's kind on the hull is enough. Tubes already taken by other
    // squadrons are not counted here.
    for (const auto& [kind, attribute] : kTubes)
        if (kind == *slot_) return ship->getModifiedItemAttr(attribute) >= 1.0;
    return false;
}

bool Fighter::canBeApplied(const Fit& projectedOnto) const { return Drone::itemCanBeApplied(item_.get(), projectedOnto); }

// ---------------------------------------------------------------- copies

std::shared_ptr<Fighter> Fighter::copy() const {
    // The constructor sets the defaults first and the copied values then replace them. The raw
    // stored amount is taken over, so a full squadron stays full; ID and owner are not carried
    // over.
    auto twin = std::make_shared<Fighter>(item_);
    twin->amountStored = amountStored;
    twin->active = active;
    for (auto& ability : twin->abilities_)
        for (const auto& mine : abilities_)
            if (mine.effectID == ability.effectID) ability.active = mine.active;
    twin->projectionRange = projectionRange;
    return twin;
}

void Fighter::rebase(ItemPtr item) {
    if (!isFighterItem(item.get())) throw std::invalid_argument("Passed item is not a Fighter");
    // init() resets these values, so they are put aside first. Switches are kept by effect ID, and
    // abilities the old item lacked keep their defaults.
    int keptAmount = amountStored;
    bool keptActive = active;
    auto keptRange = projectionRange;
    std::map<int, bool> switches;
    for (const auto& ability : abilities_) switches[ability.effectID] = ability.active;
    init(std::move(item));
    amountStored = keptAmount;
    active = keptActive;
    projectionRange = keptRange;
    for (auto& ability : abilities_)
        if (auto it = switches.find(ability.effectID); it != switches.end()) ability.active = it->second;
    // init() queued the old item's effects for deletion. Those the new item shares are taken off
    // again, as their rows are still wanted.
    std::erase_if(removedAbilities_, [&](int effectID) {
        for (const auto& ability : abilities_)
            if (ability.effectID == effectID) return true;
        return false;
    });
}

// ---------------------------------------------------------------- saved data

std::string Fighter::repr() const {
    return fmt::format("Fighter(ID={}, name={}) at {}", itemID(), item_ ? item_->name : std::string("None"),
                       static_cast<const void*>(this));
}

void Fighter::flushTo(SQLite::Database& db) {
    // The row needs the fit's ID, so the fit has to be saved before its squadrons; until then
    // nothing is written.
    if (!owner_ || !owner_->ID || !item_) return;
    static constexpr db::Column columns[] = {"fitID",     "itemID",          "active",  "amount",
                                             "projected", "projectionRange", "position"};
    // The squadron's place in the fit's list, so that the list loads back in its order.
    const auto position = (projected_ ? owner_->projectedFighters : owner_->fighters).positionOf(this);
    // Comes first because the ability rows below refer to the squadron's ID, which a new squadron
    // does not have before its row is written.
    db::writeTrackedRow(db, "fighters", "groupID", columns,
                        {static_cast<std::int64_t>(*owner_->ID), static_cast<std::int64_t>(item_->ID),
                         static_cast<std::int64_t>(active ? 1 : 0), static_cast<std::int64_t>(amountStored),
                         static_cast<std::int64_t>(projected_ ? 1 : 0), db::optionalValue(projectionRange),
                         db::optionalValue(position)},
                        {ID, created, modified, *this});
    for (int effectID : removedAbilities_) {
        SQLite::Statement drop(db, "DELETE FROM fightersAbilities WHERE groupID = ? AND effectID = ?");
        drop.bind(1, *ID);
        drop.bind(2, effectID);
        drop.exec();
    }
    // Needs the list while it is still full, so it must stay ahead of clear().
    db::keepUntilCommit(*this, removedAbilities_);
    removedAbilities_.clear();
    if (abilities_.empty()) return;
    auto ability = db::reusedStatement(db, "INSERT INTO fightersAbilities (groupID, effectID, active) VALUES (?, ?, ?) "
                                           "ON CONFLICT (groupID, effectID) DO UPDATE SET active = excluded.active");
    for (const auto& a : abilities_) {
        // One statement serves all abilities; SQLite takes new bindings on a statement that has
        // run only after a reset.
        ability->reset();
        ability->bind(1, *ID);
        ability->bind(2, a.effectID);
        ability->bind(3, a.active ? 1 : 0);
        ability->exec();
    }
}

void Fighter::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    // Ability rows go before the squadron row they refer to.
    for (const char* sql : {"DELETE FROM fightersAbilities WHERE groupID = ?", "DELETE FROM fighters WHERE groupID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    db::keepUntilCommit(*this, removedAbilities_);
    removedAbilities_.clear();
    db::keepUntilCommit(*this, ID);
    // Without the ID the squadron counts as unsaved, so a second delete does nothing.
    ID.reset();
}

}  // namespace morvast
