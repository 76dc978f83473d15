// Module: what a calculated module computes: the charges it takes, its cycle plan with
// reloads, volleys and damage per second, remote repairs, capacitor use, mining and ranges.

#include "morvast/db/gamedata/queries.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/float.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace morvast {

using utils::CycleBase;
using utils::CycleInfo;
using utils::CycleSequence;
using utils::DmgTypes;
using utils::RRTypes;

// Figures computed once per calculation.
struct Module::OutputCache {
    // An empty optional means the figure has not been worked out yet, so a stored 0 still counts
    // as an answer and is not computed again.
    std::optional<int> numShots;
    // Keyed by offset within the cycle and held before spool-up and target profile, so one stored
    // map serves whatever spool options or profile a caller passes.
    std::optional<std::map<double, DmgTypes>> baseVolleys;
    std::optional<std::map<double, RRTypes>> baseRepairs;
    std::optional<std::pair<double, double>> mining;  // yield, drain per second
};

namespace {

using State = FittingModuleState;

// Cycle times and delays are kept in milliseconds, while the rates handed out are per second.
// Divide by this at the last step and do not mix the two units.
double seconds(double milliseconds) { return milliseconds / 1000.0; }

}  // namespace

// The cache is created on first use, even from const methods. mutatorsChanged() and rebase() drop
// it by resetting cache_, so a reference obtained here, or a map returned from inside it, must not
// be kept across such a change.
Module::OutputCache& Module::cache() const {
    if (!cache_) cache_ = std::make_shared<OutputCache>();
    return *cache_;
}

// Effects are looked up by name on the item itself; a module without an item has none.
bool Module::hasEffect(std::string_view name) const { return item_ && item_->effects().contains(name); }

// ---------------------------------------------------------------- charges

bool Module::isValidCharge(const gamedata::Item* charge) const {
    // Null stands for an empty bay, which is accepted before the module's own item is even looked
    // at.
    if (!charge) return true;
    if (!item_) return false;
    auto volume = charge->getAttribute("volume");
    auto capacity = item_->getAttribute("capacity");
    // The volume check applies only when both numbers are present; a missing volume or capacity
    // does not rule the charge out here.
    if (volume && capacity && *volume > *capacity) return false;
    double chargeSize = getModifiedItemAttr("chargeSize");
    // Sizes must match exactly, and a charge with no chargeSize at all is refused too, because an
    // empty optional never equals one holding a value. A module size of 0 or less skips the check.
    if (chargeSize > 0 && charge->getAttribute("chargeSize") != std::optional<double>(chargeSize)) return false;
    static constexpr std::array<std::string_view, 5> kGroups{"chargeGroup0", "chargeGroup1", "chargeGroup2",
                                                             "chargeGroup3", "chargeGroup4"};
    // A group value of 0 marks an unused entry. A module whose five entries are all 0 therefore
    // reaches the final return and takes no charge.
    for (auto attr : kGroups) {
        double group = getModifiedItemAttr(attr);
        if (group != 0.0 && charge->groupID && static_cast<double>(*charge->groupID) == group) return true;
    }
    return false;
}

std::vector<Module::ItemPtr> Module::getValidCharges() const {
    // Keying by item ID removes duplicates when two chargeGroup entries name the same group, and
    // makes the result come out in ascending ID order.
    std::map<int, ItemPtr> found;
    for (int i = 0; i < 5; ++i) {
        double groupID = getModifiedItemAttr("chargeGroup" + std::to_string(i));
        if (groupID == 0.0) continue;
        auto group = db::getGroup(static_cast<int>(groupID));
        if (!group) continue;
        // Group membership alone is not enough: volume and charge size can still rule an item out,
        // so each published one goes through isValidCharge().
        for (const auto& item : group->items())
            if (item && item->published && isValidCharge(item.get())) found.emplace(item->ID, item);
    }
    std::vector<ItemPtr> out;
    out.reserve(found.size());
    for (auto& [id, item] : found) out.push_back(std::move(item));
    return out;
}

