// Recalculating a fully fitted real battleship flown by "All 5": turrets with charges, a command
// burst with its charge, propulsion, a web and a scrambler, repairer, plate, membranes, damage
// control, rigs, a flight of drones, implants, a booster and a projected remote repairer, so
// that every family of effect handlers runs. Needs the real game database (scripts/setup-gamedata
// BUILD_DIR); see bench/realFitBench.h.

#include "bench/realFitBench.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

using morvast::FittingModuleState;

std::shared_ptr<morvast::Module> fitted(int typeID, FittingModuleState state, std::optional<int> charge = std::nullopt) {
    auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
    if (charge) m->setCharge(morvast::db::getItem(*charge));
    m->setState(state);
    return m;
}

// A Megathron: six blasters with Void, an armor command burst, microwarpdrive, web, scrambler,
// cap battery, armor repairer, plate, two membranes, two magnetic field stabilizers, damage
// control, three rigs, five Hammerhead II, three implants, a Blue Pill and a remote armor
// repairer projected onto it.
std::shared_ptr<morvast::Fit> megathron() {
    const auto active = FittingModuleState::ACTIVE, online = FittingModuleState::ONLINE;
    auto fit = morvast::Fit::create(morvast::db::getItem(641), "Megathron");
    fit->setCharacter(morvast::Character::getAll5());
    for (int i = 0; i < 6; ++i) fit->addModule(fitted(3186, active, 12791));          // Neutron Blaster Cannon II, Void L
    fit->addModule(fitted(43552, active, 42832));                                        // Armor Command Burst II
    fit->addModule(fitted(12076, active));                                               // 50MN Microwarpdrive II
    fit->addModule(fitted(527, active));                                                 // Stasis Webifier II
    fit->addModule(fitted(448, active));                                                 // Warp Scrambler II
    fit->addModule(fitted(3504, online));                                                // Large Cap Battery II
    fit->addModule(fitted(3540, active));                                                // Large Armor Repairer II
    fit->addModule(fitted(20353, online));                                               // 1600mm Steel Plates II
    fit->addModule(fitted(11269, online));                                               // Multispectrum Energized Membrane II
    fit->addModule(fitted(11269, online));
    fit->addModule(fitted(10190, online));                                               // Magnetic Field Stabilizer II
    fit->addModule(fitted(10190, online));
    fit->addModule(fitted(2048, active));                                                // Damage Control II
    fit->addModule(fitted(26006, online));                                               // Large Hybrid Burst Aerator I
    fit->addModule(fitted(25894, online));                                               // Large Trimark Armor Pump I
    fit->addModule(fitted(25894, online));
    auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(2185));       // Hammerhead II
    drones->amount = 5;
    drones->amountActive = 5;
    fit->addDrone(drones);
    for (int implant : {3223, 3292, 3481}) fit->addImplant(std::make_shared<morvast::Implant>(morvast::db::getItem(implant)));
    fit->addBooster(std::make_shared<morvast::Booster>(morvast::db::getItem(9950)));  // Standard Blue Pill Booster
    auto remote = fitted(26914, active);                                                 // Large Remote Armor Repairer II
    remote->projectionRange = 2000.0;
    fit->addProjectedModule(remote);
    return fit;
}

void BM_RecalculateFullBattleshipAll5(benchmark::State& state) {
    altrix::bench::benchRecalculation(state, megathron, [&state](morvast::Fit& fit) {
        state.counters["modules"] = static_cast<double>(fit.modules.size());
        state.counters["armorRr"] = static_cast<double>(fit._armorRr.size());
        state.counters["maxVelocity"] = fit.ship()->getModifiedItemAttr("maxVelocity");
        state.counters["armorHP"] = fit.ship()->getModifiedItemAttr("armorHP");
    });
}
BENCHMARK(BM_RecalculateFullBattleshipAll5)->Unit(benchmark::kMicrosecond);

}  // namespace
