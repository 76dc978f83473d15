// The graphs on real fits (skipped without the real game database): a fitted battleship's
// damage against a target profile over distance and over time, against the fit's own damage
// figures and the application formulas; a capacitor curve along the simulator's trace; lock
// time, warp time and mobility of a real hull; and the warp time graph putting the fit back.

#include "graphs/data/capacitor/graph.h"
#include "graphs/data/ecmBurstScanresDamps/graph.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/data/lockTime/graph.h"
#include "graphs/data/mobility/graph.h"
#include "graphs/data/warpTime/graph.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/settings.h"
#include "tests/graphcalc/graphRealData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace altrix::graphs {
namespace {

using morvast::FittingModuleState;

constexpr int kNeutronBlasterII = 3186;
constexpr int kVoidL = 12791;
constexpr int kMagStabII = 10190;
constexpr int kHammerheadII = 2185;
constexpr int kMwdII = 12076;            // 50MN Microwarpdrive II
constexpr int kLargeArmorRepairerII = 3540;

class RealFitGraphs : public test::GraphRealDataTest {
protected:
    // A Megathron flown by All 5: six Neutron Blaster Cannon II with Void L, two magnetic field
    // stabilizers, five Hammerhead II; optionally a microwarpdrive and an armor repairer active.
    std::shared_ptr<morvast::Fit> megathron(bool withActiveModules = false) {
        auto fit = newFit(kMegathron, morvast::Character::getAll5());
        fit->ID = 41;
        for (int i = 0; i < 6; ++i) add(*fit, kNeutronBlasterII, FittingModuleState::ACTIVE, kVoidL);
        add(*fit, kMagStabII, FittingModuleState::ONLINE);
        add(*fit, kMagStabII, FittingModuleState::ONLINE);
        if (withActiveModules) {
            add(*fit, kMwdII, FittingModuleState::ACTIVE);
            add(*fit, kLargeArmorRepairerII, FittingModuleState::ACTIVE);
        }
        auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(kHammerheadII));
        drones->amount = 5;
        drones->amountActive = 5;
        fit->addDrone(drones);
        calculate(*fit);
        return fit;
    }
    static std::vector<InputData> vectors(double tgtSpeedPercent, double tgtAngle, std::optional<double> time = {},
                                          std::optional<double> distance = {}) {
        return {{"atkSpeed", "%", {}, 0.0},
                {"atkAngle", "degrees", {}, 0.0},
                {"tgtSpeed", "%", {}, tgtSpeedPercent},
                {"tgtAngle", "degrees", {}, tgtAngle},
                {"time", "s", {}, time},
                {"distance", "km", {}, distance}};
    }
    static std::shared_ptr<morvast::TargetProfile> battlecruiserProfile() {
        // Resists 20/30/40/50 %, 120 m/s, signature 300 m, radius 150 m, 20000 HP.
        return std::make_shared<morvast::TargetProfile>(0.2, 0.3, 0.4, 0.5, 120.0, 300.0, 150.0, 20000.0);
    }
};

