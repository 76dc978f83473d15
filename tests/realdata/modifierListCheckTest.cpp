// The effect table's lines against the export's own modifier lists: every line of an effect
// with a list is compared with it at binding; where they differ the effect runs the list, unless
// the line keeps one of the program's rules. Real fits show the figures the lists give, each
// derived by hand from the export below.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/modifierComparison.h"
#include "morvast/effects/modifierFallback.h"
#include "morvast/effects/notation.h"
#include "morvast/gamedata.h"
#include "morvast/gamedataLoader.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvast {
namespace {

class ModifierListCheckRealData : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Fit> hull(int typeID) { return newFit(typeID, Character::getAll5()); }
};

// Every effect of the export with a modifier list and a table line of its name: where the two
// agree the table's definition runs; where they differ the effect runs its list, or the line
// keeps a rule of the program (listed with its reason in one place) and runs. Each disagreement
// is written out with how it is resolved.
TEST_F(ModifierListCheckRealData, EveryLineThatDiffersFromItsListFallsBackOrKeepsARule) {
    std::vector<int> ids;
    {
        SQLite::Statement q(db::get_gamedata_session().db(),
                            "SELECT effectID FROM dgmeffects WHERE modifierInfo IS NOT NULL AND modifierInfo != ''"
                            " ORDER BY effectID");
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt());
    }
    ASSERT_GT(ids.size(), 1000u);

    std::set<int> fallBack, kept;
    std::map<std::string, int> keptBecause;
    for (int id : ids) {
        auto effect = gamedata::detail::effectByID(id);
        ASSERT_TRUE(effect) << id;
        const effects::EffectLine* line = effects::builtinEffectTable().find(id);
        if (!line || altrix::trimmed(line->name) != altrix::trimmed(effect->name)) continue;  // effectFallbackTest
        const effects::LineCheck check = effects::checkLineAgainstModifierList(*effect, *line);
        if (check.disagreement.empty()) {
            EXPECT_EQ(effect->definition(), effects::findEffectHandler(id)) << id << " " << effect->name;
            continue;
        }
        if (check.fallsBack()) {
            fallBack.insert(id);
            std::cerr << "falls back: " << id << " " << effect->name << ": " << check.disagreement << "\n";
            ASSERT_NE(effect->definition(), nullptr) << id;
            EXPECT_NE(effect->definition(), effects::findEffectHandler(id)) << id;
            EXPECT_EQ(effect->definition()->name, effect->name) << id;
        } else {
            kept.insert(id);
            ++keptBecause[*check.tableHolds];
            std::cerr << "keeps the line: " << id << " " << effect->name << " (" << *check.tableHolds
                      << "): " << check.disagreement << "\n";
            EXPECT_EQ(effect->definition(), effects::findEffectHandler(id)) << id;
        }
    }
    std::cerr << fallBack.size() << " lines fall back, " << kept.size() << " keep a rule\n";
    for (const auto& [reason, count] : keptBecause) std::cerr << "  " << count << " x " << reason << "\n";

    // The lines named in the reports: another attribute (8017), other items (760, 3495), other
    // skills (the titans' torpedo damage, 2249, 4362, 3267, 2791).
    for (int id : {8017, 760, 3495, 6635, 6657, 6981, 6982, 2249, 4362, 3267, 2791})
        EXPECT_TRUE(fallBack.count(id)) << id;
    // A program rule that no longer differs from its list is stale.
    for (const auto& [id, reason] : effects::programRuleLines()) EXPECT_TRUE(kept.count(id)) << id << ": " << reason;
}


// High-grade Savior set (53890 to 53895) on an Exequror (634) with a Medium Remote Armor Repairer
// II (26913, duration 6,000 ms; no skill or hull bonus changes it).
// 8018 of each of Alpha to Epsilon: LocationRequiredSkillModifier of duration (73) of modules
// needing Remote Armor Repair Systems by the implant's remoteRepDurationBonus (3024), operation 6:
// -1, -1.5, -2, -2.5 and -3 %. 8017 of all six: LocationRequiredSkillModifier (character) of
// remoteRepDurationBonus of implants needing Cybernetics by implantSetSavior (3023), operation 0
// (a multiplication): 1.15 for Alpha to Epsilon, 1.5 for the Omega, so each bonus is multiplied
// by 1.15^5 x 1.5 = 3.01703578125. (The table's line multiplies remoteRepDurationCapBonus, which
// this export does not have.)
// Without the set's multiplier: 6000 x 0.99 x 0.985 x 0.98 x 0.975 x 0.97 = 5,422.8189015 ms.
// With it: 6000 x (1 - 0.01 m) x (1 - 0.015 m) x (1 - 0.02 m) x (1 - 0.025 m) x (1 - 0.03 m)
// = 4,389.78655164 ms.
TEST_F(ModifierListCheckRealData, ASaviorSetShortensTheRemoteRepairersCycle) {
    auto run = [](bool omega) {
        auto fit = hull(634);
        auto repairer = add(*fit, 26913, FittingModuleState::ACTIVE);
        for (int implant = 53890; implant <= (omega ? 53895 : 53894); ++implant)
            fit->addImplant(std::make_shared<Implant>(db::getItem(implant)));
        calculate(*fit);
        return repairer->getModifiedItemAttr("duration");
    };
    const double m = 1.15 * 1.15 * 1.15 * 1.15 * 1.15 * 1.5;
    const double withSet = 6000 * (1 - 0.01 * m) * (1 - 0.015 * m) * (1 - 0.02 * m) * (1 - 0.025 * m) * (1 - 0.03 * m);
    EXPECT_NEAR(run(true), withSet, 1e-6);
    EXPECT_NEAR(run(true), 4389.7866, 1e-4);
    // Five of six: the set multiplier is 1.15^5 alone.
    const double five = 1.15 * 1.15 * 1.15 * 1.15 * 1.15;
    EXPECT_NEAR(run(false),
                6000 * (1 - 0.01 * five) * (1 - 0.015 * five) * (1 - 0.02 * five) * (1 - 0.025 * five) * (1 - 0.03 * five),
                1e-6);
}

