// Tables of points worked out by hand from the formulas: turret chance to hit over distance
// and angular speed, missile application over target speed and signature, lock time over scan
// resolution, warp time over distance, mobility over time, the capacitor recharge curve.

#include "graphs/data/capacitor/graph.h"
#include "graphs/data/ecmBurstScanresDamps/graph.h"
#include "graphs/data/fitDamageStats/calc/application.h"
#include "graphs/data/mobility/graph.h"
#include "graphs/data/warpTime/graph.h"
#include "graphs/style.h"
#include "morvast/calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace altrix::graphs {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A large turret: optimal 10 km, falloff 5 km, tracking 0.05 rad/s, optimal signature 40000
// (so the tracking term is (ω × 40000 / (0.05 × 400))² = (2000 ω)² against a 400 m target).
double largeTurret(std::optional<double> distance, double tgtSpeed, double tgtAngle = 90) {
    return calcTurretChanceToHit(0, 0, 0, 10000, 5000, 0.05, 40000, distance, tgtSpeed, tgtAngle, 0, 400);
}

TEST(TurretChanceToHit, OverDistance) {
    struct Row {
        std::optional<double> distance;
        double chance;
    };
    const Row rows[] = {
        {std::nullopt, 1.0},
        {0, 1.0},
        {10000, 1.0},               // at optimal
        {15000, 0.5},               // one falloff: 0.5^1
        {20000, 0.0625},            // two: 0.5^4
        {25000, 0.001953125},       // three: 0.5^9
        {30000, 1.52587890625e-05}, // four: 0.5^16, not cut off (unrestricted)
    };
    for (const auto& r : rows) EXPECT_NEAR(largeTurret(r.distance, 0), r.chance, 1e-12) << r.distance.value_or(-1);
}

TEST(TurretChanceToHit, OverAngularSpeed) {
    // At 10 km (inside optimal) a target crossing at v m/s has ω = v / 10000.
    struct Row {
        double speed;
        double chance;
    };
    const Row rows[] = {
        {0, 1.0},
        {2.5, std::pow(0.5, 0.25)},  // ω 0.00025: (2000 ω)² = 0.25
        {5, 0.5},                    // ω 0.0005: exponent 1
        {10, 0.0625},                // ω 0.001: exponent 4
        {20, std::pow(0.5, 16)},     // ω 0.002: exponent 16
    };
    for (const auto& r : rows) EXPECT_NEAR(largeTurret(10000, r.speed), r.chance, 1e-12) << r.speed;
    // Heading straight at the turret (angle 0): no transversal speed.
    EXPECT_DOUBLE_EQ(largeTurret(10000, 20, 0), 1.0);
    // Range and tracking multiply: one falloff out (ω = 5 / 15000) gives 0.5 × 0.5^((2/3)²).
    EXPECT_NEAR(largeTurret(15000, 5), 0.5 * std::pow(0.5, 4.0 / 9), 1e-12);
    // A moving target at a centre distance of 0: infinite angular speed, no hit.
    EXPECT_EQ(calcTurretChanceToHit(0, 0, 0, 10000, 5000, 0.05, 40000, 0.0, 100, 90, 0, 400), 0.0);
    // No tracking at all: the limit values, not a division by zero.
    EXPECT_EQ(calcTrackingFactor(0, 40000, 0.001, 400), 0.0);
    EXPECT_EQ(calcTrackingFactor(0, 40000, 0, 400), 1.0);
    EXPECT_EQ(calcTrackingFactor(0.05, 40000, 0.001, 0), 0.0);
}

TEST(TurretChanceToHit, DamageMultiplierWithWreckingHits) {
    EXPECT_NEAR(calcTurretMult(1.0), 1.01505, 1e-12);
    EXPECT_NEAR(calcTurretMult(0.5), 0.39505, 1e-12);
    EXPECT_NEAR(calcTurretMult(0.005), 0.015, 1e-12);
    EXPECT_EQ(calcTurretMult(0), 0.0);
}

TEST(TurretChanceToHit, RemembersOnlyRecentArgumentsAndNeverAnswersWrong) {
    // Far more argument sets than the tables keep, then the first ones again.
    for (int i = 0; i < 1500; ++i) {
        calcTurretMult(i / 1500.0);
        calcTurretChanceToHit(0, 0, 0, 10000, 5000, 0.05, 40000, 10000.0 + i, 5, 90, 0, 400);
        calcMissileFactor(100, 100, 0.5, i, 100);
    }
    EXPECT_NEAR(largeTurret(15000, 0), 0.5, 1e-12);
    EXPECT_NEAR(calcTurretMult(0.5), 0.39505, 1e-12);
    EXPECT_NEAR(calcMissileFactor(100, 100, 0.5, 400, 100), 0.5, 1e-12);
    // No distance and distance 0 are different arguments.
    EXPECT_EQ(largeTurret(std::nullopt, 100), 1.0);
    EXPECT_LT(largeTurret(0.0, 100), 1.0);
}

