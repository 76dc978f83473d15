/*
 * Computes how strongly a source fit's ewar acts on a target over distance. Active modules, drones
 * and fighter abilities are first turned into entries with a strength, a range and conditions such
 * as a needed lock. For each distance, entries whose conditions fail are dropped, the others are
 * scaled by range and resistance, and the result is summed or multiplied, depending on the kind.
 * Jam chance has its own getter, which compares each jammer with the target's sensor strength.
 * Entries are collected in the prepare step and shared by all points of a line.
 */
#include "graphs/data/fitEwarStats/graph.h"

#include "graphs/calc.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/cycles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace altrix::graphs {

namespace {

// Serves as the duration of a module without a cycle, and as the optimal range of drones and
// fighters, whose own range is not looked at.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The order gravimetric, ladar, magnetometric, radar must be the same in all three arrays: an
// index found through `kScanTypes` later picks the matching jam strength.
constexpr const char* kEcmGeneral[] = {"scanGravimetricStrengthBonus", "scanLadarStrengthBonus",
                                       "scanMagnetometricStrengthBonus", "scanRadarStrengthBonus"};
constexpr const char* kEcmFighters[] = {"fighterAbilityECMStrengthGravimetric", "fighterAbilityECMStrengthLadar",
                                        "fighterAbilityECMStrengthMagnetometric", "fighterAbilityECMStrengthRadar"};
constexpr const char* kScanTypes[] = {"Gravimetric", "Ladar", "Magnetometric", "Radar"};

// Returns the values in the order of `attrs`. As a template it serves modules, drones and fighters
// alike.
template <class Carrier>
std::array<double, 4> fourOf(const Carrier& c, const char* const (&attrs)[4]) {
    return {c.getModifiedItemAttr(attrs[0]), c.getModifiedItemAttr(attrs[1]), c.getModifiedItemAttr(attrs[2]),
            c.getModifiedItemAttr(attrs[3])};
}

double greatest(const std::array<double, 4>& values) { return *std::max_element(values.begin(), values.end()); }

// Converts milliseconds to seconds, so 6000 becomes 6. Without a cycle the duration is infinite,
// and dividing by it in `perSecond` gives 0 and not an error.
double moduleDuration(const morvast::Module& m) {
    auto cycle = m.getCycleParameters();
    return cycle ? cycle->averageTime() / 1000 : kInf;
}

// Capacitor per second of an amount per cycle; nothing for a cycle without length.
double perSecond(double amount, double seconds) { return seconds > 0 ? amount / seconds : 0.0; }

// The module's strength for the kind, from its item's effects; none when it does not act.
std::optional<EwarEntry> moduleEntry(EwarKind kind, const morvast::Module& m, bool& doomsday) {
    const auto* item = m.item().get();
    EwarEntry e;
    auto has = [&](std::initializer_list<std::string_view> effects) { return itemHasAnyEffect(item, effects); };
    // Tests the regular effects first and the area effect second. Just the latter raises the
    // caller's `doomsday` flag, which `collectEwarEntries` uses to widen the range and waive the
    // lock.
    auto pick = [&](std::initializer_list<std::string_view> regular, std::string_view aoe) {
        if (has(regular)) return true;
        // The assignment is intended: it sets the flag and returns true in one step.
        if (itemHasEffect(item, aoe)) return doomsday = true;
        return false;
    };
    switch (kind) {
    case EwarKind::neut:
        if (pick({"energyNeutralizerFalloff", "structureEnergyNeutralizerFalloff"}, "doomsdayAOENeut")) {
            // Stored per second, so modules with different cycles can be added: 600 per cycle of
            // 12 seconds counts as 50.
            e.strength = perSecond(m.getModifiedItemAttr("energyNeutralizerAmount"), moduleDuration(m));
            return e;
        }
        // A nosferatu counts as a neutralizer only while `nosOverride` is not 0, and its amount
        // comes from a different attribute.
        if (itemHasEffect(item, "energyNosferatuFalloff") && m.getModifiedItemAttr("nosOverride") != 0) {
            e.strength = perSecond(m.getModifiedItemAttr("powerTransferAmount"), moduleDuration(m));
            return e;
        }
        return std::nullopt;
    case EwarKind::web:
        if (!pick({"remoteWebifierFalloff", "structureModuleEffectStasisWebifier"}, "doomsdayAOEWeb")) return std::nullopt;
        e.strength = m.getModifiedItemAttr("speedFactor");
        return e;
    case EwarKind::ecmStr:
    // Both ECM kinds share this branch. `ecmStr` works with the greatest of the four strengths,
    // while `jam` needs all four, because the target decides which one counts.
    case EwarKind::jam:
        if (!pick({"remoteECMFalloff", "structureModuleEffectECM"}, "doomsdayAOEECM")) return std::nullopt;
        e.jam = fourOf(m, kEcmGeneral);
        e.strength = greatest(e.jam);
        return e;
    case EwarKind::damp:
        if (!pick({"remoteSensorDampFalloff", "structureModuleEffectRemoteSensorDampener"}, "doomsdayAOEDamp"))
            return std::nullopt;
        e.strength = m.getModifiedItemAttr("maxTargetRangeBonus");
        return e;
    case EwarKind::td:
        // The structure effect and the area effect also appear under `gd`, so one such module can
        // contribute to both kinds, each time through other attributes.
        if (!pick({"shipModuleTrackingDisruptor", "structureModuleEffectWeaponDisruption"}, "doomsdayAOETrack"))
            return std::nullopt;
        e.strength = m.getModifiedItemAttr("maxRangeBonus");
        return e;
    case EwarKind::gd:
        if (!pick({"shipModuleGuidanceDisruptor", "structureModuleEffectWeaponDisruption"}, "doomsdayAOETrack"))
            return std::nullopt;
        // Missile range depends on velocity and flight time, so two strengths are kept.
        // `ewarStrengthAt` multiplies their effects.
        e.strength = m.getModifiedItemAttr("missileVelocityBonus");
        e.strength2 = m.getModifiedItemAttr("explosionDelayBonus");
        return e;
    case EwarKind::tp:
        if (!pick({"remoteTargetPaintFalloff", "structureModuleEffectTargetPainter"}, "doomsdayAOEPaint"))
            return std::nullopt;
        e.strength = m.getModifiedItemAttr("signatureRadiusBonus");
        return e;
    }
    return std::nullopt;
}

// Describes one single drone; `collectEwarEntries` repeats the entry for the number of active
// drones.
std::optional<EwarEntry> droneEntry(EwarKind kind, const morvast::Drone& d) {
    const auto* item = d.item().get();
    EwarEntry e;
    switch (kind) {
    case EwarKind::neut:
        if (!itemHasEffect(item, "entityEnergyNeutralizerFalloff")) return std::nullopt;
        // Drones state the duration as an attribute in milliseconds. A duration of 0 gives
        // strength 0 through `perSecond`, not a division by zero.
        e.strength = perSecond(d.getModifiedItemAttr("energyNeutralizerAmount"),
                               d.getModifiedItemAttr("energyNeutralizerDuration") / 1000);
        break;
    case EwarKind::web:
        if (!itemHasEffect(item, "remoteWebifierEntity")) return std::nullopt;
        e.strength = d.getModifiedItemAttr("speedFactor");
        break;
    case EwarKind::ecmStr:
    case EwarKind::jam:
        if (!itemHasEffect(item, "entityECMFalloff")) return std::nullopt;
        e.jam = fourOf(d, kEcmGeneral);
        e.strength = greatest(e.jam);
        break;
    case EwarKind::damp:
        if (!itemHasEffect(item, "remoteSensorDampEntity")) return std::nullopt;
        e.strength = d.getModifiedItemAttr("maxTargetRangeBonus");
        break;
    case EwarKind::td:
        if (!itemHasEffect(item, "npcEntityWeaponDisruptor")) return std::nullopt;
        e.strength = d.getModifiedItemAttr("maxRangeBonus");
        break;
    case EwarKind::tp:
        if (!itemHasEffect(item, "remoteTargetPaintEntity")) return std::nullopt;
        e.strength = d.getModifiedItemAttr("signatureRadiusBonus");
        break;
    case EwarKind::gd: return std::nullopt;
    }
    // With an infinite optimal range, the drone control range becomes the limit on distance.
    e.optimal = kInf;
    e.needsDroneRange = true;
    return e;
}

// Makes one entry for an ability of the whole squadron. Kinds without a matching fighter ability
// fall to the default and give none.
std::optional<EwarEntry> fighterEntry(EwarKind kind, const morvast::Fighter& f, const morvast::FighterAbility& a) {
    // The effect pointer can be null, so the name is read only after the check.
    const std::string effect = a.effect ? a.effect->name : std::string();
    const double size = f.amount();
    EwarEntry e;
    e.optimal = kInf;
    switch (kind) {
    case EwarKind::neut:
        if (effect != "fighterAbilityEnergyNeutralizer") return std::nullopt;
        e.strength = perSecond(f.getModifiedItemAttr("fighterAbilityEnergyNeutralizerAmount"), a.cycleTime() / 1000) * size;
        return e;
    case EwarKind::web:
        if (effect != "fighterAbilityStasisWebifier") return std::nullopt;
        // The squadron acts as one web: a penalty of -10 with 6 fighters gives one entry of -60,
        // and so a single multiplier later.
        e.strength = f.getModifiedItemAttr("fighterAbilityStasisWebifierSpeedPenalty") * size;
        return e;
    case EwarKind::ecmStr:
        if (effect != "fighterAbilityECM") return std::nullopt;
        e.strength = greatest(fourOf(f, kEcmFighters)) * size;
        return e;
    case EwarKind::jam:
        if (effect != "fighterAbilityECM") return std::nullopt;
        e.jam = fourOf(f, kEcmFighters);
        return e;
    default: return std::nullopt;
    }
}

}  // namespace