int Module::getNumCharges(const gamedata::Item* charge) const {
    if (!charge || !item_) return 0;
    auto volume = charge->getAttribute("volume");
    auto capacity = item_->getAttribute("capacity");
    // A charge without volume would fill any bay endlessly: count none.
    if (!volume || !capacity || *volume <= 0.0) return 0;
    // The quotient is cleaned of floating-point error before flooring. For example, 0.3 / 0.1
    // gives 2.9999999999999996 in doubles, which a bare floor would turn into 2 charges instead of
    // 3.
    return static_cast<int>(std::floor(utils::floatUnerr(*capacity / *volume)));
}

// Counts the cycles one load lasts, either from the charges used per cycle or from the expected
// wear of a crystal. A result of 0 means no reload is ever due, and planShape() relies on that
// reading. With 10 charges and a chargeRate of 4, floor(2.5) gives 2 shots; the remaining charges
// do not make a third.
int Module::numShots() const {
    if (!charge_) return 0;
    auto& c = cache();
    if (c.numShots) return *c.numShots;
    int shots = 0;
    const int charges = numCharges();
    auto* itemStore = itemModifiedAttributes();
    auto* chargeStore = chargeModifiedAttributes();
    if (charges > 0 && itemStore && itemStore->contains(fixedKey<"chargeRate">())) {
        double rate = getModifiedItemAttr(fixedKey<"chargeRate">());
        // A charge rate of 0 uses no charges: the module never reloads.
        shots = rate > 0 ? static_cast<int>(std::floor(charges / rate)) : 0;
    } else if (charges > 0 && chargeStore && chargeStore->contains("crystalsGetDamaged")) {
        // Wear is averaged as damage times chance per cycle. One crystal with 1 hp, damage 0.25
        // and chance 0.5 loses 0.125 per cycle on average and so lasts 8 shots. With the flag at
        // another value, shots stays 0.
        if (getModifiedChargeAttr("crystalsGetDamaged") == 1.0) {
            double damage = getModifiedChargeAttr("crystalVolatilityDamage");
            double chance = getModifiedChargeAttr("crystalVolatilityChance");
            // A crystal that never takes damage never needs replacing.
            if (damage * chance > 0)
                shots = static_cast<int>(std::floor(charges * getModifiedChargeAttr("hp") / (damage * chance)));
        }
    }
    c.numShots = shots;
    return shots;
}

// Total armor or shield repaired by one load of charges. Nine shots at a shieldBonus of 146 give
// 1314. A module that never reloads has no such total and reports 0.
double Module::hpBeforeReload() const {
    const int shots = numShots();
    if (shots <= 0) return 0.0;
    double perCycle = getModifiedItemAttr("armorDamageAmount") + getModifiedItemAttr("shieldBonus");
    if (getModifiedItemAttr("armorDamageAmount") == 0.0 && getModifiedItemAttr("shieldBonus") == 0.0) return 0.0;
    return std::nearbyint(perCycle * shots);
}

// ---------------------------------------------------------------- cycles

double Module::rawCycleTime() const {
    // The time may sit in different attributes depending on the module, so the largest one wins.
    // Because the search starts at 0, the result is never negative, and 0 means the module has no
    // cycle, which planShape() turns into PlanShape::None.
    static const std::array<AttrKey, 7> kAttrs{
        fixedKey<"speed">(), fixedKey<"duration">(), fixedKey<"durationHighisGood">(),
        fixedKey<"durationSensorDampeningBurstProjector">(), fixedKey<"durationTargetIlluminationBurstProjector">(),
        fixedKey<"durationECMJammerBurstProjector">(), fixedKey<"durationWeaponDisruptionBurstProjector">()};
    double best = 0.0;
    for (AttrKey attr : kAttrs) best = std::max(best, getModifiedItemAttr(attr));
    return best;
}

double Module::reactivationDelay() const { return getModifiedItemAttr(fixedKey<"moduleReactivationDelay">()); }
double Module::disallowRepeatingAction() const { return getModifiedItemAttr("disallowRepeatingActivation"); }

