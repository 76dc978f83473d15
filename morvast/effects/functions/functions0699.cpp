// Handlers with logic of their own among effects 699 to 3900.

#include "morvast/effects/functions/functions0699.h"
#include "morvast/effects/functions/functions.h"

#include "morvast/effects/effectTable.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <array>
#include <string_view>
#include <utility>

namespace morvast::effects::functions {
namespace {
// Three effect handlers that read attributes from a carrier and change the ship or the modules of
// the fit they are given; attach0699 ties them to their effect numbers. They give up early when
// the fit has no ship. Each gets its store identity from identityOf, keeps it in a local and puts
// a pointer to it in the options of its store operations, so that local has to outlive those
// calls.
bool needsSkill(const Module& module, std::string_view skill) {
    const gamedata::Item* item = module.gameItem();
    // A module without an item counts as needing no skill, so a filter built on this leaves it
    // out.
    return item && item->requiresSkill(skill);
}

// Charges of the warp disrupt field generator.
constexpr int kFocusedWarpScramblingScript = 45010;  // also blocks propulsion and jumps
constexpr int kFocusedWarpDisruptionScript = 29003;

}  // namespace

void scanStrengthBonusPercentPassive(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                                     const EffectOptions& options) {
    struct SensorType {
        const char* percent;  // on the carrier
        const char* strength;  // on the ship
    };
    static constexpr SensorType kTypes[] = {
        {"scanGravimetricStrengthPercent", "scanGravimetricStrength"},
        {"scanMagnetometricStrengthPercent", "scanMagnetometricStrength"},
        {"scanRadarStrengthPercent", "scanRadarStrength"},
        {"scanLadarStrengthPercent", "scanLadarStrength"},
    };
    Ship* ship = fit.ship();
    const gamedata::Item* item = carrier.gameItem();
    // Both are needed: the ship takes the boost, and the item tells which rows of the table apply.
    if (!ship || !item) return;
    auto identity = identityOf(options);
    MultiplyOptions boost;
    boost.effect = identity ? &*identity : nullptr;
    for (const SensorType& type : kTypes) {
        // The item's own attribute set decides, not the modified store (which knows defaults).
        if (!item->getAttribute(type.percent)) continue;
        ship->boostItemAttr(type.strength, carrier.carrierAttr(type.percent), boost);
    }
}

void damageControl(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                   const EffectOptions& options) {
    // The names match for shield and armor, but the ship's hull attributes have no layer prefix
    // while the carrier's start with "hull", so the two columns cannot be merged into one.
    struct Resonance {
        const char* ship;     // the ship's attribute
        const char* carrier;  // the carrier's factor
    };
    // Layers shield, armor, hull; damage types kinetic, thermal, explosive, em in each.
    static constexpr Resonance kResonances[] = {
        {"shieldKineticDamageResonance", "shieldKineticDamageResonance"},
        {"shieldThermalDamageResonance", "shieldThermalDamageResonance"},
        {"shieldExplosiveDamageResonance", "shieldExplosiveDamageResonance"},
        {"shieldEmDamageResonance", "shieldEmDamageResonance"},
        {"armorKineticDamageResonance", "armorKineticDamageResonance"},
        {"armorThermalDamageResonance", "armorThermalDamageResonance"},
        {"armorExplosiveDamageResonance", "armorExplosiveDamageResonance"},
        {"armorEmDamageResonance", "armorEmDamageResonance"},
        {"kineticDamageResonance", "hullKineticDamageResonance"},
        {"thermalDamageResonance", "hullThermalDamageResonance"},
        {"explosiveDamageResonance", "hullExplosiveDamageResonance"},
        {"emDamageResonance", "hullEmDamageResonance"},
    };
    Ship* ship = fit.ship();
    if (!ship) return;
    auto identity = identityOf(options);
    MultiplyOptions penalised;
    penalised.stackingPenalties = true;
    penalised.penaltyGroup = PenaltyGroup("preMul");
    penalised.effect = identity ? &*identity : nullptr;
    // The names are turned into keys on the first call and kept for later ones. C++ runs this
    // initialisation once even when several threads arrive together.
    static const auto keys = [] {
        std::array<std::pair<AttrKey, AttrKey>, std::size(kResonances)> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = {attrKey(kResonances[i].ship), attrKey(kResonances[i].carrier)};
        return out;
    }();
    // With a carrier factor of 0.85, a ship resonance of 0.5 becomes 0.425 before any stacking
    // penalty; a lower resonance lets less damage through.
    for (const auto& [shipKey, carrierKey] : keys) ship->multiplyItemAttr(shipKey, carrier.carrierAttr(carrierKey), penalised);
}

void warpDisruptSphere(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                       const EffectOptions& options) {
    Ship* ship = fit.ship();
    if (!ship) return;
    auto identity = identityOf(options);
    const EffectIdentity* effect = identity ? &*identity : nullptr;
    // The charge steers both branches: projected, nothing happens without one of the two scripts;
    // on its own fit, any charge ends the work after the assistance flag.
    const gamedata::Item* charge = carrier.chargeItem();

    if (contextHas(context, "projected")) {
        // The target in reach of the sphere, at most its scramble range away.
        if (!charge) return;
        // A missing distance counts as 0. With a range of 10000, a target at 10000 is still in
        // reach and one at 12000 is not.
        if (carrier.carrierAttr("warpScrambleRange") < projectionRange.value_or(0.0)) return;
        if (charge->ID != kFocusedWarpDisruptionScript && charge->ID != kFocusedWarpScramblingScript) return;
        IncreaseOptions increase;
        increase.effect = effect;
        ship->increaseItemAttr("warpScrambleStatus", carrier.carrierAttr("warpScrambleStrength"), increase);
        // The scrambling script does all that the disruption script does and also raises
        // activationBlocked by 1. Both skills are tested in one filter, so a module that requires
        // both is raised once, not twice.
        if (charge->ID == kFocusedWarpScramblingScript) {
            fit.modules.filteredItemIncrease(
                [](const Module& m) { return needsSkill(m, "High Speed Maneuvering") || needsSkill(m, "Micro Jump Drive Operation"); },
                "activationBlocked", 1.0, increase);
        }
        return;
    }

    // On its own fit: no remote assistance while the sphere is up; unscripted, the ship grows
    // heavier and bigger and its propulsion modules stronger.
    ship->forceItemAttr("disallowAssistance", 1.0);
    if (charge) return;
    MultiplyOptions boost;
    boost.effect = effect;
    ship->boostItemAttr("mass", carrier.carrierAttr("massBonusPercentage"), boost);
    ship->boostItemAttr("signatureRadius", carrier.carrierAttr("signatureRadiusBonus"), boost);
    // Checks for an item first, since the group test needs one; both module boosts below share
    // this filter.
    auto propulsion = [](const Module& m) { return m.gameItem() && m.gameItem()->groupNamed("Propulsion Module"); };
    fit.modules.filteredItemBoost(propulsion, "speedBoostFactor", carrier.carrierAttr("speedBoostFactorBonus"), boost);
    fit.modules.filteredItemBoost(propulsion, "speedFactor", carrier.carrierAttr("speedFactorBonus"), boost);
}

void attach0699() {
    attachEffectFunction(2298, scanStrengthBonusPercentPassive);
    attachEffectFunction(2302, damageControl);
    attachEffectFunction(3380, warpDisruptSphere);
}

}  // namespace morvast::effects::functions
