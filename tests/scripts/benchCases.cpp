// Benchmark cases for the test of scripts/bench-instructions: one that counts an import's
// instructions, one that counts nothing, one that reports an error and one that crashes.
#include "bench/instructionCount.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

void BM_CountedImport(benchmark::State& state) {
    altrix::bench::InstructionCount instructions;
    std::vector<int> fits(1000);
    for (auto _ : state) {
        instructions.start();
        std::iota(fits.begin(), fits.end(), 1);
        benchmark::DoNotOptimize(std::accumulate(fits.begin(), fits.end(), 0L));
        instructions.stop(altrix::bench::spanLabel("BM_CountedImport", fits.size()));
    }
}
BENCHMARK(BM_CountedImport)->Iterations(1);

void BM_NothingCounted(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_NothingCounted)->Iterations(1);

void BM_ReportsAnError(benchmark::State& state) {
    state.SkipWithError("the sample fits are missing");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ReportsAnError)->Iterations(1);

void BM_Crashes(benchmark::State& state) {
    for (auto _ : state) std::abort();
}
BENCHMARK(BM_Crashes)->Iterations(1);

}  // namespace