// Komodo (45649) with a Torpedo Launcher I (503) loaded with Mjolnir Torpedoes (2506: maxVelocity
// 1,800 m/s, emDamage 450; requires Torpedoes, 3325). At All 5:
// - velocity: Missile Projection, speedFactor 10 % x 5, on charges needing Missile Launcher
//   Operation: x 1.5 = 2,700 m/s; 6656 (no table line): LocationRequiredSkillModifier of maxVelocity
//   (37) of the ship's items needing Torpedoes by shipBonusRole3 (2300, 100), operation 6; no skill
//   scales the role bonus: x 2 = 5,400 m/s. The charge is in the ship, so the ship's location
//   modifier reaches it.
// - EM damage: Torpedoes, damageMultiplierBonus 5 % x 5 (x 1.25); Warhead Upgrades 2 % x 5
//   (x 1.10); 6982: LocationRequiredSkillModifier of emDamage (114) of the items needing XL Cruise
//   Missiles, XL Torpedoes or Torpedoes by shipBonusTitanG2 (2415, 40), scaled by the Gallente
//   Titan level (6632 multiplies it by skillLevel): +200 %, x 3. 450 x 1.25 x 1.1 x 3 = 1,856.25
//   (the table's line, XL skills only, leaves 618.75: a third).
TEST_F(ModifierListCheckRealData, AKomodosTorpedoFliesAndHitsWithItsHullBonuses) {
    auto fit = hull(45649);
    auto launcher = add(*fit, 503, FittingModuleState::ACTIVE, 2506);
    calculate(*fit);
    EXPECT_NEAR(launcher->getModifiedChargeAttr("maxVelocity"), 1800 * 1.5 * 2, 1e-9);
    EXPECT_NEAR(launcher->getModifiedChargeAttr("emDamage"), 450 * 1.25 * 1.1 * 3, 1e-9);
}

// Exequror (634, medium rigs) with a Modulated Deep Core Miner II (18068) loaded with a Mercoxit Asteroid
// Mining Crystal Type A I (18054: specializationAsteroidYieldMultiplier 1.5; requires Mercoxit Ore
// Processing, 12189) and a Medium Mercoxit Mining Crystal Optimization I (32817). Its 5069 is
// mercoxitCrystalBonus: LocationRequiredSkillModifier of specializationAsteroidYieldMultiplier (782)
// of the ship's items needing Mercoxit Ore Processing by miningAmountBonus (434, 16), operation 6,
// from a module: stacking-penalised, the only one. No skill changes the multiplier.
// 1.5 x 1.16 = 1.74 (1.5 without the rig).
TEST_F(ModifierListCheckRealData, AMercoxitRigRaisesTheCrystalsYield) {
    auto fit = hull(634);
    auto miner = add(*fit, 18068, FittingModuleState::ACTIVE, 18054);
    calculate(*fit);
    EXPECT_NEAR(miner->getModifiedChargeAttr("specializationAsteroidYieldMultiplier"), 1.5, 1e-12);
    add(*fit, 32817, FittingModuleState::ONLINE);
    calculate(*fit);
    EXPECT_NEAR(miner->getModifiedChargeAttr("specializationAsteroidYieldMultiplier"), 1.74, 1e-12);
}

// Pacifier (44993): 760 is LocationGroupModifier of speed (51) of Missile Launcher Rocket (507)
// and Missile Launcher Light (509) by shipBonusCF2 (588, -5), operation 6, scaled by the Caldari
// Frigate level (761): -25 %. Every launcher needing Missile Launcher Operation also gets Missile
// Launcher Operation's rofBonus -2 % x 5 (x 0.9) and Rapid Launch's -3 % x 5 (x 0.85).
// Rocket Launcher I (10629, 5,000 ms): 5000 x 0.9 x 0.85 x 0.75 = 2,868.75 ms.
// Light Missile Launcher I (499, 16,000 ms): 16000 x 0.9 x 0.85 x 0.75 = 9,180 ms.
// Cruise Missile Launcher I (13320, 20,680 ms), of neither group: 20680 x 0.9 x 0.85 = 15,820.2 ms.
TEST_F(ModifierListCheckRealData, APacifiersBonusSpeedsRocketAndLightMissileLaunchersOnly) {
    auto fit = hull(44993);
    auto rockets = add(*fit, 10629, FittingModuleState::ACTIVE);
    auto lights = add(*fit, 499, FittingModuleState::ACTIVE);
    auto cruise = add(*fit, 13320, FittingModuleState::ACTIVE);
    calculate(*fit);
    EXPECT_NEAR(rockets->getModifiedItemAttr("speed"), 5000 * 0.9 * 0.85 * 0.75, 1e-9);
    EXPECT_NEAR(lights->getModifiedItemAttr("speed"), 16000 * 0.9 * 0.85 * 0.75, 1e-9);
    EXPECT_NEAR(cruise->getModifiedItemAttr("speed"), 20680 * 0.9 * 0.85, 1e-9);
}

// Ares (11202): 3495 is LocationRequiredSkillModifier of capacitorNeed (6) of modules needing
// Propulsion Jamming (3435) by eliteBonusInterceptorRole (1280, -80), operation 6; a role bonus,
// no skill scales it.
// Warp Disruptor I (3242, 25 GJ, needs Propulsion Jamming): Propulsion Jamming's capNeedBonus -5 %
// x 5 (x 0.75) and the role bonus (x 0.2): 25 x 0.75 x 0.2 = 3.75 GJ.
// Civilian Warp Disruptor (32459, 25 GJ, of the same group but needing no skill): 25 GJ.
TEST_F(ModifierListCheckRealData, AnAresLowersTheCapacitorNeedOfModulesNeedingPropulsionJamming) {
    auto fit = hull(11202);
    auto disruptor = add(*fit, 3242, FittingModuleState::ACTIVE);
    auto civilian = add(*fit, 32459, FittingModuleState::ACTIVE);
    calculate(*fit);
    EXPECT_NEAR(disruptor->getModifiedItemAttr("capacitorNeed"), 25 * 0.75 * 0.2, 1e-9);
    EXPECT_NEAR(civilian->getModifiedItemAttr("capacitorNeed"), 25.0, 1e-9);
}