TEST_F(RealFitGraphs, BattleshipDamageOverDistanceFollowsTheTurretFormula) {
    auto fit = megathron();
    FitDamageStatsGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(battlecruiserProfile());
    const XDef distanceAxis = graph.xDefs()[0];
    const YDef dpsAxis = graph.yDefs()[0];
    // A target at rest: only the range factor counts.
    std::vector<InputData> misc = vectors(0, 0);
    misc.pop_back();  // the distance is the main input
    const Line line = graph.getPlotPoints({"distance", "km", {0.0, 100.0}, {}}, misc, distanceAxis, dpsAxis, src, &tgt);
    ASSERT_GE(line.size(), 51u);
    const double weaponDps = fit->getWeaponDps().total();
    const double droneDps = fit->getDroneDps().total();
    ASSERT_GT(weaponDps, 0);
    ASSERT_GT(droneDps, 0);
    // At zero range every turret and drone hits with chance 1: the fit's damage per second
    // with the wrecking-hit bonus of 1.01505.
    EXPECT_EQ(line.xs.front(), 0);
    EXPECT_NEAR(*line.ys.front(), 1.01505 * (weaponDps + droneDps), 1e-6);
    const double droneRange = *fit->extraAttributes().get("droneControlRange");
    std::vector<morvast::Module*> guns;
    for (auto* m : fit->activeModulesIter()) guns.push_back(m);
    ASSERT_EQ(guns.size(), 6u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double metres = line.xs[i] * 1000;
        double expected = metres <= droneRange ? 1.01505 * droneDps : 0.0;
        for (auto* gun : guns)
            expected += gun->getDps().total() *
                        calcTurretMult(morvast::calculateRangeFactor(*gun->maxRange(), *gun->falloff(), metres, false));
        EXPECT_NEAR(*line.ys[i], expected, 1e-6 * std::max(1.0, expected)) << line.xs[i] << " km";
    }
    EXPECT_LT(*line.ys.back(), 0.01 * weaponDps) << "blasters do nothing at 100 km";

    // A target crossing at full speed: ω = 120 / (ship radius + distance + 150) at 5 km.
    graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
    misc = vectors(100, 90, std::nullopt, 5.0);
    const XDef timeAxis = graph.xDefs()[1];
    const auto atFive = graph.getPoint(30, misc, timeAxis, dpsAxis, src, &tgt);
    const double omega = 120.0 / (*src.getRadius() + 5000 + 150);
    double expected = 1.01505 * droneDps;  // Hammerheads outrun the target and hit with chance 1
    for (auto* gun : guns) {
        const double chance = morvast::calculateRangeFactor(*gun->maxRange(), *gun->falloff(), 5000.0, false) *
                              std::pow(0.5, std::pow(omega * gun->getModifiedItemAttr("optimalSigRadius") /
                                                         (gun->getModifiedItemAttr("trackingSpeed") * 300),
                                                     2));
        expected += gun->getDps().total() * calcTurretMult(chance);
    }
    ASSERT_TRUE(atFive);
    EXPECT_NEAR(*atFive, expected, 1e-6 * expected);
}

TEST_F(RealFitGraphs, IdealTargetAndNoDistance) {
    auto fit = megathron();
    FitDamageStatsGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper ideal(morvast::TargetProfile::getIdeal());
    const double full = 1.01505 * (fit->getWeaponDps().total() + fit->getDroneDps().total());
    // Without a distance every weapon hits fully whatever the speeds.
    std::vector<InputData> misc = vectors(100, 90);
    misc.erase(misc.begin() + 2);  // the target speed is the main input
    TargetWrapper fast(battlecruiserProfile());
    const Line speeds = graph.getPlotPoints({"tgtSpeed", "%", {0.0, 100.0}, {}}, misc, graph.xDefs()[2], graph.yDefs()[0], src, &fast);
    EXPECT_NEAR(speeds.xs.back(), 120, 1e-9);
    for (const auto& y : speeds.ys) EXPECT_NEAR(*y, full, 1e-6);
    // The ideal target has no speed: its percent axis cannot be converted back and is drawn flat.
    const Line flat = graph.getPlotPoints({"tgtSpeed", "%", {0.0, 100.0}, {}}, misc, graph.xDefs()[3], graph.yDefs()[0], src, &ideal);
    EXPECT_EQ(flat.xs, (std::vector<double>{0, 100}));
    EXPECT_NEAR(*flat.ys[0], full, 1e-6);
}

