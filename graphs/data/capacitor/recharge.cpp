/*
 * Computes passive recharge in closed form and serves it as graph points. The pool reads capacity
 * and recharge time from the ship, prepare stores them with the starting amount, and
 * calculatePoint then applies the formula its curve selects.
 */
#include "graphs/data/capacitor/recharge.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <cmath>

namespace altrix::graphs {

double calculateCapAmount(double maxCapAmount, double capRegenTime, double capAmountT0, double time) {
    if (maxCapAmount <= 0) return 0.0;
    if (capRegenTime <= 0) return time > 0 ? maxCapAmount : capAmountT0;
    // From empty, after a fifth of the recharge time, f is 1 - exp(-1), about 0.632, so the pool
    // holds about 40% of its maximum.
    const double f = 1 + std::exp(-5 * time / capRegenTime) * (std::sqrt(capAmountT0 / maxCapAmount) - 1);
    return maxCapAmount * f * f;
}

double calculateCapRegen(double maxCapAmount, double capRegenTime, double currentCapAmount) {
    if (maxCapAmount <= 0 || capRegenTime <= 0) return 0.0;
    const double share = currentCapAmount / maxCapAmount;
    // Zero when empty or full and highest at a quarter: a pool of 1000 with a recharge time of 100
    // s gains 25 per second at 250.
    return 10 * maxCapAmount / capRegenTime * (std::sqrt(share) - share);
}

double RechargePool::capacity(const SourceWrapper& src) const {
    return src.fit() && src.fit()->ship() ? src.fit()->ship()->getModifiedItemAttr(capacityAttr) : 0.0;
}

double RechargePool::rechargeTime(const SourceWrapper& src) const {
    return src.fit() && src.fit()->ship() ? src.fit()->ship()->getModifiedItemAttr(timeAttr) / 1000 : 0.0;
}

void RechargeGetter::prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) {
    c_ = pool_.capacity(src);
    t_ = pool_.rechargeTime(src);
    a0_ = misc.getOr(pool_.startHandle, 0.0);
}

std::optional<double> RechargeGetter::calculatePoint(double x, const MiscParams&, const SourceWrapper&,
                                                     const TargetWrapper*) {
    switch (curve_) {
    case RechargeCurve::amountOverTime: return calculateCapAmount(c_, t_, a0_, x);
    case RechargeCurve::regenOverTime: return calculateCapRegen(c_, t_, calculateCapAmount(c_, t_, a0_, x));
    case RechargeCurve::amountOverAmount: return x;
    case RechargeCurve::regenOverAmount: return calculateCapRegen(c_, t_, x);
    }
    return std::nullopt;
}

GetterFactory rechargeGetter(const RechargePool& pool, RechargeCurve curve) {
    // The pool is captured by reference and kept so in the getter, so it must outlive both; the
    // constants in the header do.
    return [&pool, curve](FitGraph& g) -> std::unique_ptr<PointGetter> {
        return std::make_unique<RechargeGetter>(g, pool, curve);
    };
}

}  // namespace altrix::graphs
