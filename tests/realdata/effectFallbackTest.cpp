// Effects of the real game data that the effect table does not describe: the table's line of the
// same identifier names another effect, or there is no line and the export lists what the
// effect changes. Each of them runs the export's own modifier list; real fits show the numbers
// that gives, derived by hand from the export below.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/modifierFallback.h"
#include "morvast/effects/notation.h"
#include "morvast/gamedata.h"
#include "morvast/gamedataLoader.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"
#include "utils/text.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace morvast {
namespace {

class EffectFallbackRealData : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Fit> hull(int typeID) { return newFit(typeID, Character::getAll5()); }
};

// Every effect that a published item carries, checked against the table: where the line's name
// differs from the export's, or there is no line and the export has a modifier list, the effect
// must be bound to the modifier list; everywhere else to the table's definition (or none).
TEST_F(EffectFallbackRealData, EveryEffectTheTableDoesNotDescribeRunsTheModifierList) {
    std::vector<int> ids;
    {
        SQLite::Statement q(db::get_gamedata_session().db(),
                            "SELECT DISTINCT dgmtypeeffects.effectID FROM dgmtypeeffects"
                            " JOIN invtypes ON invtypes.typeID = dgmtypeeffects.typeID"
                            " WHERE invtypes.published = 1 ORDER BY dgmtypeeffects.effectID");
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt());
    }
    ASSERT_GT(ids.size(), 1000u);

    std::set<int> fallBack;
    for (int id : ids) {
        auto effect = gamedata::detail::effectByID(id);
        ASSERT_TRUE(effect) << id;
        const effects::EffectLine* line = effects::builtinEffectTable().find(id);
        const bool otherName = line && altrix::trimmed(line->name) != altrix::trimmed(effect->name);
        const bool noLine = !line && !effect->modifierInfo.empty();
        if (otherName || noLine) {
            fallBack.insert(id);
            std::cerr << "falls back: " << id << " " << effect->name
                      << (otherName ? " (the table's line: " + line->name + ")" : std::string(" (no line)")) << "\n";
            ASSERT_NE(effect->definition(), nullptr) << id;
            EXPECT_NE(effect->definition(), effects::findEffectHandler(id)) << id;
            EXPECT_EQ(effect->definition()->name, effect->name) << id;
            EXPECT_TRUE(effect->isImplemented()) << id;
        } else if (line && effects::checkLineAgainstModifierList(*effect, *line).fallsBack()) {
            // The line of its name does otherwise than its list (see modifierListCheckTest.cpp).
            EXPECT_NE(effect->definition(), effects::findEffectHandler(id)) << id << " " << effect->name;
        } else {
            EXPECT_EQ(effect->definition(), effects::findEffectHandler(id)) << id << " " << effect->name;
        }
    }
    // The lines that name another effect of this export, and effects of fittable items the table
    // has no line for.
    for (int id : {2717, 3739, 3740, 5069, 6625, 6626, 6627, 6628, 8018, 11060, 11359,  // other names
                   5431, 2158, 5503, 1387, 6656, 8153})                                   // no line
        EXPECT_TRUE(fallBack.count(id)) << id;
    // Names that differ only by blanks around them are the same effect: the table holds.
    for (int id : {7227, 8071, 11940, 12052, 12060}) EXPECT_FALSE(fallBack.count(id)) << id;
}

// Noctis (2998): maxVelocity 155, agility 1.0. Flown by All 5: Navigation velocityBonus 5 % x 5
// on maxVelocity (x 1.25); Evasive Maneuvering agilityBonus -5 % x 5 and Spaceship Command
// agilityBonus -2 % x 5 on agility (x 0.75 x 0.90 = 0.675).
// Medium Trimark Armor Pump I (31055): drawback -10, lowered by Armor Rigging's rigDrawbackBonus
// -10 % x 5 (effect 6697 on the drawback of group Rig Armor): -10 x 0.5 = -5. Its effect 2717 is,
// in this export, drawbackMaxVelocity: ItemModifier of the ship's maxVelocity (37) by the
// drawback (1138), operation 6 (a percentage), from a module: stacking-penalised, the only one.
// maxVelocity 155 x 1.25 x 0.95 = 184.0625 (193.75 without the rig); agility stays 0.675, so
// the align time is that of the same hull without the rig.
TEST_F(EffectFallbackRealData, ANoctisWithAnArmorRigIsSlowerByTheDrawbackAndAlignsAsBefore) {
    auto bare = hull(2998);
    calculate(*bare);
    auto rigged = hull(2998);
    add(*rigged, 31055, FittingModuleState::ONLINE);
    calculate(*rigged);
    EXPECT_DOUBLE_EQ(shipAttr(*bare, "maxVelocity"), 193.75);
    EXPECT_DOUBLE_EQ(shipAttr(*rigged, "maxVelocity"), 184.0625);
    EXPECT_DOUBLE_EQ(shipAttr(*rigged, "agility"), 0.675);
    EXPECT_DOUBLE_EQ(shipAttr(*bare, "agility"), 0.675);
    EXPECT_DOUBLE_EQ(rigged->alignTime(), bare->alignTime());
}

// Apocalypse (642): effect 5431 shipBonusLargeEnergyTurretTrackingAB, which the table has no
// line for: LocationRequiredSkillModifier of trackingSpeed (160) of modules requiring Large
// Energy Turret (3309) by the hull's shipBonusAB (492, 7.5), operation 6. The export scales
// shipBonusAB by the Amarr Battleship level (the skill's effect 538 multiplies it by
// skillLevel): 7.5 x 5 = +37.5 %.
// Tachyon Beam Laser I (464): trackingSpeed 1.39205; Motion Prediction trackingSpeedBonus 5 % x 5
// = +25 %. 1.39205 x 1.25 x 1.375 = 2.392585938 (1.7400625 without the hull bonus).
TEST_F(EffectFallbackRealData, AnApocalypsesTurretTracksWithItsHullBonus) {
    auto fit = hull(642);
    auto laser = add(*fit, 464, FittingModuleState::ACTIVE);
    calculate(*fit);
    EXPECT_NEAR(laser->getModifiedItemAttr("trackingSpeed"), 1.39205 * 1.25 * 1.375, 1e-9);
}

// Ferox Navy Issue (72812): effect 11359 is, in this export, shipBonusShieldBoostFittingCBC3
// (the table's line reads shipBonusCBC4, which this hull lacks): LocationRequiredSkillModifier
// of cpu (50) and power (30) of modules requiring Shield Operation (3416) by the hull's
// shipBonusCBC3 (5044, -7.5), operation 6, scaled by the Caldari Battlecruiser level (the skill's
// effect 11058 multiplies it by skillLevel): -7.5 x 5 = -37.5 %.
// Large Shield Booster II (10858): cpu 115, power 165; no skill changes either.
// cpu 115 x 0.625 = 71.875, read to 2 decimals with the half to even: 71.88; power 165 x 0.625
// = 103.125: 103.12.
TEST_F(EffectFallbackRealData, AFeroxNavyIssuesShieldBoosterFitsWithTheHullBonus) {
    auto fit = hull(72812);
    auto booster = add(*fit, 10858, FittingModuleState::ONLINE);
    calculate(*fit);
    EXPECT_DOUBLE_EQ(booster->getModifiedItemAttr("cpu"), 71.88);
    EXPECT_DOUBLE_EQ(booster->getModifiedItemAttr("power"), 103.12);
}

}  // namespace
}  // namespace morvast
