// Fits composed from real items, flown by "All 0" (every skill at level 0, so only hull, module
// and charge effects change anything): fitting resources, firepower, mining, speed, align and
// lock times, each derived by hand from the export's base values (typeDogma of each type).

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvast {
namespace {

// Type identifiers of the export.
constexpr int kRetriever = 17478, kTempest = 639;
constexpr int kEmpS = 185, kAfterburner1MN = 439, kDamageControl = 2046;
constexpr int kStripMiner = 17482, kArtillery1200 = 497, kEmpL = 201;

// A frigate's signature radius as the lock target: the Rifter's own, 35 m.
constexpr double kFrigateSignature = 35.0;

class ModuleFits : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Fit> hull(int typeID) { return newFit(typeID, Character::getAll0()); }
    static double lockTime(double scanResolution, double signature) {
        return std::min(40000.0 / scanResolution / std::pow(std::asinh(signature), 2), 1800.0);
    }

};

TEST_F(ModuleFits, RifterWithAutoCannonsAfterburnerAndDamageControl) {
    auto fit = hull(kRifter);
    for (int i = 0; i < 3; ++i) add(*fit, kAutoCannon200, FittingModuleState::ACTIVE, kEmpS);
    auto afterburner = add(*fit, kAfterburner1MN, FittingModuleState::ACTIVE);
    add(*fit, kDamageControl, FittingModuleState::ONLINE);
    calculate(*fit);

    // Slots: Rifter 3 high (3 turret hardpoints), 3 medium, 4 low.
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::HIGH), 0);
    EXPECT_EQ(fit->getHardpointsFree(FittingHardpoint::TURRET), 0);
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::MED), 2);
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::LOW), 3);

    // CPU: 3 x 9 (200mm AutoCannon I) + 15 (1MN Afterburner I) + 25 (Damage Control I); the
    // Rifter gives 130. Power: 3 x 4 + 10 + 1 of 41. No skill changes any of these at level 0.
    EXPECT_DOUBLE_EQ(fit->cpuUsed(), 67.0);
    EXPECT_DOUBLE_EQ(fit->pgUsed(), 23.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "cpuOutput"), 130.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "powerOutput"), 41.0);

    // EMP S: 9 em, 1 kinetic, 2 explosive; the cannon's damageMultiplier 2.8875, its speed
    // 3750 ms. The Rifter's rate-of-fire bonus is per level of Minmatar Frigate: none at 0.
    const double perShot = 12.0 * 2.8875;
    EXPECT_NEAR(fit->getWeaponVolley().total(), 3 * perShot, 1e-9);
    EXPECT_NEAR(fit->getWeaponVolley().em(), 3 * 9.0 * 2.8875, 1e-9);
    EXPECT_NEAR(fit->getWeaponDps().total(), 3 * perShot / 3.75, 1e-9);
    // Counting reloads: capacity 0.3 / volume 0.0025 = 120 shots, then 10 s:
    // (120 x 3.75 + 10) / 120 s per shot.
    fit->factorReload = true;
    fit->clearFactorReloadDependentData();
    EXPECT_NEAR(fit->getWeaponDps().total(), 3 * perShot / ((120 * 3.75 + 10.0) / 120), 1e-9);

    // Afterburner (late, active): mass + 500000 = 1567000 kg, then maxVelocity boosted by
    // speedFactor 115 x speedBoostFactor 1500000 / mass 1567000 percent.
    const double mass = 1067000.0 + 500000.0;
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "mass"), mass);
    EXPECT_NEAR(fit->maxSpeed(), 365.0 * (1.0 + 115.0 * 1500000.0 / mass / 100.0), 1e-9);
    // Align: -ln(0.25) x agility 3.2 x mass / 10^6.
    EXPECT_NEAR(fit->alignTime(), -std::log(0.25) * 3.2 * mass / 1e6, 1e-9);
    // Lock: 40000 / scan resolution 660 / asinh(35)^2.
    EXPECT_NEAR(*fit->calculateLockTime(kFrigateSignature), lockTime(660.0, kFrigateSignature), 1e-9);
    EXPECT_EQ(fit->maxTargets(), 2);  // the pilot's 2 against the hull's 4

    // The afterburner only online: base speed, base mass.
    afterburner->setState(FittingModuleState::ONLINE);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(fit->maxSpeed(), 365.0);
    EXPECT_NEAR(fit->alignTime(), -std::log(0.25) * 3.2 * 1067000.0 / 1e6, 1e-9);
}

