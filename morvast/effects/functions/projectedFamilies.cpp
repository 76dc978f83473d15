// The projected handler families shared by several effect ranges.

#include "morvast/effects/functions/projectedFamilies.h"

#include "morvast/calc.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <string>

namespace morvast::effects::functions {
namespace {

double shipAttr(Fit& fit, const char* name) { return fit.ship() ? fit.ship()->getModifiedItemAttr(name) : 0.0; }

}  // namespace

bool passesGuards(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                  unsigned guards, const char* gateAttr) {
    if (!contextHas(context, "projected") || !fit.ship()) return false;
    if ((guards & kOffensive) && shipAttr(fit, "disallowOffensiveModifiers") != 0.0) return false;
    if ((guards & kAssistance) && shipAttr(fit, "disallowAssistance") != 0.0) return false;
    if ((guards & kRangeGate) && carrier.carrierAttr(gateAttr) < range.value_or(0.0)) return false;
    if (guards & kActiveSource) {
        const auto* module = dynamic_cast<const Module*>(&carrier);
        bool active = module ? module->state() >= FittingModuleState::ACTIVE : dynamic_cast<const Drone*>(&carrier) != nullptr;
        if (!active) return false;
    }
    return true;
}

double rangeFactor(EffectCarrier& carrier, const char* optimalAttr, const char* falloffAttr,
                   std::optional<double> range) {
    if (!optimalAttr) return 1.0;
    return calculateRangeFactor(carrier.carrierAttr(optimalAttr), carrier.carrierAttr(falloffAttr), range);
}

double resistanceFactor(Fit& fit, const EffectOptions& options) {
    if (!options.effect) return 1.0;
    GameEffectIdentity identity(*options.effect);
    return getResistance(&fit, &identity).value_or(1.0);
}

// ------------------------------------------------------------------ remote repairs

std::vector<RepairListMember> armorRepairLists() { return {&Fit::_armorRr, &Fit::_armorRrPreSpool, &Fit::_armorRrFullSpool}; }
std::vector<RepairListMember> shieldRepairLists() { return {&Fit::_shieldRr}; }
std::vector<RepairListMember> hullRepairLists() { return {&Fit::_hullRr}; }

void remoteRepair(const RepairSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context,
                  std::optional<double> range, double multiplier) {
    if (!passesGuards(fit, carrier, context, range, kAssistance)) return;
    double amount = carrier.carrierAttr(spec.amountAttr) * multiplier *
                    rangeFactor(carrier, "maxRange", "falloffEffectiveness", range);
    double cycle = carrier.carrierAttr("duration") / 1000.0;
    if (!(cycle > 0.0)) return;
    for (RepairListMember list : spec.lists) (fit.*list).emplace_back(amount, cycle);
}

// ------------------------------------------------------------------ capacitor

void capacitorTransfer(const CapacitorSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context,
                       std::optional<double> range, const EffectOptions& options) {
    if (!passesGuards(fit, carrier, context, range, spec.guards, spec.gateAttr)) return;
    double amount = carrier.carrierAttr(spec.amountAttr);
    if (spec.perFighter) amount *= carrier.carrierAmount();
    amount *= rangeFactor(carrier, spec.optimalAttr, spec.falloffAttr, range);
    amount *= resistanceFactor(fit, options);
    double cycle = carrier.carrierAttr(spec.durationAttr);
    if (!(cycle > 0.0)) return;
    fit.addDrain(carrier, cycle, spec.feed ? -amount : amount, 0.0);
}

// ------------------------------------------------------------------ jamming

void jam(const JamSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
         const EffectOptions& options) {
    if (!passesGuards(fit, carrier, context, range, spec.guards, spec.gateAttr)) return;
    double strength = carrier.carrierAttr(std::string(spec.attrPrefix) + fit.scanType() + spec.attrSuffix);
    if (spec.perFighter) strength *= carrier.carrierAmount();
    strength *= rangeFactor(carrier, spec.optimalAttr, spec.falloffAttr, range);
    strength *= resistanceFactor(fit, options);
    fit.addProjectedEcm(strength);
}

}  // namespace morvast::effects::functions
