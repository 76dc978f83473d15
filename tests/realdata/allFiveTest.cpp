// The real fits of the module, drone and tank tests flown by "All 5" (every skill at level 5):
// firepower, speed with the propulsion module running, align time, effective hit points under
// the uniform pattern and capacitor stability. Every expected figure is derived by hand from
// the export's base values (typeDogma of each type) and the bonuses that reach it; each
// derivation lists those bonuses with the skill or hull effect that carries them. Skill and
// hull bonuses are plain multipliers (never stacking-penalised); a single module's bonus has
// nothing to be penalised against.
//
// Skill bonuses used below, per level (x5 at All 5), from the skills' typeDogma:
//   Gunnery                     turretSpeeBonus -2 %      speed of modules needing Gunnery
//   Rapid Firing                rofBonus -4 %             speed of modules needing Gunnery
//   Surgical Strike             damageMultiplierBonus 3 % damageMultiplier, group Projectile Weapon
//   Small Projectile Turret     damageMultiplierBonus 5 % damageMultiplier, needing the skill
//   Large Projectile Turret     damageMultiplierBonus 5 % damageMultiplier, needing the skill
//   Navigation                  velocityBonus 5 %         ship maxVelocity
//   Acceleration Control        speedFBonus 5 %           speedFactor, group Propulsion Module
//   Afterburner                 durationBonus -5 %        duration, needing Afterburner
//                               capNeedBonus -10 %        capacitorNeed, needing Afterburner
//   Fuel Conservation           capNeedBonus -10 %        capacitorNeed, needing Afterburner
//   Evasive Maneuvering         agilityBonus -5 %         ship agility
//   Spaceship Command           agilityBonus -2 %         ship agility
//   Capacitor Management        capacitorCapacityBonus 5 % ship capacitorCapacity
//   Capacitor Systems Operation capRechargeBonus -5 %     ship rechargeRate
//   Shield Management           shieldCapacityBonus 5 %   ship shieldCapacity
//   Hull Upgrades               armorHpBonus 5 %          ship armorHP
//   Mechanics                   hullHpBonus 5 %           ship hp
//   Repair Systems              durationSkillBonus -5 %   duration, needing Repair Systems
//   Propulsion Jamming          capNeedBonus -5 %         capacitorNeed, needing the skill
//   Mining, Astrogeology        miningAmountBonus 5 % each  miningAmount, needing Mining
//   Mining Barge                x level on the hull's miningBargeBonusOreMiningYield
//   Drone Interfacing           damageMultiplierBonus 10 % drone damageMultiplier (needing
//                               Drones) and fighter ability damage multipliers (needing Fighters)
//   Medium Drone Operation      damageMultiplierBonus 5 % damageMultiplier of drones needing it
//   Fighters                    damageMultiplierBonus 5 % fighter ability damage multipliers

#include "morvast/capSim.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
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
constexpr int kSmallArmorRepairer = 523, kStasisWebifier = 526;

// -ln(0.25): the align factor.
const double kAlign = -std::log(0.25);
// Evasive Maneuvering x Spaceship Command on every hull's agility.
constexpr double kAgilitySkills = (1 - 0.05 * 5) * (1 - 0.02 * 5);  // 0.675
// Navigation on every hull's maxVelocity.
constexpr double kNavigation = 1 + 0.05 * 5;  // 1.25
// Gunnery x Rapid Firing on every turret's speed.
constexpr double kTurretRofSkills = (1 - 0.02 * 5) * (1 - 0.04 * 5);  // 0.72
// Surgical Strike on projectile turrets' damageMultiplier.
constexpr double kSurgicalStrike = 1 + 0.03 * 5;  // 1.15

class AllFive : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Fit> hull(int typeID) { return newFit(typeID, Character::getAll5()); }

    // A capacitor played directly over these activations, the way the fit plays its own.
    static altrix::CapSimulator simulate(std::vector<altrix::CapActivation> activations, double capacity,
                                         double rechargeMs) {
        altrix::CapSimulator sim;
        sim.init(std::move(activations));
        sim.capacitorCapacity = capacity;
        sim.capacitorRecharge = rechargeMs;
        sim.startingCapacity = capacity;
        sim.run();
        return sim;
    }

};

// The Rifter's capacitor at All 5: 250 GJ x 1.25 (Capacitor Management) = 312.5 GJ, recharged
// in 125 s x 0.75 (Capacitor Systems Operation) = 93.75 s; peak recharge 2.5 x 312.5 / 93.75.
constexpr double kRifterCap = 250.0 * 1.25, kRifterRechargeMs = 125000.0 * 0.75;