namespace {

// The plans a module's cycle can make: none, one cycle repeated (with the reactivation delay,
// or with a reload after every shot), or a clip of shots closed by a reload.
enum class PlanShape { None, Repeated, ReloadEveryShot, Clip };

// The order of the tests matters: a module without a cycle is sorted out first, then the cases
// where reloading costs no extra time. If the delay is at least as long as the reload, say 12000
// against 10000, the reload fits inside the pause and the plain repeated cycle stands.
PlanShape planShape(const Module::CycleTiming& c) {
    if (c.active == 0.0) return PlanShape::None;
    if (!c.factorReload || c.shots == 0 || c.inactive >= c.reload) return PlanShape::Repeated;
    return c.shots == 1 ? PlanShape::ReloadEveryShot : PlanShape::Clip;
}

}  // namespace

// Gives the average cycle length directly, without building the plan objects of
// getCycleParameters(). Both switch on planShape() and must describe the same cycles, so change
// them together.
double Module::CycleTiming::averageTime() const {
    switch (planShape(*this)) {
        case PlanShape::None: return 0.0;
        case PlanShape::Repeated: return active + inactive;
        case PlanShape::ReloadEveryShot: return active + reload;
        case PlanShape::Clip: {
            // As the sequence adds it up: its parts' total time over their cycle count.
            const double repeated = static_cast<double>(shots - 1);
            // Example: active 5000, inactive 0, reload 10000 and 4 shots give (5000 * 3 + 15000) /
            // 4 = 7500 ms per cycle.
            return ((active + inactive) * repeated + (active + reload)) / (repeated + 1.0);
        }
    }
    return 0.0;
}

// Turns an amount per cycle into a rate: 150 per cycle at an average of 7500 ms is 20 per second.
// An average of 0 means there is no cycle, and the check keeps it out of the division.
double Module::CycleTiming::perSecond(double amount) const {
    const double average = averageTime();
    return average == 0.0 ? 0.0 : amount / seconds(average);
}

// An override that is set wins even when it is false; only an unset one falls back to the module's
// own flag or the owning fit's setting. The values are filled in by position, so they must follow
// the member order of CycleTiming.
Module::CycleTiming Module::cycleTiming(std::optional<bool> reloadOverride) const {
    return {rawCycleTime(), reactivationDelay(), reloadTime(), numShots(),
            reloadOverride ? *reloadOverride : (forceReload_ || (owner_ && owner_->factorReload))};
}

// Returns null when the module has no cycle, so callers must test the pointer before asking for an
// average.
std::shared_ptr<const CycleBase> Module::getCycleParameters(std::optional<bool> reloadOverride) const {
    const CycleTiming c = cycleTiming(reloadOverride);
    switch (planShape(c)) {
        case PlanShape::None: return nullptr;
        case PlanShape::Repeated:
            // The last argument is true only when reloading is counted and disappears inside the
            // reactivation delay; a module that never has to pause for it passes false or has a
            // delay long enough to cover it.
            return std::make_shared<CycleInfo>(c.active, c.inactive, utils::kInfiniteCycles,
                                               c.factorReload && c.inactive >= c.reload);
        case PlanShape::ReloadEveryShot:
            return std::make_shared<CycleInfo>(c.active, c.reload, utils::kInfiniteCycles, true);
        case PlanShape::Clip: break;
    }
    // A clip is shots - 1 cycles with the normal delay, then one cycle whose pause is the reload.
    // The reload replaces the delay rather than adding to it, which is right because this shape is
    // only reached when the delay is the shorter of the two.
    std::vector<std::shared_ptr<const CycleBase>> sequence{
        std::make_shared<CycleInfo>(c.active, c.inactive, static_cast<double>(c.shots - 1), false),
        std::make_shared<CycleInfo>(c.active, c.reload, 1.0, true)};
    return std::make_shared<CycleSequence>(std::move(sequence), utils::kInfiniteCycles);
}

