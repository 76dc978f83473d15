// Recalculating a real hull flown by "All 5": every skill runs its effects in three passes.
// Needs the real game database (scripts/setup-gamedata BUILD_DIR): BUILD_DIR/eve.db beside the
// bench folder, or the file named by ALTRIX_EVE_DB; skipped without it.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/tempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

void BM_RecalculateRifterAll5(benchmark::State& state) {
    namespace fs = std::filesystem;
    const char* given = std::getenv("ALTRIX_EVE_DB");
    const fs::path gameDb = given ? fs::path(given) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "eve.db";
    if (!fs::exists(gameDb)) {
        state.SkipWithError("no eve.db in the build folder; run scripts/setup-gamedata first");
        for (auto _ : state) {
        }
        return;
    }
    altrix::test::TempDir dir("altrix-fitcalc-bench");
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
    morvast::config::gamedata_connectionstring = gameDb.string();
    morvast::config::saveddata_connectionstring = (dir.path() / "saveddata.db").string();
    morvast::db::open();
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
    }
    morvast::registerEffectsOnce();
    {
        auto fit = morvast::Fit::create(morvast::db::getItem(587), "Rifter");
        fit->setCharacter(morvast::Character::getAll5());
        fit->calculateModifiedAttributes();  // first run: effect bindings and skill lists
        for (auto _ : state) {
            fit->clear();
            fit->calculateModifiedAttributes();
            benchmark::DoNotOptimize(fit->ship()->getModifiedItemAttr("maxVelocity"));
        }
        state.counters["skills"] = static_cast<double>(fit->character().skills().size());
    }
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
}
BENCHMARK(BM_RecalculateRifterAll5)->Unit(benchmark::kMicrosecond);

}  // namespace
