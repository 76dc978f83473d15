// The graph window's arithmetic without a window: axis limits, ticks and number texts, the X
// mark's texts and values, the velocity picker's pointer and wheel, the default line styles.

#include "graphs/view/plotMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace altrix::graphs {
namespace {

using service::GraphColor;
using service::GraphLightness;
using service::GraphLineStyle;

// Pins down the functions that turn line data and pointer input into what the window shows, mostly
// as tables of inputs and expected results. Limits lead to ticks: -2 to 102, -0.5 to 11 and 9.5 to
// 10.475 come out of getLimits here and go into tickPositions further down. Nothing is kept
// between calls; the wheel and the colour choice get their earlier results passed in.
TEST(PlotLimits, WidenTheDataRange) {
    struct Case {
        std::vector<double> values;
        double minExtra, maxExtra, bottom, top;
    };
    // The extras are fractions of the span: for 0 to 10 the bottom is 0 - 0.05 × 10 = -0.5 and the
    // top 10 + 0.1 × 10 = 11. A single value has no span, so 10 gives 10 - 0.5 = 9.5 and then 10 +
    // 0.05 × 9.5 = 10.475.
    const Case cases[] = {
        {{}, 0, 0, -5, 5},                    // no sources
        {{0, 0, 0}, 0.05, 0.1, -5, 5},        // every Y 0 with "Always show Y = 0"
        {{0, 4, 10}, 0.05, 0.1, -0.5, 11},
        {{0, 50, 100}, 0.02, 0.02, -2, 102},
        {{10}, 0.05, 0.1, 9.5, 10.475},       // 5 % of the lowered bottom, not of the value
    };
    for (const auto& c : cases) {
        const auto [bottom, top] = getLimits(c.values, c.minExtra, c.maxExtra);
        EXPECT_NEAR(bottom, c.bottom, 1e-12);
        EXPECT_NEAR(top, c.top, 1e-12);
    }
    // A single negative value keeps the bottom below the top.
    const auto [b, t] = getLimits({-10}, 0.05, 0.1);
    // 5 % of -10 is itself negative, and subtracting it would lift the bottom to -9.5, above the
    // data.
    EXPECT_LT(b, -10);
    EXPECT_GT(t, -10);
}

// An axis with nothing to show runs from 0: over the graph's own range, or 0 to 1.
TEST(PlotLimits, RestingLimitsStartAtZero) {
    // A negative low end is raised to 0 and swapped bounds are put in order. A missing bound, or a
    // range with nothing above 0, gives 0 to 1; equal bounds of 40 open up to 0 to 40.
    struct Case {
        std::optional<double> low, high;
        double bottom, top;
    } cases[] = {
        {0, 100, 0, 100}, {20, 80, 20, 80}, {80, 20, 20, 80}, {-50, 30, 0, 30},
        {std::nullopt, 100, 0, 1}, {std::nullopt, std::nullopt, 0, 1}, {-5, -1, 0, 1}, {0, 0, 0, 1}, {40, 40, 0, 40},
    };
    for (const auto& c : cases) {
        const auto [bottom, top] = restingLimits(c.low, c.high);
        EXPECT_EQ(bottom, c.bottom) << c.low.value_or(-1) << " " << c.high.value_or(-1);
        EXPECT_EQ(top, c.top) << c.low.value_or(-1) << " " << c.high.value_or(-1);
    }
}

TEST(PlotLimits, InterpolationAndNumberCheck) {
    EXPECT_DOUBLE_EQ(interpolateX(15, 10, 100, 20, 200), 150);
    EXPECT_TRUE(checkNumbers({1, 2}, {3, 4}));
    EXPECT_FALSE(checkNumbers({1, 2}, {3, std::nan("")}));
    EXPECT_FALSE(checkNumbers({1, std::numeric_limits<double>::infinity()}, {3, 4}));
}

TEST(PlotTicks, RoundStepsInsideTheRange) {
    EXPECT_EQ(tickPositions(-2, 102), (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(tickPositions(-0.5, 11), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(tickPositions(9.5, 10.475), (std::vector<double>{9.6, 9.8, 10, 10.2, 10.4}));
    EXPECT_EQ(tickPositions(-5, 5), (std::vector<double>{-4, -2, 0, 2, 4}));
    // Compared exactly: 3 × 0.1 in floating point is 0.30000000000000004, so positions have to be
    // rounded, and the end at 0.7 must not be lost to such an error.
    EXPECT_EQ(tickPositions(0.1, 0.7), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}));
    EXPECT_TRUE(tickPositions(3, 3).empty());
    EXPECT_TRUE(tickPositions(0, std::nan("")).empty());
}

TEST(PlotTexts, NumbersInTheirShortestForm) {
    EXPECT_EQ(formatNumber(10), "10");
    EXPECT_EQ(formatNumber(-250), "-250");
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(1234.5), "1234.5");
    EXPECT_EQ(formatNumber(0.0001), "0.0001");
    EXPECT_EQ(formatNumber(0.00001), "1e-05");
    EXPECT_EQ(formatNumber(0), "0");
}

TEST(PlotMark, TextsAndAlignment) {
    EXPECT_DOUBLE_EQ(shownMark(-3, 0, 100), 0);
    EXPECT_DOUBLE_EQ(shownMark(40, 0, 100), 40);
    // 89 lies at 91 / 104 = 0.875 of the axis and 92 at 94 / 104 = 0.904; the alignment changes
    // somewhere between them.
    EXPECT_FALSE(markTextsRightAligned(89, -2, 102));
    EXPECT_TRUE(markTextsRightAligned(92, -2, 102));
    EXPECT_EQ(markXText(12.34567, std::string("km"), false), " 12.35 km");
    EXPECT_EQ(markXText(95, std::string("km"), true), "95 km ");
    EXPECT_EQ(markXText(3, std::nullopt, false), " 3");
}

TEST(PlotMark, InterpolatedYFromTheDrawnPoints) {
    // X 10 occurs twice, a vertical step from 50 to 60. Before it the line falls from 100 to 50,
    // so 5 gives 75; after it the line climbs from 60 to 80, so 15 gives 70.
    const std::vector<double> xs{0, 10, 10, 20}, ys{100, 50, 60, 80};
    EXPECT_EQ(interpolatedMarkY(xs, ys, 10), 60) << "the last point at exactly the mark";
    EXPECT_DOUBLE_EQ(*interpolatedMarkY(xs, ys, 15), 70);
    EXPECT_DOUBLE_EQ(*interpolatedMarkY(xs, ys, 5), 75);
    EXPECT_FALSE(interpolatedMarkY(xs, ys, 25)) << "a line that does not reach the mark has no text";
    EXPECT_FALSE(interpolatedMarkY({}, {}, 0));
}

TEST(PlotMark, YValuesRoundedToTheSpanAndCollectedOnce) {
    // A span of 250: one decimal.
    EXPECT_EQ(collectMarkYs({12.3456, 12.3449, std::nullopt, 300.0}, 0, 250), (std::vector<double>{12.3}));
    // 250.04 is above the limit but is rounded to 250 first and so kept; the 300 in the case
    // before is dropped.
    EXPECT_EQ(collectMarkYs({12.3456, 12.34, 250.04}, 0, 250), (std::vector<double>{12.3, 250}));
    EXPECT_EQ(collectMarkYs({7.123456}, 7.123456, 7.123456), (std::vector<double>{7.123456})) << "span 0: unrounded";
}

TEST(VectorPickerMath, PointerToVector) {
    const VectorValue start{30, 0.5};
    // A 90-pixel picker: centre 45, radius for the pointer 43.
    auto at = [&](double dirDeg, double len, bool snap) {
        const double r = len * 43, a = dirDeg * 3.14159265358979323846 / 180;
        // Y is subtracted because pixel rows count downwards while angles grow upwards.
        return *pointerToVector(90, 90, static_cast<int>(std::lround(45 + r * std::cos(a))),
                                static_cast<int>(std::lround(45 - r * std::sin(a))), 0, snap, start);
    };
    const auto centre = *pointerToVector(90, 90, 45, 45, 0, false, start);
    EXPECT_EQ(centre.length, 0);
    EXPECT_EQ(centre.angle, 30) << "the angle stays at the centre";
    EXPECT_EQ(pointerToVector(90, 90, 89, 45, 0, false, start)->length, 1) << "beyond the circle";
    const auto snapped = at(52, 0.63, true);
    EXPECT_EQ(snapped.angle, 45);
    EXPECT_DOUBLE_EQ(snapped.length, 0.6) << "rounded down, not to the nearer 0.65";
    EXPECT_EQ(pointerToVector(90, 90, 10, 45, 0, false, start)->angle, -180) << "straight left is -180, never 180";
    // Snapping keeps the pointer's side: one pixel above the centre line gives 180, one pixel
    // below gives -180.
    EXPECT_EQ(at(179, 0.8, true).angle, 180);
    EXPECT_EQ(at(-179, 0.8, true).angle, -180);
    EXPECT_NEAR(pointerToVector(90, 90, 45, 10, 90, false, start)->angle, 0, 1e-9) << "the offset is taken off";
    EXPECT_FALSE(pointerToVector(0, 90, 1, 1, 0, false, start));
}

TEST(VectorPickerMath, WheelClampsAndTexts) {
    double length = 1;
    // Each notch of 120 takes off 0.1. The result is compared exactly, and plain subtraction would
    // end at 0.7000000000000001, so the steps have to round.
    for (int i = 0; i < 3; ++i) length = wheelLength(length, -120, 120);
    EXPECT_EQ(length, 0.7);
    for (int i = 0; i < 10; ++i) length = wheelLength(length, -120, 120);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(wheelLength(0.95, 120, 120), 1);
    EXPECT_EQ(clampAngle(200), 180);
    EXPECT_EQ(clampLength(1.5), 1);
    // The texts cut the fraction off instead of rounding: 99.9 % shows as 99 %, and -44.7 goes
    // towards zero.
    EXPECT_EQ(vectorLengthText(0.999), "99%");
    EXPECT_EQ(vectorAngleText(-44.7), "-44\xC2\xB0");
}

TEST(LineStyles, SourcesGetTheLeastUsedColour) {
    std::vector<GraphColor> used;
    const GraphColor expected[] = {GraphColor::red,     GraphColor::green, GraphColor::blue,
                                   GraphColor::orange,  GraphColor::magenta, GraphColor::cyan,
                                   GraphColor::purple,  GraphColor::yellow, GraphColor::red};
    // Each answer goes back into the list, so no colour repeats until all eight have been used
    // once; the ninth is red again.
    for (auto e : expected) {
        used.push_back(leastUsedColor(used));
        EXPECT_EQ(used.back(), e);
    }
    EXPECT_EQ(leastUsedColor({GraphColor::red, GraphColor::blue}), GraphColor::green) << "a removed colour comes back";
    EXPECT_EQ(leastUsedColor({GraphColor::red, GraphColor::green, GraphColor::red}), GraphColor::blue);
}

TEST(LineStyles, TargetsGetTheLeastUsedPair) {
    std::vector<std::pair<GraphLightness, GraphLineStyle>> used;
    // Lightness changes first, and the line style only once normal, dark and bright are used up.
    const std::pair<GraphLightness, GraphLineStyle> expected[] = {
        {GraphLightness::normal, GraphLineStyle::solid},  {GraphLightness::dark, GraphLineStyle::solid},
        {GraphLightness::bright, GraphLineStyle::solid},  {GraphLightness::normal, GraphLineStyle::dashed},
        {GraphLightness::dark, GraphLineStyle::dashed}};
    for (auto e : expected) {
        used.push_back(leastUsedTargetStyle(used));
        EXPECT_EQ(used.back(), e);
    }
}

TEST(LineStyles, PickerGridOrders) {
    EXPECT_EQ(colorPickerOrder(), (std::vector<GraphColor>{GraphColor::red, GraphColor::green, GraphColor::blue,
                                                           GraphColor::orange, GraphColor::magenta, GraphColor::cyan,
                                                           GraphColor::purple, GraphColor::yellow}));
    // The picker starts at dark, while the automatic choice starts at normal: the two orders are
    // separate.
    EXPECT_EQ(lightnessPickerOrder().front(), GraphLightness::dark);
    EXPECT_EQ(lineStylePickerOrder().size(), 4u);
}

}  // namespace
}  // namespace altrix::graphs
