// Damage application of launchers and smartbombs, and the time line of a spool-up weapon, on
// real fits (skipped without the real game database).

#include "graphs/data/fitDamageStats/calc/application.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/wrapper.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/utils/float.h"
#include "service/settings.h"
#include "tests/graphcalc/graphRealData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

namespace altrix::graphs {
namespace {

using morvast::FittingModuleState;
using morvast::utils::floatUnerr;

// Item ids looked up in the game database. Hulls, modules and charges share one id space, so
// nothing but the argument position tells them apart when they are passed to the fixture.
constexpr int kCaracal = 621;
constexpr int kHeavyMissileLauncherII = 2410;
constexpr int kScourgeHeavy = 209;
constexpr int kLargeEmpSmartbombII = 3995;
constexpr int kLeshak = 47271;
constexpr int kSupratidalII = 47922;
constexpr int kBaryonL = 47932;
constexpr int kHound = 12034;
constexpr int kBombLauncherI = 27914;
constexpr int kConcussionBomb = 27912;
constexpr int kFirbolgII = 40558;

// The tests read ranges, damage and explosion attributes back from the calculated fit and derive
// the expected factors from them, so they check the application rules rather than fixed game
// numbers.
class RealFitWeapons : public test::GraphRealDataTest {
protected:
    // Every module goes in active and with the same charge before the calculation runs, because
    // the tests then read modified attributes. A charge of 0 stands for none, as the smartbomb
    // test uses it.
    std::shared_ptr<morvast::Fit> fitWith(int hull, int module, int charge, int count) {
        auto fit = newFit(hull, morvast::Character::getAll5());
        fit->ID = 9;
        for (int i = 0; i < count; ++i) add(*fit, module, FittingModuleState::ACTIVE, charge);
        calculate(*fit);
        return fit;
    }
};

TEST_F(RealFitWeapons, LauncherFlightRangeAndExplosion) {
    auto fit = fitWith(kCaracal, kHeavyMissileLauncherII, kScourgeHeavy, 3);
    SourceWrapper src(fit, service::GraphColor::red);
    // Four zero resists, then speed 200, signature 100 and radius 50. The engagement below repeats
    // the speed and signature, so the two must be changed together.
    TargetWrapper tgt(std::make_shared<morvast::TargetProfile>(0, 0, 0, 0, 200.0, 100.0, 50.0));
    auto* launcher = fit->activeModulesIter().front();
    const auto range = launcher->missileMaxRangeData();
    ASSERT_TRUE(range);
    // The midpoint check below needs a real band between the two flight ranges; with equal bounds
    // it would test nothing.
    ASSERT_LT(range->lower, range->higher);
    const double explosion =
        calcMissileFactor(launcher->getModifiedChargeAttr("aoeCloudSize"), launcher->getModifiedChargeAttr("aoeVelocity"),
                          launcher->getModifiedChargeAttr("aoeDamageReductionFactor"), 200, 100);
    // Below 1 the explosion part visibly reduces the damage, so a factor that ignored it could not
    // pass.
    ASSERT_LT(explosion, 1);
    // Looks up the first launcher's entry only. A missing key makes at() throw, which fails the
    // test instead of passing as a factor of 0.
    auto factorAt = [&](std::optional<double> distance) {
        Engagement e;
        e.distance = distance;
        e.tgtSpeed = 200;
        e.tgtSigRadius = 100;
        return getApplicationPerKey(src, tgt, e).at(DamageKey::of(launcher));
    };
    // Without a distance only the explosion counts. The expected value goes through floatUnerr
    // because the comparison allows just a few units in the last place.
    EXPECT_DOUBLE_EQ(factorAt(std::nullopt), floatUnerr(explosion));
    EXPECT_DOUBLE_EQ(factorAt(range->lower), floatUnerr(explosion));
    // Between the two ranges only the share higherChance of the missiles still arrives, so the
    // factors multiply: a chance of 0.25 and an explosion factor of 0.6 would give 0.15.
    EXPECT_DOUBLE_EQ(factorAt((range->lower + range->higher) / 2), floatUnerr(range->higherChance * explosion));
    EXPECT_EQ(factorAt(range->higher + 1), 0);
}

TEST_F(RealFitWeapons, MissileDamageOverTargetSignature) {
    auto fit = fitWith(kCaracal, kHeavyMissileLauncherII, kScourgeHeavy, 3);
    SourceWrapper src(fit, service::GraphColor::red);
    // A target at rest: the explosion radius alone, sig / eR up to 1.
    TargetWrapper tgt(std::make_shared<morvast::TargetProfile>(0, 0, 0, 0, 0.0, 40.0, 50.0));
    auto* launcher = fit->activeModulesIter().front();
    const double eR = launcher->getModifiedChargeAttr("aoeCloudSize");
    const double dps = fit->getWeaponDps().total();
    FitDamageStatsGraph graph;
    const std::vector<InputData> misc = {{"atkSpeed", "%", {}, 0.0},   {"atkAngle", "degrees", {}, 0.0},
                                         {"tgtSpeed", "%", {}, 0.0},   {"tgtAngle", "degrees", {}, 0.0},
                                         {"distance", "km", {}, std::nullopt}, {"time", "s", {}, std::nullopt}};
    // The input is a percentage of the target's own signature of 40 m, while the line comes back
    // in metres: 100 % becomes 40 and 400 % becomes 160.
    const Line line = graph.getPlotPoints({"tgtSigRad", "%", {100.0, 400.0}, {}}, misc, graph.xDefs()[4],
                                          graph.yDefs()[0], src, &tgt);
    ASSERT_FALSE(line.empty());
    // With an explosion radius of 100 m, a signature of 80 m would take 0.8 of the damage, and
    // anything from 100 m up the full figure.
    for (std::size_t i = 0; i < line.size(); ++i)
        EXPECT_NEAR(*line.ys[i], dps * floatUnerr(std::min(1.0, line.xs[i] / eR)), 1e-6) << line.xs[i] << " m";
    EXPECT_NEAR(line.xs.front(), 40, 1e-9);
    EXPECT_NEAR(line.xs.back(), 160, 1e-9);
}

TEST_F(RealFitWeapons, SmartbombReachesItsRangeOnly) {
    auto fit = fitWith(kMegathron, kLargeEmpSmartbombII, 0, 1);
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(morvast::TargetProfile::getIdeal());
    auto* bomb = fit->activeModulesIter().front();
    const double range = *bomb->maxRange();
    Engagement e;
    // An unlimited signature keeps the target's size from reducing the damage, so distance alone
    // decides the factor.
    e.tgtSigRadius = std::numeric_limits<double>::infinity();
    // The edge of the range still counts as a hit; one metre further the factor drops straight to
    // 0, with no falloff.
    e.distance = range;
    EXPECT_EQ(getApplicationPerKey(src, tgt, e).at(DamageKey::of(bomb)), 1);
    e.distance = range + 1;
    EXPECT_EQ(getApplicationPerKey(src, tgt, e).at(DamageKey::of(bomb)), 0);
}

TEST_F(RealFitWeapons, FighterAbilitiesByExplosionAndRange) {
    auto fit = newFit(kThanatos, morvast::Character::getAll5());
    fit->ID = 9;
    auto squadron = std::make_shared<morvast::Fighter>(morvast::db::getItem(kFirbolgII));
    fit->addFighter(squadron);
    fit->calculateModifiedAttributes();
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(std::make_shared<morvast::TargetProfile>(0, 0, 0, 0, 200.0, 100.0, 50.0));
    Engagement e;
    e.tgtSpeed = 200;
    e.tgtSigRadius = 100;
    const auto app = getApplicationPerKey(src, tgt, e);
    int abilities = 0;
    for (const auto& ability : squadron->abilities()) {
        // Skipped abilities are never looked up, since at() would throw for a key without an
        // entry.
        if (!ability.active || !ability.dealsDamage()) continue;
        ++abilities;
        const std::string p = ability.attrPrefix();
        auto attr = [&](const char* suffix) { return squadron->getModifiedItemAttr(p + suffix); };
        // Abilities name these attributes in two ways, with or without "Damage". A value of 0 is
        // taken as absent and the other name is read.
        const double factor = attr("ReductionFactor") != 0 ? attr("ReductionFactor") : attr("DamageReductionFactor");
        const double sensitivity =
            attr("ReductionSensitivity") != 0 ? attr("ReductionSensitivity") : attr("DamageReductionSensitivity");
        const double expected = calcMissileFactor(attr("ExplosionRadius"), attr("ExplosionVelocity"),
                                                  calcAggregatedDrf(factor, sensitivity), 200, 100);
        // Each ability has its own entry, keyed by squadron and effect ID, so two abilities of one
        // squadron can apply differently.
        EXPECT_DOUBLE_EQ(app.at(DamageKey::of(squadron.get(), ability.effectID)), floatUnerr(expected)) << p;
    }
    // Guards against the loop above passing because it skipped everything.
    EXPECT_EQ(abilities, 2);
    // Following the attacker, far beyond their range, the fighters do nothing.
    service::GraphSettings::getInstance().set("mobileDroneMode", 2);
    e.distance = 1e7;
    for (const auto& [key, factor] : getApplicationPerKey(src, tgt, e)) EXPECT_EQ(factor, 0);
}

TEST_F(RealFitWeapons, BombsDetonateInTheirWindowOnly) {
    auto fit = newFit(kHound, morvast::Character::getAll5());
    fit->ID = 9;
    auto launcher = add(*fit, kBombLauncherI, FittingModuleState::ACTIVE, kConcussionBomb);
    calculate(*fit);
    ASSERT_TRUE(launcher->isDealingDamage());
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(std::make_shared<morvast::TargetProfile>(0, 0, 0, 0, 0.0, 100.0, 200.0));
    const double range = *launcher->maxRange();
    const double blast = launcher->getModifiedChargeAttr("explosionRange");
    const double rA = *src.getRadius(), rT = 200;
    // The bomb formula takes the explosion radius and the signature but no speed, so the
    // engagement below leaves the speed unset.
    const double expected = floatUnerr(calcBombFactor(launcher->getModifiedChargeAttr("aoeCloudSize"), 100));
    auto factorAt = [&](double distance) {
        Engagement e;
        e.distance = distance;
        e.tgtSigRadius = 100;
        return getApplicationPerKey(src, tgt, e).at(DamageKey::of(launcher.get()));
    };
    // The window is centred on range - rA and reaches blast + rT to each side. With a range of
    // 30000, rA 50, rT 200 and a blast of 15000 it runs from 14750 to 45150.
    const double nearest = std::max(0.0, range - rA - rT - blast), farthest = std::max(0.0, range - rA + rT + blast);
    // Keeps the clamp to 0 out of play, so that nearest - 1 is still a valid distance outside the
    // window.
    ASSERT_GT(nearest, 1);
    EXPECT_EQ(factorAt(nearest - 1), 0) << "too close";
    EXPECT_DOUBLE_EQ(factorAt(nearest), expected);
    EXPECT_DOUBLE_EQ(factorAt(range - rA), expected);
    EXPECT_DOUBLE_EQ(factorAt(farthest), expected);
    EXPECT_EQ(factorAt(farthest + 1), 0) << "too far";
}

TEST_F(RealFitWeapons, SpoolUpVolleyGrowsCycleByCycle) {
    auto fit = fitWith(kLeshak, kSupratidalII, kBaryonL, 1);
    auto* gun = fit->activeModulesIter().front();
    SourceWrapper src(fit, service::GraphColor::red);
    TimeCache cache;
    const double cycle = gun->rawCycleTime() / 1000;
    ASSERT_GT(cycle, 0);
    // The volley data must be prepared before any point is read; ten cycles cover every time
    // probed below.
    cache.prepareVolleyData(src, 10 * cycle);
    auto volleyAt = [&](double t) { return cache.getVolleyDataPoint(src, t).at(DamageKey::of(gun)).total(); };
    auto spooled = [&](double cycles) {
        return gun->getVolley(morvast::utils::SpoolOptions{morvast::SpoolType::CYCLES, cycles, true}).total();
    };
    EXPECT_TRUE(cache.getVolleyDataPoint(src, -1).empty()) << "nothing before the first cycle";
    // Sampling mid-cycle avoids rounding at the boundaries: at 2.5 cycles the volley is the one
    // with two cycles of spool-up.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(volleyAt((k + 0.5) * cycle), spooled(k), 1e-6) << k;
    // A weapon that did not spool up would satisfy the loop above with equal volleys, so growth is
    // checked separately.
    EXPECT_GT(volleyAt(4.5 * cycle), volleyAt(0.5 * cycle));
    // Inflicted damage: one volley per cycle, at its start.
    cache.prepareDmgData(src, 10 * cycle);
    // By 1.5 cycles two volleys have landed, at 0 and at one cycle, hence the sum of the unspooled
    // volley and the next.
    const double twoCycles = cache.getDmgDataPoint(src, 1.5 * cycle).at(DamageKey::of(gun)).total();
    EXPECT_NEAR(twoCycles, spooled(0) + spooled(1), 1e-6);
}

}  // namespace
}  // namespace altrix::graphs