// A source without a fit has no items, so the list is empty. The entries hold no distance, which
// lets one list serve a whole line.
std::vector<EwarEntry> collectEwarEntries(EwarKind kind, const SourceWrapper& src) {
    std::vector<EwarEntry> out;
    auto* fit = src.fit();
    if (!fit) return out;
    for (auto* m : fit->activeModulesIter()) {
        // Declared inside the loop so that one module's flag cannot carry over to the next.
        bool doomsday = false;
        auto e = moduleEntry(kind, *m, doomsday);
        if (!e) continue;
        const double range = m->maxRange().value_or(0.0);
        // An area weapon reaches further by its area: a range of 20000 plus 5000 gives 25000. The
        // maximum with 0 keeps a negative sum from becoming a range.
        e->optimal = doomsday ? std::max(0.0, range + m->getModifiedItemAttr("doomsdayAOERange")) : range;
        e->falloff = m->falloff().value_or(0.0);
        e->needsLock = !doomsday;
        out.push_back(*e);
    }
    // Each active drone becomes an entry of its own, so stacking and jam rolls treat drones one by
    // one. A stack with none active adds nothing.
    for (auto* d : fit->activeDronesIter())
        if (auto e = droneEntry(kind, *d))
            for (int i = 0; i < d->amountActive; ++i) out.push_back(*e);
    for (auto [fighter, ability] : fit->activeFighterAbilityIter())
        if (auto e = fighterEntry(kind, *fighter, *ability)) out.push_back(*e);
    return out;
}

