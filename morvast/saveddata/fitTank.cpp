// The fit's defence: raw and effective hit points, repair rates per second (local repairers
// and received remote repairs with diminishing returns), the share of them that the capacitor
// sustains, the same weighted by the damage pattern, and the remote repairs the fit gives out.

#include "morvast/gamedata.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace morvast {
namespace {

// Local repairers whose repair the capacitor may not sustain: item group, the attribute that
// gives the repair per cycle, and the tank key it feeds.
struct RepairerKind {
    std::string_view group;
    std::string_view repairAttr;
    std::string_view tankKey;
};
constexpr RepairerKind kRepairers[] = {
    {"Shield Booster", "shieldBonus", "shieldRepair"},
    {"Ancillary Shield Booster", "shieldBonus", "shieldRepair"},
    {"Armor Repair Unit", "armorDamageAmount", "armorRepair"},
    {"Ancillary Armor Repairer", "armorDamageAmount", "armorRepair"},
    {"Hull Repair Unit", "structureDamageAmount", "hullRepair"},
};

// The key of a kind's repair attribute (made once).
AttrKey repairAttrKey(const RepairerKind& kind) {
    // The lambda runs on the first call and its result lives as long as the program, so later
    // calls cost no more than an index.
    static const auto keys = [] {
        std::array<AttrKey, std::size(kRepairers)> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = attrKey(kRepairers[i].repairAttr);
        return out;
    }();
    // The index comes from the address of kind, so the reference must be to an element of
    // kRepairers itself. A copy of a RepairerKind would give a meaningless index.
    return keys[static_cast<std::size_t>(&kind - kRepairers)];
}

// Gives a pointer into kRepairers, which is what repairAttrKey needs and which stays valid after
// the call. A module without an item or group, or of a group not in the table, gives null.
const RepairerKind* repairerKindOf(const Module& module) {
    if (!module.item()) return nullptr;
    auto group = module.item()->group();
    if (!group) return nullptr;
    for (const auto& kind : kRepairers)
        if (group->name == kind.group) return &kind;
    return nullptr;
}

// `chargedArmorDamageMultiplier`, 1 when 0 or absent.
double chargedMultiplier(const Module& module) {
    const double m = module.getModifiedItemAttr(fixedKey<"chargedArmorDamageMultiplier">());
    // The result is used as a factor, so an attribute of 0 has to become 1 or it would wipe out
    // the repair.
    return m == 0.0 ? 1.0 : m;
}

// The paste bonus counts only with nanite repair paste loaded (matched on the English name).
double pasteMultiplier(const Module& module) {
    return module.charge() && module.charge()->typeName == "Nanite Repair Paste" ? chargedMultiplier(module) : 1.0;
}

// A repairer that uses capacitor, noted while its repair is taken out of the tank so that it can
// be put back in order of priority. The module pointer does not own the module.
struct Repairer {
    Module* module;
    const RepairerKind* kind;
    double amount;    // repair per cycle
    double cycle;     // ms
    double capUse;    // per second
    double priority;  // hit points per capacitor
};

}  // namespace

// Works in two passes: the first adds up the raw rates, the second weighs each repair against that
// total. A lone repair has a rate equal to totalRaw, so its excess is 0 and it counts in full. The
// more the others add to the total, the nearer excess comes to -1 and the less the repair gives.
// An empty list gives 0.
double Fit::getAppliedRr(const std::vector<RepairEntry>& entries) {
    // A cycle under a second would be truncated to nothing; such a cycle counts as it stands.
    auto wholeSeconds = [](double cycle) { return cycle >= 1.0 ? std::trunc(cycle) : cycle; };
    double totalRaw = 0.0;
    for (const auto& [amount, cycle] : entries)
        if (cycle > 0.0) totalRaw += amount / wholeSeconds(cycle);
    double applied = 0.0;
    for (const auto& [amount, cycle] : entries) {
        if (cycle <= 0.0) continue;  // a repair that never cycles gives nothing per second
        const double rate = amount / wholeSeconds(cycle);
        const double shifted = RR_ADDITION + rate * RR_MULTIPLIER;
        const double excess = (rate + shifted) / (totalRaw + shifted) - 1.0;
        // The weight rests on the whole-second rate, the repair itself on the exact cycle. A lone
        // repair of 90 points every 4.5 seconds is weighed as 90 / 4 = 22.5 per second but gives
        // 90 / 4.5 = 20.
        applied += (1.0 - excess * excess) * amount / cycle;
    }
    return applied;
}

