#pragma once
// The hidden graph of a fit that keeps an enemy jammed with ECM bursts and slows its relocking
// with sensor dampeners.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

inline constexpr double ECM_BURST_DURATION = 30;
inline constexpr double DRONE_LOCK_TIME = 2;

// Damage the source inflicts over the burst cycles until its hit points run out; none without
// an enemy DPS above 0 or without the inputs it needs.
std::optional<double> calculateInflictedDamage(double srcSigRadius, double srcWeaponDps, double srcDroneDps,
                                               double srcEhp, std::optional<double> tgtScanRes,
                                               std::optional<double> tgtDps, std::optional<double> uptimeAdjustment,
                                               std::optional<double> uptimeAmountLimit);

class FitEcmBurstScanresDampsGraph : public FitGraph {
public:
    FitEcmBurstScanresDampsGraph();
    std::string name() const override { return "ECM Burst + Scanres Damps"; }
    std::string internalName() const override { return "ecmBurstScanresDamps"; }
    bool hidden() const override { return true; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<InputCheckbox> checkboxes() const override;
    std::vector<std::string> srcExtraCols() const override { return {"SigRadius", "Damp ScanRes"}; }
};

}  // namespace altrix::graphs
