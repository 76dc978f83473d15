// Handlers with logic of their own among effects 3959 to 6582.
//
// The projected families (remote repairs, capacitor transfers and neutralizers, jammers) share
// one guard function and one recorder per family (projectedFamilies.h); each member is a line
// of a small table.

#include "morvast/effects/functions/functions3959.h"
#include "morvast/effects/functions/functions.h"

#include "morvast/effects/functions/projectedFamilies.h"

#include "morvast/calc.h"
#include "morvast/effects/effectTable.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvast::effects::functions {
namespace {

// Attaches handlers for projected repairs, capacitor effects and jamming, driven by rows of
// parameters, and for three effects with logic of their own. attach3959 walks the tables and gives
// each effect number a lambda that refers to its row and hands it to the shared recorder of its
// family. The nosferatu's row passes through energyNosferatu first. The adaptive hardener collects
// incoming damage and its own resonances, lets adaptArmorResonances find the settled profile, then
// writes that to the carrier and the ship.
constexpr const char* kArmorResonances[4] = {"armorEmDamageResonance", "armorThermalDamageResonance",
                                              "armorKineticDamageResonance", "armorExplosiveDamageResonance"};

// ------------------------------------------------------------------ remote repairs

const std::vector<RepairSpec>& repairSpecs() {
    // Built on the first call and kept until the program ends. The attached lambdas hold
    // references to the rows, so the vector must stay static and unchanged; the same goes for the
    // two tables below.
    static const std::vector<RepairSpec> specs = {
        {6185, "structureDamageAmount", hullRepairLists()},
        {6186, "shieldBonus", shieldRepairLists()},
        {6188, "armorDamageAmount", armorRepairLists()},
    };
    return specs;
}

// ------------------------------------------------------------------ capacitor

const std::vector<CapacitorSpec>& capacitorSpecs() {
    // Row 6197 sits here so that the nosferatu can use the shared recorder, but it is attached
    // separately, because its own-fit case needs different treatment.
    static const std::vector<CapacitorSpec> specs = {
        {6184, kAssistance | kRangeGate, "maxRange", "powerTransferAmount", "duration", nullptr, nullptr, false, true},
        {6187, kActiveSource, nullptr, "energyNeutralizerAmount", "duration", "maxRange", "falloffEffectiveness", false,
         false},
        {6197, 0, nullptr, "powerTransferAmount", "duration", "maxRange", "falloffEffectiveness", false, false},
        {6216, kActiveSource, nullptr, "energyNeutralizerAmount", "duration", "maxRange", "falloffEffectiveness", false,
         false},
        {6434, 0, nullptr, "fighterAbilityEnergyNeutralizerAmount", "fighterAbilityEnergyNeutralizerDuration",
         "fighterAbilityEnergyNeutralizerOptimalRange", "fighterAbilityEnergyNeutralizerFalloffRange", true, false},
        {6477, kActiveSource, nullptr, "energyNeutralizerAmount", "duration", nullptr, nullptr, false, false},
    };
    return specs;
}

// ------------------------------------------------------------------ jamming

const std::vector<JamSpec>& jamSpecs() {
    static const std::vector<JamSpec> specs = {
        {6437, "fighterAbilityECMStrength", "", "fighterAbilityECMRangeOptimal", "fighterAbilityECMRangeFalloff", true},
        {6470, "scan", "StrengthBonus", "maxRange", "falloffEffectiveness", false},
        {6513, "scan", "StrengthBonus", nullptr, nullptr, false},
    };
    return specs;
}

// ------------------------------------------------------------------ local handlers

// 4928: the adaptive armor hardener moves its resistances towards the damage the ship takes.
void adaptiveArmorHardener(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                           const EffectOptions& options) {
    if (!fit.ship()) return;
    ModifiedAttributeDict& ship = *fit.ship()->itemModifiedAttributes();
    auto identity = identityOf(options);
    const EffectIdentity* effect = identity ? &*identity : nullptr;

    std::shared_ptr<const DamagePattern> pattern;
    // Only modules can hold an override; any other carrier leaves the pointer null and falls
    // through to the fit's pattern.
    const auto* module = dynamic_cast<const Module*>(&carrier);
    if (module && module->rahPatternOverride) {
        // With adaptation disabled, the hardener's resonances are applied to the ship as they
        // stand and the carrier is left unchanged.
        if (module->rahPatternOverride->disable) {
            MultiplyOptions penalised;
            penalised.stackingPenalties = true;
            penalised.penaltyGroup = PenaltyGroup("preMul");
            for (const char* attr : kArmorResonances) ship.multiply(attr, carrier.carrierAttr(attr), penalised);
            return;
        }
        pattern = module->rahPatternOverride->pattern;
    }
    if (!pattern) pattern = fit.damagePattern();
    // Without a pattern from either source the handler ends before any multiplication, so the ship
    // gets nothing from the hardener.
    if (!pattern) return;

    // The order must match kArmorResonances (EM, thermal, kinetic, explosive), because the loops
    // below use one index for both.
    const Resonances amounts{pattern->emAmount, pattern->thermalAmount, pattern->kineticAmount,
                             pattern->explosiveAmount};
    Resonances damage{}, own{};
    for (int t = 0; t < 4; ++t) {
        // Damage after the ship's own armor but before the hardener: an amount of 25 at a
        // resonance of 0.5 counts as 12.5. The hardener's share is left out here because
        // adaptArmorResonances multiplies it in at every step.
        damage[t] = amounts[t] * ship.get(kArmorResonances[t]).value_or(0.0);
        own[t] = carrier.carrierAttr(kArmorResonances[t]);
    }
    // The attribute is in percent points, so 6 becomes a shift of 0.06.
    Resonances adapted = adaptArmorResonances(damage, own, carrier.carrierAttr("resistanceShiftAmount") / 100.0);

    MultiplyOptions penalised;
    penalised.stackingPenalties = true;
    penalised.penaltyGroup = PenaltyGroup("preMul");
    penalised.effect = effect;
    for (int t = 0; t < 4; ++t) {
        const char* attr = kArmorResonances[t];
        // Adds the difference so that the carrier shows the adapted value: from 0.85 to 0.79 it
        // adds -0.06. The ship is then multiplied by adapted[t] itself, not by a value read back
        // from the carrier.
        carrier.increaseItemAttr(attr, adapted[t] - carrier.carrierAttr(attr));
        ship.multiply(attr, adapted[t], penalised);
    }
}

// 5275: the ancillary armor repairer repairs three times as much with nanite repair paste.
void fueledArmorRepair(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                       const EffectOptions& options) {
    if (!fit.ship()) return;
    // Compared by the English type name, whatever language the game data is shown in.
    const gamedata::Item* charge = carrier.chargeItem();
    double multiplier = charge && charge->typeName == "Nanite Repair Paste" ? 3.0 : 1.0;
    double cycle = carrier.carrierAttr("duration") / 1000.0;
    if (!(cycle > 0.0)) return;  // a repairer without a cycle time adds no rate
    // The duration is in milliseconds, so the rate is per second: 300 armor every 12000 ms gives
    // 25, or 75 with paste.
    double rate = carrier.carrierAttr("armorDamageAmount") * multiplier / cycle;
    auto identity = identityOf(options);
    IncreaseOptions increase;
    increase.effect = identity ? &*identity : nullptr;
    ModifiedAttributeDict& extra = fit.extraAttributes();
    for (const char* figure : {"armorRepair", "armorRepairPreSpool", "armorRepairFullSpool"})
        extra.increase(figure, rate, increase);
}

// 6197: the nosferatu counts as a capacitor gain in its own fit and drains its target.
void energyNosferatu(const CapacitorSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context,
                     std::optional<double> range, const EffectOptions& options) {
    if (!contextHas(context, "projected")) {
        // A transfer amount of 10 sets the need to -10, so each activation gives capacitor instead
        // of using it.
        if (contextHas(context, "module")) carrier.forceItemAttr("capacitorNeed", -carrier.carrierAttr("powerTransferAmount"));
        return;
    }
    capacitorTransfer(spec, fit, carrier, context, range, options);
}

template <class Spec>
const Spec& specFor(const std::vector<Spec>& specs, int effectID) {
    for (const Spec& spec : specs)
        if (spec.effectID == effectID) return spec;
    // Reached while the handlers are being attached, so a missing row shows up at registration and
    // not during a calculation.
    throw std::logic_error("no parameters for effect " + std::to_string(effectID));
}

}  // namespace