// Mining Drone I (10246: miningAmount 25) requires Mining Drone Operation (3438) and Mining
// directly, not Drones. The Arbitrator's (628) 2249: OwnerRequiredSkillModifier of miningAmount
// (77) of the owned items needing Mining Drone Operation by shipBonusAC2 (656, 10), operation 6,
// scaled by the Amarr Cruiser level: +50 %. (The table's line picks drones needing Drones: none
// of these.) The Exequror (634) has no bonus to the drone's yield; every other change to it is a
// skill's, the same on both hulls. Arbitrator / Exequror = 1.5.
TEST_F(ModifierListCheckRealData, AnArbitratorsBonusRaisesItsMiningDronesYield) {
    auto yield = [](int hullID) {
        auto fit = hull(hullID);
        auto drones = std::make_shared<Drone>(db::getItem(10246));
        drones->setAmount(2);
        drones->setAmountActive(2);
        fit->addDrone(drones);
        calculate(*fit);
        return drones->getModifiedItemAttr("miningAmount");
    };
    const double plain = yield(634);
    EXPECT_GT(plain, 25.0);  // the skills' share
    EXPECT_NEAR(yield(628), plain * 1.5, 1e-9);
}


// Legion (29986) with the Legion Offensive - Assault Optimization (45599). Its 4362 is
// LocationRequiredSkillModifier of emDamage (114), explosiveDamage (116), kineticDamage (117) and
// thermalDamage (118) of the ship's items needing Light Missiles (3321), Heavy Missiles (3324) or
// Heavy Assault Missiles (25719) by subsystemBonusAmarrOffensive2 (1511, 5), operation 6. Amarr
// Offensive Systems' 4210 multiplies that attribute of the subsystems (group 956) by its level:
// +25 %. A subsystem's bonus is not stacking-penalised. The table's line gives it to every charge
// needing Missile Launcher Operation.
// Every missile also gets its own skill's damageMultiplierBonus 5 % x 5 (x 1.25) and Warhead
// Upgrades' 2 % x 5 (x 1.10); the Legion's hull has no missile bonus.
// Scourge Heavy Missile (209, kinetic 149, needs Heavy Missiles) in a Heavy Missile Launcher I
// (501): 149 x 1.25 x 1.1 x 1.25 = 256.09375.
// Scourge Heavy Assault Missile (20307, kinetic 100) in a Heavy Assault Missile Launcher I
// (20138): 100 x 1.25 x 1.1 x 1.25 = 171.875.
// Scourge Rocket (266, kinetic 33, needs Rockets, 3320) in a Rocket Launcher I (10629), which the
// list leaves alone: 33 x 1.25 x 1.1 = 45.375.
TEST_F(ModifierListCheckRealData, ALegionsOffensiveSubsystemRaisesTheDamageOfItsMissileKindsOnly) {
    auto fit = hull(29986);
    add(*fit, 45599, FittingModuleState::ONLINE);
    calculate(*fit);  // the subsystem gives the hull its launcher hardpoints
    auto heavy = add(*fit, 501, FittingModuleState::ACTIVE, 209);
    auto assault = add(*fit, 20138, FittingModuleState::ACTIVE, 20307);
    auto rockets = add(*fit, 10629, FittingModuleState::ACTIVE, 266);
    calculate(*fit);
    EXPECT_NEAR(heavy->getModifiedChargeAttr("kineticDamage"), 149 * 1.25 * 1.1 * 1.25, 1e-9);
    EXPECT_NEAR(assault->getModifiedChargeAttr("kineticDamage"), 100 * 1.25 * 1.1 * 1.25, 1e-9);
    EXPECT_NEAR(rockets->getModifiedChargeAttr("kineticDamage"), 33 * 1.25 * 1.1, 1e-9);
}

// Rorqual (28352) with a Capital Industrial Core I (28583: consumptionQuantity 1,000 Heavy Water;
// needs Capital Industrial Reconfiguration, 28585).
// Capital Industrial Reconfiguration's 3264: consumptionQuantity of the modules needing it,
// operation 3 (a subtraction) by consumptionQuantityBonus (885, 50) times the level: - 250.
// 3267: LocationRequiredSkillModifier of consumptionQuantity (714) of modules needing Capital
// Industrial Reconfiguration by shipBonusORECapital1 (1239, -5), operation 6, scaled by the
// Capital Industrial Ships level (3262 multiplies it by skillLevel): -25 %. (The table's line
// picks modules needing Industrial Reconfiguration, 58956: the smaller cores.)
// (1000 - 250) x 0.75 = 562.5.
TEST_F(ModifierListCheckRealData, ARorqualsIndustrialCoreBurnsLessHeavyWater) {
    auto fit = hull(28352);
    auto core = add(*fit, 28583, FittingModuleState::ACTIVE);
    calculate(*fit);
    EXPECT_NEAR(core->getModifiedItemAttr("consumptionQuantity"), (1000 - 50 * 5) * 0.75, 1e-9);
}

// Mindflood and Exile boosters: 2791 is, in this export, OwnerRequiredSkillModifier of
// aoeCloudSize (654) of owned items needing Acceleration Control (3452) by
// boosterMissileAOECloudPenalty (1149: 20, 25, 30 %), operation 6. No missile needs that skill, so
// the side effect, switched on, leaves a missile's explosion radius as the skills make it (the
// table's line raised it for every missile).
// Caracal (621, no bonus to explosion radius), Light Missile Launcher I (499) with Scourge Light
// Missiles (210, aoeCloudSize 40): Guided Missile Precision aoeCloudSizeBonus -5 % x 5:
// 40 x 0.75 = 30 m.
TEST_F(ModifierListCheckRealData, MindfloodAndExileSideEffectsLeaveMissilesExplosionRadius) {
    struct Case {
        int booster;
        const char* name;
    };
    for (const Case& c : {Case{15463, "Standard Mindflood"}, Case{15465, "Strong Mindflood"},
                          Case{15479, "Standard Exile"}, Case{25349, "Strong Exile"}}) {
        SCOPED_TRACE(c.name);
        auto fit = hull(621);
        auto launcher = add(*fit, 499, FittingModuleState::ACTIVE, 210);
        auto booster = std::make_shared<Booster>(db::getItem(c.booster));
        bool missileSide = false;
        for (auto& side : booster->sideEffects()) {
            side.active = true;
            missileSide = missileSide || side.effectID == 2791;
        }
        // The side effect is still one the player switches.
        EXPECT_TRUE(missileSide);
        fit->addBooster(booster);
        calculate(*fit);
        EXPECT_NEAR(launcher->getModifiedChargeAttr("aoeCloudSize"), 40 * 0.75, 1e-9);
    }
}

