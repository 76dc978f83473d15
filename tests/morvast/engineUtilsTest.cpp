/*
 * Tests the engine's helpers for rounding and number text, damage and repair values, cycle
 * sequences, spool-up and the marker for arguments not given. The rounding and text functions are
 * compared with std::to_chars on thousands of values, since that prints the exact binary value and
 * so serves as the reference. The other tests use small cases that can be worked out by hand.
 * Random generators have fixed seeds, so a failing value can be met again.
 */
#include "morvast/utils/cycles.h"
#include "morvast/utils/default.h"
#include "morvast/utils/float.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using namespace morvast;
using namespace morvast::utils;

namespace {

// The four amounts are the shares taken off each damage type, so 0.25 for em turns 10 into 7.5.
// The hp value is what relative breacher damage is measured against.
struct Profile : DamageProfile {
    Profile(double em, double th, double kin, double exp, double hp) : r{em, th, kin, exp}, hitPoints(hp) {}
    double r[4];
    double hitPoints;
    double emAmount() const override { return r[0]; }
    double thermalAmount() const override { return r[1]; }
    double kineticAmount() const override { return r[2]; }
    double explosiveAmount() const override { return r[3]; }
    double hp() const override { return hitPoints; }
};

TEST(FloatHelpers, RoundingToDecimals) {
    struct Case {
        double value;
        int ndigits;
        double expected;
    };
    // Ties are judged on the exact binary value: 0.125 is a true half and goes to the even 0.12,
    // while 2.675 is stored slightly below the half and gives 2.67. Negative digit counts round to
    // tens or hundreds, where 1250 is a tie and goes to 1200.
    const std::vector<Case> cases{
        {0.125, 2, 0.12},       {0.375, 2, 0.38},      {12.345, 2, 12.35},  {2.675, 2, 2.67},
        {2.5, 0, 2.0},          {3.5, 0, 4.0},         {-2.5, 0, -2.0},     {12345.678, -2, 12300.0},
        {1250.0, -2, 1200.0},   {1350.0, -2, 1400.0},  {4.0, -1, 0.0},      {6.0, -1, 10.0},
        {51.0, -2, 100.0},      {50.0, -2, 0.0},       {0.0, 3, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.value, c.ndigits), c.expected) << c.value << " " << c.ndigits;
}

// The quick rounding agrees with printing the exact binary value ("%.Nf", which rounds exact
// halves to even) and reading it back, on exact halves, values just beside them, negative
// values and values over many magnitudes.
TEST(FloatHelpers, RoundingAgreesWithPrintingTheExactValue) {
    std::vector<double> values{0.125,      0.375,    2.5,         3.5,       2.675,   1.005,      0.045,
                               12.345,     1e-7,     123456.785,  0.5,       1.5,     4503599627.25,
                               0x1p49 + 0.5, 0x1p49 - 0.5, 0x1p50 - 1, 0x1p-900, 9.995, 99.95, 1e15 + 0.5};
    // Takes the nearest doubles on both sides of each value, where a rounding that is off by the
    // last bit would go the wrong way.
    for (double tie : {0.5, 1.5, 2.25, 0.125, 10.05}) {
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 100.0));
    }
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 14);
    for (int i = 0; i < 4000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Decimals cut from random doubles: exact halves and near-halves at every scale.
    for (int i = 0; i < 2000; ++i) {
        const int places = i % 9;
        // For example, a drawn 1.5 with two places gives 1500000.5 / 100 = 15000.005, a value at
        // or right beside a half in its second decimal.
        values.push_back((std::floor(mantissa(random) * 1e6) + 0.5) / std::pow(10.0, places));
    }
    // Loops over a copy, because push_back may reallocate the vector and invalidate the iterators
    // of a loop over it.
    for (double v : std::vector<double>(values)) values.push_back(-v);

    for (double v : values) {
        for (int places = 0; places <= 12; ++places) {
            // Large enough for each value used here, so the result of to_chars needs no error
            // check.
            char buf[512];
            auto printed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
            double expected = 0.0;
            std::from_chars(buf, printed.ptr, expected);
            ASSERT_EQ(roundHalfEven(v, places), expected) << v << " to " << places << " places";
            // -0.0 equals 0.0 in the check above, so the sign of a value rounded to zero has to be
            // compared by itself.
            ASSERT_EQ(std::signbit(roundHalfEven(v, places)), std::signbit(expected)) << v << " to " << places;
            EXPECT_EQ(fixedText(v, places), std::string(buf, printed.ptr)) << v << " to " << places << " places";
            std::uint64_t digits = 0;
            // A false result means the quick way does not cover this value, and digits has nothing
            // to compare.
            if (!scaledDigits(v, places, digits)) continue;
            // scaledDigits yields the digits as one integer without a sign. The printed text is
            // brought to the same form: "-0.04" becomes "004" and then "4", and text of zeros
            // alone keeps its last "0".
            std::string withoutPoint(buf + (v < 0 ? 1 : 0), printed.ptr);
            std::erase(withoutPoint, '.');
            EXPECT_EQ(std::to_string(digits), withoutPoint.substr(withoutPoint.find_first_not_of('0') == std::string::npos
                                                                      ? withoutPoint.size() - 1
                                                                      : withoutPoint.find_first_not_of('0')))
                << v << " to " << places << " places";
        }
    }
    // Signed zeros, infinity and values far too large or too small for the quick way must still
    // come out as to_chars writes them.
    for (double v : {-0.0, 0.0, 1e300, -1e-300, std::numeric_limits<double>::infinity()}) {
        char buf[512];
        auto printed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        EXPECT_EQ(fixedText(v, 2), std::string(buf, printed.ptr)) << v;
    }
    // Outside its range the quick way declines.
    std::uint64_t digits = 0;
    // The limit is on the scaled value: 1e10 with 6 places means 1e16, well past 2^50. A tiny
    // value is declined too, although fixedText can still print it.
    EXPECT_FALSE(scaledDigits(0x1p50, 0, digits));
    EXPECT_FALSE(scaledDigits(1e10, 6, digits));
    EXPECT_FALSE(scaledDigits(1.0, 23, digits));
    EXPECT_FALSE(scaledDigits(std::numeric_limits<double>::quiet_NaN(), 2, digits));
    EXPECT_FALSE(scaledDigits(std::numeric_limits<double>::infinity(), 2, digits));
    EXPECT_FALSE(scaledDigits(1e-300, 2, digits));
}