// Repeats the hardener's cycle: sort the types by damage taken, take resistance from the least
// hurt and give it to the most hurt, until a profile comes back. The result is the average over
// that loop. The changes of each cycle add up to zero, so the sum of the four resonances stays
// that of the start.
Resonances adaptArmorResonances(const Resonances& damageTaken, const Resonances& start, double shift) {
    constexpr int kMaxIterations = 50;
    constexpr double kTolerance = 1e-6;
    // Equal damage keeps this order: EM, explosive, kinetic, thermal.
    constexpr int kOrder[4] = {0, 3, 2, 1};

    struct Entry {
        int type;
        double damage;
        double resonance;
    };
    Resonances r = start;
    std::vector<Resonances> visited;
    visited.reserve(kMaxIterations);
    int loopStart = -20;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        Entry e[4];
        for (int k = 0; k < 4; ++k) e[k] = {kOrder[k], damageTaken[kOrder[k]] * r[kOrder[k]], r[kOrder[k]]};
        // The sort has to be stable, or types with equal damage could lose the order set by kOrder
        // and the result would change.
        std::stable_sort(e, e + 4, [](const Entry& a, const Entry& b) { return a.damage < b.damage; });

        double c[4];
        // Entries are in ascending order, so a zero here means the two before it are zero too.
        // Those three give up all their resistance: from 0.85 each, they rise to 1.0 and the
        // fourth falls by 0.45 to 0.40.
        if (e[2].damage == 0.0) {  // at most one type hurts
            c[0] = 1.0 - e[0].resonance;
            c[1] = 1.0 - e[1].resonance;
            c[2] = 1.0 - e[2].resonance;
            c[3] = -(c[0] + c[1] + c[2]);
        } else if (e[1].damage == 0.0) {  // two types hurt
            c[0] = 1.0 - e[0].resonance;
            c[1] = 1.0 - e[1].resonance;
            c[2] = c[3] = -(c[0] + c[1]) / 2.0;
        } else {
            // The cap keeps a resonance from passing 1.0. With a shift of 0.06 and all at 0.85,
            // the two least hurt go to 0.91 and the other two to 0.79.
            c[0] = std::min(shift, 1.0 - e[0].resonance);
            c[1] = std::min(shift, 1.0 - e[1].resonance);
            c[2] = c[3] = -(c[0] + c[1]) / 2.0;
        }
        for (int k = 0; k < 4; ++k) r[e[k].type] = e[k].resonance + c[k];

        int repeated = -1;
        for (std::size_t i = 0; i < visited.size() && repeated < 0; ++i) {
            bool same = true;
            for (int t = 0; t < 4; ++t) same = same && std::fabs(visited[i][t] - r[t]) <= kTolerance;
            if (same) repeated = static_cast<int>(i);
        }
        // The repeated profile is not stored again, so the entries from this index to the end are
        // exactly one round of the loop.
        if (repeated >= 0) {
            loopStart = repeated;
            break;
        }
        visited.push_back(r);
    }

    // Without a loop, the last 20 profiles are averaged: of 50 stored, indices 30 to 49. The min
    // keeps the unsigned subtraction from going below zero.
    std::size_t first = loopStart >= 0 ? static_cast<std::size_t>(loopStart)
                                       : visited.size() - std::min<std::size_t>(visited.size(), -loopStart);
    Resonances average{};
    const double count = static_cast<double>(visited.size() - first);
    for (int t = 0; t < 4; ++t) {
        double sum = 0.0;
        for (std::size_t i = first; i < visited.size(); ++i) sum += visited[i][t];
        average[t] = count > 0 ? utils::roundHalfEven(sum / count, 3) : start[t];
    }
    return average;
}