std::shared_ptr<const CycleBase> Module::getCycleParametersForDps(std::optional<bool> reloadOverride) const {
    // Breacher damage is laid out in one-second ticks by baseVolleys(), so its plan is an endless
    // 1000 ms cycle, independent of launcher cycle and reload.
    if (isBreacher()) return std::make_shared<CycleInfo>(1000.0, 0.0, utils::kInfiniteCycles, false);
    return getCycleParameters(reloadOverride);
}

// ---------------------------------------------------------------- damage

bool Module::isBreacher() const { return charge_ && charge_->effects().contains("dotMissileLaunching"); }

// Works out the hits of one cycle before spool-up and profile. getVolleyParameters() scales copies
// of them, so the stored map must stay unscaled.
const std::map<double, DmgTypes>& Module::baseVolleys() const {
    auto& c = cache();
    if (c.baseVolleys) return *c.baseVolleys;
    std::map<double, DmgTypes> volleys;
    if (isEmpty()) {
        // An empty module still gets one zero volley, so that readers of the map find an entry at
        // offset 0.
        volleys.emplace(0.0, DmgTypes());
    } else if (isBreacher()) {
        // One tick per full second of dotDuration: 75000 ms gives 75 ticks, keyed 1 to 75. A
        // remainder below a second adds none.
        const int ticks = static_cast<int>(std::floor(getModifiedChargeAttr("dotDuration") / 1000.0));
        // The attribute holds a percentage, while the tick is given a fraction, hence the division
        // by 100.
        const utils::BreacherInfo tick{getModifiedChargeAttr("dotMaxDamagePerTick"),
                                       getModifiedChargeAttr("dotMaxHPPercentagePerTick") / 100.0};
        for (int i = 0; i < ticks; ++i) {
            DmgTypes volley;
            volley.add_breacher(1.0 + i, tick);
            volleys.emplace(1.0 + i, std::move(volley));
        }
    } else {
        // Damage comes from the charge when one is loaded and from the module's own item
        // otherwise. The multiplier below is read from the module in both cases.
        auto read = [this](std::string_view attr) {
            return charge_ ? getModifiedChargeAttr(attr) : getModifiedItemAttr(attr);
        };
        // The fallback of 1 keeps the damage unchanged for modules that carry no multiplier.
        const double multiplier = getModifiedItemAttr("damageMultiplier", 1.0);
        double delay = 0.0;
        static constexpr std::array<std::string_view, 5> kSuperweapons{
            "lightningWeapon", "superWeaponAmarr", "superWeaponCaldari", "superWeaponGallente", "superWeaponMinmatar"};
        static constexpr std::array<std::string_view, 4> kDoomsdays{"debuffLance", "doomsdaySlash", "doomsdayBeamDOT",
                                                                    "doomsdayConeDOT"};
        // Some effects strike only after a warning or delay, which shifts the offset of the first
        // hit. The first list takes precedence if an item has effects from both.
        if (std::any_of(kSuperweapons.begin(), kSuperweapons.end(), [&](auto e) { return hasEffect(e); }))
            delay = getModifiedItemAttr("damageDelayDuration");
        else if (std::any_of(kDoomsdays.begin(), kDoomsdays.end(), [&](auto e) { return hasEffect(e); }))
            delay = getModifiedItemAttr("doomsdayWarningDuration");
        const double duration = getModifiedItemAttr("doomsdayDamageDuration");
        const double cycle = getModifiedItemAttr("doomsdayDamageCycleTime");
        int hits = 1;
        // Long-lasting weapons hit repeatedly: a duration of 10000 with a cycle of 1000 gives 10
        // hits. doomsdaySlash keeps a single hit. A positive duration shorter than the cycle
        // floors to 0 hits and leaves the map empty, which getVolley() and getDps() answer with
        // zero damage.
        if (duration != 0.0 && cycle != 0.0 && !hasEffect("doomsdaySlash"))
            hits = static_cast<int>(std::floor(utils::floatUnerr(duration / cycle)));
        const DmgTypes hit(read("emDamage") * multiplier, read("thermalDamage") * multiplier,
                           read("kineticDamage") * multiplier, read("explosiveDamage") * multiplier);
        // With a delay of 5000 and a cycle of 1000, the hits land at 5000, 6000, 7000 and so on.
        // More than one hit is only possible with a nonzero cycle, so the keys do not collide.
        for (int i = 0; i < hits; ++i) volleys.emplace(delay + cycle * i, hit);
    }
    c.baseVolleys = std::move(volleys);
    return *c.baseVolleys;
}