TEST_F(ModuleFits, RetrieverWithStripMiners) {
    auto fit = hull(kRetriever);
    add(*fit, kStripMiner, FittingModuleState::ACTIVE);
    add(*fit, kStripMiner, FittingModuleState::ACTIVE);
    calculate(*fit);

    // CPU 2 x 60 of 260, power 2 x 10 of 83.
    EXPECT_DOUBLE_EQ(fit->cpuUsed(), 120.0);
    EXPECT_DOUBLE_EQ(fit->pgUsed(), 20.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "cpuOutput"), 260.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "powerOutput"), 83.0);
    // Strip Miner I: 600 m3 per 180 s, no waste, no critical success; the Retriever's role
    // bonus adds 10 % to modules needing Mining (its per-level bonus is 0 at level 0).
    const double perMiner = 600.0 * 1.10 / 180.0;
    EXPECT_NEAR(fit->minerYield(), 2 * perMiner, 1e-9);
    EXPECT_NEAR(fit->minerDrain(), 2 * perMiner, 1e-9);
    EXPECT_EQ(fit->getWeaponDps().total(), 0.0);
    // Speed 125 m/s; align -ln(0.25) x 0.7 x 17500000 / 10^6; lock 40000 / 550 / asinh(35)^2.
    EXPECT_DOUBLE_EQ(fit->maxSpeed(), 125.0);
    EXPECT_NEAR(fit->alignTime(), -std::log(0.25) * 0.7 * 17500000.0 / 1e6, 1e-9);
    EXPECT_NEAR(*fit->calculateLockTime(kFrigateSignature), lockTime(550.0, kFrigateSignature), 1e-9);
}

TEST_F(ModuleFits, TempestWithLargeArtillery) {
    auto fit = hull(kTempest);
    for (int i = 0; i < 6; ++i) add(*fit, kArtillery1200, FittingModuleState::ACTIVE, kEmpL);
    // A seventh turret: the Tempest has 8 high slots but only 6 turret hardpoints.
    auto seventh = std::make_shared<Module>(db::getItem(kArtillery1200));
    EXPECT_FALSE(seventh->fits(*fit));
    EXPECT_TRUE(seventh->fits(*fit, false));
    // A small charge in a large gun is refused.
    EXPECT_FALSE(seventh->setCharge(db::getItem(kEmpS)));
    calculate(*fit);

    // CPU 6 x 42 of 550; power 6 x 2750 = 16500 of 16000: over, as the numbers show.
    EXPECT_DOUBLE_EQ(fit->cpuUsed(), 252.0);
    EXPECT_DOUBLE_EQ(fit->pgUsed(), 16500.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "powerOutput"), 16000.0);
    // EMP L: 36 em, 4 kinetic, 8 explosive; damageMultiplier 5.082; speed 21038 ms. The
    // Tempest's damage and rate-of-fire bonuses are per level of Minmatar Battleship: none at 0.
    const double perShot = 48.0 * 5.082;
    EXPECT_NEAR(fit->getWeaponVolley().total(), 6 * perShot, 1e-9);
    EXPECT_NEAR(fit->getWeaponDps().total(), 6 * perShot / 21.038, 1e-9);
    EXPECT_DOUBLE_EQ(fit->maxSpeed(), 127.0);
    EXPECT_NEAR(fit->alignTime(), -std::log(0.25) * 0.116 * 99500000.0 / 1e6, 1e-9);
    EXPECT_NEAR(*fit->calculateLockTime(kFrigateSignature), lockTime(130.0, kFrigateSignature), 1e-9);
}

}  // namespace
}  // namespace morvast
