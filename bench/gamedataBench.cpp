// Game-data look-ups that a recalculation makes over and over.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "tests/support/fixtureGameDb.h"

#include <benchmark/benchmark.h>

namespace {

// A second look-up of an item by identifier is answered by the session's own record.
void BM_GetItemByIDCached(benchmark::State& state) {
    altrix::test::FixtureGameDb gamedb;
    auto first = morvast::db::getItem(587);
    for (auto _ : state) {
        auto item = morvast::db::getItem(587);
        benchmark::DoNotOptimize(item.get());
    }
    if (morvast::db::getItem(587) != first) state.SkipWithError("not a cache hit");
}
BENCHMARK(BM_GetItemByIDCached);

void BM_ItemAttributeValue(benchmark::State& state) {
    altrix::test::FixtureGameDb gamedb;
    auto item = morvast::db::getItem(587);
    for (auto _ : state) benchmark::DoNotOptimize(item->getAttribute("maxVelocity"));
}
BENCHMARK(BM_ItemAttributeValue);

void BM_EffectIsType(benchmark::State& state) {
    altrix::test::FixtureGameDb gamedb;
    auto item = morvast::db::getItem(484);
    for (auto _ : state) benchmark::DoNotOptimize(item->isType("active"));
}
BENCHMARK(BM_EffectIsType);

}  // namespace
