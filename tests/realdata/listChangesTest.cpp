// Skill bonuses that reach a fit's modules and charges by the skills they need follow changes
// of the fit between two calculations: a module fitted after a calculation, or a charge
// swapped, gets exactly what it gets in a fit calculated once with it.

#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

namespace morvast {
namespace {

class ListChanges : public altrix::test::RealGameDataTest {};

constexpr int kAutoCannon = 2889, kEmp = 185, kRocketLauncher = 10631, kMjolnir = 2512, kNova = 2516;

TEST_F(ListChanges, AModuleFittedAfterACalculationGetsItsSkillBonuses) {
    if (!opened()) return;
    auto fit = newFit(kRifter, Character::getAll5());
    fit->calculateModifiedAttributes();
    auto gun = add(*fit, kAutoCannon, FittingModuleState::ACTIVE, kEmp);
    fit->calculateModifiedAttributes();

    auto fresh = newFit(kRifter, Character::getAll5());
    auto freshGun = add(*fresh, kAutoCannon, FittingModuleState::ACTIVE, kEmp);
    fresh->calculateModifiedAttributes();

    for (const char* attribute : {"speed", "damageMultiplier", "maxRange", "falloff", "trackingSpeed"}) {
        SCOPED_TRACE(attribute);
        EXPECT_DOUBLE_EQ(gun->getModifiedItemAttr(attribute), freshGun->getModifiedItemAttr(attribute));
    }
    // Gunnery and the small projectile skills did shorten the cycle.
    EXPECT_LT(gun->getModifiedItemAttr("speed"), gun->item()->getAttribute("speed", 0.0));
}

TEST_F(ListChanges, ASwappedChargeGetsTheBonusesOfItsOwnSkills) {
    if (!opened()) return;
    auto fit = newFit(kRifter, Character::getAll5());
    auto launcher = add(*fit, kRocketLauncher, FittingModuleState::ACTIVE, kMjolnir);
    fit->calculateModifiedAttributes();
    const double mjolnirEm = launcher->getModifiedChargeAttr("emDamage");
    ASSERT_TRUE(launcher->setCharge(db::getItem(kNova)));
    fit->calculateModifiedAttributes();

    auto fresh = newFit(kRifter, Character::getAll5());
    auto freshLauncher = add(*fresh, kRocketLauncher, FittingModuleState::ACTIVE, kNova);
    fresh->calculateModifiedAttributes();
    for (const char* attribute : {"explosiveDamage", "emDamage", "maxVelocity", "explosionDelay"}) {
        SCOPED_TRACE(attribute);
        EXPECT_DOUBLE_EQ(launcher->getModifiedChargeAttr(attribute), freshLauncher->getModifiedChargeAttr(attribute));
    }
    // The missile skills raised the (explosive) Nova's damage over its base value; the Mjolnir's was EM.
    EXPECT_GT(launcher->getModifiedChargeAttr("explosiveDamage"), db::getItem(kNova)->getAttribute("explosiveDamage", 0.0));
    EXPECT_GT(mjolnirEm, 0.0);
}

}  // namespace
}  // namespace morvast