// Each jammer is an independent try, so the chances of keeping the lock are multiplied. Strengths
// 5 and 10 against a sensor strength of 20 give 0.75 * 0.5 = 0.375, a jam chance of 62.5 %.
double jamChance(const std::vector<double>& jamStrengths, double sensorStrength) {
    // Must come before the sensor check: without jammers the chance is 0 even against a target
    // with no sensor strength.
    if (jamStrengths.empty()) return 0.0;
    // Also keeps the division below from meeting a zero.
    if (sensorStrength <= 0) return 100.0;
    double keep = 1.0;
    // The cap at 1 makes a jammer stronger than the sensors a certain jam; without it the factor
    // would turn negative and spoil the product.
    for (double s : jamStrengths) keep *= 1 - std::min(1.0, s / sensorStrength);
    return (1 - keep) * 100;
}

// Returns a sum for `neut` and `ecmStr`, and a percentage for the other kinds. `resist` is a
// fraction from 0 to 1, not a percentage.
double ewarStrengthAt(EwarKind kind, const std::vector<EwarEntry>& entries, const SourceWrapper& src,
                      std::optional<double> distance, double resist) {
    // Both checks depend on the source and the distance alone, so they are made once, ahead of the
    // loop.
    const bool inLock = checkLockRange(src, distance);
    const bool inDrones = checkDroneControlRange(src, distance);
    // The share of the effect that gets through: a resistance of 0.4 leaves 0.6.
    const double resonance = 1 - resist;
    double sum = 0;
    std::vector<morvast::StackingMultiplier> mults, mults2;
    for (const auto& e : entries) {
        if ((e.needsLock && !inLock) || (e.needsDroneRange && !inDrones)) continue;
        const double f = morvast::calculateRangeFactor(e.optimal, e.falloff, distance);
        switch (kind) {
        case EwarKind::neut:
        case EwarKind::ecmStr: sum += e.strength * resonance * f; break;
        // Adds the flight time part to its own list, then falls through on purpose so that the
        // velocity part lands in `mults` like the other kinds.
        case EwarKind::gd:
            mults2.push_back({1 + e.strength2 * resonance * f / 100, std::nullopt});
            [[fallthrough]];
        // Strengths are signed percentages: a web of -60 at full range and no resistance becomes
        // the multiplier 0.4, a painter of 30 becomes 1.3.
        default: mults.push_back({1 + e.strength * resonance * f / 100, std::nullopt}); break;
        }
    }
    if (kind == EwarKind::neut || kind == EwarKind::ecmStr) return sum;
    // All multipliers go into one group, so that they are stacked against each other and not
    // multiplied freely.
    const double m = morvast::calculateMultiplier({{"default", mults}});
    switch (kind) {
    // A painter enlarges, so its multiplier above 1 is turned into an increase; the reductions
    // below subtract from 1 to come out positive.
    case EwarKind::tp: return (m - 1) * 100;
    // Both parts combine into one range: multipliers 0.8 and 0.9 leave 0.72, a reduction of 28 %.
    case EwarKind::gd: return (1 - m * morvast::calculateMultiplier({{"default", mults2}})) * 100;
    default: return (1 - m) * 100;
    }
}

