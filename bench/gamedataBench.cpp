// Game-data look-ups that a recalculation makes over and over, and the reading of the game-data
// dumps that a rebuild of the game database makes.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "tests/support/fixtureGameDb.h"
#include "utils/jsonRead.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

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

// A dump shaped as the types dump: one object of `types` entries keyed by type identifier.
std::string typesDump(std::int64_t types) {
    std::string text = "{";
    for (std::int64_t id = 0; id < types; ++id) {
        if (id) text += ',';
        text += "\"" + std::to_string(id) + R"(":{"typeName_en-us":"Type )" + std::to_string(id) +
                R"(","typeName_fr":"Type","groupID":)" + std::to_string(id % 1500) +
                R"(,"published":true,"mass":1250000.0,"volume":28600.0,"traits":{"roleBonuses":[{"bonus":50,"unitID":105}]}})";
    }
    return text + "}";
}

// The rebuild's reading of a dump: readJson over a stream into an ordered value, arrays and
// objects counted against the depth limit.
void BM_ReadTypesDump(benchmark::State& state) {
    const std::string text = typesDump(state.range(0));
    for (auto _ : state) {
        std::istringstream in(text);
        auto value = altrix::readJson<nlohmann::ordered_json>(in);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTypesDump)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The same text through the library's parser alone, without the depth limit: what the limit
// may add to the reading is the difference.
void BM_ParseTypesDumpWithoutDepthLimit(benchmark::State& state) {
    const std::string text = typesDump(state.range(0));
    for (auto _ : state) {
        std::istringstream in(text);
        auto value = nlohmann::ordered_json::parse(in);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseTypesDumpWithoutDepthLimit)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