std::map<std::string, double> LayerFigures::toMap() const {
    return {{"shield", shield}, {"armor", armor}, {"hull", hull}};
}

std::map<std::string, double> TankFigures::toMap() const {
    std::map<std::string, double> out;
    // kTankFields pairs each key with a pointer to a member, so a figure missing from that table
    // is missing from the map too.
    for (const TankField& field : kTankFields) out.emplace(field.key, this->*field.value);
    return out;
}

LayerFigures Fit::hpFigures() const {
    if (!ship_) return {};
    return {ship_->getModifiedItemAttr(fixedKey<"shieldCapacity">()), ship_->getModifiedItemAttr(fixedKey<"armorHP">()),
            ship_->getModifiedItemAttr(fixedKey<"hp">())};
}

std::map<std::string, double> Fit::hp() const { return hpFigures().toMap(); }

// Computed on first use and kept in stats, so the reference lasts only as long as that entry.
// Without a damage pattern or a ship, the raw hit points stand in for the effective ones.
const LayerFigures& Fit::ehpFigures() {
    if (!stats.ehpFigures) {
        auto pattern = damagePattern();
        stats.ehpFigures = pattern && ship_ ? pattern->calculateEhpFigures(*ship_) : hpFigures();
    }
    return *stats.ehpFigures;
}

const std::map<std::string, double>& Fit::ehp() {
    if (!stats.ehp) stats.ehp = ehpFigures().toMap();
    return *stats.ehp;
}

double Fit::calculateShieldRecharge(double percent) const {
    if (!ship_) return 0.0;
    // The recharge time is divided by 1000 to turn milliseconds into seconds, which makes the
    // result a rate per second.
    return calculateCapRecharge(percent, ship_->getModifiedItemAttr(fixedKey<"shieldCapacity">()),
                                ship_->getModifiedItemAttr(fixedKey<"shieldRechargeRate">()) / 1000.0);
}

// Adds the local repair, read from the ship's attributes, to the received remote repair. Without a
// ship the local part is 0 while the remote part still counts. Nothing is stored here; cachedTank
// keeps the result for the methods that build on it.
TankFigures Fit::tankFigures() const {
    auto pseudo = [this](AttrKey key) { return ship_ ? ship_->getModifiedItemAttr(key) : 0.0; };
    TankFigures t;
    t.passiveShield = calculateShieldRecharge();
    t.shieldRepair = pseudo(fixedKey<"shieldRepair">()) + _getAppliedShieldRr();
    t.armorRepair = pseudo(fixedKey<"armorRepair">()) + _getAppliedArmorRr();
    t.armorRepairPreSpool = pseudo(fixedKey<"armorRepairPreSpool">()) + _getAppliedArmorPreSpoolRr();
    t.armorRepairFullSpool = pseudo(fixedKey<"armorRepairFullSpool">()) + _getAppliedArmorFullSpoolRr();
    t.hullRepair = pseudo(fixedKey<"hullRepair">()) + _getAppliedHullRr();
    return t;
}

std::map<std::string, double> Fit::tank() const { return tankFigures().toMap(); }

const TankFigures& Fit::cachedTank() {
    if (!stats.tank) stats.tank = tankFigures();
    return *stats.tank;
}

