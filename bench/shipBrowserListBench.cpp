// The ship browser's list of the fits of one hull, with 1,000, 10,000 and 50,000 Rifter fits
// in the saved data (copies of one stored fit, tests/support/manyFits.h), on the real game
// database: the list built from the ship groups, as a click on the Rifter's row builds it, and
// built again after one more Rifter fit is stored, as a paste of a fit of that hull does. Each
// is the browser's own stage handler (the fits read from the saved data, sorted, the rows
// listed and the windows of those in view made) and the paint of the rows in view, in a shown
// window. Every size runs for at least two seconds of timed work, so that the largest list too
// is measured over several builds, not one.
// The instructions of each build are counted too (bench/instructionCount.h): a counter where the
// processor's counter can be read, else under callgrind through scripts/bench-instructions,
// which prints each build's instructions and its instructions a fit; these follow the work
// alone, apart from the machine's load.
// Needs the real game database (bench/realFitBench.h) and a display; run it under a virtual X
// server:
//   XVFB_WM=openbox XVFB_DISPLAYS=2 scripts/xvfb-session build/bench/altrix_bench --benchmark_filter=ShipBrowserList
//   XVFB_WM=openbox XVFB_DISPLAYS=2 scripts/xvfb-session scripts/bench-instructions build/bench/altrix_bench --benchmark_filter=ShipBrowserList
// Without a display it is skipped.

#include "bench/instructionCount.h"
#include "bench/realFitBench.h"
#include "config.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/shipBrowser.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/saveddata/effectCarrier.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/support/manyFits.h"
#include "tests/support/tempDir.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

namespace db = morvast::db;
namespace fs = std::filesystem;
using FitService = altrix::service::Fit;
constexpr int kRifter = 587;

// The toolkit, started once for the process; false without a display.
bool toolkitUp() {
    static const bool up = [] {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        static int argc = 1;
        static char arg0[] = "altrix_bench";
        static char* argv[] = {arg0, nullptr};
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv)) return false;
        wxInitAllImageHandlers();
        return wxTheApp->CallOnInit();
    }();
    return up;
}

// Runs the toolkit's queue until nothing is left.
void pump() {
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// A saved-data file with `count` fits of the Rifter, made once per size for the process.
struct HullFitsFile {
    altrix::test::TempDir dir{"altrix-ship-browser-bench"};
    fs::path savedData() const { return dir.path() / "saveddata.db"; }
};

altrix::test::TempDir& settingsFolder() {
    static altrix::test::TempDir folder{"altrix-ship-browser-bench-settings"};
    return folder;
}

// The data layer opened on the file of `count` Rifter fits (written at the first call for that
// size) and the services started afresh on it.
void openHullFits(const fs::path& gameDb, int count) {
    static std::map<int, std::unique_ptr<HullFitsFile>> files;
    auto& file = files[count];
    const bool fresh = !file;
    if (fresh) {
        file = std::make_unique<HullFitsFile>();
        db::prepareSavedData(file->savedData(), file->dir.path());
    }
    db::closeForTests();
    morvast::config::gamedata_connectionstring = gameDb.string();
    morvast::config::saveddata_connectionstring = file->savedData().string();
    db::open();
    morvast::registerEffectsOnce();
    altrix::service::SettingsProvider::resetForTests();
    altrix::service::SettingsProvider::setSaveFolder(settingsFolder().path());
    FitService::resetForTests();
    if (fresh) {
        const int first = FitService::getInstance().newFit(kRifter, std::string("Rifter 000000"));
        altrix::test::copyStoredFit(first, count - 1, "Rifter ");
    }
}

// The browser in a shown window, made once for the process (after the game data is open).
altrix::gui::ShipBrowser* shownBrowser() {
    static altrix::gui::ShipBrowser* browser = [] {
        altrix::config::ForcedConfig forced;
        forced.altrixPath = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        altrix::config::setConfigForced(forced);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "ship browser bench", wxDefaultPosition, wxSize(360, 720));
        auto* made = new altrix::gui::ShipBrowser(frame);
        frame->Show();
        pump();
        return made;
    }();
    return browser;
}

