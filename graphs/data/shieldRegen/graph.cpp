/*
 * Plots shield amount and passive recharge against time or amount, using the capacitor's recharge
 * maths with the shield as the pool. The curves work in raw hit points: normalizers bring percent
 * and effective inputs to that unit, and denormalizers turn the results into the unit shown. Both
 * sets of conversions are registered whatever the switch says; isEffective decides which units
 * yDefs and xDefs offer.
 */
#include "graphs/data/shieldRegen/graph.h"

#include "graphs/data/capacitor/recharge.h"
#include "graphs/wrapper.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

namespace altrix::graphs {

// The recharge curve of the shield is the capacitor's.
double calculateShieldAmount(double maxShieldAmount, double shieldRegenTime, double shieldAmountT0, double time) {
    return calculateCapAmount(maxShieldAmount, shieldRegenTime, shieldAmountT0, time);
}

double calculateShieldRegen(double maxShieldAmount, double shieldRegenTime, double currentShieldAmount) {
    return calculateCapRegen(maxShieldAmount, shieldRegenTime, currentShieldAmount);
}

namespace {

double shieldCapacity(const SourceWrapper& src) { return kShieldPool.capacity(src); }
// Without a fit, a ship or a damage pattern the value comes back unchanged, so effective and raw
// hit points are then the same.
double effectivify(const SourceWrapper& src, double value) {
    auto* fit = src.fit();
    if (!fit || !fit->ship()) return value;
    auto pattern = fit->damagePattern();
    return pattern ? pattern->effectivify(*fit->ship(), value, "shield") : value;
}

// Calls f just when there is a value, so that a gap in a curve stays a gap and does not turn into
// 0.
std::optional<double> keepNone(std::optional<double> v, double (*f)(const SourceWrapper&, double), const SourceWrapper& src) {
    return v ? std::optional(f(src, *v)) : v;
}

}  // namespace

FitShieldRegenGraph::FitShieldRegenGraph(bool effective) {
    isEffective = effective;
    // Turns a share of the source's own capacity into hit points: 25 % of a 4000 HP shield becomes
    // 1000.
    auto percentOfShield = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) -> std::optional<double> {
        return v ? std::optional(*v / 100 * shieldCapacity(src)) : v;
    };
    normalizers_[{"shieldAmount", "%"}] = percentOfShield;
    normalizers_[{"shieldAmountT0", "%"}] = percentOfShield;
    // Divides by what one raw hit point is worth, which undoes effectivify as long as that scales
    // in proportion. If 1 HP counts as 2.5 EHP, 500 EHP becomes 200 HP.
    normalizers_[{"shieldAmount", "EHP"}] = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) {
        return keepNone(v, [](const SourceWrapper& s, double x) { return x / effectivify(s, 1); }, src);
    };
    // Both bounds are in raw hit points, the unit the normalizers produce, and not in percent.
    auto shieldLimit = [](const SourceWrapper& src, const TargetWrapper*) { return std::pair{0.0, shieldCapacity(src)}; };
    limiters_["shieldAmount"] = shieldLimit;
    limiters_["shieldAmountT0"] = shieldLimit;
    getters_[{"time", "shieldAmount"}] = rechargeGetter(kShieldPool, RechargeCurve::amountOverTime);
    getters_[{"time", "shieldRegen"}] = rechargeGetter(kShieldPool, RechargeCurve::regenOverTime);
    getters_[{"shieldAmount", "shieldAmount"}] = rechargeGetter(kShieldPool, RechargeCurve::amountOverAmount);
    getters_[{"shieldAmount", "shieldRegen"}] = rechargeGetter(kShieldPool, RechargeCurve::regenOverAmount);
    // The reverse of percentOfShield: 1000 HP of a 4000 HP shield shows as 25.
    denormalizers_[{"shieldAmount", "%"}] = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) {
        return keepNone(v, [](const SourceWrapper& s, double x) { return divide(x * 100, shieldCapacity(s)); }, src);
    };
    // One conversion serves both the amount and the rate, because the seconds in HP/s are not
    // affected by it.
    auto toEffective = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) {
        return keepNone(v, effectivify, src);
    };
    denormalizers_[{"shieldAmount", "EHP"}] = toEffective;
    denormalizers_[{"shieldRegen", "EHP/s"}] = toEffective;
}

std::vector<YDef> FitShieldRegenGraph::yDefs() const {
    const char* amount = isEffective ? "EHP" : "HP";
    const char* rate = isEffective ? "EHP/s" : "HP/s";
    return {YDef("shieldAmount", amount, "Shield amount"), YDef("shieldRegen", rate, "Shield regen")};
}

std::vector<XDef> FitShieldRegenGraph::xDefs() const {
    const char* amount = isEffective ? "EHP" : "HP";
    // Both amount axes take their range from the input in percent, whichever unit they show.
    return {XDef("time", "s", "Time", {"time", "s"}), XDef("shieldAmount", amount, "Shield amount", {"shieldAmount", "%"}),
            XDef("shieldAmount", "%", "Shield amount", {"shieldAmount", "%"})};
}

std::vector<Input> FitShieldRegenGraph::inputs() const {
    const HandleUnit time{"time", "s"};
    // The shield amount input lists all three units its axis can have, so it applies whatever the
    // state of the switch. The starting amount belongs to the time axis alone, since a curve over
    // amount has no starting point.
    return {
        Input{"time", "s", "Time", 1392, 120, {0, 300}, {}, {}, {{time, std::nullopt}}},
        Input{"shieldAmount", "%", "Shield amount", 1384, 25, {0, 100}, {}, {},
              {{HandleUnit{"shieldAmount", "EHP"}, std::nullopt},
               {HandleUnit{"shieldAmount", "HP"}, std::nullopt},
               {HandleUnit{"shieldAmount", "%"}, std::nullopt}}},
        Input{"shieldAmountT0", "%", "Starting shield amount", 1384, 0, {0, 100}, {}, {}, {{time, std::nullopt}}},
    };
}

}  // namespace altrix::graphs