void attach3959() {
    attachEffectFunction(4928, adaptiveArmorHardener);
    attachEffectFunction(5275, fueledArmorRepair);
    for (const RepairSpec& spec : repairSpecs()) {
        attachEffectFunction(spec.effectID, [&spec](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                                    std::optional<double> range, const EffectOptions&) {
            remoteRepair(spec, fit, carrier, context, range);
        });
    }
    for (const CapacitorSpec& spec : capacitorSpecs()) {
        // Attached on its own below, through energyNosferatu.
        if (spec.effectID == 6197) continue;
        attachEffectFunction(spec.effectID, [&spec](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                                    std::optional<double> range, const EffectOptions& options) {
            capacitorTransfer(spec, fit, carrier, context, range, options);
        });
    }
    // The capture refers to the row in the static table, and the search for it runs once, here,
    // not on each call.
    attachEffectFunction(6197, [&spec = specFor(capacitorSpecs(), 6197)](Fit& fit, EffectCarrier& carrier,
                                                                        EffectContext context,
                                                                        std::optional<double> range,
                                                                        const EffectOptions& options) {
        energyNosferatu(spec, fit, carrier, context, range, options);
    });
    for (const JamSpec& spec : jamSpecs()) {
        attachEffectFunction(spec.effectID, [&spec](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                                    std::optional<double> range, const EffectOptions& options) {
            jam(spec, fit, carrier, context, range, options);
        });
    }
}

}  // namespace morvast::effects::functions
