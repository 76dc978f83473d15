#pragma once
// The damage of a fit as it unfolds over time: every weapon cycle simulated once up to a
// requested time, kept as three step-wise lines per fit (damage per second, volley, damage
// inflicted so far), each split by damage source. Raw damage only: application comes later.

#include "graphs/data/base/graph.h"
#include "graphs/data/fitDamageStats/calc/application.h"
#include "morvast/utils/stats.h"

#include <map>
#include <optional>
#include <vector>

namespace altrix::graphs {

using DamageMap = std::map<DamageKey, morvast::utils::DmgTypes>;
// Time (s) -> the maps in force from that time.
using DamageLine = std::map<double, DamageMap>;

struct DamageCycle {
    double start = 0;
    double end = 0;
    morvast::utils::DmgTypes dps;
    morvast::utils::DmgTypes volley;
};

struct DamageTimeRecord {
    double maxTime = 0;
    std::optional<std::map<DamageKey, std::vector<DamageCycle>>> internalDpsVolley;
    std::optional<std::map<DamageKey, std::map<double, morvast::utils::DmgTypes>>> internalDmg;
    std::optional<DamageLine> finalDps;
    std::optional<DamageLine> finalVolley;
    std::optional<DamageLine> finalDmg;
};

class TimeCache : public FitDataCache<DamageTimeRecord> {
public:
    // Build the lines up to `maxTime` (nothing without one).
    void prepareDpsData(const SourceWrapper& src, std::optional<double> maxTime);
    void prepareVolleyData(const SourceWrapper& src, std::optional<double> maxTime) { prepareDpsData(src, maxTime); }
    void prepareDmgData(const SourceWrapper& src, std::optional<double> maxTime);
    // The prepared lines (GraphError when not prepared).
    const DamageLine& getDpsData(const SourceWrapper& src) const;
    const DamageLine& getVolleyData(const SourceWrapper& src) const;
    const DamageLine& getDmgData(const SourceWrapper& src) const;
    // The map in force at the time; empty before the first change.
    DamageMap getDpsDataPoint(const SourceWrapper& src, double time) const;
    DamageMap getVolleyDataPoint(const SourceWrapper& src, double time) const;
    DamageMap getDmgDataPoint(const SourceWrapper& src, double time) const;

private:
    DamageTimeRecord& generateInternalForm(const SourceWrapper& src, double maxTime);
    const DamageLine& line(const SourceWrapper& src, std::optional<DamageLine> DamageTimeRecord::*which) const;
};

// The map of the line in force at `time`: the latest change at or before it.
DamageMap dataPointOf(const DamageLine& line, double time);

}  // namespace altrix::graphs
