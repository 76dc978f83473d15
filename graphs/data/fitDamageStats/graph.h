#pragma once
// The damage graph: a source fit's damage per second, volley or inflicted damage against a
// target, over distance, time, target speed or target signature radius.

#include "graphs/data/base/graph.h"
#include "graphs/data/fitDamageStats/cache/time.h"
#include "graphs/data/fitDamageStats/calc/application.h"
#include "graphs/data/fitDamageStats/calc/projected.h"
#include "graphs/wrapper.h"

#include <array>

namespace altrix::graphs {

// The raw damage of the map applied to the target: each key's damage times its factor,
// reduced by the resists (none while `ignoreResists` is on), breacher ticks capped by the
// target's hit points.
morvast::utils::DmgTypes applyDamage(const DamageMap& dmgMap, const ApplicationMap& applicationMap,
                                     const std::array<double, 4>& tgtResists, double tgtFullHp);

// The damage of every active damaging item without a time, as the statistics show it.
DamageMap statisticsDps(morvast::Fit& fit);
DamageMap statisticsVolley(morvast::Fit& fit);

class FitDamageStatsGraph : public FitGraph {
public:
    FitDamageStatsGraph();
    std::string name() const override { return "Damage Stats"; }
    std::string internalName() const override { return "dmgStatsGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    bool hasTargets() const override { return true; }
    std::optional<VectorDef> srcVectorDef() const override {
        return VectorDef{"atkSpeed", "%", "atkAngle", "degrees", "Attacker"};
    }
    std::optional<VectorDef> tgtVectorDef() const override {
        return VectorDef{"tgtSpeed", "%", "tgtAngle", "degrees", "Target"};
    }
    std::vector<std::string> srcExtraCols() const override { return {"Dps", "Volley", "Speed", "Radius"}; }
    std::vector<std::string> tgtExtraCols() const override;

    TimeCache timeCache;
    ProjectedDataCache projectedCache;

protected:
    void clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) override;
};

}  // namespace altrix::graphs