TEST(MissileApplication, OverTargetSpeedAndSignature) {
    // Explosion radius 100 m, explosion velocity 100 m/s, reduction exponent 0.5.
    struct Row {
        double speed, sig, factor;
    };
    const Row rows[] = {
        {0, 50, 0.5},                    // signature term: 50 / 100
        {0, 200, 1.0},                   // capped at 1
        {100, 100, 1.0},                 // velocity term (100 × 100 / (100 × 100))^0.5
        {400, 100, 0.5},                 // (0.25)^0.5
        {400, 200, std::sqrt(0.5)},      // (0.5)^0.5
        {1600, 100, 0.25},               // (1/16)^0.5 below the signature term
        {400, kInf, 1.0},                // the ideal target
    };
    for (const auto& r : rows)
        EXPECT_NEAR(calcMissileFactor(100, 100, 0.5, r.speed, r.sig), r.factor, 1e-12) << r.speed << " " << r.sig;
    // An explosion radius of 0 applies fully, also against a moving target.
    EXPECT_EQ(calcMissileFactor(0, 100, 0.5, 400, 100), 1.0);
    EXPECT_NEAR(calcAggregatedDrf(0.882, 5.5), std::log(0.882) / std::log(5.5), 1e-12);
    EXPECT_EQ(calcAggregatedDrf(0.5, 1.0), 1.0);
    EXPECT_EQ(calcBombFactor(400, 100), 0.25);
    EXPECT_EQ(calcBombFactor(0, 100), 1.0);
}

TEST(LockTime, OverScanResolution) {
    // 40000 / r / asinh(sig)², at most 1800 s.
    struct Row {
        double scanRes, sig, seconds;
    };
    const Row rows[] = {
        {300, 100, 40000.0 / 300 / std::pow(std::asinh(100.0), 2)},  // about 4.75
        {100, 1, 40000.0 / 100 / std::pow(std::asinh(1.0), 2)},      // about 514.9
        {10, 1, 1800},
        {1000, 400, 40000.0 / 1000 / std::pow(std::asinh(400.0), 2)},
    };
    for (const auto& r : rows) EXPECT_NEAR(*morvast::calculateLockTime(r.scanRes, r.sig), r.seconds, 1e-9);
    EXPECT_NEAR(rows[0].seconds, 4.75, 0.01);
    EXPECT_NEAR(rows[1].seconds, 514.9, 0.05);
}

TEST(WarpTime, OverDistance) {
    // W = 3 AU/s, V = 1000 m/s: ka 3, kd 1, drop-out 100 m/s, full speed after 4 AU.
    const double au = AU_METERS;
    struct Row {
        double meters, seconds;
    };
    const Row rows[] = {
        {0, 0},
        {100 * au, 32 + std::log(au) / 3 + std::log(3 * au / 100)},  // about 62.80
        {4 * au, std::log(au) / 3 + std::log(3 * au / 100)},         // no cruise
        {1e6, std::log(750000.0 / 3) / 3 + std::log(750000.0 / 100)}, // peak 750 km/s, about 13.07
    };
    for (const auto& r : rows) EXPECT_NEAR(*calculate_time_in_warp(3, 1000, r.meters), r.seconds, 1e-9);
    EXPECT_NEAR(rows[1].seconds, 62.80, 0.01);
    EXPECT_NEAR(rows[3].seconds, 13.07, 0.01);
    // No sub-warp speed: no drop-out speed and no point, not infinity.
    EXPECT_FALSE(calculate_time_in_warp(3, 0, 1e6));
    EXPECT_FALSE(calculate_time_in_warp(0, 1000, 1e6));
}