// The shortest fixed text is the one std::to_chars writes: on random doubles over many
// magnitudes, on the few-digit values the number formatter rounds to, next to the limit of the
// quick way, and on values it leaves to to_chars.
TEST(FloatHelpers, ShortestFixedTextAgreesWithToChars) {
    std::vector<double> values{0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 5.00033, 20.4444, 206.0, 0.5, 0.0001,
                               0x1p50 / 10, 0x1p50 - 0.5, 0x1p49 + 0.25, 0x1p50 + 0.5, 1e15 + 0.25, 1e20, 1e300,
                               123456789.123, 0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min()};
    std::mt19937_64 random(2929);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-5, 16);
    std::uniform_int_distribution<int> significant(1, 17);
    for (int i = 0; i < 6000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        // Each draw gives three kinds of value: one with nearly all the digits a double can hold,
        // one rounded to few or many digits, and the neighbour just below a rounded one, whose
        // text is usually long again.
        values.push_back(v);
        values.push_back(roundToPrec(v, significant(random)));
        values.push_back(std::nextafter(roundToPrec(v, 3), 0.0));
    }
    for (double v : std::vector<double>(values)) values.push_back(-v);
    for (double v : values) {
        char buf[512];
        auto printed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        // Comparing text rather than numbers lets NaN and -0.0 be checked too; as numbers, NaN is
        // unequal to itself and the two zeros are equal.
        ASSERT_EQ(shortestFixedText(v), std::string(buf, printed.ptr)) << std::string(buf, printed.ptr);
    }
}

TEST(FloatHelpers, FloatUnerr) {
    EXPECT_EQ(floatUnerr(2.3 / 0.1), 23.0);
    EXPECT_NE(2.3 / 0.1, 23.0);
    EXPECT_EQ(floatUnerr(0.1 + 0.2), 0.3);
    EXPECT_EQ(floatUnerr(0.0), 0.0);
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(floatUnerr(inf), inf);
    EXPECT_EQ(floatUnerr(123456789.0), 123456800.0);  // rounds to tens and beyond
}

