#pragma once
// The heat graph: a rack's heat over time in closed form, and the distribution of the time
// until the rack's first module burns out, from a Monte Carlo simulation of heat damage.

#include "graphs/data/base/graph.h"
#include "morvast/const.h"

#include <functional>
#include <optional>
#include <vector>

namespace morvast {
class Fit;
class Module;
}  // namespace morvast

namespace altrix::graphs {

// The rack's non-empty modules in the fit's order.
std::vector<morvast::Module*> iter_rack_modules(const morvast::Fit& fit, morvast::FittingSlot rack);
// The rack's heat at a time, as a fraction.
double get_rack_heat_value(const morvast::Fit& fit, morvast::FittingSlot rack, double time);
// Receives the runs done; returns whether to go on.
using BurnoutProgress = std::function<bool(int runsDone)>;
// First-burnout times of `iterations` runs up to `maxTime` (runs without a burnout count at
// `maxTime`); kept in one table for the process until cleared. GraphError with the reason
// when the rack cannot burn out. Stopped by `progress`, it answers the runs done and keeps none.
std::vector<double> get_first_burnout_samples(const morvast::Fit& fit, morvast::FittingSlot rack, double maxTime,
                                              int iterations, const BurnoutProgress& progress = {});
bool has_burnout_samples(const morvast::Fit& fit, morvast::FittingSlot rack, double maxTime, int iterations);
void clear_burnout_samples_cache(std::optional<int> fitID = std::nullopt);

class FitHeatGraph : public FitGraph {
public:
    FitHeatGraph();
    std::string name() const override { return "Heat"; }
    std::string internalName() const override { return "heatGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override { return {XDef("time", "s", "Time", {"time", "s"})}; }
    std::vector<Input> inputs() const override;
    // The distribution axes are computed afresh from the sample table on every request.
    Line getPlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                       const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt = nullptr) override;
    void clearCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData = std::nullopt) override;

    // Made by the window for a long simulation (1,000 runs or more not yet in the table): the
    // progress shown while it runs, given the run count; none runs without one.
    std::function<BurnoutProgress(int runs)> progressFactory;
};

}  // namespace altrix::graphs