TEST_F(AllFive, RifterWithAutoCannonsAfterburnerAndDamageControl) {
    auto fit = hull(kRifter);
    std::vector<std::shared_ptr<Module>> guns;
    for (int i = 0; i < 3; ++i) guns.push_back(add(*fit, kAutoCannon200, FittingModuleState::ACTIVE, kEmpS));
    auto afterburner = add(*fit, kAfterburner1MN, FittingModuleState::ACTIVE);
    add(*fit, kDamageControl, FittingModuleState::ONLINE);
    calculate(*fit);

    // Firepower. 200mm AutoCannon I: damageMultiplier 2.8875 x 1.25 (Small Projectile Turret)
    // x 1.15 (Surgical Strike); speed 3750 ms x 0.72 (Gunnery, Rapid Firing) x (1 - 0.075 x 5)
    // (the Rifter's shipBonusMF -7.5 % per level of Minmatar Frigate, shipPBonusROFMF) = 1687.5
    // ms. EMP S: 9 em + 1 kinetic + 2 explosive = 12 (no skill touches projectile ammo).
    const double multiplier = 2.8875 * 1.25 * kSurgicalStrike;  // 4.15078125
    const double speed = 3750.0 * kTurretRofSkills * (1 - 0.075 * 5);
    EXPECT_NEAR(guns[0]->getModifiedItemAttr("damageMultiplier"), multiplier, 1e-9);
    EXPECT_NEAR(guns[0]->getModifiedItemAttr("speed"), speed, 1e-9);
    EXPECT_NEAR(fit->getWeaponVolley().total(), 3 * 12.0 * multiplier, 1e-9);      // 149.43
    EXPECT_NEAR(fit->getWeaponVolley().em(), 3 * 9.0 * multiplier, 1e-9);
    EXPECT_NEAR(fit->getWeaponDps().total(), 3 * 12.0 * multiplier / (speed / 1000), 1e-9);  // 88.55
    // Counting reloads: 0.3 m3 / 0.0025 m3 = 120 shots (no skill changes capacity or the 10 s
    // reload), then (120 x 1.6875 + 10) / 120 s per shot.
    fit->factorReload = true;
    fit->clearFactorReloadDependentData();
    EXPECT_NEAR(fit->getWeaponDps().total(), 3 * 12.0 * multiplier / ((120 * speed / 1000 + 10.0) / 120), 1e-9);
    fit->factorReload = false;
    fit->clearFactorReloadDependentData();

    // Speed. maxVelocity 365 x 1.25 (Navigation) = 456.25. 1MN Afterburner I: speedFactor 115
    // x 1.25 (Acceleration Control) = 143.75, speedBoostFactor 1500000, massAddition 500000
    // (no skill changes either): mass 1567000, speed boosted by 143.75 x 1500000 / 1567000 %.
    const double mass = 1067000.0 + 500000.0;
    const double velocity = 365.0 * kNavigation;
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "mass"), mass);
    EXPECT_NEAR(afterburner->getModifiedItemAttr("speedFactor"), 143.75, 1e-9);
    EXPECT_NEAR(fit->maxSpeed(), velocity * (1.0 + 143.75 * 1500000.0 / mass / 100.0), 1e-9);  // 649.67
    // Align: agility 3.2 x 0.675 (Evasive Maneuvering, Spaceship Command) = 2.16.
    EXPECT_NEAR(shipAttr(*fit, "agility"), 3.2 * kAgilitySkills, 1e-12);
    EXPECT_NEAR(fit->alignTime(), kAlign * 3.2 * kAgilitySkills * mass / 1e6, 1e-9);  // 4.69 s

    // Hit points: shield 450 x 1.25 (Shield Management), armour 450 x 1.25 (Hull Upgrades),
    // hull 350 x 1.25 (Mechanics). Damage Control I (online, damageControl) multiplies the
    // shield resonances by 0.925, armour by 0.9, hull by 0.7; the Rifter's own resonances:
    // shield 1.0/0.8/0.6/0.5, armour 0.4/0.65/0.75/0.9, hull 0.67 each. Uniform pattern: each
    // layer's hit points over the mean of its four resonances.
    const auto hp = fit->hp();
    EXPECT_NEAR(hp.at("shield"), 562.5, 1e-9);
    EXPECT_NEAR(hp.at("armor"), 562.5, 1e-9);
    EXPECT_NEAR(hp.at("hull"), 437.5, 1e-9);
    ASSERT_EQ(fit->damagePattern()->name(), DamagePattern::getDefaultBuiltin()->name());
    const auto& ehp = fit->ehp();
    EXPECT_NEAR(ehp.at("shield"), 562.5 / (0.925 * (1.0 + 0.8 + 0.6 + 0.5) / 4), 1e-9);   // 838.73
    EXPECT_NEAR(ehp.at("armor"), 562.5 / (0.9 * (0.4 + 0.65 + 0.75 + 0.9) / 4), 1e-9);    // 925.93
    EXPECT_NEAR(ehp.at("hull"), 437.5 / (0.7 * 0.67), 1e-9);                               // 932.84

    // Capacitor: the afterburner needs 20 GJ x 0.5 (Afterburner) x 0.5 (Fuel Conservation) =
    // 5 GJ every 10 s x 0.75 (Afterburner) = 7.5 s; the cannons need none. 0.67 GJ/s against a
    // peak of 8.33: stable, at the level the simulator settles on.
    EXPECT_NEAR(afterburner->getModifiedItemAttr("capacitorNeed"), 5.0, 1e-9);
    EXPECT_NEAR(afterburner->getModifiedItemAttr("duration"), 7500.0, 1e-9);
    EXPECT_NEAR(shipAttr(*fit, "capacitorCapacity"), kRifterCap, 1e-9);
    EXPECT_NEAR(shipAttr(*fit, "rechargeRate"), kRifterRechargeMs, 1e-9);
    const auto sim = simulate({{7500, 5.0, 0, false, 0, false}}, kRifterCap, kRifterRechargeMs);
    EXPECT_TRUE(fit->capStable());
    EXPECT_NEAR(fit->capUsed(), 5.0 / 7.5, 1e-9);
    EXPECT_NEAR(fit->capRecharge(), 2.5 * kRifterCap / (kRifterRechargeMs / 1000), 1e-9);
    EXPECT_NEAR(fit->capState(), (sim.cap_stable_low + sim.cap_stable_high) / (2 * kRifterCap) * 100.0, 1e-9);
    EXPECT_GT(fit->capState(), 90.0);
}

