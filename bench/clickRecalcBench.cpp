// What the program runs after a click on a module's state, on the real game data: the saved
// fit, loaded through the fit service, has its propulsion module switched between active and
// online; the fit service recalculates it and re-checks the states (as the state-change
// command does), fills the free slots, and the statistics pane reads its figures and builds
// the texts of its panels (resources, resistances with effective hit points, recharge).
// The main thread's logging set-up of a normal run is bound, so the calculation's log
// records cost what they cost in the program. The commit of the state change to the saved
// data is not timed. Needs the real game database (bench/realFitBench.h).

#include "bench/realFitBench.h"
#include "config.h"
#include "gui/builtinStatsViews/statsSnapshot.h"
#include "service/fit.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using FitService = altrix::service::Fit;
using morvast::FittingModuleState;

// One click: the state change and everything the program runs after it. Out of line, as is
// the timed call, so that a profiler can count the timed clicks apart from the first one.
[[gnu::noinline]] void click(const std::shared_ptr<morvast::Fit>& fit, morvast::Module& module, bool& active) {
    auto& service = FitService::getInstance();
    active = !active;
    module.setState(active ? FittingModuleState::ACTIVE : FittingModuleState::ONLINE);
    service.recalc(fit);
    const auto changed = service.checkStates(*fit, &module);
    if (!changed.empty()) service.recalc(fit);
    service.fill(fit);
    const altrix::gui::StatsSnapshot snapshot = altrix::gui::snapshotOf(*fit);
    benchmark::DoNotOptimize(altrix::gui::resourcesDisplay(&snapshot));
    benchmark::DoNotOptimize(altrix::gui::resistancesDisplay(&snapshot, true));
    benchmark::DoNotOptimize(altrix::gui::rechargeDisplay(&snapshot, true));
}

[[gnu::noinline]] void timedClick(const std::shared_ptr<morvast::Fit>& fit, morvast::Module& module, bool& active) {
    click(fit, module, active);
}

void benchClick(benchmark::State& state, const std::function<std::shared_ptr<morvast::Fit>()>& build,
                int moduleTypeID) {
    altrix::bench::RealGameData data(state);
    if (!data.opened()) return;
    altrix::service::SettingsProvider::resetForTests();
    altrix::service::SettingsProvider::setSaveFolder(data.folder());
    FitService::resetForTests();
    altrix::config::debug = false;
    altrix::config::logPath = data.folder() / "altrix.log";
    altrix::config::defLogging();
    altrix::logging::ScopedBinding logging(altrix::config::logging_setup);
    {
        auto& service = FitService::getInstance();
        int fitID = 0;
        {
            auto built = build();
            morvast::db::save(built);
            fitID = *built->ID;
        }
        auto fit = service.getFit(fitID);
        std::shared_ptr<morvast::Module> module;
        for (const auto& m : fit->modules)
            if (m && m->item() && m->item()->ID == moduleTypeID) module = m;
        if (!module) {
            state.SkipWithError("the fit lost the module to switch");
            for (auto _ : state) {
            }
            return;
        }
        bool active = module->state() == FittingModuleState::ACTIVE;
        // The fit is shown, so calculated, before the player can click: the first calculation
        // after loading (the game data's look-ups) is not a click's.
        click(fit, *module, active);
        for (auto _ : state) timedClick(fit, *module, active);
        const altrix::gui::StatsSnapshot snapshot = altrix::gui::snapshotOf(*fit);
        state.counters["ehp"] = snapshot.ehp.shield + snapshot.ehp.armor + snapshot.ehp.hull;
        state.counters["cpu"] = snapshot.used[static_cast<std::size_t>(altrix::gui::Resource::Cpu)];
        state.counters["armorRepair"] = snapshot.tank.armorRepair;
        morvast::db::rollback();
    }
    FitService::resetForTests();
    altrix::service::SettingsProvider::resetForTests();
}

void BM_ClickRifterAll5(benchmark::State& state) {
    benchClick(state, altrix::bench::fittedRifter, 440);  // 5MN Microwarpdrive II
}
BENCHMARK(BM_ClickRifterAll5)->Unit(benchmark::kMicrosecond);

void BM_ClickFullBattleshipAll5(benchmark::State& state) {
    benchClick(state, altrix::bench::fittedMegathron, 12076);  // 50MN Microwarpdrive II
}
BENCHMARK(BM_ClickFullBattleshipAll5)->Unit(benchmark::kMicrosecond);

}  // namespace