TEST_F(RealFitGraphs, DronesFollowingTheAttackerUseTheirRange) {
    auto fit = megathron();
    FitDamageStatsGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(battlecruiserProfile());
    auto* drones = fit->activeDronesIter().front();
    const double droneDps = drones->getDps().total();
    const double metres = 15000;
    std::vector<InputData> misc = vectors(0, 0, std::nullopt, metres / 1000);
    // The guns' factors carry 7 significant digits, so the drones' part is known to 1e-3.
    auto dronePart = [&] {
        graph.clearCache(service::GraphCacheCleanupReason::optionChanged);
        double guns = 0;
        for (auto* gun : fit->activeModulesIter())
            guns += gun->getDps().total() *
                    calcTurretMult(morvast::calculateRangeFactor(*gun->maxRange(), *gun->falloff(), metres, false));
        return *graph.getPoint(30, misc, graph.xDefs()[1], graph.yDefs()[0], src, &tgt) - guns;
    };
    // Mode auto: the Hammerheads outrun the resting target and hit fully.
    EXPECT_NEAR(dronePart(), 1.01505 * droneDps, 1e-3);
    // Following the attacker, they shoot from the attacker's side at their own range.
    service::GraphSettings::getInstance().set("mobileDroneMode", 2);
    const double fromAttacker = metres + *src.getRadius() - drones->getModifiedItemAttr("radius");
    const double chance = morvast::calculateRangeFactor(drones->maxRange().value_or(0), drones->falloff().value_or(0),
                                                        fromAttacker, false);
    EXPECT_NEAR(dronePart(), droneDps * calcTurretMult(chance), 1e-3);
    EXPECT_LT(dronePart(), 1.01505 * droneDps);
}

TEST_F(RealFitGraphs, ResistsReduceEachDamageTypeWhenNotIgnored) {
    auto fit = megathron();
    service::GraphSettings::getInstance().set("ignoreResists", false);
    FitDamageStatsGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(battlecruiserProfile());
    EXPECT_EQ(graph.yDefs()[0].label, "Effective DPS");
    EXPECT_EQ(graph.tgtExtraCols().front(), "Target Resists");
    const auto y = graph.getPoint(0, vectors(0, 0), graph.xDefs()[0], graph.yDefs()[0], src, &tgt);
    const auto total = fit->getTotalDps();
    const double expected =
        1.01505 * (total.rawEm() * 0.8 + total.rawThermal() * 0.7 + total.rawKinetic() * 0.6 + total.rawExplosive() * 0.5);
    ASSERT_TRUE(y);
    EXPECT_NEAR(*y, expected, 1e-6 * expected);
}

TEST_F(RealFitGraphs, DamageOverTimeDropsDuringReloadsAndInflictsVolleys) {
    auto fit = megathron();
    FitDamageStatsGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    TargetWrapper tgt(battlecruiserProfile());
    const XDef timeAxis = graph.xDefs()[1];
    const auto misc = vectors(0, 0);
    std::vector<InputData> withoutTime = misc;
    withoutTime.erase(withoutTime.begin() + 4);
    const Line dps = graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, withoutTime, timeAxis, graph.yDefs()[0], src, &tgt);
    const double weaponDps = fit->getWeaponDps().total(), droneDps = fit->getDroneDps().total();
    // Nothing before the first cycles at 0, then the statistics' figure.
    ASSERT_GE(dps.size(), 2u);
    EXPECT_EQ(dps.xs[0], 0);
    EXPECT_EQ(*dps.ys[0], 0);
    EXPECT_EQ(dps.xs[1], 0);
    EXPECT_NEAR(*dps.ys[1], 1.01505 * (weaponDps + droneDps), 1e-6);
    EXPECT_EQ(dps.xs.back(), 300);
    // The blasters run dry within 300 s and reload: the drones alone in the gap.
    morvast::Module* gun = fit->activeModulesIter().front();
    const double cycle = gun->rawCycleTime() / 1000;
    ASSERT_LT(gun->numShots() * cycle, 300);
    const bool reloadGap = std::any_of(dps.ys.begin(), dps.ys.end(), [&](const auto& y) {
        return std::abs(*y - 1.01505 * droneDps) < 1e-6;
    });
    EXPECT_TRUE(reloadGap);
    // Damage inflicted at 10.5 s: every volley landed by then, the first at 0.
    const auto dmgAxis = graph.yDefs()[2];
    const auto inflicted = graph.getPoint(10.5, misc, timeAxis, dmgAxis, src, &tgt);
    auto* drones = fit->activeDronesIter().front();
    const double droneCycle = drones->getCycleParameters()->averageTime() / 1000;
    const double expected = 1.01505 * (6 * (std::floor(10.5 / cycle) + 1) * gun->getVolley().total() +
                                       (std::floor(10.5 / droneCycle) + 1) * drones->getVolley().total());
    ASSERT_TRUE(inflicted);
    EXPECT_NEAR(*inflicted, expected, 1e-6 * expected);
    // Inflicted damage needs a time on the distance axis.
    EXPECT_THROW(graph.getPlotPoints({"distance", "km", {0.0, 10.0}, {}}, withoutTime, graph.xDefs()[0], dmgAxis, src, &tgt),
                 GraphError);
}