// Leviathan (3764) with Torpedo Launchers I (503). At All 5:
// - velocity, as on the Komodo: Missile Projection x 1.5, and 6656: LocationRequiredSkillModifier
//   of maxVelocity (37) of the ship's items needing Torpedoes (3325) by shipBonusRole3 (2300, 100),
//   operation 6, no skill scaling it: x 2. 1,800 x 1.5 x 2 = 5,400 m/s.
// - Torpedoes damageMultiplierBonus 5 % x 5 (x 1.25), Warhead Upgrades 2 % x 5 (x 1.10).
// - 6635: kineticDamage (117) of items needing XL Cruise Missiles (32435), XL Torpedoes (21668)
//   or Torpedoes by shipBonusTitanC1 (2410, 50); 6657: emDamage, thermalDamage and
//   explosiveDamage of the same items by shipBonusTitanC5 (2423, 40); both operation 6, scaled by
//   the Caldari Titan level (6631 multiplies them by skillLevel): +250 % and +200 %.
// Scourge Torpedo (267, kinetic 450): 450 x 1.25 x 1.1 x 3.5 = 2,165.625.
// Mjolnir Torpedo (2506, EM 450): 450 x 1.25 x 1.1 x 3 = 1,856.25.
TEST_F(ModifierListCheckRealData, ALeviathansTorpedoesFlyAndHitWithItsHullBonuses) {
    auto fit = hull(3764);
    auto scourge = add(*fit, 503, FittingModuleState::ACTIVE, 267);
    auto mjolnir = add(*fit, 503, FittingModuleState::ACTIVE, 2506);
    calculate(*fit);
    EXPECT_NEAR(scourge->getModifiedChargeAttr("maxVelocity"), 1800 * 1.5 * 2, 1e-9);
    EXPECT_NEAR(mjolnir->getModifiedChargeAttr("maxVelocity"), 1800 * 1.5 * 2, 1e-9);
    EXPECT_NEAR(scourge->getModifiedChargeAttr("kineticDamage"), 450 * 1.25 * 1.1 * 3.5, 1e-9);
    EXPECT_NEAR(mjolnir->getModifiedChargeAttr("emDamage"), 450 * 1.25 * 1.1 * 3, 1e-9);
}


// Skills' effects run their lists too, each value that the skills multiply by their level times
// the skill's level.
// Neurotoxin Control (25538): 2760 is LocationGroupModifier of boosterArmorHPPenalty (1141) and
// boosterArmorRepairAmountPenalty (1142) of the character's items of group Booster (303) by
// boosterAttributeModifier (1126, -5), operation 6; the skill's 2590 multiplies that attribute by
// its level: -25 %.
// Strong Exile Booster (25349): boosterArmorHPPenalty -30 x 0.75 = -22.5. With its side effects
// switched on, its 2735 (late) is ItemModifier of the ship's armorHP (265) by that penalty,
// operation 6: armorHP x (1 - 0.225) = x 0.775. No other side effect of the booster changes the
// armour's hit points, so a Rifter's (587) armorHP with it is 0.775 of its armorHP without.
TEST_F(ModifierListCheckRealData, NeurotoxinControlSoftensABoostersArmorPenaltyPerLevel) {
    auto bare = hull(587);
    calculate(*bare);
    auto boosted = hull(587);
    auto booster = std::make_shared<Booster>(db::getItem(25349));
    for (auto& side : booster->sideEffects()) side.active = true;
    boosted->addBooster(booster);
    calculate(*boosted);
    EXPECT_NEAR(booster->getModifiedItemAttr("boosterArmorHPPenalty"), -30 * 0.75, 1e-9);
    EXPECT_NEAR(shipAttr(*boosted, "armorHP"), shipAttr(*bare, "armorHP") * 0.775, 1e-6);
}

// Helios (11172): 8129 is LocationRequiredSkillModifier of maxVelocityModifier (306) of the
// modules needing Cloaking (11579) by shipBonusGF (462, 5), operation 6, scaled by the Gallente
// Frigate level (468 multiplies it by skillLevel): +25 %. Covert Ops Cloaking Device II (11578):
// maxVelocityModifier 1.0; its 980, active, is ItemModifier of the ship's maxVelocity (37) by
// that modifier, operation 4 (a multiplication): 1.0 x 1.25. The Helios cloaked flies 1.25 times
// as fast as with the cloak online only. (The cloak's effect runs in the early pass, before the
// hull's bonus would change its modifier: the table's line, which gives the bonus to the cloaked
// ship, holds.)
TEST_F(ModifierListCheckRealData, AHeliosFliesFasterCloaked) {
    auto speed = [](FittingModuleState state) {
        auto fit = hull(11172);
        add(*fit, 11578, state);
        calculate(*fit);
        return shipAttr(*fit, "maxVelocity");
    };
    EXPECT_NEAR(speed(FittingModuleState::ACTIVE), speed(FittingModuleState::ONLINE) * 1.25, 1e-9);
}


// Leviathan (3764): agility 0.035, advancedCapitalAgility 1.0. At All 5:
// - Evasive Maneuvering agilityBonus -5 % x 5 (x 0.75), Spaceship Command -2 % x 5 (x 0.90);
// - Advanced Spaceship Command's -5 % x 5 (x 0.75), by the hull's 1615;
// - Capital Ships (20533): 1616 is ItemModifier of the ship's advancedCapitalAgility (874) by
//   agilityBonus (151, -5), operation 6, a value the skills multiply by their level: 1.0 x 0.75;
//   the hull's 1617 multiplies its agility by that attribute (operation 0): x 0.75.
// 0.035 x 0.75 x 0.9 x 0.75 x 0.75 = 0.0132890625.
TEST_F(ModifierListCheckRealData, ALeviathanTurnsWithTheCapitalShipsSkill) {
    auto fit = hull(3764);
    calculate(*fit);
    EXPECT_NEAR(shipAttr(*fit, "advancedCapitalAgility"), 0.75, 1e-12);
    EXPECT_NEAR(shipAttr(*fit, "agility"), 0.035 * 0.75 * 0.9 * 0.75 * 0.75, 1e-12);
}