// roundToPrec counts significant digits but never cuts into the whole part, so 123.45 to two
// digits gives 123 and not 120. With a third argument the number of decimals comes from that
// value: two digits of 0.5 mean two decimals, two digits of 1.0 mean one, which leaves 0.0 of
// 0.012345.
TEST(FloatHelpers, RoundToPrecAndRoundDec) {
    EXPECT_EQ(roundToPrec(123.45, 2), 123.0);
    EXPECT_EQ(roundToPrec(0.012345, 2), 0.012);
    EXPECT_EQ(roundToPrec(1500.0, 2), 1500.0);
    EXPECT_EQ(roundToPrec(0.012345, 2, 0.5), 0.01);  // precision taken from 0.5
    EXPECT_EQ(roundToPrec(0.012345, 2, 1.0), 0.0);
    EXPECT_EQ(roundDec(7.0, 2), 7.0);
    EXPECT_EQ(roundDec(1.23456, 2), 1.23);
}

TEST(DmgTypesTest, ProfileReducesAppliedValues) {
    DmgTypes d(10, 0, 0, 0);
    d.setProfile(std::make_shared<Profile>(0.25, 0, 0, 0, 1000));
    EXPECT_DOUBLE_EQ(d.em(), 7.5);
    EXPECT_DOUBLE_EQ(d.total(), 7.5);
    EXPECT_DOUBLE_EQ(d.rawEm(), 10.0);
    // total() was already read with the profile set, so changing the profile must also drop what
    // was computed with it. Null means no reduction.
    d.setProfile(nullptr);
    EXPECT_DOUBLE_EQ(d.total(), 10.0);
}

// Breacher ticks with the same time key do not add up; the strongest counts, here 150. Ticks at
// different times are summed to 250.
TEST(DmgTypesTest, BreacherTicks) {
    DmgTypes same;
    same.add_breacher(1, {100, 0});
    same.add_breacher(1, {150, 0});
    EXPECT_DOUBLE_EQ(same.pure(), 150.0);
    DmgTypes apart;
    apart.add_breacher(1, {100, 0});
    apart.add_breacher(2, {150, 0});
    EXPECT_DOUBLE_EQ(apart.pure(), 250.0);
    EXPECT_DOUBLE_EQ(apart.total(), 250.0);
    DmgTypes relative;
    // A tick deals the smaller of its absolute amount and its share of the profile's hp: min(100,
    // 0.05 * 1000) = 50. Without a profile, the absolute amount is used.
    relative.add_breacher(1, {100, 0.05});
    relative.setProfile(std::make_shared<Profile>(0, 0, 0, 0, 1000));
    EXPECT_DOUBLE_EQ(relative.pure(), 50.0);
    // Truth: only ticks is true; all zero is false.
    EXPECT_TRUE(static_cast<bool>(relative));
    EXPECT_FALSE(static_cast<bool>(DmgTypes()));
    DmgTypes zeroTick;
    // Having a tick recorded is not enough to be true; it must also deal damage.
    zeroTick.add_breacher(1, {0, 0});
    EXPECT_FALSE(static_cast<bool>(zeroTick));
}

TEST(DmgTypesTest, Arithmetic) {
    auto profile = std::make_shared<Profile>(0.5, 0, 0, 0, 1000);
    DmgTypes a(1, 2, 3, 4);
    a.setProfile(profile);
    a.add_breacher(1, {10, 0.1});
    DmgTypes b(10, 20, 30, 40);
    b.add_breacher(1, {20, 0.2});
    // The sum keeps the left side's profile and appends the right side's ticks under the same key,
    // so index 1 is the tick of b. Its em is (1 + 10) * (1 - 0.5) = 5.5.
    DmgTypes sum = a + b;
    EXPECT_DOUBLE_EQ(sum.rawKinetic(), 33.0);
    EXPECT_EQ(sum.profile(), profile);
    // Stops the test here if a tick is missing, since the next line indexes the second one.
    ASSERT_EQ(sum.breachers().at(1).size(), 2u);
    EXPECT_DOUBLE_EQ(sum.breachers().at(1)[1].absolute, 20.0);
    EXPECT_DOUBLE_EQ(sum.em(), 5.5);
    // In place: cached values are forgotten.
    double before = a.total();
    a += b;
    EXPECT_GT(a.total(), before);
    // Scaling reaches both parts of a tick, the absolute amount and the relative share, as well as
    // the four damage types.
    DmgTypes scaled = b * 2;
    EXPECT_DOUBLE_EQ(scaled.rawExplosive(), 80.0);
    EXPECT_DOUBLE_EQ(scaled.breachers().at(1)[0].relative, 0.4);
    DmgTypes divided = b / 4;
    EXPECT_DOUBLE_EQ(divided.rawEm(), 2.5);
    EXPECT_DOUBLE_EQ(divided.breachers().at(1)[0].absolute, 5.0);
    DmgTypes same = b;
    same *= 1;
    EXPECT_EQ(same, b);
    // Index 5 is the total, which includes the tick's 20 on top of the four types.
    auto v = b.values();
    EXPECT_DOUBLE_EQ(v[5], 10 + 20 + 30 + 40 + 20);
}

