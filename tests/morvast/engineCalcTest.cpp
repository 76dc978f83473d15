/*
 * Checks the engine's arithmetic: stacking penalties, multipliers built from groups, range factors
 * and lock times. Tables of cases hold worked-out numbers that are compared within a small
 * tolerance. Stacking is also run on random lists against penalisedByTheRule, a plain second
 * implementation, and there the two results must be equal to the last bit.
 */
#include "morvast/calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace morvast;

namespace {

TEST(EngineCalc, StackingPenaltyFactors) {
    const double expected[] = {1.0, 0.869120, 0.570583, 0.282955, 0.105993, 0.029991};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(stackingPenaltyFactor(i), expected[i], 5e-7) << i;
    // The value is about 3e-98, so a tolerance of 1e-300 in effect demands the exact double.
    EXPECT_NEAR(stackingPenaltyFactor(40), std::exp(-1600 / 7.1289), 1e-300);
}

TEST(EngineCalc, CalculateMultiplier) {
    struct Case {
        const char* name;
        StackingGroups groups;
        double expected;
    };
    // Each group is penalised apart and the results are multiplied, so two lone 0.5 give 0.25,
    // while two in one group give 0.5 * (1 - 0.5 * 0.869120) = 0.282720. An increase and a
    // decrease in the same group do not weaken each other: 1.3 * 0.7 = 0.91.
    const std::vector<Case> cases{
        {"empty", {}, 1.0},
        {"two groups of one 0.5", {{"a", {{0.5, std::nullopt}}}, {"b", {{0.5, 10}}}}, 0.25},
        {"one group of two 0.5", {{"a", {{0.5, std::nullopt}, {0.5, std::nullopt}}}}, 0.282720},
        {"ones dropped", {{"a", {{1.0, std::nullopt}, {1.5, std::nullopt}, {1.5, std::nullopt}}}}, 2.151840},
        {"mixed directions", {{"a", {{1.3, std::nullopt}, {0.7, std::nullopt}}}}, 0.91},
    };
    for (const auto& c : cases) EXPECT_NEAR(calculateMultiplier(c.groups), c.expected, 5e-7) << c.name;
}

// The rule as stated, with the standard stable algorithms: increases and decreases apart (ones
// dropped), each by distance from 1, largest first, ties in given order; the i-th counts
// 1 + (m - 1) * factor(i).
double penalisedByTheRule(double value, std::vector<double> ms) {
    std::vector<double> up, down;
    for (double m : ms) {
        if (m > 1.0) up.push_back(m);
        if (m < 1.0) down.push_back(m);
    }
    auto byStrength = [](double a, double b) { return std::fabs(a - 1.0) > std::fabs(b - 1.0); };
    std::stable_sort(up.begin(), up.end(), byStrength);
    std::stable_sort(down.begin(), down.end(), byStrength);
    // A floating-point product depends on the order of its factors, so the exact comparison needs
    // increases before decreases, strongest first in each.
    for (std::size_t i = 0; i < up.size(); ++i) value *= 1.0 + (up[i] - 1.0) * stackingPenaltyFactor(i);
    for (std::size_t i = 0; i < down.size(); ++i) value *= 1.0 + (down[i] - 1.0) * stackingPenaltyFactor(i);
    return value;
}

// Short lists and long ones (past the in-place limit) give, bit for bit, what the rule gives:
// lists with repeated values, exact ones, one direction only, and of every length up to 48.
TEST(EngineCalc, StackingPenaltiesFollowTheRuleForEveryListLength) {
    std::mt19937 rng(29);
    const double few[] = {1.0, 1.05, 1.1, 1.25, 0.95, 0.9, 0.75, 0.5, 2.0};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(few) - 1);
    std::uniform_real_distribution<double> any(0.3, 1.8);
    for (std::size_t n = 0; n <= 48; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::vector<double> ms(n);
            for (double& m : ms) {
                // Rounds 3, 11 and 19 give lists of ones only, which must leave the value
                // untouched; rounds 7 and 15 clamp draws above 1 down to 1.
                switch (round % 4) {
                    case 0: m = few[pick(rng)]; break;       // ties and ones
                    case 1: m = any(rng); break;              // all different
                    case 2: m = 1.0 + std::fabs(any(rng) - 1.0); break;  // increases only
                    default: m = round % 8 == 3 ? 1.0 : std::min(1.0, any(rng)); break;  // decreases, ones
                }
            }
            // The call gets a copy, so the rule sees the list in its given order whatever happens
            // to the array.
            std::vector<double> scratch = ms;
            const double got = applyStackingPenalties(123.5, scratch.data(), scratch.size());
            EXPECT_EQ(got, penalisedByTheRule(123.5, ms)) << "length " << n << ", round " << round;
        }
    }
}

TEST(EngineCalc, CalculateRangeFactor) {
    struct Case {
        double optimal, falloff;
        std::optional<double> distance;
        bool restricted;
        double expected;
    };
    // Past the optimal distance the factor is 0.5 raised to the square of (distance - optimal) /
    // falloff: at 20 that is 0.5^4 = 0.0625. Restricted cases drop to 0 beyond three falloffs, and
    // with zero falloff they drop right after the optimal distance.
    const std::vector<Case> cases{
        {10, 5, std::nullopt, true, 1.0},
        {10, 5, 5, true, 1.0},
        {10, 5, 15, true, 0.5},
        {10, 5, 20, true, 0.0625},
        {10, 5, 25, true, std::pow(0.5, 9.0)},  // exactly three falloffs still applies
        {10, 5, 26, true, 0.0},
        {10, 5, 26, false, std::pow(0.5, 3.2 * 3.2)},
        {10, 0, 10, true, 1.0},
        {10, 0, 11, true, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(calculateRangeFactor(c.optimal, c.falloff, c.distance, c.restricted), c.expected, 1e-12)
            << c.optimal << "/" << c.falloff << "@" << c.distance.value_or(-1);
    EXPECT_NEAR(calculateRangeFactor(10, 5, 26, false), 0.000827, 5e-7);
}

TEST(EngineCalc, CalculateLockTime) {
    // Zero or missing input gives no time at all, not an infinite one.
    EXPECT_EQ(calculateLockTime(0, 100), std::nullopt);
    EXPECT_EQ(calculateLockTime(100, 0), std::nullopt);
    EXPECT_EQ(calculateLockTime(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(calculateLockTime(100, std::nullopt), std::nullopt);
    // The formula alone would give more than 1e12 here; the result is capped at 1800.
    EXPECT_EQ(calculateLockTime(1e-9, 100), 1800.0);
    double a = std::asinh(125.0);
    EXPECT_NEAR(*calculateLockTime(300, 125), 40000.0 / 300 / (a * a), 1e-12);
}

}  // namespace
