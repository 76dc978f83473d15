// The Rifter on the real game data, flown by the built-in pilots "All 5" and "All 0": hull
// values and the skill bonuses of the basic skill effects, derived by hand from the export's
// base values (typeDogma of type 587 and of each skill).

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/override.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvast {
namespace {

class Rifter : public altrix::test::RealGameDataTest {
protected:

    std::shared_ptr<Fit> rifter(std::shared_ptr<Character> pilot) {
        auto fit = Fit::create(db::getItem(587), "Rifter");
        fit->setCharacter(std::move(pilot));
        fit->calculateModifiedAttributes();
        return fit;
    }

};

struct Expectation {
    const char* attribute;
    double all0;  // the hull's base value
    double all5;  // with every skill at level 5
};

// Base values: typeDogma 587. Per-level bonuses: typeDogma of each skill (each 5 % or -5 %,
// so level 5 gives x 1.25 or x 0.75, unpenalised because it comes from a skill).
const Expectation kHull[] = {
    {"maxVelocity", 365.0, 365.0 * 1.25},            // Navigation 3449, velocityBonus 5, effect 394
    {"shieldCapacity", 450.0, 450.0 * 1.25},         // Shield Management 3419, shieldCapacityBonus 5, effect 446
    {"armorHP", 450.0, 450.0 * 1.25},                // Hull Upgrades 3394, armorHpBonus 5, effect 271
    {"hp", 350.0, 350.0 * 1.25},                     // Mechanics 3392, hullHpBonus 5, effect 392
    {"cpuOutput", 130.0, 130.0 * 1.25},              // CPU Management 3426, cpuOutputBonus2 5, effect 397
    {"powerOutput", 41.0, 41.0 * 1.25},              // Power Grid Management 3413, 5, effect 490
    {"maxTargetRange", 22500.0, 22500.0 * 1.25},     // Long Range Targeting 3428, 5, effect 507
    // Evasive Maneuvering 3453 (agilityBonus -5) and Spaceship Command 3327 (agilityBonus -2)
    // both carry effect 395: x (1 - 0.25) x (1 - 0.10), neither penalised.
    {"agility", 3.2, 3.2 * 0.75 * 0.90},
    {"rechargeRate", 125000.0, 125000.0 * 0.75},     // Capacitor Systems Operation 3417, -5, effect 485
    {"shieldRechargeRate", 625000.0, 625000.0 * 0.75},  // Shield Operation 3416, -5, effect 486
    // Drones 3436: maxActiveDroneBonus 1 per level into the extra attribute (effect 315).
    {"maxActiveDrones", 0.0, 5.0},
};

TEST_F(Rifter, HullValuesWithAll0AndAll5) {
    auto all0 = rifter(Character::getAll0());
    auto all5 = rifter(Character::getAll5());
    for (const auto& e : kHull) {
        SCOPED_TRACE(e.attribute);
        EXPECT_NEAR(all0->ship()->getModifiedItemAttr(e.attribute), e.all0, 1e-6);
        EXPECT_NEAR(all5->ship()->getModifiedItemAttr(e.attribute), e.all5, 1e-6);
    }
}

TEST_F(Rifter, AFitWithoutPilotFliesAsAll0) {
    auto fit = Fit::create(db::getItem(587), "Rifter");
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), 365.0);
    EXPECT_EQ(fit->character().savedName(), "All 0");
}

// A stored override of the hull's base velocity reaches the calculation once overrides are
// switched on: the skill bonus applies to the overridden base.
TEST_F(Rifter, AStoredOverrideChangesTheCalculatedVelocity) {
    auto hull = db::getItem(587);
    db::save(std::make_shared<Override>(hull, db::getAttributeInfo("maxVelocity"), 400.0));
    ModifiedAttributeDict::overrides_enabled = true;
    auto fit = rifter(Character::getAll5());
    EXPECT_NEAR(fit->ship()->getModifiedItemAttr("maxVelocity"), 400.0 * 1.25, 1e-6);
    ModifiedAttributeDict::overrides_enabled = false;
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_NEAR(fit->ship()->getModifiedItemAttr("maxVelocity"), 365.0 * 1.25, 1e-6);
}

}  // namespace
}  // namespace morvast