TEST_F(RealFitGraphs, CapacitorCurveFollowsTheSimulatorTrace) {
    auto fit = megathron(true);
    FitCapacitorGraph graph;
    SourceWrapper src(fit, service::GraphColor::blue);
    const double c = fit->ship()->getModifiedItemAttr("capacitorCapacity");
    const double t = fit->ship()->getModifiedItemAttr("rechargeRate") / 1000;
    const XDef timeAxis = graph.xDefs()[0];
    const YDef amountAxis = graph.yDefs()[0];
    const std::vector<InputData> start = {{"capAmountT0", "%", {}, 100.0}, {"useCapsim", std::nullopt, {}, 1.0}};
    const Line line = graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, start, timeAxis, amountAxis, src);
    const auto& trace = fit->getCapSimData(c);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(line.xs.front(), 0);
    EXPECT_NEAR(*line.ys.front(), c, 1e-9);
    // Between activations the line is the recharge curve from the last trace entry.
    std::size_t steps = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double x = line.xs[i];
        const auto before = std::find_if(trace.rbegin(), trace.rend(), [&](const auto& e) { return e.first < x; });
        if (line.xs[i - 1] == x) {
            ++steps;  // the activation at x: the amount just after it
            continue;
        }
        const double fromT = before == trace.rend() ? 0 : before->first;
        const double fromA = before == trace.rend() ? c : before->second;
        EXPECT_NEAR(*line.ys[i], calculateCapAmount(c, t, fromA, x - fromT), 1e-6 * c) << x;
    }
    EXPECT_GT(steps, 0u);
    // Without the simulator: C × (1 + e^(−5t/T) × (√(a0/C) − 1))² from a quarter.
    graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
    const std::vector<InputData> plain = {{"capAmountT0", "%", {}, 25.0}, {"useCapsim", std::nullopt, {}, 0.0}};
    const Line curve = graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, plain, timeAxis, amountAxis, src);
    ASSERT_EQ(curve.size(), 201u);
    for (std::size_t i = 0; i < curve.size(); i += 20)
        EXPECT_NEAR(*curve.ys[i], c * std::pow(1 + std::exp(-5 * curve.xs[i] / t) * (0.5 - 1), 2), 1e-9 * c);
    // The amount axis in percent: a straight line from 0 to C.
    const Line percent = graph.getPlotPoints({"capAmount", "%", {0.0, 100.0}, {}}, {}, graph.xDefs()[2], amountAxis, src);
    EXPECT_NEAR(*percent.ys.back(), c, 1e-9);
    EXPECT_NEAR(percent.xs.back(), 100, 1e-9);
}

