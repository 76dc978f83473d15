#pragma once
// Benchmarks on the real game database: BUILD_DIR/eve.db beside the bench folder
// (scripts/setup-gamedata BUILD_DIR), or the file named by ALTRIX_EVE_DB; the benchmark is
// skipped without it.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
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

// The real game database, or none (the benchmark is then skipped with a message and its
// loop run empty).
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

// The real game data, opened with a fresh saved-data file for the life of the object, with
// the effect handlers registered. Without the database the benchmark is skipped (its loop has
// run) and `opened` is false.
class RealGameData {
public:
    explicit RealGameData(benchmark::State& state) {
        const auto gameDb = realGameDb(state);
        if (!gameDb) return;
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = gameDb->string();
        morvast::config::saveddata_connectionstring = (dir_.path() / "saveddata.db").string();
        morvast::db::open();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        morvast::registerEffectsOnce();
        opened_ = true;
    }
    ~RealGameData() {
        if (!opened_) return;
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
    }
    RealGameData(const RealGameData&) = delete;
    RealGameData& operator=(const RealGameData&) = delete;

    bool opened() const { return opened_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    test::TempDir dir_{"altrix-realdata-bench"};
    bool opened_ = false;
};

// Builds the fit, calculates it once (effect bindings and skill lists), then times
// clear-and-recalculate; `report` adds counters at the end.
inline void benchRecalculation(benchmark::State& state, const std::function<std::shared_ptr<morvast::Fit>()>& build,
                               const std::function<void(morvast::Fit&)>& report = {}) {
    RealGameData data(state);
    if (!data.opened()) return;
    auto fit = build();
    fit->calculateModifiedAttributes();
    for (auto _ : state) {
        fit->clear();
        fit->calculateModifiedAttributes();
        benchmark::DoNotOptimize(fit->ship()->getModifiedItemAttr("maxVelocity"));
    }
    if (report) report(*fit);
}

// ---------------------------------------------------------------- fits of the benchmarks

inline std::shared_ptr<morvast::Module> fitted(int typeID, morvast::FittingModuleState state,
                                               std::optional<int> charge = std::nullopt) {
    auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
    if (charge) m->setCharge(morvast::db::getItem(*charge));
    m->setState(state);
    return m;
}

// A Rifter flown by "All 5": three autocannons with EMP, a rocket launcher, microwarpdrive,
// web, scrambler, armor repairer, plate, damage control, gyrostabilizer, three
// rigs and a Warrior II.
inline std::shared_ptr<morvast::Fit> fittedRifter() {
    using morvast::FittingModuleState;
    const auto active = FittingModuleState::ACTIVE, online = FittingModuleState::ONLINE;
    auto fit = morvast::Fit::create(morvast::db::getItem(587), "Rifter");
    fit->setCharacter(morvast::Character::getAll5());
    for (int i = 0; i < 3; ++i) fit->addModule(fitted(2889, active, 185));  // 200mm AutoCannon II, EMP S
    fit->addModule(fitted(10631, active, 2512));                            // Rocket Launcher II, Mjolnir Rocket
    fit->addModule(fitted(440, active));                                    // 5MN Microwarpdrive II
    fit->addModule(fitted(527, active));                                    // Stasis Webifier II
    fit->addModule(fitted(448, active));                                    // Warp Scrambler II
    fit->addModule(fitted(1183, active));                                   // Small Armor Repairer II
    fit->addModule(fitted(20347, online));                                  // 200mm Steel Plates II
    fit->addModule(fitted(2048, active));                                   // Damage Control II
    fit->addModule(fitted(519, online));                                    // Gyrostabilizer II
    fit->addModule(fitted(30987, online));                                  // Small Trimark Armor Pump I
    fit->addModule(fitted(30987, online));
    fit->addModule(fitted(31668, online));                                  // Small Projectile Burst Aerator I
    auto drone = std::make_shared<morvast::Drone>(morvast::db::getItem(2488));  // Warrior II
    drone->amount = 1;
    drone->amountActive = 1;
    fit->addDrone(drone);
    return fit;
}

// A Megathron flown by "All 5": six blasters with Void, an armor command burst,
// microwarpdrive, web, scrambler, cap battery, armor repairer, plate, two
// membranes, two magnetic field stabilizers, damage control, three rigs, five Hammerhead II,
// three implants, a Blue Pill and a remote armor repairer projected onto it.
inline std::shared_ptr<morvast::Fit> fittedMegathron() {
    using morvast::FittingModuleState;
    const auto active = FittingModuleState::ACTIVE, online = FittingModuleState::ONLINE;
    auto fit = morvast::Fit::create(morvast::db::getItem(641), "Megathron");
    fit->setCharacter(morvast::Character::getAll5());
    for (int i = 0; i < 6; ++i) fit->addModule(fitted(3186, active, 12791));  // Neutron Blaster Cannon II, Void L
    fit->addModule(fitted(43552, active, 42832));                              // Armor Command Burst II
    fit->addModule(fitted(12076, active));                                     // 50MN Microwarpdrive II
    fit->addModule(fitted(527, active));                                       // Stasis Webifier II
    fit->addModule(fitted(448, active));                                       // Warp Scrambler II
    fit->addModule(fitted(3504, online));                                      // Large Cap Battery II
    fit->addModule(fitted(3540, active));                                      // Large Armor Repairer II
    fit->addModule(fitted(20353, online));                                     // 1600mm Steel Plates II
    fit->addModule(fitted(11269, online));                                     // Multispectrum Energized Membrane II
    fit->addModule(fitted(11269, online));
    fit->addModule(fitted(10190, online));                                     // Magnetic Field Stabilizer II
    fit->addModule(fitted(10190, online));
    fit->addModule(fitted(2048, active));                                      // Damage Control II
    fit->addModule(fitted(26006, online));                                     // Large Hybrid Burst Aerator I
    fit->addModule(fitted(25894, online));                                     // Large Trimark Armor Pump I
    fit->addModule(fitted(25894, online));
    auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(2185));  // Hammerhead II
    drones->amount = 5;
    drones->amountActive = 5;
    fit->addDrone(drones);
    for (int implant : {3223, 3292, 3481})
        fit->addImplant(std::make_shared<morvast::Implant>(morvast::db::getItem(implant)));
    fit->addBooster(std::make_shared<morvast::Booster>(morvast::db::getItem(9950)));  // Standard Blue Pill Booster
    auto remote = fitted(26914, active);                                               // Large Remote Armor Repairer II
    remote->projectionRange = 2000.0;
    fit->addProjectedModule(remote);
    return fit;
}

}  // namespace altrix::bench