// Retriever: Strip Miner I 600 m3 per 180 s (no skill changes the ore miner's duration);
// miningAmount x 1.10 (the hull's role bonus, shipRoleBonusOreMiningYield) x (1 + 3 % x 5)
// (miningBargeBonusOreMiningYield per level of Mining Barge) x 1.25 (Mining) x 1.25
// (Astrogeology).
TEST_F(AllFive, RetrieverWithStripMiners) {
    auto fit = hull(kRetriever);
    add(*fit, kStripMiner, FittingModuleState::ACTIVE);
    add(*fit, kStripMiner, FittingModuleState::ACTIVE);
    calculate(*fit);

    const double perMiner = 600.0 * 1.10 * 1.15 * 1.25 * 1.25 / 180.0;  // 6.59 m3/s
    EXPECT_NEAR(fit->minerYield(), 2 * perMiner, 1e-9);
    EXPECT_NEAR(fit->minerDrain(), 2 * perMiner, 1e-9);
    EXPECT_EQ(fit->getWeaponDps().total(), 0.0);
    // Speed 125 x 1.25; align -ln(0.25) x 0.7 x 0.675 x 17500000 / 10^6.
    EXPECT_NEAR(fit->maxSpeed(), 125.0 * kNavigation, 1e-9);
    EXPECT_NEAR(fit->alignTime(), kAlign * 0.7 * kAgilitySkills * 17500000.0 / 1e6, 1e-9);  // 11.45 s
}

// Tempest: 1200mm Artillery Cannon I with EMP L (36 em + 4 kinetic + 8 explosive = 48).
// damageMultiplier 5.082 x 1.25 (shipBonusMB 5 % per level of Minmatar Battleship,
// shipPTDmgBonusMB) x 1.25 (Large Projectile Turret) x 1.15 (Surgical Strike); speed 21038 ms
// x (1 - 0.075 x 5) (shipBonusMB2 -7.5 % per level, shipPTspeedBonusMB2) x 0.72 (Gunnery,
// Rapid Firing) = 9467.1 ms.
TEST_F(AllFive, TempestWithLargeArtillery) {
    auto fit = hull(kTempest);
    for (int i = 0; i < 6; ++i) add(*fit, kArtillery1200, FittingModuleState::ACTIVE, kEmpL);
    calculate(*fit);

    const double multiplier = 5.082 * 1.25 * 1.25 * kSurgicalStrike;
    const double speed = 21038.0 * (1 - 0.075 * 5) * kTurretRofSkills;
    const double volley = 6 * 48.0 * multiplier;  // 2629.9
    EXPECT_NEAR(fit->getWeaponVolley().total(), volley, 1e-9);
    EXPECT_NEAR(fit->getWeaponVolley().kinetic(), 6 * 4.0 * multiplier, 1e-9);
    EXPECT_NEAR(fit->getWeaponDps().total(), volley / (speed / 1000), 1e-9);  // 277.8
    // Speed 127 x 1.25; align -ln(0.25) x 0.116 x 0.675 x 99500000 / 10^6.
    EXPECT_NEAR(fit->maxSpeed(), 127.0 * kNavigation, 1e-9);
    EXPECT_NEAR(fit->alignTime(), kAlign * 0.116 * kAgilitySkills * 99500000.0 / 1e6, 1e-9);  // 10.80 s
}

