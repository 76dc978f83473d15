#pragma once
// The mobility graph: a fit getting under way from standstill, and what it does to a ship it
// bumps.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

// From the top speed v (m/s), mass m (kg) and agility k, at time t (s). A ship without mass or
// agility reaches its top speed at once.
struct Mobility {
    double v = 0, m = 0, k = 0;
    double tau() const { return k * m / 1e6; }
    double speed(double t) const;
    double distance(double t) const;  // metres from the start
    double momentum(double t) const { return speed(t) * m; }
    // None without a target mass (kg) or when both masses are 0.
    std::optional<double> bumpSpeed(double t, std::optional<double> tgtMass) const;
    std::optional<double> bumpDistance(double t, std::optional<double> tgtMass, std::optional<double> tgtInertia) const;
};

class FitMobilityGraph : public FitGraph {
public:
    FitMobilityGraph();
    std::string name() const override { return "Mobility"; }
    std::string internalName() const override { return "mobilityGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<std::string> srcExtraCols() const override { return {"Speed", "Agility"}; }
};

}  // namespace altrix::graphs