// Everything a benchmark needs, or false (the benchmark is then skipped).
altrix::gui::ShipBrowser* prepared(benchmark::State& state) {
    if (!toolkitUp()) {
        state.SkipWithError("no display: run it under a virtual X server (scripts/xvfb-session)");
        return nullptr;
    }
    const auto gameDb = altrix::bench::realGameDb(state);
    if (!gameDb) return nullptr;
    openHullFits(*gameDb, static_cast<int>(state.range(0)));
    altrix::gui::ShipBrowser* browser = shownBrowser();
    altrix::gui::Stage1Selected groups;
    browser->stage1(groups);
    pump();
    return browser;
}

void report(benchmark::State& state, altrix::gui::ShipBrowser* browser, const altrix::bench::InstructionCount& instructions) {
    const std::size_t listed = browser->rowInfos().size();
    state.counters["fits listed"] = static_cast<double>(listed);
    state.counters["row windows"] = static_cast<double>(browser->rows().size());
    instructions.report(state, listed);
    if (listed < static_cast<std::size_t>(state.range(0))) state.SkipWithError("not every fit of the hull listed");
}

// The label of one build's instructions under callgrind.
std::string buildLabel(const char* name, const benchmark::State& state) {
    return altrix::bench::spanLabel(std::string(name) + "/" + std::to_string(state.range(0)),
                                    static_cast<std::size_t>(state.range(0)));
}

// At least this much timed work at every size.
constexpr double kMinSeconds = 2.0;

// From the ship groups to the Rifter's fits, as a click on the Rifter's row.
void BM_ShipBrowserListBuild(benchmark::State& state) {
    altrix::gui::ShipBrowser* browser = prepared(state);
    if (!browser) return;
    altrix::bench::InstructionCount instructions;
    const std::string label = buildLabel("BM_ShipBrowserListBuild", state);
    for (auto _ : state) {
        state.PauseTiming();
        altrix::gui::Stage1Selected groups;
        browser->stage1(groups);
        pump();
        state.ResumeTiming();
        instructions.start();
        altrix::gui::Stage3Selected fits(kRifter);
        browser->stage3(fits);
        browser->Update();
        instructions.stop(label);
    }
    report(state, browser, instructions);
}
BENCHMARK(BM_ShipBrowserListBuild)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->MinTime(kMinSeconds)
    ->Unit(benchmark::kMillisecond);

// The Rifter's fits shown; one more Rifter fit stored (outside the timing, as the paste's
// import stores it) and the list built again, as the paste asks the browser to.
void BM_ShipBrowserListRebuildAfterPaste(benchmark::State& state) {
    altrix::gui::ShipBrowser* browser = prepared(state);
    if (!browser) return;
    altrix::gui::Stage3Selected shown(kRifter);
    browser->stage3(shown);
    pump();
    altrix::bench::InstructionCount instructions;
    const std::string label = buildLabel("BM_ShipBrowserListRebuildAfterPaste", state);
    for (auto _ : state) {
        state.PauseTiming();
        const int pasted = FitService::getInstance().newFit(kRifter, std::string("Rifter pasted"));
        state.ResumeTiming();
        instructions.start();
        altrix::gui::Stage3Selected again(kRifter, true);
        browser->stage3(again);
        browser->Update();
        instructions.stop(label);
        state.PauseTiming();
        FitService::getInstance().deleteFit(pasted);
        pump();
        state.ResumeTiming();
    }
    report(state, browser, instructions);
}
BENCHMARK(BM_ShipBrowserListRebuildAfterPaste)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->MinTime(kMinSeconds)
    ->Unit(benchmark::kMillisecond);

}  // namespace
