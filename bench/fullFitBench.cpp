// Recalculating a fully fitted real battleship flown by "All 5" (bench/realFitBench.h:
// turrets with charges, a command burst with its charge, propulsion, a web and a scrambler,
// repairer, plate, membranes, damage control, rigs, a flight of drones, implants, a booster and
// a projected remote repairer), so that every family of effect handlers runs. The engine's
// clear-and-recalculate alone; bench/clickRecalcBench.cpp times what follows a click.

#include "bench/realFitBench.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RecalculateFullBattleshipAll5(benchmark::State& state) {
    altrix::bench::benchRecalculation(state, altrix::bench::fittedMegathron, [&state](morvast::Fit& fit) {
        state.counters["modules"] = static_cast<double>(fit.modules.size());
        state.counters["armorRr"] = static_cast<double>(fit._armorRr.size());
        state.counters["maxVelocity"] = fit.ship()->getModifiedItemAttr("maxVelocity");
        state.counters["armorHP"] = fit.ship()->getModifiedItemAttr("armorHP");
    });
}
BENCHMARK(BM_RecalculateFullBattleshipAll5)->Unit(benchmark::kMicrosecond);

}  // namespace