// The game leaves the bonuses of hulls, subsystems, charges, skills, implants and boosters out of
// every stacking-penalty chain; only the modules' own multipliers are penalised, the n-th strongest
// of them by exp(-((n - 1) / 2.67)^2): 1 for the first, exp(-(1 / 2.67)^2) = 0.8691 for the second,
// so two modules of multiplier m give m x (1 + (m - 1) x 0.8691). Real fits, each with two
// penalised modules on the same attribute as the exempt bonuses; were any exempt bonus put in the
// chain, it would take a place in it and change the figure. At All 5:
//
// Slasher (585) with a 125mm Gatling AutoCannon II (2873: damageMultiplier 2.475; needs Small
// Projectile Turret, 3302, Gunnery, 3300, and Small Autocannon Specialization, 11084), two
// Gyrostabilizer II (519), an Eifyr and Co. 'Gunslinger' Surgical Strike SS-905 (19687) and an
// Agency 'Pyrolancea' DB3 Dose I (45998). Every bonus below is operation 6 on damageMultiplier (64):
// - hull: 508, LocationRequiredSkillModifier of modules needing Small Projectile Turret by
//   shipBonusMF (460, 5), which the Minmatar Frigate skill's 453 multiplies by its level: x 1.25;
// - skills: Small Projectile Turret's 174 (damageMultiplierBonus 5 x 5): x 1.25; Surgical Strike's
//   588, projectile weapons (group 55), damageMultiplierBonus 3 x 5: x 1.15; Small Autocannon
//   Specialization's 1007, modules needing it, damageMultiplierBonus 2 x 5: x 1.1;
// - implant: 584, modules needing Gunnery, damageMultiplierBonus 5: x 1.05;
// - booster: the same 584 with damageMultiplierBonus 3: x 1.03;
// - modules: each Gyrostabilizer II's 92 multiplies (operation 4) the projectile weapons' (group
//   55) damageMultiplier by its own, 1.1.
// 2.475 x 1.25 x 1.25 x 1.15 x 1.1 x 1.05 x 1.03 x 1.1 x (1 + 0.1 x 0.8691).
//
// Claw (11196) with the same autocannon (speed 3,000 ms) and two Gyrostabilizer II: on speed (51),
// Gunnery's turretSpeeBonus -2 x 5 (x 0.9) and Rapid Firing's rofBonus -4 x 5 (x 0.8); the hull's
// 4464, LocationRequiredSkillModifier of modules needing Small Projectile Turret by shipBonusMF
// (460, -5) per Minmatar Frigate level, operation 6: x 0.75; each gyrostabilizer's 89, operation 4,
// by its speedMultiplier 0.895.
// 3000 x 0.9 x 0.8 x 0.75 x 0.895 x (1 - 0.105 x 0.8691).
//
// Legion (29986) with the Legion Offensive - Liquid Crystal Magnifiers (45598: seven high slots,
// six turret hardpoints) and the Legion Defensive - Augmented Plating (45587: three low slots), a
// Focused Medium Pulse Laser II (3512: maxRange 11,340; needs Medium Energy Turret, 3306, and
// Gunnery) loaded with Scorch M (12818), two Tracking Enhancer II (1999), a Zainou 'Deadeye'
// Sharpshooter ST-905 (19696) and a Standard Frentix Booster (15460, side effects off). On
// maxRange (54):
// - subsystem: 4330, LocationRequiredSkillModifier of modules needing Medium Energy Turret by
//   subsystemBonusAmarrOffensive3 (1531, 10), operation 6, which Amarr Offensive Systems' 4338
//   multiplies by its level: x 1.5;
// - charge: the crystal's 596, ItemModifier of its module's maxRange by weaponRangeMultiplier
//   (120, 1.4), operation 0: x 1.4;
// - skill: Sharpshooter's 290, modules needing Gunnery, rangeSkillBonus 5 x 5, operation 6: x 1.25;
// - implant: the same 290 with rangeSkillBonus 5: x 1.05;
// - booster: the same 290 with rangeSkillBonus 10: x 1.1;
// - modules: each Tracking Enhancer II's 3655, modules needing Gunnery, maxRangeBonus (351, 10),
//   operation 6.
// 11,340 x 1.5 x 1.4 x 1.25 x 1.05 x 1.1 x 1.1 x (1 + 0.1 x 0.8691).
//
// Proteus (29988: warpSpeedMultiplier 4) with the Proteus Propulsion - Hyperspatial Optimization
// (45617), two Medium Hyperspatial Velocity Optimizer II (31167), an Eifyr and Co. 'Rogue' Warp
// Drive Speed WS-610 (13242) and a Serenity YC122.9 Season Booster - Warp Speed (56153). On the
// ship's warpSpeedMultiplier (600), all operation 6:
// - subsystem: 6964, ItemModifier by subsystemBonusGallentePropulsion (1440, 10), which Gallente
//   Propulsion Systems' 3850 multiplies by its level: x 1.5;
// - implant and booster: 856, ItemModifier by WarpSBonus, 10 and 5: x 1.1 and x 1.05;
// - modules: the same 856 of each rig, WarpSBonus 25.
// 4 x 1.5 x 1.1 x 1.05 x 1.25 x (1 + 0.25 x 0.8691).
//
// Rifter (587) with a Multispectral ECM II (2567: maxRange 23,040), two Small Particle Dispersion
// Projector II (31304) and a Serenity YC122.9 Season Booster - EW Range (56158). On maxRange, all
// 1452, LocationGroupModifier of the ECM group (201) by rangeSkillBonus (294), operation 6:
// - skill: Long Distance Jamming's, 10 x 5: x 1.5;
// - booster: 5: x 1.05;
// - modules: each rig's, 25.
// 23,040 x 1.5 x 1.05 x 1.25 x (1 + 0.25 x 0.8691).
TEST_F(ModifierListCheckRealData, NoHullSubsystemChargeSkillOrImplantBonusIsStackingPenalised) {
    const double second = std::exp(-(1 / 2.67) * (1 / 2.67));
    const auto twoModules = [second](double multiplier) { return multiplier * (1 + (multiplier - 1) * second); };
    const auto implant = [](Fit& fit, int typeID) { fit.addImplant(std::make_shared<Implant>(db::getItem(typeID))); };
    const auto booster = [](Fit& fit, int typeID) { fit.addBooster(std::make_shared<Booster>(db::getItem(typeID))); };

    auto slasher = hull(585);
    auto autocannon = add(*slasher, 2873, FittingModuleState::ACTIVE);
    add(*slasher, 519, FittingModuleState::ONLINE);
    add(*slasher, 519, FittingModuleState::ONLINE);
    implant(*slasher, 19687);
    booster(*slasher, 45998);
    calculate(*slasher);
    EXPECT_NEAR(autocannon->getModifiedItemAttr("damageMultiplier"),
                2.475 * 1.25 * 1.25 * 1.15 * 1.1 * 1.05 * 1.03 * twoModules(1.1), 1e-9);

    auto claw = hull(11196);
    auto clawsCannon = add(*claw, 2873, FittingModuleState::ACTIVE);
    add(*claw, 519, FittingModuleState::ONLINE);
    add(*claw, 519, FittingModuleState::ONLINE);
    calculate(*claw);
    EXPECT_NEAR(clawsCannon->getModifiedItemAttr("speed"), 3000 * 0.9 * 0.8 * 0.75 * twoModules(0.895), 1e-9);

    auto legion = hull(29986);
    add(*legion, 45598, FittingModuleState::ONLINE);
    add(*legion, 45587, FittingModuleState::ONLINE);
    calculate(*legion);  // the subsystems give the hull its slots and hardpoints
    auto laser = add(*legion, 3512, FittingModuleState::ACTIVE, 12818);
    add(*legion, 1999, FittingModuleState::ONLINE);
    add(*legion, 1999, FittingModuleState::ONLINE);
    implant(*legion, 19696);
    booster(*legion, 15460);
    calculate(*legion);
    EXPECT_NEAR(laser->getModifiedItemAttr("maxRange"), 11340 * 1.5 * 1.4 * 1.25 * 1.05 * 1.1 * twoModules(1.1),
                1e-6);

    auto proteus = hull(29988);
    add(*proteus, 45617, FittingModuleState::ONLINE);
    add(*proteus, 31167, FittingModuleState::ONLINE);
    add(*proteus, 31167, FittingModuleState::ONLINE);
    implant(*proteus, 13242);
    booster(*proteus, 56153);
    calculate(*proteus);
    EXPECT_NEAR(shipAttr(*proteus, "warpSpeedMultiplier"), 4 * 1.5 * 1.1 * 1.05 * twoModules(1.25), 1e-9);

    auto rifter = hull(587);
    auto jammer = add(*rifter, 2567, FittingModuleState::ACTIVE);
    add(*rifter, 31304, FittingModuleState::ONLINE);
    add(*rifter, 31304, FittingModuleState::ONLINE);
    booster(*rifter, 56158);
    calculate(*rifter);
    EXPECT_NEAR(jammer->getModifiedItemAttr("maxRange"), 23040 * 1.5 * 1.05 * twoModules(1.25), 1e-6);
}

