// The damage graph's lines for a fitted battleship with drones (the Megathron of
// realFitBench.h, whose web and scrambler act on the target) against a target profile, as
// the graph window asks for them after the fit changed: the damage per second over 0 to
// 100 km (51 distances refined where the line bends, at most 201), and the damage per second
// and the damage inflicted over 0 to 300 s (the cycles simulated anew each time).

#include "bench/realFitBench.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/wrapper.h"
#include "morvast/saveddata/targetProfile.h"

#include <benchmark/benchmark.h>

namespace altrix::bench {
namespace {

using graphs::InputData;

std::vector<InputData> engagement(std::optional<double> distance) {
    std::vector<InputData> misc = {{"atkSpeed", "%", {}, 100.0},
                                   {"atkAngle", "degrees", {}, 0.0},
                                   {"tgtSpeed", "%", {}, 100.0},
                                   {"tgtAngle", "degrees", {}, 90.0}};
    if (distance) misc.push_back({"distance", "km", {}, distance});
    return misc;
}

void timeLine(benchmark::State& state, const graphs::InputData& main, std::size_t xAxis, std::size_t yAxis,
              std::optional<double> distance) {
    RealGameData data(state);
    if (!data.opened()) return;
    auto fit = fittedMegathron();
    fit->ID = 1;
    fit->calculateModifiedAttributes();
    graphs::FitDamageStatsGraph graph;
    graphs::SourceWrapper src(fit, service::GraphColor::red);
    // A cruiser-sized target: 20/30/40/50 % resists, 250 m/s, 120 m signature, 100 m radius.
    graphs::TargetWrapper tgt(std::make_shared<morvast::TargetProfile>(0.2, 0.3, 0.4, 0.5, 250.0, 120.0, 100.0, 8000.0));
    const auto xDef = graph.xDefs()[xAxis];
    const auto yDef = graph.yDefs()[yAxis];
    const auto misc = engagement(distance);
    std::size_t points = 0;
    for (auto _ : state) {
        graph.clearCache(service::GraphCacheCleanupReason::fitChanged, fit->ID);
        const auto line = graph.getPlotPoints(main, misc, xDef, yDef, src, &tgt);
        points = line.size();
        benchmark::DoNotOptimize(line.ys.data());
    }
    state.counters["points"] = static_cast<double>(points);
}

void BM_DamageGraphOverDistance(benchmark::State& state) {
    timeLine(state, {"distance", "km", {0.0, 100.0}, {}}, 0, 0, std::nullopt);
}
BENCHMARK(BM_DamageGraphOverDistance)->Unit(benchmark::kMillisecond);

void BM_DamageGraphDpsOverTime(benchmark::State& state) {
    timeLine(state, {"time", "s", {0.0, 300.0}, {}}, 1, 0, 10.0);
}
BENCHMARK(BM_DamageGraphDpsOverTime)->Unit(benchmark::kMillisecond);

void BM_DamageGraphInflictedOverTime(benchmark::State& state) {
    timeLine(state, {"time", "s", {0.0, 300.0}, {}}, 1, 2, 10.0);
}
BENCHMARK(BM_DamageGraphInflictedOverTime)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace altrix::bench