TEST(DmgTypesTest, EqualityAndNames) {
    // 0.1 + 0.2 and 0.3 are different doubles, so equality has to tolerate binary rounding error.
    DmgTypes a(0.1 + 0.2, 0, 0, 0), b(0.3, 0, 0, 0);
    EXPECT_EQ(a, b);
    b.add_breacher(5, {1, 0});
    EXPECT_FALSE(a == b);
    a.add_breacher(5, {2, 0});  // only the time keys are compared
    EXPECT_EQ(a, b);
    // This profile takes nothing off the four types, yet having one on one side only makes the
    // values unequal.
    a.setProfile(std::make_shared<Profile>(0, 0, 0, 0, 1));
    EXPECT_FALSE(a == b);
    EXPECT_EQ(DmgTypes::names(), (std::vector<std::string>{"em", "thermal", "kinetic", "explosive"}));
    // The flags select the short names and add "pure" at the end; the function is applied to each
    // name.
    EXPECT_EQ(DmgTypes::names(true, [](std::string_view s) { return std::string(s) + "!"; }, true),
              (std::vector<std::string>{"em!", "th!", "kin!", "exp!", "pure!"}));
    EXPECT_EQ(DmgTypes(1, 2, 3, 4).repr(), "<DmgTypes(em=1.0, thermal=2.0, kinetic=3.0, explosive=4.0, breachers=0)>");
}

// Arithmetic works on all four fields alike, and equality tolerates rounding error as it does for
// damage. The compound operators return the object itself, so a chained += and *= change acc
// twice: (0 + 1) * 3 = 3 in the first field.
TEST(RRTypesTest, ValueBehaviour) {
    RRTypes r{1, 2, 3, 4};
    RRTypes copy = r;
    copy *= 1;
    EXPECT_EQ(copy, r);
    copy /= 1;
    EXPECT_EQ(copy, r);
    EXPECT_EQ(r + r, (RRTypes{2, 4, 6, 8}));
    EXPECT_EQ(r * 0.5, (RRTypes{0.5, 1, 1.5, 2}));
    EXPECT_EQ(r / 2, (RRTypes{0.5, 1, 1.5, 2}));
    RRTypes acc;
    EXPECT_FALSE(static_cast<bool>(acc));
    (acc += r) *= 3;
    EXPECT_EQ(acc, (RRTypes{3, 6, 9, 12}));
    EXPECT_EQ((RRTypes{0.1 + 0.2, 0, 0, 0}), (RRTypes{0.3, 0, 0, 0}));
    EXPECT_EQ(RRTypes::names(), (std::vector<std::string>{"shield", "armor", "hull"}));
    // Capacitor is left out of the names by default and comes last when asked for.
    EXPECT_EQ(RRTypes::names(false).back(), "capacitor");
    EXPECT_EQ(r.repr(), "<RRTypes(shield=1.0, armor=2.0, hull=3.0, capacitor=4.0)>");
}

TEST(CyclesTest, SequenceAverageAndIteration) {
    auto burst = std::make_shared<CycleInfo>(1000, 0, 4, false);
    auto reload = std::make_shared<CycleInfo>(1000, 9000, 1, true);
    // The figures describe a single pass even though the sequence repeats forever: 4 * 1000 + 1 *
    // (1000 + 9000) = 14000 over 5 cycles, an average of 2800.
    CycleSequence seq({burst, reload}, kInfiniteCycles);
    EXPECT_DOUBLE_EQ(seq.averageTime(), 2800.0);
    EXPECT_DOUBLE_EQ(seq.cycleCount(), 5.0);
    EXPECT_DOUBLE_EQ(seq.totalTime(), 14000.0);
    // Infinite repetition: the visitor decides when to stop.
    std::vector<bool> reloads;
    // Returning false ends the walk. The twelfth call does so, in the middle of the third pass;
    // without it the loop would never finish.
    seq.iterCycles([&](double, double, bool isReload) {
        reloads.push_back(isReload);
        return reloads.size() < 12;
    });
    EXPECT_EQ(reloads, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true, false, false}));
    CycleInfo single(2000, 500, 3, false);
    EXPECT_DOUBLE_EQ(single.averageTime(), 2500.0);
    EXPECT_DOUBLE_EQ(single.totalTime(), 7500.0);
    int count = 0;
    // The visitor never asks to stop, and iterCycles reports a walk that ran to its end with true.
    EXPECT_TRUE(single.iterCycles([&](double, double, bool) { return ++count, true; }));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(single.repr(), "<CycleInfo(activeTime=2000.0, inactiveTime=500.0, quantity=3.0, isInactivityReload=False)>");
}

