// Benchmark cases for the test of scripts/bench-instructions: three that count an import's
// instructions (one of them without reporting its count), one that counts nothing, one that
// reports a count but makes no span, one that reports an error and one that crashes.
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
    instructions.report(state, fits.size());
}
BENCHMARK(BM_CountedImport)->Iterations(1);

// Counted too, under a label of its own (not its case's name), twice a run.
void BM_CountedOther(benchmark::State& state) {
    altrix::bench::InstructionCount instructions;
    std::vector<long> fits(500);
    for (auto _ : state) {
        instructions.start();
        std::iota(fits.begin(), fits.end(), 7L);
        benchmark::DoNotOptimize(std::accumulate(fits.begin(), fits.end(), 0L));
        instructions.stop(altrix::bench::spanLabel("Other/small", fits.size()));
    }
    instructions.report(state, fits.size());
}
BENCHMARK(BM_CountedOther)->Iterations(2);

// Counted, but the case reports no counter of its spans: what callgrind dumped is what counts.
void BM_CountedUnreported(benchmark::State& state) {
    altrix::bench::InstructionCount instructions;
    std::vector<int> fits(250);
    for (auto _ : state) {
        instructions.start();
        std::iota(fits.begin(), fits.end(), 3);
        benchmark::DoNotOptimize(std::accumulate(fits.begin(), fits.end(), 0L));
        instructions.stop(altrix::bench::spanLabel("Unreported", fits.size()));
    }
}
BENCHMARK(BM_CountedUnreported)->Iterations(1);

void BM_NothingCounted(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_NothingCounted)->Iterations(1);

// Measures, but never a span: as a benchmark whose timed loop forgot to start its count.
void BM_NoSpan(benchmark::State& state) {
    altrix::bench::InstructionCount instructions;
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
    instructions.report(state);
}
BENCHMARK(BM_NoSpan)->Iterations(1);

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