// The same rule over the whole export: every effect that items of those categories carry, as it is
// bound (a table line or its modifier list), is asked for each of its operations whether it would
// join a penalty chain when such an item runs it: none may, whatever the line asks.
TEST_F(ModifierListCheckRealData, NoEffectOfAnExemptCarrierAsksForAPenaltyChain) {
    struct Carrier {
        const char* kind;
        effects::ContextMask context;
        bool subsystem;
    };
    auto carrierOf = [](int category, bool booster) -> std::optional<Carrier> {
        switch (category) {
            case 6: return Carrier{"hull", effects::CtxShip, false};
            case 8: return Carrier{"charge", effects::CtxModuleCharge, false};
            case 16: return Carrier{"skill", effects::CtxSkill, false};
            case 20: return booster ? Carrier{"booster", effects::CtxBooster, false}
                                    : Carrier{"implant", effects::CtxImplant, false};
            case 32: return Carrier{"subsystem", effects::CtxModule, true};
            default: return std::nullopt;
        }
    };
    const auto attributeName = [](int id) -> std::optional<std::string> {
        auto info = db::getAttributeInfo(id);
        return info ? std::optional<std::string>(info->name) : std::nullopt;
    };
    std::vector<std::string> penalised;
    std::size_t lines = 0, lists = 0;
    SQLite::Statement q(db::get_gamedata_session().db(),
                        "SELECT DISTINCT dgmtypeeffects.effectID, invgroups.categoryID, invgroups.groupID = 303"
                        " FROM dgmtypeeffects JOIN invtypes ON invtypes.typeID = dgmtypeeffects.typeID"
                        " JOIN invgroups ON invgroups.groupID = invtypes.groupID"
                        " WHERE invgroups.categoryID IN (6, 8, 16, 20, 32) ORDER BY 1, 2, 3");
    while (q.executeStep()) {
        const int id = q.getColumn(0).getInt();
        const auto carrier = carrierOf(q.getColumn(1).getInt(), q.getColumn(2).getInt() != 0);
        ASSERT_TRUE(carrier);
        auto effect = gamedata::detail::effectByID(id);
        if (!effect || !effect->definition()) continue;
        const std::string who = std::to_string(id) + " " + effect->name + " (" + carrier->kind + ")";
        const effects::EffectLine* line = effects::builtinEffectTable().find(id);
        if (effect->definition() == effects::findEffectHandler(id)) {
            if (!line || line->handler != effects::HandlerKind::Operations) continue;
            ++lines;
            for (const effects::Operation& op : effects::builtinEffectTable().operations(*line))
                if (effects::operationPenalised(op, carrier->context, carrier->subsystem))
                    penalised.push_back(who + ": the line's " + std::string(attrName(op.attr)));
        } else {
            ++lists;
            for (const effects::GameModifier& m : effects::parseModifierList(effect->modifierInfo, attributeName))
                if (effects::modifierPenalised(m, carrier->context, carrier->subsystem))
                    penalised.push_back(who + ": the list's " + std::string(attrName(m.modified)));
        }
    }
    EXPECT_GT(lines, 1000u);
    EXPECT_GT(lists, 100u);
    EXPECT_TRUE(penalised.empty()) << ::testing::PrintToString(penalised);
}