// Hammerhead I: thermalDamage 32, damageMultiplier 1.6 x 1.5 (the Vexor's shipBonusGC2 10 %
// per level of Gallente Cruiser, shipBonusDroneDamageMultiplierGC2) x 1.5 (Drone Interfacing)
// x 1.25 (Medium Drone Operation) = 4.5; rate of fire 4000 ms, which no skill changes.
//   volley of five = 32 x 4.5 x 5 = 720;  DPS = 720 / 4 = 180.
TEST_F(AllFive, VexorWithFiveHammerheads) {
    auto fit = hull(kVexor);
    auto drones = std::make_shared<Drone>(db::getItem(kHammerhead));
    drones->setAmount(5);
    drones->setAmountActive(5);
    fit->addDrone(drones);
    fit->calculateModifiedAttributes();

    EXPECT_NEAR(drones->getModifiedItemAttr("damageMultiplier"), 4.5, 1e-9);
    EXPECT_DOUBLE_EQ(drones->cycleTime(), 4000.0);
    EXPECT_NEAR(drones->getVolley().total(), 720.0, 1e-9);
    EXPECT_NEAR(drones->getDps().total(), 180.0, 1e-9);
    EXPECT_NEAR(fit->getDroneDps().total(), 180.0, 1e-9);

    // No propulsion module: speed 195 x 1.25 (Navigation); align -ln(0.25) x 0.56 x 0.675
    // x 11100000 / 10^6 (the Vexor has no agility bonus of its own).
    EXPECT_NEAR(fit->maxSpeed(), 195.0 * kNavigation, 1e-9);
    EXPECT_NEAR(fit->alignTime(), kAlign * 0.56 * kAgilitySkills * 11100000.0 / 1e6, 1e-9);  // 5.82 s
}

// Firbolg I squadron of 9: every ability damage multiplier 1 x 1.25 (the Thanatos'
// shipBonusCarrierG1 5 % per level of Gallente Carrier, shipBonusCarrierG1FighterDamage) x 1.25
// (Fighters) x 1.5 (Drone Interfacing) = 2.34375.
//   missiles: 138 thermal x 9 x 2.34375 = 2910.94 per 14 s salvo
//   standard attack: 75 thermal x 9 x 2.34375 = 1582.03 per 5 s
TEST_F(AllFive, ThanatosFirbolgSquadron) {
    auto fit = hull(kThanatos);
    auto squadron = std::make_shared<Fighter>(db::getItem(kFirbolg));
    fit->addFighter(squadron);
    fit->calculateModifiedAttributes();

    ASSERT_EQ(squadron->amount(), 9);
    const double multiplier = 1.25 * 1.25 * 1.5;
    const double missiles = 138.0 * 9 * multiplier, attack = 75.0 * 9 * multiplier;
    auto volleys = squadron->getVolleyPerEffect();
    EXPECT_NEAR(volleys.at(kFighterMissiles).total(), missiles, 1e-9);
    EXPECT_NEAR(volleys.at(kFighterAttack).total(), attack, 1e-9);
    EXPECT_NEAR(squadron->getVolley().total(), missiles + attack, 1e-9);
    EXPECT_NEAR(squadron->getDps().total(), missiles / 14.0 + attack / 5.0, 1e-9);  // 524.3
    EXPECT_NEAR(fit->getDroneDps().total(), missiles / 14.0 + attack / 5.0, 1e-9);
    EXPECT_EQ(fit->getWeaponDps().total(), 0.0);

    // Agility 0.039 x 0.75 (Advanced Spaceship Command -5 % per level, through the hull's
    // advancedAgility, shipAdvancedSpaceshipCommandAgilityBonus) x 0.75 (Capital Ships -5 % per
    // level, through advancedCapitalAgility, shipCapitalAgilityBonus) x 0.675 (Evasive
    // Maneuvering, Spaceship Command); mass 1.22 x 10^9 kg. Speed 80 x 1.25 (Navigation).
    const double agility = 0.039 * 0.75 * 0.75 * kAgilitySkills;
    EXPECT_NEAR(fit->ship()->getModifiedItemAttr("agility"), agility, 1e-12);
    EXPECT_NEAR(fit->alignTime(), kAlign * agility * 1220000000.0 / 1e6, 1e-9);  // 25.07 s
    EXPECT_NEAR(fit->maxSpeed(), 80.0 * kNavigation, 1e-9);
}

