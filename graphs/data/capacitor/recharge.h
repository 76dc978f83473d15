#pragma once
// The passive recharge curves shared by the capacitor and shield graphs.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

// Passive recharge: the amount after `time` seconds from `amountT0`, and the rate at an amount.
// A pool of 0 holds and recharges nothing; a recharge time of 0 refills at once.
double calculateCapAmount(double maxCapAmount, double capRegenTime, double capAmountT0, double time);
double calculateCapRegen(double maxCapAmount, double capRegenTime, double currentCapAmount);

// A pool that recharges passively, read from the source's ship.
struct RechargePool {
    const char* capacityAttr;
    const char* timeAttr;      // milliseconds
    const char* startHandle;   // the input of the starting amount
    double capacity(const SourceWrapper& src) const;
    double rechargeTime(const SourceWrapper& src) const;  // seconds
};

inline constexpr RechargePool kCapacitorPool{"capacitorCapacity", "rechargeRate", "capAmountT0"};
inline constexpr RechargePool kShieldPool{"shieldCapacity", "shieldRechargeRate", "shieldAmountT0"};

enum class RechargeCurve { amountOverTime, regenOverTime, amountOverAmount, regenOverAmount };

class RechargeGetter : public SmoothPointGetter {
public:
    RechargeGetter(FitGraph& g, const RechargePool& pool, RechargeCurve curve)
        : SmoothPointGetter(g), pool_(pool), curve_(curve) {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override;
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                         const TargetWrapper* tgt) override;
    const RechargePool& pool_;
    RechargeCurve curve_;
    double c_ = 0, t_ = 0, a0_ = 0;
};

// A factory of the getter of one curve of the pool, for a graph's getter table.
GetterFactory rechargeGetter(const RechargePool& pool, RechargeCurve curve);

}  // namespace altrix::graphs
