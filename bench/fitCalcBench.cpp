// Recalculating a real hull flown by "All 5": every skill runs its effects in three passes.

#include "bench/realFitBench.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"

namespace {

void BM_RecalculateRifterAll5(benchmark::State& state) {
    altrix::bench::benchRecalculation(
        state,
        [] {
            auto fit = morvast::Fit::create(morvast::db::getItem(587), "Rifter");
            fit->setCharacter(morvast::Character::getAll5());
            return fit;
        },
        [&state](morvast::Fit& fit) {
            state.counters["skills"] = static_cast<double>(fit.character().skills().size());
        });
}
BENCHMARK(BM_RecalculateRifterAll5)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The Rifter of the click benchmark (bench/realFitBench.h), the engine's part alone.
void BM_RecalculateFittedRifterAll5(benchmark::State& state) {
    altrix::bench::benchRecalculation(state, altrix::bench::fittedRifter);
}
BENCHMARK(BM_RecalculateFittedRifterAll5)->Unit(benchmark::kMicrosecond);

}  // namespace