// Binding an effect with a table line and a modifier list asks which kinds of item carry it, and a
// fall-back run by a hull or a skill asks which skills multiply its attributes by their level: the
// game data answers both for every effect at once, once per load. Three fits of different hulls
// and modules, each calculated for the first time, bind hundreds of effects; the game data runs
// each of those two reads exactly once in all (not once per effect or attribute, which cost the
// first fit of a process several hundred milliseconds), and a second round of fits none; after the
// game data is loaded again, each runs once more.
TEST_F(ModifierListCheckRealData, BindingReadsWhatCarriesEachEffectOncePerLoad) {
    struct Reads {
        int carriers = 0;     // the categories of the items that carry each effect
        int skillLevels = 0;  // the skills' effects that multiply by the level
        int otherTypeEffects = 0;
    };
    auto traced = [](Reads& reads, const std::function<void()>& run) {
        sqlite3* handle = db::get_gamedata_session().db().getHandle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void*, void* sql) {
                const std::string text(static_cast<const char*>(sql));
                if (text.find("dgmtypeeffects") == std::string::npos || text.find("invgroups") == std::string::npos)
                    return 0;
                auto& counted = *static_cast<Reads*>(context);
                if (text.find("categoryID IN (6, 8, 16)") != std::string::npos)
                    ++counted.carriers;
                else if (text.find("categoryID = 16") != std::string::npos && text.find("modifierInfo LIKE") != std::string::npos)
                    ++counted.skillLevels;
                else
                    ++counted.otherTypeEffects;
                return 0;
            },
            &reads);
        run();
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    };
    auto threeFits = [] {
        auto megathron = hull(641);
        add(*megathron, 3186, FittingModuleState::ACTIVE, 12791);  // Neutron Blaster Cannon II, Void L
        add(*megathron, 10190, FittingModuleState::ONLINE);        // Magnetic Field Stabilizer II
        add(*megathron, 26006, FittingModuleState::ONLINE);        // Large Hybrid Burst Aerator I
        calculate(*megathron);
        auto claw = hull(11196);
        add(*claw, 2873, FittingModuleState::ACTIVE);  // 125mm Gatling AutoCannon II
        add(*claw, 519, FittingModuleState::ONLINE);   // Gyrostabilizer II
        calculate(*claw);
        EXPECT_GT(shipAttr(*claw, "maxVelocity"), 0.0);
        auto legion = hull(29986);
        add(*legion, 45599, FittingModuleState::ONLINE);  // Legion Offensive - Assault Optimization
        calculate(*legion);
    };
    Reads first, again, afterReload;
    traced(first, threeFits);
    EXPECT_EQ(first.carriers, 1);
    EXPECT_EQ(first.skillLevels, 1);
    EXPECT_EQ(first.otherTypeEffects, 0);
    traced(again, threeFits);
    EXPECT_EQ(again.carriers, 0);
    EXPECT_EQ(again.skillLevels, 0);
    EXPECT_EQ(again.otherTypeEffects, 0);

    db::closeForTests();
    db::clearGameDataCachesForTests();
    db::open();
    registerEffectsOnce();
    traced(afterReload, threeFits);
    EXPECT_EQ(afterReload.carriers, 1);
    EXPECT_EQ(afterReload.skillLevels, 1);
    EXPECT_EQ(afterReload.otherTypeEffects, 0);
}

// 5188, trackingSpeedBonusEffectHybrids, is in this export LocationGroupModifier of trackingSpeed
// (160) of the ship's modules of group Hybrid Weapon (74) by trackingSpeedBonus (767), operation 6,
// and only rigs (category 7, modules) carry it: a module's bonus, so two of them stack with the
// penalty. Small Hybrid Metastasis Adjuster I (31574): trackingSpeedBonus 15. On an Incursus (594,
// no tracking bonus) with a Light Neutron Blaster I (564), every other change to its tracking is a
// skill's, the same with and without the rigs: one rig x 1.15; two x 1.15 x (1 + 0.15 x
// 0.8691199806) = 1.2999232 times the tracking without rigs.
TEST_F(ModifierListCheckRealData, TwoHybridTrackingRigsStackWithThePenalty) {
    SQLite::Statement carriers(db::get_gamedata_session().db(),
                               "SELECT DISTINCT invgroups.categoryID FROM dgmtypeeffects"
                               " JOIN invtypes ON invtypes.typeID = dgmtypeeffects.typeID"
                               " JOIN invgroups ON invgroups.groupID = invtypes.groupID WHERE effectID = 5188");
    std::vector<int> categories;
    while (carriers.executeStep()) categories.push_back(carriers.getColumn(0).getInt());
    EXPECT_EQ(categories, std::vector<int>{7});

    auto tracking = [](int rigs) {
        auto fit = hull(594);
        auto blaster = add(*fit, 564, FittingModuleState::ACTIVE);
        for (int i = 0; i < rigs; ++i) add(*fit, 31574, FittingModuleState::ONLINE);
        calculate(*fit);
        return blaster->getModifiedItemAttr("trackingSpeed");
    };
    const double bare = tracking(0);
    EXPECT_NEAR(tracking(1), bare * 1.15, 1e-9);
    EXPECT_NEAR(tracking(2), bare * 1.15 * (1 + 0.15 * 0.8691199806), 1e-6);
}