TEST(Mobility, OverTime) {
    // v 100 m/s, mass 2,000,000 kg, agility 0.5: τ = 1 s.
    const Mobility m{100, 2e6, 0.5};
    struct Row {
        double t, speed, distance;
    };
    const Row rows[] = {
        {0, 0, 0},
        {std::log(2.0), 50, 100 * std::log(2.0) - 50},
        {1, 100 * (1 - std::exp(-1.0)), 100 * std::exp(-1.0)},
        {10, 100 * (1 - std::exp(-10.0)), 1000 + 100 * std::exp(-10.0) - 100},
    };
    for (const auto& r : rows) {
        EXPECT_NEAR(m.speed(r.t), r.speed, 1e-9) << r.t;
        EXPECT_NEAR(m.distance(r.t), r.distance, 1e-9) << r.t;
        EXPECT_NEAR(m.momentum(r.t), r.speed * 2e6, 1e-3) << r.t;
    }
    // A target of the same mass gets the source's speed, a very light one twice that.
    EXPECT_NEAR(*m.bumpSpeed(1, 2e6), m.speed(1), 1e-9);
    EXPECT_NEAR(*m.bumpSpeed(1, 1e-3), 2 * m.speed(1), 1e-6);
    EXPECT_NEAR(*m.bumpDistance(1, 2e6, 0.015), m.speed(1) * 2 * 0.015, 1e-9);
    EXPECT_FALSE(m.bumpSpeed(1, std::nullopt));
    // No agility: the top speed at once, not a division by zero.
    const Mobility rigid{100, 2e6, 0};
    EXPECT_EQ(rigid.speed(1), 100);
    EXPECT_EQ(rigid.distance(2), 200);
}

TEST(CapacitorRecharge, Curve) {
    // C 1000 GJ, T 200 s from empty: C × (1 − e^(−5t/T))².
    for (double t : {0.0, 20.0, 40.0, 100.0, 200.0})
        EXPECT_NEAR(calculateCapAmount(1000, 200, 0, t), 1000 * std::pow(1 - std::exp(-5 * t / 200), 2), 1e-9);
    EXPECT_NEAR(calculateCapAmount(1000, 200, 0, 200) / 1000, 0.9866, 1e-4);
    EXPECT_EQ(calculateCapAmount(1000, 200, 1000, 50), 1000);
    EXPECT_EQ(calculateCapRegen(1000, 200, 1000), 0);
    EXPECT_NEAR(calculateCapRegen(1000, 200, 250), 2.5 * 1000 / 200, 1e-12);
    // No capacitor or no recharge time: the limits.
    EXPECT_EQ(calculateCapAmount(0, 200, 0, 10), 0);
    EXPECT_EQ(calculateCapRegen(1000, 0, 250), 0);
}

TEST(EcmBurst, InflictedDamage) {
    // Lock time 40000 / 1000 / asinh(100)² ≈ 1.0 s; uptime 30 − L − 1.
    const double lock = 40000.0 / 1000 / std::pow(std::asinh(100.0), 2);
    const double up = 30 - lock - 1;
    const double down = 30 - up;
    // Plenty of hit points: every cycle lives 30 s.
    EXPECT_NEAR(*calculateInflictedDamage(100, 500, 100, 1e9, 1000, 200, 1, 3), 3 * (30 * 500 + 27 * 100), 1e-6);
    // Hit points for half the first uptime: only that cycle, cut short.
    const double ehp = up * 200 / 2;
    const double alive = down + up / 2;
    EXPECT_NEAR(*calculateInflictedDamage(100, 500, 100, ehp, 1000, 200, 1, 3), alive * 500 + (alive - 3) * 100, 1e-6);
    EXPECT_EQ(*calculateInflictedDamage(100, 500, 100, 1e9, 1000, 200, 1, 0), 0);
    EXPECT_NEAR(*calculateInflictedDamage(100, 500, 0, 1e9, 1000, 200, 1, 2.9), 2 * 30 * 500, 1e-6);
    EXPECT_FALSE(calculateInflictedDamage(100, 500, 100, 1e9, 1000, 0, 1, 3));
}

TEST(Styles, ColoursThroughLightness) {
    const auto red = lineColor(service::GraphColor::red, std::nullopt);
    EXPECT_NEAR(red[0], 1, 1e-12);
    EXPECT_NEAR(red[1], 0, 1e-12);
    const auto dark = lineColor(service::GraphColor::red, service::GraphLightness::dark);
    EXPECT_NEAR(dark[0], 0.525, 1e-12);
    EXPECT_NEAR(dark[1], 0.175, 1e-12);
    const auto bright = lineColor(service::GraphColor::red, service::GraphLightness::bright);
    EXPECT_NEAR(bright[0], 0.875, 1e-12);
    EXPECT_NEAR(bright[2], 0.625, 1e-12);
    const auto hsv = hsl_to_hsv(darken({0, 1, 0.5}));
    EXPECT_NEAR(hsv[1], 2.0 / 3, 1e-12);
    EXPECT_EQ(STYLES()[1].second.iconName(0.3), "style_dashed_white");
    EXPECT_EQ(STYLES()[1].second.iconName(0.31), "style_dashed_black");
}

}  // namespace
}  // namespace altrix::graphs