namespace {

class EwarGetter : public SmoothPointGetter {
public:
    EwarGetter(FitGraph& g, EwarKind kind) : SmoothPointGetter(g, 50, 2), kind_(kind) {}

protected:
    void prepare(const MiscParams&, const SourceWrapper& src, const TargetWrapper*) override {
        // The collected items do not depend on `x`, so they are gathered once for the line.
        // `calculatePoint` relies on this having run.
        entries_ = collectEwarEntries(kind_, src);
    }
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                         const TargetWrapper*) override {
        // An unset resistance counts as 0, which means full effect.
        return ewarStrengthAt(kind_, entries_, src, x, misc.getOr("resist", 0.0));
    }
    EwarKind kind_;
    std::vector<EwarEntry> entries_;
};

// Reuses the base class's collected entries but replaces the calculation, since a chance comes
// from separate tries and not from a stacked multiplier.
class JamChanceGetter : public EwarGetter {
public:
    explicit JamChanceGetter(FitGraph& g) : EwarGetter(g, EwarKind::jam) {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override {
        // The base call fills `entries_`; leaving it out would leave the list empty or stale.
        EwarGetter::prepare(misc, src, tgt);
        // Clears what an earlier target left behind, because the function may return before a new
        // type is found.
        typeIndex_.reset();
        sensor_ = 0;
        // A target profile carries no sensors: nothing to jam.
        if (!tgt || !tgt->isFit() || !tgt->fit()->ship()) return;
        const auto* ship = tgt->fit()->ship();
        // Starting below 0 makes sure a type is chosen even when all four strengths are 0. On a
        // tie the first one stays, since only a greater value replaces it.
        double best = -1;
        for (int i = 0; i < 4; ++i) {
            // Builds names such as `scanLadarStrength`. With strengths 0, 15, 0 and 0 the index
            // becomes 1 and the sensor strength 15.
            const double s = ship->getModifiedItemAttr(std::string("scan") + kScanTypes[i] + "Strength");
            if (s > best) {
                best = s;
                typeIndex_ = i;
            }
            sensor_ = std::max(sensor_, s);
        }
    }
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper& src,
                                         const TargetWrapper*) override {
        // Without a ship to jam there is no sensor type, so the line stays at 0.
        if (!typeIndex_) return 0.0;
        const bool inLock = checkLockRange(src, x), inDrones = checkDroneControlRange(src, x);
        std::vector<double> strengths;
        for (const auto& e : entries_) {
            if ((e.needsLock && !inLock) || (e.needsDroneRange && !inDrones)) continue;
            // A jammer counts with its strength against the target's own sensor type, not with its
            // greatest one.
            const double s = e.jam[*typeIndex_] * morvast::calculateRangeFactor(e.optimal, e.falloff, x);
            // Zero strengths are left out so that an ineffective jammer does not make the list
            // non-empty; `jamChance` would then report 100 against sensors of strength 0.
            if (s > 0) strengths.push_back(s);
        }
        return jamChance(strengths, sensor_);
    }

private:
    std::optional<int> typeIndex_;
    double sensor_ = 0;
};

}  // namespace