const TankFigures& Fit::effectiveTankFigures() {
    if (!stats.effectiveTankFigures) {
        auto pattern = damagePattern();
        stats.effectiveTankFigures = pattern && ship_ ? pattern->calculateEffectiveTank(*ship_, cachedTank()) : cachedTank();
    }
    return *stats.effectiveTankFigures;
}

const std::map<std::string, double>& Fit::effectiveTank() {
    if (!stats.effectiveTank) stats.effectiveTank = effectiveTankFigures().toMap();
    return *stats.effectiveTank;
}

const TankFigures& Fit::sustainableTankFigures() {
    if (!stats.sustainableTankFigures) stats.sustainableTankFigures = calculateSustainableTankFigures();
    return *stats.sustainableTankFigures;
}

const std::map<std::string, double>& Fit::sustainableTank() {
    if (!stats.sustainableTank) stats.sustainableTank = sustainableTankFigures().toMap();
    return *stats.sustainableTank;
}

const TankFigures& Fit::effectiveSustainableTankFigures() {
    if (!stats.effectiveSustainableTankFigures) {
        auto pattern = damagePattern();
        // A reference into stats, where the unweighted sustainable figures stay cached, so
        // weighting them by the pattern does not compute them twice.
        const TankFigures& sustainable = sustainableTankFigures();
        stats.effectiveSustainableTankFigures =
            pattern && ship_ ? pattern->calculateEffectiveTank(*ship_, sustainable) : sustainable;
    }
    return *stats.effectiveSustainableTankFigures;
}

const std::map<std::string, double>& Fit::effectiveSustainableTank() {
    if (!stats.effectiveSustainableTank) stats.effectiveSustainableTank = effectiveSustainableTankFigures().toMap();
    return *stats.effectiveSustainableTank;
}

std::map<std::string, double> Fit::calculateSustainableTank() { return calculateSustainableTankFigures().toMap(); }

