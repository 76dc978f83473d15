// The fit lists of a player with 10,000 fits on the real game database (see
// tests/support/manyFits.h; the file is built once per run): the ship browser's list of the
// Rifter's 600 fits, a search by name, and opening one fit, each through the fit service as
// the browser and the main window call it. Needs the real game database (bench/realFitBench.h).

#include "bench/instructionCount.h"
#include "bench/realFitBench.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/support/manyFits.h"
#include "tests/support/tempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

namespace db = morvast::db;
using FitService = altrix::service::Fit;

struct ManyFitsFile {
    altrix::test::TempDir dir{"altrix-fit-lists-bench"};
    altrix::test::ManyFits fits;
    std::filesystem::path savedData() const { return dir.path() / "saveddata.db"; }
};

// Built at the first benchmark that asks; none without the real game data.
const ManyFitsFile* manyFitsFile(benchmark::State& state, std::filesystem::path& gameDb) {
    static std::unique_ptr<ManyFitsFile> file;
    auto real = altrix::bench::realGameDb(state);
    if (!real) return nullptr;
    gameDb = *real;
    if (!file) {
        file = std::make_unique<ManyFitsFile>();
        file->fits = altrix::test::buildManyFitsFile(gameDb, file->savedData());
    }
    return file.get();
}

// The data layer open on the file and a fresh fit service, for the life of the object.
class OpenedFile {
public:
    OpenedFile(const ManyFitsFile& file, const std::filesystem::path& gameDb) {
        db::closeForTests();
        db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = gameDb.string();
        morvast::config::saveddata_connectionstring = file.savedData().string();
        db::open();
        morvast::registerEffectsOnce();
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::SettingsProvider::setSaveFolder(settings_.path());
        FitService::resetForTests();
    }
    ~OpenedFile() {
        FitService::resetForTests();
        altrix::service::SettingsProvider::resetForTests();
        db::closeForTests();
        db::clearGameDataCachesForTests();
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

private:
    altrix::test::TempDir settings_{"altrix-fit-lists-bench-settings"};
};

void BM_ShipBrowserFitsOfOneHull(benchmark::State& state) {
    std::filesystem::path gameDb;
    const auto* file = manyFitsFile(state, gameDb);
    if (!file) return;
    OpenedFile opened(*file, gameDb);
    std::size_t listed = 0;
    for (auto _ : state) {
        auto entries = FitService::getInstance().getFitsWithShip(altrix::test::ManyFits::kHull);
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    if (listed != static_cast<std::size_t>(file->fits.hullFits)) state.SkipWithError("not every fit of the hull listed");
    state.counters["fits listed"] = static_cast<double>(listed);
    state.counters["fits stored"] = file->fits.fits;
}
BENCHMARK(BM_ShipBrowserFitsOfOneHull)->Unit(benchmark::kMillisecond);

// 0: a word in every eighth name, so the first 100 matches come early; 1: a text in one name
// only, so every name is read.
void BM_FitSearchByName(benchmark::State& state) {
    static const char* const kTexts[] = {"kiter", "roam 9999"};
    std::filesystem::path gameDb;
    const auto* file = manyFitsFile(state, gameDb);
    if (!file) return;
    OpenedFile opened(*file, gameDb);
    const char* text = kTexts[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        auto entries = FitService::getInstance().searchFits(text);
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetLabel(std::string("\"") + text + "\"");
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FitSearchByName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Loading and preparing (calculating, filling, checking) one of the Rifter fits, as the main
// window's first request for it does; the service is started afresh between requests, outside
// the timing, so that every request loads the fit again. Each request is a span of counted
// instructions (bench/instructionCount.h; scripts/bench-instructions counts them under callgrind).
void BM_OpenOneFit(benchmark::State& state) {
    std::filesystem::path gameDb;
    const auto* file = manyFitsFile(state, gameDb);
    if (!file) return;
    OpenedFile opened(*file, gameDb);
    std::size_t modules = 0;
    altrix::bench::InstructionCount instructions;
    const std::string label = altrix::bench::spanLabel("BM_OpenOneFit", 1);
    for (auto _ : state) {
        instructions.start();
        auto fit = FitService::getInstance().getFit(file->fits.sampleFitID);
        instructions.stop(label);
        if (!fit) {
            state.SkipWithError("the fit does not load");
            break;
        }
        modules = fit->modules.size();
        state.PauseTiming();
        fit.reset();
        FitService::resetForTests();
        state.ResumeTiming();
    }
    state.counters["module rows"] = static_cast<double>(modules);
    instructions.report(state, 1);
}
BENCHMARK(BM_OpenOneFit)->Unit(benchmark::kMillisecond);

}  // namespace