FitEwarStatsGraph::FitEwarStatsGraph() {
    normalizers_[{"distance", "km"}] = scaleBy(1000);
    // Turns 30 % into the fraction 0.3, the form `ewarStrengthAt` expects.
    normalizers_[{"resist", "%"}] = scaleBy(0.01);
    // The limits are given as a fraction, matching the normalized value and not the percent input.
    limiters_["resist"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{0.0, 1.0}; };
    denormalizers_[{"distance", "km"}] = scaleBy(1e-3);
    // The handles must match those in `yDefs`. `ecmStrMax` is the summed strength; jam chance is
    // absent here because it needs a different getter.
    const std::pair<const char*, EwarKind> kinds[] = {{"neutStr", EwarKind::neut},          {"webStr", EwarKind::web},
                                                      {"ecmStrMax", EwarKind::ecmStr},       {"dampStrLockRange", EwarKind::damp},
                                                      {"tdStrOptimal", EwarKind::td},        {"gdStrRange", EwarKind::gd},
                                                      {"tpStr", EwarKind::tp}};
    // The factory copies `kind`, as it is called after this loop has ended.
    for (const auto& [handle, kind] : kinds)
        getters_[{"distance", handle}] = [kind](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<EwarGetter>(g, kind);
        };
    addGetter<JamChanceGetter>("distance", "jamChance");
}

std::vector<YDef> FitEwarStatsGraph::yDefs() const {
    return {YDef("neutStr", std::nullopt, "Cap neutralized per second", "Neuts: cap per second"),
            YDef("webStr", "%", "Speed reduction", "Webs: speed reduction"),
            YDef("ecmStrMax", std::nullopt, "Combined ECM strength", "ECM: combined strength"),
            YDef("jamChance", "%", "Jam chance", "ECM: jam chance"),
            YDef("dampStrLockRange", "%", "Lock range reduction", "Damps: lock range reduction"),
            YDef("tdStrOptimal", "%", "Turret optimal range reduction", "TDs: turret optimal range reduction"),
            YDef("gdStrRange", "%", "Missile flight range reduction", "GDs: missile flight range reduction"),
            YDef("tpStr", "%", "Signature radius increase", "TPs: signature radius increase")};
}

// Distance is the sole X axis, which is why each getter above is registered under that handle.
std::vector<XDef> FitEwarStatsGraph::xDefs() const { return {XDef("distance", "km", "Distance", {"distance", "km"})}; }

std::vector<Input> FitEwarStatsGraph::inputs() const {
    // Distance has no default, while resistance starts at 0 %, so the graph shows the full effect
    // until a value is entered.
    return {Input{"distance", "km", "Distance", 1391, std::nullopt, {0, 100}, {}, {}, {}},
            Input{"resist", "%", "Target resistance", 1393, 0, {0, 100}, {}, {}, {}}};
}

}  // namespace altrix::graphs
