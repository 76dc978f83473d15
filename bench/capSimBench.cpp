// Capacitor simulation of a fit with ten active modules of different cycle times.

#include <benchmark/benchmark.h>

#include <vector>

#include "morvast/capSim.h"

namespace {

using altrix::CapActivation;
using altrix::CapSimulator;

CapSimulator makeSim(std::vector<CapActivation> modules) {
    CapSimulator sim;
    sim.init(std::move(modules));
    sim.capacitorCapacity = 5000;        // GJ
    sim.capacitorRecharge = 300000;      // ms: peak recharge about 41.7 GJ/s
    sim.startingCapacity = 5000;
    sim.t_max = 21'600'000;              // six hours, as for the fit's statistics
    sim.reload = false;
    sim.stagger = true;
    sim.optimize_repeats = true;
    return sim;
}

// Cycle times with skills applied share no useful common multiple, so no period boundary
// is reached and the whole six hours are played (about 40,000 activations).
void BM_CapSim_TenModules_SixHours(benchmark::State& state) {
    CapSimulator sim = makeSim({
        {4050, 20, 0, false, 0, false},   // shield booster
        {3375, 12, 0, false, 0, false},   // armour repairer
        {5000, 8, 0, false, 0, false},    // afterburner
        {9000, 30, 0, false, 0, false},   // warp disruptor
        {4500, 6, 0, false, 0, false},    // stasis web
        {6750, 9, 0, true, 0, false},     // turrets
        {6750, 9, 0, true, 0, false},
        {12000, 25, 0, false, 0, false},  // neutraliser
        {2887, 5, 0, false, 0, false},    // hardener
        {10000, 15, 0, false, 0, false},  // sensor booster
    });
    for (auto _ : state) {
        sim.run();
        benchmark::DoNotOptimize(sim.cap_stable_low);
    }
    state.counters["activations"] = static_cast<double>(sim.saved_changes.size());
    state.counters["simulated_s"] = sim.t / 1000.0;
}
BENCHMARK(BM_CapSim_TenModules_SixHours)->Unit(benchmark::kMicrosecond);

// Round cycle times: the state repeats after a couple of periods and the run stops early.
void BM_CapSim_TenModules_Repeating(benchmark::State& state) {
    CapSimulator sim = makeSim({
        {2000, 4, 0, false, 0, false},
        {3000, 8, 0, false, 0, false},
        {4000, 10, 0, false, 0, false},
        {5000, 12, 0, false, 0, false},
        {6000, 15, 0, false, 0, false},
        {8000, 20, 0, false, 0, false},
        {10000, 25, 0, false, 0, false},
        {12000, 30, 0, false, 0, false},
        {15000, 35, 0, false, 0, false},
        {20000, 40, 0, false, 0, false},
    });
    for (auto _ : state) {
        sim.run();
        benchmark::DoNotOptimize(sim.cap_stable_low);
    }
    state.counters["activations"] = static_cast<double>(sim.saved_changes.size());
    state.counters["simulated_s"] = sim.t / 1000.0;
    state.counters["repeated"] = sim.result_optimized_repeats ? 1 : 0;
}
BENCHMARK(BM_CapSim_TenModules_Repeating)->Unit(benchmark::kMicrosecond);

}  // namespace