TEST(SpoolSupportTest, CalculateSpoolup) {
    struct Case {
        std::optional<SpoolType> type;
        double amount;
        double bonus, cycles, time;
    };
    // With a maximum of 1.0 and 0.07 per cycle, full spool takes 15 cycles, so 100 cycles are cut
    // to 15 and the bonus to 1.0. A spool scale of 0.5 needs 0.5 / 0.07 = 7.14 cycles, rounded up
    // to 8, while 3.7 cycles and 30 / 4 = 7.5 cycles are rounded down. The time is the whole
    // cycles times 4.
    const std::vector<Case> cases{
        {SpoolType::SPOOL_SCALE, 0.5, 0.56, 8, 32},
        {SpoolType::CYCLES, 100, 1.0, 15, 60},
        {SpoolType::CYCLES, 3.7, 0.21, 3, 12},
        {SpoolType::CYCLE_SCALE, 0.5, 0.56, 8, 32},  // 0.5 * 15 = 7.5 -> 8 (half to even)
        {SpoolType::TIME, 30, 0.49, 7, 28},
        {std::nullopt, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = calculateSpoolup(1.0, 0.07, 4, c.type, c.amount);
        EXPECT_NEAR(r.bonus, c.bonus, 1e-12) << c.amount;
        EXPECT_EQ(r.cycles, c.cycles) << c.amount;
        EXPECT_EQ(r.time, c.time) << c.amount;
    }
    // With no maximum or no gain per cycle there is nothing to spool, and the result is all zeros.
    EXPECT_EQ(calculateSpoolup(0, 0.07, 4, SpoolType::CYCLES, 5), SpoolupResult{});
    EXPECT_EQ(calculateSpoolup(1, 0, 4, SpoolType::CYCLES, 5), SpoolupResult{});
}

TEST(SpoolSupportTest, ResolveSpoolOptions) {
    SpoolOptions unforced{SpoolType::TIME, 10, false}, forced{SpoolType::CYCLES, 3, true};
    struct Case {
        const char* name;
        std::optional<SpoolOptions> options;
        std::optional<SpoolType> moduleType;
        std::optional<double> moduleAmount;
        ResolvedSpool expected;
    };
    // Forced options come first, then the module's own setting, then unforced options. With none
    // of them the result is empty.
    const std::vector<Case> cases{
        {"forced wins", forced, SpoolType::SPOOL_SCALE, 0.5, {SpoolType::CYCLES, 3}},
        {"module's own", unforced, SpoolType::SPOOL_SCALE, 0.5, {SpoolType::SPOOL_SCALE, 0.5}},
        {"options", unforced, std::nullopt, std::nullopt, {SpoolType::TIME, 10}},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSpoolOptions(c.options, c.moduleType, c.moduleAmount), c.expected) << c.name;
    // Two of the three entries are equal in each field, so they must hash alike and collapse into
    // one, while forced stays apart.
    std::unordered_set<SpoolOptions> keys{unforced, SpoolOptions{SpoolType::TIME, 10, false}, forced};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(DefaultMarkerTest, DistinguishesNotGivenFromNone) {
    // An empty optional is a value given on purpose, meaning no range, and must not be taken for
    // an argument that was left out. That is why the variant has a separate marker beside the
    // optional.
    ForcedRange notGiven = DEFAULT, none = std::optional<double>{}, metres = std::optional<double>{5000};
    EXPECT_TRUE(isDefault(notGiven));
    EXPECT_FALSE(isDefault(none));
    EXPECT_EQ(std::get<std::optional<double>>(metres), 5000.0);
}

}  // namespace
