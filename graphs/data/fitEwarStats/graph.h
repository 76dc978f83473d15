#pragma once
// The electronic warfare graph: how strongly a source fit's neutralisers, webs, jammers,
// dampeners, weapon disruptors and painters act on a ship over distance.

#include "graphs/data/base/graph.h"

#include <array>
#include <vector>

namespace altrix::graphs {

// One acting module, drone or fighter ability.
struct EwarEntry {
    double strength = 0;
    double strength2 = 0;            // guidance disruptors: the flight-time bonus
    std::array<double, 4> jam{};     // jammers: gravimetric, ladar, magnetometric, radar
    double optimal = 0;
    double falloff = 0;
    bool needsLock = true;
    bool needsDroneRange = false;
};

enum class EwarKind { neut, web, ecmStr, damp, td, gd, tp, jam };

// The entries of one kind of the source's active modules, drones and fighter abilities.
std::vector<EwarEntry> collectEwarEntries(EwarKind kind, const SourceWrapper& src);
// The value of one kind at a distance (none: every range test passes) with the target
// resistance fraction; the jam chance reads the target's sensors instead.
double ewarStrengthAt(EwarKind kind, const std::vector<EwarEntry>& entries, const SourceWrapper& src,
                      std::optional<double> distance, double resist);
// Percent chance that at least one of the jam strengths breaks the lock of sensors of that
// strength (100 for sensors of 0 or less when some strength is above 0).
double jamChance(const std::vector<double>& jamStrengths, double sensorStrength);

class FitEwarStatsGraph : public FitGraph {
public:
    FitEwarStatsGraph();
    std::string name() const override { return "Electronic Warfare Stats"; }
    std::string internalName() const override { return "ewarStatsGraph"; }
    bool hasTargets() const override { return true; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
};

}  // namespace altrix::graphs