// Revelation (19720): agility 0.044, advancedCapitalAgility 1.0. At All 5:
// - Evasive Maneuvering (3453) agilityBonus -5 % x 5 (x 0.75), Spaceship Command (3327) -2 % x 5
//   (x 0.90), both skills' own: unpenalised;
// - Advanced Spaceship Command (20342) agilityBonus -5 % x 5 (x 0.75), by the hull's 1615;
// - Capital Ships (20533): 1616 is ItemModifier of the ship's advancedCapitalAgility (874) by its
//   agilityBonus (151, -5), operation 6, per level: 0.75; the hull's 1617 is ItemModifier of its
//   agility (70) by advancedCapitalAgility, operation 0: x 0.75, a hull's bonus, unpenalised;
// - Capital Low Friction Nozzle Joints I (31157), a rig: 395, agility by its agilityBonus -11.7 %
//   (x 0.883), the only penalised factor, in full.
// 0.044 x 0.75 x 0.9 x 0.75 x 0.75 x 0.883 = 0.01475161875. (With the hull's 0.75 in the rig's
// chain, the rig's factor counts 0.869120 of itself: 0.0150074.)
TEST_F(ModifierListCheckRealData, ARevelationTurnsWithItsCapitalBonusOutsideTheRigsPenaltyChain) {
    auto fit = hull(19720);
    add(*fit, 31157, FittingModuleState::ONLINE);
    calculate(*fit);
    EXPECT_NEAR(shipAttr(*fit, "advancedCapitalAgility"), 0.75, 1e-12);
    EXPECT_NEAR(shipAttr(*fit, "agility"), 0.044 * 0.75 * 0.9 * 0.75 * 0.75 * 0.883, 1e-12);
    EXPECT_NEAR(shipAttr(*fit, "agility"), 0.01475161875, 1e-12);
}

// Claw (11196) with a 125mm Gatling AutoCannon II (2873: speed 3,000 ms; needs Small Projectile
// Turret, 3302) and a Gyrostabilizer II (519: speedMultiplier 0.895). At All 5:
// - Gunnery (3300) turretSpeeBonus -2 % x 5 (x 0.9) and Rapid Firing (3310) rofBonus -4 % x 5
//   (x 0.8), on modules needing Gunnery: skills', unpenalised;
// - the hull's 4464: LocationRequiredSkillModifier of speed (51) of modules needing Small
//   Projectile Turret by shipBonusMF (460, -5), operation 6, per Minmatar Frigate level: x 0.75, a
//   hull's bonus, unpenalised;
// - the gyrostabilizer's 89: speed of the projectile turrets x 0.895, the only penalised factor.
// 3000 x 0.9 x 0.8 x 0.75 = 1,620 ms without the gyrostabilizer, x 0.895 = 1,449.9 ms with it
// (1,472.16 with the hull's factor in the gyrostabilizer's chain).
TEST_F(ModifierListCheckRealData, AClawsRateOfFireBonusStaysOutOfTheGyrostabilizersPenaltyChain) {
    auto fit = hull(11196);
    auto cannon = add(*fit, 2873, FittingModuleState::ACTIVE);
    calculate(*fit);
    EXPECT_NEAR(cannon->getModifiedItemAttr("speed"), 3000 * 0.9 * 0.8 * 0.75, 1e-9);
    add(*fit, 519, FittingModuleState::ONLINE);
    calculate(*fit);
    EXPECT_NEAR(cannon->getModifiedItemAttr("speed"), 3000 * 0.9 * 0.8 * 0.75 * 0.895, 1e-9);
    EXPECT_NEAR(cannon->getModifiedItemAttr("speed"), 1449.9, 1e-9);
}

// Marshal (44996): warpSpeedMultiplier 3.5. Its 6877 is ItemModifier of the ship's
// warpSpeedMultiplier (600) by eliteBonusBlackOps1 (1257, 10), operation 6, per Black Ops level
// (3404 multiplies it by skillLevel): +50 %, a hull's bonus, unpenalised. A Large Hyperspatial
// Velocity Optimizer I (26068), a rig: 856, warpSpeedMultiplier by its WarpSBonus (624, 20) %:
// x 1.2, the only penalised factor. No skill changes the multiplier.
// 3.5 x 1.5 = 5.25 without the rig; 3.5 x 1.5 x 1.2 = 6.3 with it (6.1626 with the hull's bonus in
// the rig's chain).
TEST_F(ModifierListCheckRealData, AMarshalsWarpSpeedBonusStaysOutOfTheRigsPenaltyChain) {
    auto fit = hull(44996);
    calculate(*fit);
    EXPECT_NEAR(shipAttr(*fit, "warpSpeedMultiplier"), 3.5 * 1.5, 1e-12);
    add(*fit, 26068, FittingModuleState::ONLINE);
    calculate(*fit);
    EXPECT_NEAR(shipAttr(*fit, "warpSpeedMultiplier"), 3.5 * 1.5 * 1.2, 1e-12);
    EXPECT_NEAR(shipAttr(*fit, "warpSpeedMultiplier"), 6.3, 1e-12);
}

// Support Fighters (40573): 6562 is OwnerRequiredSkillModifier of shieldCapacity (263) of the
// owned items needing Support Fighters by shieldCapacityBonus (337, 5), operation 6; the skills
// multiply that attribute by their level (280 on Shield Management): +25 %. (The table's line reads
// shieldBonus, which the skill does not have: no bonus.)
// Drone Durability (23618): 6665 also raises shieldCapacity of the owned items needing Fighters
// (23069) by its shieldCapacityBonus (5) per level: +25 %.
// Cenobite I (37599: shieldCapacity 6,800; needs Support Fighters and Fighters) on an Archon
// (23757), none of whose bonuses changes a fighter's shield: 6800 x 1.25 x 1.25 = 10,625 (8,500
// without the Support Fighters bonus).
TEST_F(ModifierListCheckRealData, SupportFightersRaisesItsFightersShields) {
    auto fit = hull(23757);
    auto squadron = std::make_shared<Fighter>(db::getItem(37599));
    fit->addFighter(squadron);
    calculate(*fit);
    EXPECT_NEAR(squadron->getModifiedItemAttr("shieldCapacity"), 6800 * 1.25 * 1.25, 1e-9);
}


// Tactical Shield Manipulation (3420): its 277 only multiplies its uniformityBonus (336, 0.05) by its
// level; its 3254 is ItemModifier of the ship's shieldUniformity (484) by that attribute,
// operation 2 (an addition). Rifter (587): shieldUniformity 0.75 + 0.05 x 5 = 1.0; no other
// effect changes it.
TEST_F(ModifierListCheckRealData, TacticalShieldManipulationMakesTheShieldUniform) {
    auto fit = hull(587);
    calculate(*fit);
    EXPECT_NEAR(shipAttr(*fit, "shieldUniformity"), 0.75 + 0.05 * 5, 1e-12);
}

}  // namespace
}  // namespace morvast
