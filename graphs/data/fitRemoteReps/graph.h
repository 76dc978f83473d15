#pragma once
// The remote repairs graph: what a source fit's remote repairers and repair drones repair on
// a friendly ship, per second or in total, over distance or time.

#include "graphs/data/base/graph.h"
#include "graphs/data/fitDamageStats/calc/application.h"
#include "morvast/utils/stats.h"

#include <map>
#include <optional>
#include <vector>

namespace altrix::graphs {

// A repairing module or drone stack -> amounts (or amounts per second).
using RepairMap = std::map<DamageKey, morvast::utils::RRTypes>;
using RepairLine = std::map<double, RepairMap>;

struct RepairCycle {
    double start = 0;
    double end = 0;
    morvast::utils::RRTypes perSecond;
};

struct RepairTimeRecord {
    double maxTime = 0;
    std::optional<std::map<DamageKey, std::vector<RepairCycle>>> internalRps;
    std::optional<std::map<DamageKey, std::map<double, morvast::utils::RRTypes>>> internalRepAmount;
    std::optional<RepairLine> finalRps;
    std::optional<RepairLine> finalRepAmount;
};

// The cycles of every repairing item of a fit, simulated once per reload choice.
class RepairTimeCache : public FitDataCache<std::map<bool, RepairTimeRecord>> {
public:
    void prepareRpsData(const SourceWrapper& src, bool ancReload, std::optional<double> maxTime);
    void prepareRepAmountData(const SourceWrapper& src, bool ancReload, std::optional<double> maxTime);
    const RepairLine& getRpsData(const SourceWrapper& src, bool ancReload) const;
    const RepairLine& getRepAmountData(const SourceWrapper& src, bool ancReload) const;
    RepairMap getRpsDataPoint(const SourceWrapper& src, bool ancReload, double time) const;
    RepairMap getRepAmountDataPoint(const SourceWrapper& src, bool ancReload, double time) const;

private:
    RepairTimeRecord& generateInternalForm(const SourceWrapper& src, bool ancReload, double maxTime);
};

// Application per repairing item at a distance (none: 1).
ApplicationMap getRepairApplicationPerKey(const SourceWrapper& src, std::optional<double> distance);
// Shield, armor and hull repaired, each item's amount times its factor; capacitor never counts.
double applyReps(const RepairMap& rrMap, const ApplicationMap& applicationMap);

class FitRemoteRepsGraph : public FitGraph {
public:
    FitRemoteRepsGraph();
    std::string name() const override { return "Remote Repairs"; }
    std::string internalName() const override { return "remoteRepsGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<InputCheckbox> checkboxes() const override {
        return {InputCheckbox{"ancReload", "Reload ancillary RRs", true, {}}};
    }
    std::vector<std::string> srcExtraCols() const override { return {"ShieldRR", "ArmorRR", "HullRR"}; }
    RepairTimeCache timeCache;

protected:
    void clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) override;
};

}  // namespace altrix::graphs
