// Drone and fighter firepower on the real game data, flown by "All 0" (every skill at level 0,
// so that per-level hull and skill bonuses add nothing). Each expected figure is derived by
// hand from the export's base values (typeDogma of the drone or fighter).

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvast {
namespace {

constexpr int kFighterMwd = 6441;

class DroneFits : public altrix::test::RealGameDataTest {
protected:

    static std::shared_ptr<Fit> fitOf(int hullID) {
        auto fit = Fit::create(db::getItem(hullID), "drone fit");
        fit->setCharacter(Character::getAll0());
        return fit;
    }

};

// Hammerhead I (typeDogma 2183): thermalDamage 32, damageMultiplier 1.6, speed (rate of fire)
// 4000 ms, maxRange 4200, falloff 3000. The Vexor's drone damage bonus is per level of
// Gallente Cruiser, 0 here, and every drone skill is at 0.
//   volley of five = 32 x 1.6 x 5 = 256;  DPS = 256 / 4 s = 64.
TEST_F(DroneFits, VexorWithFiveHammerheads) {
    auto fit = fitOf(kVexor);
    auto drones = std::make_shared<Drone>(db::getItem(kHammerhead));
    drones->setAmount(5);
    drones->setAmountActive(5);
    fit->addDrone(drones);
    fit->calculateModifiedAttributes();

    EXPECT_TRUE(drones->fits(*fit));
    EXPECT_DOUBLE_EQ(drones->cycleTime(), 4000.0);
    EXPECT_NEAR(drones->getVolley().rawThermal(), 32.0 * 1.6 * 5, 1e-9);
    EXPECT_NEAR(drones->getVolley().total(), 256.0, 1e-9);
    EXPECT_NEAR(drones->getDps().total(), 64.0, 1e-9);
    EXPECT_EQ(drones->maxRange(), 4200.0);
    EXPECT_EQ(drones->falloff(), 3000.0);

    // Two launched out of five: two drones' worth of damage.
    drones->setAmountActive(2);
    fit->calculateModifiedAttributes();
    EXPECT_NEAR(drones->getDps().total(), 32.0 * 1.6 * 2 / 4.0, 1e-9);
}

// Firbolg I (typeDogma 23059), a squadron of 9 (fighterSquadronMaxSize), role 2: 12 missile
// shots, 4 s rearm per shot; fighterRefuelingTime 5 s.
//   missiles (fighterAbilityMissiles): 138 thermal x 9 = 1242 per 14 s salvo
//   standard attack (fighterAbilityAttackMissile): 75 thermal x 9 = 675 per 5 s
// The Thanatos' fighter damage bonus is per level of Gallente Carrier, 0 here.
TEST_F(DroneFits, ThanatosFirbolgSquadron) {
    auto fit = fitOf(kThanatos);
    auto squadron = std::make_shared<Fighter>(db::getItem(kFirbolg));
    fit->addFighter(squadron);
    fit->calculateModifiedAttributes();

    ASSERT_EQ(squadron->amount(), 9);
    EXPECT_EQ(squadron->slot(), FittingSlot::F_LIGHT);
    EXPECT_TRUE(squadron->fits(*fit));
    // Missiles and the standard attack are on by default, the microwarpdrive is not.
    for (const auto& ability : squadron->abilities())
        EXPECT_EQ(ability.active, ability.effectID != kFighterMwd) << ability.name();

    auto volleys = squadron->getVolleyPerEffect();
    EXPECT_NEAR(volleys.at(kFighterMissiles).total(), 1242.0, 1e-9);
    EXPECT_NEAR(volleys.at(kFighterAttack).total(), 675.0, 1e-9);
    EXPECT_NEAR(squadron->getVolley().total(), 1917.0, 1e-9);

    // Reloads not counted: both abilities fire without pause (better than the attack alone).
    EXPECT_NEAR(squadron->getDps().total(), 1242.0 / 14.0 + 675.0 / 5.0, 1e-9);

    // Reloads counted: missiles run dry after 12 x 14 s = 168 s; the attack fires 33 whole
    // cycles and a 3 s shot in that time. Refuel = max(5 s + 12 x 4 s, 5 s) = 53 s. One round
    // lasts 168 + 53 = 221 s for both: 12 salvos and 34 attacks.
    fit->factorReload = true;
    fit->calculateModifiedAttributes();
    fit->factorReload = true;
    EXPECT_NEAR(squadron->getDps().total(), 1242.0 * 12 / 221.0 + 675.0 * 34 / 221.0, 1e-9);
}

}  // namespace
}  // namespace morvast
