// Handlers with logic of their own for the custom effects and the launcher effect.

#include "morvast/effects/functions/functions.h"

#include "morvast/effects/effectTable.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <string>

namespace morvast::effects::functions {
namespace {

// Records buff slots `first`..`last` of the carrier as early command bonuses on the fit.
void recordBuffSlots(Fit& fit, EffectCarrier& carrier, const EffectOptions& options, int first, int last) {
    for (int n = first; n <= last; ++n) {
        std::string slot = std::to_string(n);
        double buffID = carrier.carrierAttr("warfareBuff" + slot + "ID");
        if (buffID == 0.0) continue;
        double value = carrier.carrierAttr("warfareBuff" + slot + "Value");
        fit.addCommandBonus(static_cast<int>(buffID), value, &carrier, options.effect, RunTime::Early);
    }
}

}  // namespace

// Effect 100000: the suppression interdiction-range beacon's buff slot 1.
void suppressionTackleRange(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                            const EffectOptions& options) {
    recordBuffSlots(fit, carrier, options, 1, 1);
}

// Effect 100001: a sovereignty-hub upgrade's buff slots 1 to 3.
void sovUpgradeBuff(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                    const EffectOptions& options) {
    recordBuffSlots(fit, carrier, options, 1, 3);
}

// Effect 101 (useMissiles): launchers reload in 10 s; projected bombs drain and jam, projected
// interdiction spheres slow the target.
void useMissiles(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double>,
                 const EffectOptions& options) {
    carrier.setReloadTimeFallback(10000.0);
    if (!contextHas(context, "projected")) return;
    const gamedata::Item* item = carrier.gameItem();
    if (item && item->groupNamed("Missile Launcher Bomb")) {
        double delay = carrier.getModifiedItemAttr("moduleReactivationDelay");
        double speed = carrier.getModifiedItemAttr("speed");
        double neut = carrier.getModifiedChargeAttr("energyNeutralizerAmount");
        if (delay != 0.0 && speed != 0.0 && neut != 0.0) fit.addDrain(carrier, speed + delay, neut, 0.0);
        double strength = carrier.getModifiedChargeAttr("scan" + fit.scanType() + "StrengthBonus");
        if (strength != 0.0) fit.addProjectedEcm(strength);
    } else if (item && item->groupNamed("Interdiction Sphere Launcher")) {
        double speedFactor = carrier.getModifiedChargeAttr("speedFactor");
        if (speedFactor != 0.0 && fit.ship()) {
            GameEffectIdentity identity(*options.effect);
            MultiplyOptions boost;
            boost.effect = options.effect ? &identity : nullptr;
            fit.ship()->boostItemAttr("maxVelocity", speedFactor, boost);
        }
    }
}

void attachAll() {
    attachEffectFunction(100000, suppressionTackleRange);
    attachEffectFunction(100001, sovUpgradeBuff);
    attachEffectFunction(101, useMissiles);
}

}  // namespace morvast::effects::functions