TEST_F(RealFitGraphs, LockTimeMobilityAndWarpOfARealHull) {
    auto fit = megathron(true);
    SourceWrapper src(fit, service::GraphColor::green);
    auto* ship = fit->ship();
    // Lock time: 40000 / r / asinh(sig)², from a signature limited to 1 m at least.
    FitLockTimeGraph lock;
    const double r = ship->getModifiedItemAttr("scanResolution");
    const Line lockLine = lock.getPlotPoints({"tgtSigRad", "m", {0.0, 500.0}, {}}, {}, lock.xDefs()[0], lock.yDefs()[0], src);
    EXPECT_EQ(lockLine.xs.front(), 1);
    for (std::size_t i = 0; i < lockLine.size(); i += 25)
        EXPECT_NEAR(*lockLine.ys[i], std::min(1800.0, 40000 / r / std::pow(std::asinh(lockLine.xs[i]), 2)), 1e-9);
    // The enemy's lock time on this hull over its scan resolution, without dampeners.
    FitEcmBurstScanresDampsGraph ecm;
    const double sig = ship->getModifiedItemAttr("signatureRadius");
    const Line enemyLock = ecm.getPlotPoints({"tgtScanRes", "mm", {0.5, 1000.0}, {}},
                                             {{"tgtDps", std::nullopt, {}, 200.0}, {"applyDamps", std::nullopt, {}, 0.0}},
                                             ecm.xDefs()[1], ecm.yDefs()[1], src);
    EXPECT_EQ(enemyLock.xs.front(), 1) << "a scan resolution of 0.5 is taken as 1";
    for (std::size_t i = 0; i < enemyLock.size(); i += 40)
        EXPECT_NEAR(*enemyLock.ys[i], *morvast::calculateLockTime(enemyLock.xs[i], sig), 1e-9);
    // Mobility with the microwarpdrive running.
    FitMobilityGraph mobility;
    const double v = ship->getModifiedItemAttr("maxVelocity");
    const double tau = ship->getModifiedItemAttr("agility") * ship->getModifiedItemAttr("mass") / 1e6;
    const Line speed = mobility.getPlotPoints({"time", "s", {0.0, 30.0}, {}}, {}, mobility.xDefs()[0], mobility.yDefs()[0], src);
    for (std::size_t i = 0; i < speed.size(); i += 40)
        EXPECT_NEAR(*speed.ys[i], v * (1 - std::exp(-speed.xs[i] / tau)), 1e-9 * v);
    // Warp time: the sub-warp speed without the microwarpdrive, the fit left as it was.
    auto projected = std::make_shared<morvast::Module>(morvast::db::getItem(26914));  // Large Remote Armor Repairer II
    projected->setState(FittingModuleState::ACTIVE);
    fit->addProjectedModule(projected);
    auto projectedDrones = std::make_shared<morvast::Drone>(morvast::db::getItem(kHammerheadII));
    projectedDrones->amount = 2;
    projectedDrones->amountActive = 2;
    fit->addProjectedDrone(projectedDrones);
    fit->clear();
    fit->calculateModifiedAttributes();
    FitWarpTimeGraph warp;
    auto* mwd = fit->activeModulesIter()[6];
    ASSERT_EQ(mwd->item()->ID, kMwdII);
    const double before = fit->maxSpeed();
    const double subwarp = warp.subwarpSpeedCache.getSubwarpSpeed(src);
    mwd->setState(FittingModuleState::ONLINE);
    projected->setState(FittingModuleState::ONLINE);
    projectedDrones->amountActive = 0;
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(subwarp, fit->maxSpeed());
    mwd->setState(FittingModuleState::ACTIVE);
    projected->setState(FittingModuleState::ACTIVE);
    projectedDrones->amountActive = 2;
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_LT(subwarp, before);
    EXPECT_EQ(projected->state(), FittingModuleState::ACTIVE);
    EXPECT_EQ(projectedDrones->amountActive, 2);
    warp.clearCache(service::GraphCacheCleanupReason::fitChanged, fit->ID);
    EXPECT_DOUBLE_EQ(warp.subwarpSpeedCache.getSubwarpSpeed(src), subwarp);
    EXPECT_EQ(mwd->state(), FittingModuleState::ACTIVE);
    EXPECT_DOUBLE_EQ(fit->maxSpeed(), before);
    const Line warpLine = warp.getPlotPoints({"distance", "AU", {0.0, 50.0}, {}}, {}, warp.xDefs()[0], warp.yDefs()[0], src);
    ASSERT_EQ(warpLine.size(), 501u);
    EXPECT_NEAR(warpLine.xs.back(), std::min(50.0, fit->maxWarpDistance()), 1e-9);
    const double w = fit->warpSpeed();
    for (std::size_t i = 0; i < warpLine.size(); i += 100)
        EXPECT_NEAR(*warpLine.ys[i], *calculate_time_in_warp(w, subwarp, warpLine.xs[i] * AU_METERS), 1e-9);
    EXPECT_EQ(mwd->state(), FittingModuleState::ACTIVE);
}

}  // namespace
}  // namespace altrix::graphs