// The bare Rifter: hit points 562.5 / 562.5 / 437.5 (Shield Management, Hull Upgrades,
// Mechanics; resonances untouched by any skill); uniform EHP over the mean resonances.
TEST_F(AllFive, BareRifterHitPointsAndEhp) {
    auto fit = hull(kRifter);
    calculate(*fit);
    const auto& ehp = fit->ehp();
    EXPECT_NEAR(ehp.at("shield"), 562.5 / ((1.0 + 0.8 + 0.6 + 0.5) / 4), 1e-9);   // 775.86
    EXPECT_NEAR(ehp.at("armor"), 562.5 / ((0.4 + 0.65 + 0.75 + 0.9) / 4), 1e-9);  // 833.33
    EXPECT_NEAR(ehp.at("hull"), 437.5 / 0.67, 1e-9);                              // 652.99
    EXPECT_TRUE(fit->capStable());
    EXPECT_EQ(fit->capState(), 100.0);
}

// Small Armor Repairer I: 40 GJ per 6 s x 0.75 (Repair Systems) = 4.5 s, 69 armour per cycle
// (no skill changes the amount); Stasis Webifier I: 5 GJ x 0.75 (Propulsion Jamming) = 3.75 GJ
// per 5 s. Use 8.89 + 0.75 = 9.64 GJ/s against the peak 8.33: the capacitor runs dry. The web
// leaves 8.33 - 0.75 = 7.58 GJ/s for the repairer, which sustains 7.58 / 8.89 of its
// 69 / 4.5 = 15.33 hp/s.
TEST_F(AllFive, RifterArmorRepairerAndWebRunDry) {
    auto fit = hull(kRifter);
    auto repairer = add(*fit, kSmallArmorRepairer, FittingModuleState::ACTIVE);
    auto web = add(*fit, kStasisWebifier, FittingModuleState::ACTIVE);
    calculate(*fit);

    EXPECT_NEAR(repairer->getModifiedItemAttr("duration"), 4500.0, 1e-9);
    EXPECT_NEAR(web->getModifiedItemAttr("capacitorNeed"), 3.75, 1e-9);
    const auto sim = simulate({{4500, 40.0, 0, false, 0, false}, {5000, 3.75, 0, false, 0, false}}, kRifterCap,
                              kRifterRechargeMs);
    const double repairUse = 40.0 / 4.5, webUse = 3.75 / 5.0;
    const double peak = 2.5 * kRifterCap / (kRifterRechargeMs / 1000);
    EXPECT_FALSE(fit->capStable());
    EXPECT_NEAR(fit->capUsed(), repairUse + webUse, 1e-9);
    EXPECT_DOUBLE_EQ(fit->capState(), sim.t / 1000.0);
    EXPECT_GT(fit->capState(), 60.0);
    EXPECT_NEAR(fit->tank().at("armorRepair"), 69.0 / 4.5, 1e-9);
    EXPECT_NEAR(fit->sustainableTank().at("armorRepair"), (peak - webUse) / repairUse * 69.0 / 4.5, 1e-9);
}

// The afterburner alone on the bare Rifter: 5 GJ per 7.5 s against 8.33 GJ/s, stable.
TEST_F(AllFive, RifterAfterburnerIsCapacitorStable) {
    auto fit = hull(kRifter);
    add(*fit, kAfterburner1MN, FittingModuleState::ACTIVE);
    calculate(*fit);
    const auto sim = simulate({{7500, 5.0, 0, false, 0, false}}, kRifterCap, kRifterRechargeMs);
    EXPECT_TRUE(fit->capStable());
    EXPECT_NEAR(fit->capState(), (sim.cap_stable_low + sim.cap_stable_high) / (2 * kRifterCap) * 100.0, 1e-9);
    EXPECT_NEAR(fit->capUsed(), 5.0 / 7.5, 1e-9);
}

}  // namespace
}  // namespace morvast