TankFigures Fit::calculateSustainableTankFigures() {
    TankFigures sustainable = cachedTank();
    // A stable capacitor sustains all repairers, so the full tank stands. With factorReload the
    // calculation goes on even then, because time spent reloading still lowers the repair.
    if (!ship_ || (capStable() && !factorReload)) return sustainable;

    // Per repair key of the tank: shield, armor, hull.
    std::array<double, 3> adjustment{};
    auto adjustmentOf = [&adjustment](std::string_view tankKey) -> double& {
        // Any key other than the shield and armor ones lands in the hull slot, so a new kind of
        // repair needs a slot of its own here.
        return adjustment[tankKey == "shieldRepair" ? 0 : tankKey == "armorRepair" ? 1 : 2];
    };
    std::vector<Repairer> repairers;
    // Starts as the use of the whole fit. The loop subtracts each capacitor-using repairer it
    // finds, which leaves the load of everything else.
    double used = capUsed();

    // Take every local repairer out; those that use capacitor are put back below as far as the
    // capacitor left over by everything else sustains them.
    ModifiedAttributeDict& hull = extraAttributes();
    const std::array<std::pair<std::string_view, AttrKey>, 3> repairKeys{{
        {"shieldRepair", fixedKey<"shieldRepair">()},
        {"armorRepair", fixedKey<"armorRepair">()},
        {"hullRepair", fixedKey<"hullRepair">()},
    }};
    for (const auto& [key, attr] : repairKeys) {
        for (const auto& [source, afflictions] : hull.getAfflictions(attr)) {
            if (source != this) continue;  // repairs credited to projecting fits stay
            for (const Affliction& affliction : afflictions) {
                if (!affliction.used) continue;
                auto* module = dynamic_cast<Module*>(affliction.modifier);
                if (!module || module->projected()) continue;
                const RepairerKind* kind = repairerKindOf(*module);
                // A module counts only under the key its kind feeds, so an affliction on another
                // repair attribute does not take its repair out there as well.
                if (!kind || kind->tankKey != key) continue;
                const double amount = module->getModifiedItemAttr(repairAttrKey(*kind));
                const Module::CycleTiming timing = module->cycleTiming();
                const double cycle = timing.active;
                if (cycle <= 0.0) continue;
                const double capUse = module->capUse(timing);
                if (capUse != 0.0) {
                    used -= capUse;
                    const double multiplier = module->charge() ? pasteMultiplier(*module) : 1.0;
                    // With 100 points per cycle of 5000 ms this takes out 100 / 5 = 20 per second.
                    adjustmentOf(key) -= amount * multiplier / (cycle / 1000.0);
                    const double need = module->getModifiedItemAttr(fixedKey<"capacitorNeed">());
                    repairers.push_back({module, kind, amount, cycle, capUse,
                                         need != 0.0 ? amount * chargedMultiplier(*module) / need : 0.0});
                } else if (kind->group == "Ancillary Shield Booster") {
                    // Running on charges: the time spent reloading repairs nothing.
                    const double reload = factorReload && module->charge() ? timing.reload : 0.0;
                    const double shots = std::max(timing.shots, 1);
                    // With 9 shots of 4000 ms and a reload of 60000 ms the share is 60000 / (36000
                    // + 60000) = 0.625, so 62.5% of the repair is taken out. Without a reload the
                    // share is 0 and nothing changes.
                    const double share = reload / (shots * cycle + reload);
                    adjustmentOf(key) -= amount * share / (cycle / 1000.0);
                }
            }
        }
    }

    // Most hit points per capacitor first.
    std::stable_sort(repairers.begin(), repairers.end(),
                     [](const Repairer& a, const Repairer& b) { return a.priority > b.priority; });
    const double peak = capRecharge();
    for (const Repairer& r : repairers) {
        if (used > peak) break;
        // With a peak of 30, 20 already used and three repairers of 8 each, the first runs fully
        // (20 to 28), the second at (30 - 28) / 8 = 0.25, and the third is not reached because
        // used is then 36.
        const double sustained = std::min(1.0, (peak - used) / r.capUse);
        double& adj = adjustmentOf(r.kind->tankKey);
        if (!r.module->charge()) {
            adj += sustained * r.amount / (r.cycle / 1000.0);
        } else {
            const double reload = factorReload ? r.module->reloadTime() : 0.0;
            const double shots = std::max(r.module->numShots(), 1);
            const double onShare = shots * r.cycle / (shots * r.cycle + reload);
            adj += sustained * r.amount * onShare * pasteMultiplier(*r.module) / (r.cycle / 1000.0);
        }
        // Adds the full use even for a partly sustained repairer. That pushes used above peak, so
        // the next round stops the loop.
        used += r.capUse;
    }

    // Each adjustment is what was taken out plus what was put back. The spool variants of armor
    // differ only in remote repair, so the same local correction applies to all three armor
    // figures.
    sustainable.shieldRepair += adjustment[0];
    sustainable.armorRepair += adjustment[1];
    sustainable.armorRepairPreSpool += adjustment[1];
    sustainable.armorRepairFullSpool += adjustment[1];
    sustainable.hullRepair += adjustment[2];
    return sustainable;
}

utils::RRTypes Fit::getRemoteReps(const std::optional<utils::SpoolOptions>& spoolOptions) {
    const std::string key = utils::spoolCacheKey(spoolOptions);
    // Results are kept per spool setting, since the modules' repairs depend on it. The drones take
    // no spool options and add the same amount under each key.
    if (auto it = stats.remoteRepMap.find(key); it != stats.remoteRepMap.end()) return it->second;
    utils::RRTypes total;
    for (const auto& m : modules)
        if (m) total += m->getRemoteReps(spoolOptions);
    for (const auto& d : drones)
        if (d) total += d->getRemoteReps();
    stats.remoteRepMap.insert_or_assign(key, total);
    return total;
}

}  // namespace morvast
