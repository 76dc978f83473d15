#pragma once
// Recalculation benchmarks on the real game database: BUILD_DIR/eve.db beside the bench
// folder (scripts/setup-gamedata BUILD_DIR), or the file named by ALTRIX_EVE_DB; the benchmark
// is skipped without it.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/tempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace altrix::bench {

// Opens the real game data with a fresh saved-data file, builds the fit, calculates it once (effect
// bindings and skill lists), then times clear-and-recalculate; `report` adds counters at the end.
// The real game database, or none (the benchmark is then skipped with a message).
inline std::optional<std::filesystem::path> realGameDb(benchmark::State& state) {
    namespace fs = std::filesystem;
    const char* given = std::getenv("ALTRIX_EVE_DB");
    const fs::path gameDb =
        given ? fs::path(given) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "eve.db";
    if (fs::exists(gameDb)) return gameDb;
    state.SkipWithError("no eve.db in the build folder; run scripts/setup-gamedata first");
    for (auto _ : state) {
    }
    return std::nullopt;
}

inline void benchRecalculation(benchmark::State& state, const std::function<std::shared_ptr<morvast::Fit>()>& build,
                               const std::function<void(morvast::Fit&)>& report = {}) {
    const auto gameDb = realGameDb(state);
    if (!gameDb) return;
    test::TempDir dir("altrix-recalc-bench");
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
    morvast::config::gamedata_connectionstring = gameDb->string();
    morvast::config::saveddata_connectionstring = (dir.path() / "saveddata.db").string();
    morvast::db::open();
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
    }
    morvast::registerEffectsOnce();
    {
        auto fit = build();
        fit->calculateModifiedAttributes();
        for (auto _ : state) {
            fit->clear();
            fit->calculateModifiedAttributes();
            benchmark::DoNotOptimize(fit->ship()->getModifiedItemAttr("maxVelocity"));
        }
        if (report) report(*fit);
    }
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
}

}  // namespace altrix::bench