// Returns the fraction to add to a multiplier of 1. Without a resolved spool type it is 0, which
// leaves the amounts as they are.
double Module::spoolBonus(const std::optional<utils::SpoolOptions>& spoolOptions, std::string_view maxAttr,
                          std::string_view stepAttr) const {
    auto resolved = utils::resolveSpoolOptions(spoolOptions, spoolType, spoolAmount);
    if (!resolved.spoolType) return 0.0;
    return utils::calculateSpoolup(getModifiedItemAttr(maxAttr), getModifiedItemAttr(stepAttr),
                                   seconds(rawCycleTime()), resolved.spoolType, resolved.spoolAmount.value_or(0.0))
        .bonus;
}

std::map<double, DmgTypes> Module::getVolleyParameters(const std::optional<utils::SpoolOptions>& spoolOptions,
                                                       Profile targetProfile, bool ignoreState) const {
    std::map<double, DmgTypes> out;
    // A module below ACTIVE yields a single zero volley rather than an empty map, unlike
    // getRepAmountParameters(). ignoreState lifts the state test but not the one for an empty
    // module.
    if (isEmpty() || (!ignoreState && !atLeast(state_, State::ACTIVE))) {
        out.emplace(0.0, DmgTypes());
        return out;
    }
    const double bonus = spoolBonus(spoolOptions, "damageMultiplierBonusMax", "damageMultiplierBonusPerCycle");
    for (const auto& [offset, volley] : baseVolleys()) {
        // The product is a new value, so the cached volley stays free of bonus and profile. A
        // bonus of 1.5 makes each hit 2.5 times its base.
        DmgTypes value = volley * (1.0 + bonus);
        value.setProfile(targetProfile);
        out.emplace(offset, std::move(value));
    }
    return out;
}

DmgTypes Module::getVolley(const std::optional<utils::SpoolOptions>& spoolOptions, Profile targetProfile,
                           bool ignoreState) const {
    auto volleys = getVolleyParameters(spoolOptions, targetProfile, ignoreState);
    if (volleys.empty()) return DmgTypes();
    // The map is ordered by offset, so this is the earliest hit alone, not the sum of a weapon
    // that hits several times per cycle.
    return volleys.begin()->second;
}

// Adds up the hits of one cycle and spreads them over the average cycle time, reloads included
// where they count. Ten hits of 100 at an average of 50000 ms make 20 per second.
DmgTypes Module::getDps(const std::optional<utils::SpoolOptions>& spoolOptions, Profile targetProfile,
                        bool ignoreState) const {
    DmgTypes zero;
    zero.setProfile(targetProfile);
    auto plan = getCycleParameters();
    if (!plan) return zero;
    auto volleys = getVolleyParameters(spoolOptions, targetProfile, ignoreState);
    const double average = plan->averageTime();
    if (volleys.empty() || average == 0.0) return zero;
    // A breacher tick already covers one second, so the first one is returned as it is, without
    // summing the ticks or dividing by the cycle time.
    if (isBreacher()) return volleys.begin()->second;
    DmgTypes sum;
    for (const auto& [offset, volley] : volleys) sum += volley;
    DmgTypes dps = sum / seconds(average);
    // The sum was started from a default DmgTypes, so the profile is set on the result before it
    // is returned.
    dps.setProfile(targetProfile);
    return dps;
}

bool Module::isDealingDamage(bool ignoreState) const {
    // Goes by the actual amounts, without spool options or target profile, so a weapon whose
    // loaded charge carries no damage does not count.
    for (const auto& [offset, volley] : getVolleyParameters(std::nullopt, nullptr, ignoreState))
        if (volley.total() > 0) return true;
    return false;
}

// Goes by the kind of effects on the item, not by the damage amounts, so a weapon can qualify here
// while isDealingDamage() says no.
bool Module::canDealDamage(bool ignoreState) const {
    if (isEmpty()) return false;
    for (const auto& effect : item_->effects()) {
        if (!effect->dealsDamage()) continue;
        // Each effect type needs its own minimum state: offline effects count in any state,
        // passive ones from ONLINE, active ones from ACTIVE, and overheat ones only when
        // OVERHEATED.
        if (ignoreState || effect->isType("offline") || (effect->isType("passive") && atLeast(state_, State::ONLINE)) ||
            (effect->isType("active") && atLeast(state_, State::ACTIVE)) ||
            (effect->isType("overheat") && state_ == State::OVERHEATED))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- remote repairs

const std::map<double, RRTypes>& Module::baseRepairs() const {
    auto& c = cache();
    if (c.baseRepairs) return *c.baseRepairs;
    std::map<double, RRTypes> amounts;
    const std::string group = item_ && item_->group() ? item_->group()->name : std::string();
    const double cycle = rawCycleTime();
    // The item group decides what is repaired, and the key says when it lands: shields at the
    // start of the cycle (0), armor, hull and capacitor at its end. Other groups leave the map
    // empty.
    if (group == "Remote Armor Repairer" || group == "Ancillary Remote Armor Repairer" ||
        group == "Mutadaptive Remote Armor Repairer") {
        double armor = getModifiedItemAttr("armorDamageAmount");
        // The bonus multiplier of the ancillary repairer needs a loaded charge; without one it
        // repairs its plain amount.
        if (group == "Ancillary Remote Armor Repairer" && charge_)
            armor *= getModifiedItemAttr("chargedArmorDamageMultiplier", 1.0);
        amounts[cycle].armor += armor;
    } else if (group == "Remote Hull Repairer") {
        amounts[cycle].hull += getModifiedItemAttr("structureDamageAmount");
    } else if (group == "Remote Shield Booster" || group == "Ancillary Remote Shield Booster") {
        amounts[0.0].shield += getModifiedItemAttr("shieldBonus");
    } else if (group == "Remote Capacitor Transmitter") {
        amounts[cycle].capacitor += getModifiedItemAttr("powerTransferAmount");
    }
    c.baseRepairs = std::move(amounts);
    return *c.baseRepairs;
}

std::map<double, RRTypes> Module::getRepAmountParameters(const std::optional<utils::SpoolOptions>& spoolOptions,
                                                        bool ignoreState) const {
    if (isEmpty() || (!ignoreState && !atLeast(state_, State::ACTIVE))) return {};
    const auto& base = baseRepairs();
    const double multiplier =
        1.0 + spoolBonus(spoolOptions, "repairMultiplierBonusMax", "repairMultiplierBonusPerCycle");
    // Without a spool bonus the cached map is copied out unchanged, which skips the scaling pass.
    if (multiplier == 1.0) return base;
    std::map<double, RRTypes> out;
    for (const auto& [offset, amount] : base) out.emplace(offset, amount * multiplier);
    return out;
}

// Repairs per second: 400 armor at an average cycle of 5000 ms gives 80. A module without a cycle,
// without repairs or not running returns a zero value.
RRTypes Module::getRemoteReps(const std::optional<utils::SpoolOptions>& spoolOptions, bool ignoreState,
                              std::optional<bool> reloadOverride) const {
    auto plan = getCycleParameters(reloadOverride);
    if (!plan) return {};
    auto amounts = getRepAmountParameters(spoolOptions, ignoreState);
    const double average = plan->averageTime();
    if (amounts.empty() || average == 0.0) return {};
    RRTypes sum;
    for (const auto& [offset, amount] : amounts) sum += amount;
    return sum / seconds(average);
}

bool Module::isRemoteRepping(bool ignoreState) const {
    for (const auto& [offset, amount] : getRepAmountParameters(std::nullopt, ignoreState))
        if (amount) return true;
    return false;
}

std::pair<double, double> Module::getSpoolData(const std::optional<utils::SpoolOptions>& spoolOptions) const {
    auto resolved = utils::resolveSpoolOptions(spoolOptions, spoolType, spoolAmount);
    auto data = [&](std::string_view maxAttr, std::string_view stepAttr) {
        auto r = utils::calculateSpoolup(getModifiedItemAttr(maxAttr), getModifiedItemAttr(stepAttr),
                                         seconds(rawCycleTime()), resolved.spoolType,
                                         resolved.spoolAmount.value_or(0.0));
        return std::make_pair(r.cycles, r.time);
    };
    // Both the maximum and the step must be nonzero for a spool-up to exist. Damage is tried
    // before repairs, and a module with neither reports zero cycles and zero time.
    if (getModifiedItemAttr("damageMultiplierBonusMax") != 0.0 &&
        getModifiedItemAttr("damageMultiplierBonusPerCycle") != 0.0)
        return data("damageMultiplierBonusMax", "damageMultiplierBonusPerCycle");
    if (getModifiedItemAttr("repairMultiplierBonusMax") != 0.0 &&
        getModifiedItemAttr("repairMultiplierBonusPerCycle") != 0.0)
        return data("repairMultiplierBonusMax", "repairMultiplierBonusPerCycle");
    return {0.0, 0.0};
}

// ---------------------------------------------------------------- capacitor and mining

double Module::capUse() const {
    // Unlike the repair and damage rates, this works from CycleTiming alone and builds no plan
    // object.
    const double need = getModifiedItemAttr(fixedKey<"capacitorNeed">());
    if (need == 0.0 || !atLeast(state_, State::ACTIVE)) return 0.0;
    return cycleTiming().perSecond(need);
}

// Takes a timing the caller has already obtained, so it need not be worked out again. It must come
// from this same module, since only the capacitor need is read here.
double Module::capUse(const CycleTiming& timing) const {
    const double need = getModifiedItemAttr(fixedKey<"capacitorNeed">());
    if (need == 0.0 || !atLeast(state_, State::ACTIVE)) return 0.0;
    return timing.perSecond(need);
}

void Module::computeMining() const {
    auto& c = cache();
    // State is not looked at here, so the stored pair serves calls with and without ignoreState;
    // getMiningYPS() and getMiningDPS() do that test themselves.
    if (c.mining) return;
    double base = 0.0;
    const double amount = getModifiedItemAttr("miningAmount");
    auto plan = amount != 0.0 ? getCycleParameters() : nullptr;
    if (plan && plan->averageTime() != 0.0) base = amount / seconds(plan->averageTime());
    // Limited to 0..1 so that a probability above 100 cannot count more than once. With a base of
    // 10 per second, 50 percent waste and a wasted volume multiplier of 1, the drain is 15.
    const double waste = std::clamp(getModifiedItemAttr("miningWasteProbability") / 100.0, 0.0, 1.0);
    const double drain = base * (1.0 + waste * getModifiedItemAttr("miningWastedVolumeMultiplier"));
    // Critical hits add their average share: base 10, chance 0.01 and bonus 2 give 10.2. Waste
    // does not lower the yield; it only raises the drain.
    const double yield =
        base + base * getModifiedItemAttr("miningCritChance") * getModifiedItemAttr("miningCritBonusYield");
    c.mining = std::make_pair(yield, drain);
}

double Module::getMiningYPS(bool ignoreState) const {
    if (isEmpty() || (!ignoreState && !atLeast(state_, State::ACTIVE))) return 0.0;
    // Must run before the cached pair is read, because the optional is empty until then.
    computeMining();
    return cache().mining->first;
}

double Module::getMiningDPS(bool ignoreState) const {
    if (isEmpty() || (!ignoreState && !atLeast(state_, State::ACTIVE))) return 0.0;
    computeMining();
    return cache().mining->second;
}

// ---------------------------------------------------------------- ranges

std::optional<double> Module::maxRange() const {
    static constexpr std::array<std::string_view, 10> kAttrs{
        "maxRange",         "shieldTransferRange", "powerTransferRange", "energyDestabilizationRange",
        "empFieldRange",    "ecmBurstRange",       "warpScrambleRange",  "cargoScanRange",
        "shipScanRange",    "surveyScanRange"};
    // The first nonzero attribute in list order decides; missile flight is considered only when
    // none of them is set.
    for (auto attr : kAttrs) {
        double value = getModifiedItemAttr(attr);
        if (value == 0.0) continue;
        std::string name = itemName();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        // For burst projectors the radius of the owning ship is taken off, so a range of 150000 on
        // a ship of radius 2000 becomes 148000.
        if (name.find("burst projector") != std::string::npos && owner_ && owner_->ship())
            value -= owner_->ship()->getModifiedItemAttr("radius");
        return value;
    }
    auto missile = missileMaxRangeData();
    if (!missile) return std::nullopt;
    // The average over the two possible flight distances: 60000 and 70000 with a chance of 0.3 for
    // the higher one give 63000.
    return missile->lower * (1.0 - missile->higherChance) + missile->higher * missile->higherChance;
}

std::optional<Module::MissileRange> Module::missileMaxRangeData() const {
    if (!charge_) return std::nullopt;
    const std::string group = charge_->group() ? charge_->group()->name : std::string();
    if (group == "Scanner Probe" || group == "Survey Probe") return std::nullopt;
    const double velocity = getModifiedChargeAttr("maxVelocity");
    // Besides ruling out charges that do not fly, this keeps zero out of the division by velocity
    // below.
    if (velocity == 0.0) return std::nullopt;
    const double shipRadius = owner_ && owner_->ship() ? owner_->ship()->getModifiedItemAttr("radius") : 0.0;
    // The time needed to cross the ship's own radius is added to the flight time, in seconds; the
    // radius itself is subtracted from the distances at the end.
    const double flightTime =
        utils::floatUnerr(getModifiedChargeAttr("explosionDelay") / 1000.0 + shipRadius / velocity);
    const double accelTime = getModifiedChargeAttr("mass") * getModifiedChargeAttr("agility") / 1000000.0;
    auto distance = [&](double time) {
        // During acceleration the missile averages half its top speed. At velocity 5000, with 2 s
        // of acceleration in a 10 s flight, it covers 5000 + 40000 = 45000. The min keeps a flight
        // shorter than the acceleration from getting a negative cruise part.
        double a = std::min(time, accelTime);
        return velocity / 2.0 * a + velocity * (time - a);
    };
    // Flight is counted in whole seconds, so a time of 10.3 s means either 10 or 11 s, with a 0.3
    // chance of the longer. For a whole number both distances are equal and the chance is 0.
    double lower = distance(std::floor(flightTime));
    double higher = distance(std::ceil(flightTime));
    if (charge_->effects().contains("fofMissileLaunching")) {
        double fofRange = getModifiedChargeAttr("maxFOFTargetRange");
        if (fofRange != 0.0) {
            // The targeting range caps both distances; it can only shorten them, and 0 means there
            // is no cap.
            lower = std::min(lower, fofRange);
            higher = std::min(higher, fofRange);
        }
    }
    // Distances are measured from the ship's edge, and a flight that does not clear the radius
    // counts as 0 rather than negative.
    lower = std::max(0.0, lower - shipRadius);
    higher = std::max(0.0, higher - shipRadius);
    return MissileRange{lower, higher, flightTime - std::floor(flightTime)};
}

std::optional<double> Module::falloff() const {
    // The first nonzero attribute wins, so the order of the names is their precedence; without one
    // there is no falloff.
    for (auto attr : {"falloffEffectiveness", "falloff", "shipScanFalloff"}) {
        double value = getModifiedItemAttr(attr);
        if (value != 0.0) return value;
    }
    return std::nullopt;
}

}  // namespace morvast
