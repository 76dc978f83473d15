/*
 * Drives GaugeModel by feeding it a value and a range, advancing the animation with ticks and
 * reading back colours, texts, tooltip and bar width. The text follows the drawn percentage, so
 * tests of final texts first run the animation to its end. The tooltip gives the stored figures
 * and is already up to date before the next tick.
 */
#include "gui/gaugeModel.h"

#include <gtest/gtest.h>

using altrix::gui::GaugeModel;
using altrix::gui::Rgba;

namespace {

// Ticks until tick() answers false, which means the animation has stopped; the cap of 100 keeps a
// model that never stops from hanging the test.
void finish(GaugeModel& g) {
    for (int i = 0; i < 100 && g.tick();) ++i;
}

TEST(GaugeModel, BandColoursFollowThePercentage) {
    struct Case {
        double p;
        Rgba expected;
    };
    // Colours are interpolated between band ends: 50 lies halfway from 191,191,191 to 96,191,0, so
    // 143.5 and 95.5 round up to 144 and 96. Exactly 105 is still pure red, while 105.01 and 120
    // share one flat colour.
    const Case cases[] = {
        {0, {191, 191, 191}},     {50, {144, 191, 96}},   {100, {96, 191, 0}},
        {100.5, {223, 179, 48}},  {101, {255, 191, 0}},   {102.5, {255, 144, 0}},
        {103, {255, 128, 0}},     {104, {255, 64, 0}},    {105, {255, 0, 0}},
        {105.01, {191, 48, 48}},  {120, {191, 48, 48}},
    };
    for (const auto& c : cases) EXPECT_EQ(GaugeModel::bandColour(c.p), c.expected) << "p=" << c.p;
}

// The products are rounded, not cut: 157.575 becomes 158.
TEST(GaugeModel, GradientDarkensTheBandColour) {
    const auto g = GaugeModel::gradient({96, 191, 0});
    EXPECT_EQ(g.full, (Rgba{96, 191, 0}));
    EXPECT_EQ(g.dark, (Rgba{62, 124, 0}));   // 0.65: 62.4, 124.15
    EXPECT_EQ(g.mid, (Rgba{79, 158, 0}));    // 0.825: 79.2, 157.575
}

TEST(GaugeModel, TextsAndTooltipsOfValueAndRange) {
    struct Case {
        double value, range;
        int digits;
        bool barColour, pointer;
        std::string text, tooltip;
    };
    // Against a zero range a value of 0 counts as 0%, but 5 gives ∞. With pointer set and
    // barColour not, the text is the difference: 120 of 100 reads 20 over. The digits apply to the
    // text; the tooltip keeps two decimals.
    const Case cases[] = {
        {0, 0, 2, false, false, "0.00%", "0.00/0.00"},
        {0, 0, 2, false, true, "0.00 left", "0.00/0.00"},
        {5, 0, 2, false, false, "∞", "5.00/0.00"},
        {5, 0, 2, false, true, "∞", "5.00/0.00"},
        {120, 100, 0, false, false, "120%", "120.00/100.00"},
        {120, 100, 0, false, true, "20 over", "120.00/100.00"},
        {410, 400, 2, false, false, "102.50%", "410.00/400.00"},
        {410, 400, 2, false, true, "10.00 over", "410.00/400.00"},
        {35, 40, 2, false, true, "5.00 left", "35.00/40.00"},
        {60, 100, 1, true, true, "60.0%", "60.00/100.00"},  // a bar colour keeps the percentage
        {-3, 100, 0, false, false, "0%", "0.00/100.00"},    // negative drawn as 0
    };
    for (const auto& c : cases) {
        GaugeModel g(1);
        g.fractionDigits = c.digits;
        g.SetValueRange(c.value, c.range);
        finish(g);
        EXPECT_EQ(g.text(c.barColour, c.pointer), c.text) << c.value << "/" << c.range;
        EXPECT_EQ(g.tooltip(), c.tooltip) << c.value << "/" << c.range;
    }
}

TEST(GaugeModel, BarWidthIsCappedAtTheFullWidth) {
    GaugeModel g;
    g.SetValueRange(50, 100);
    finish(g);
    EXPECT_EQ(g.barWidth(48), 24);
    // Without the cap, 120% of 48 would be 57.6.
    g.SetValueRange(120, 100);
    finish(g);
    EXPECT_EQ(g.barWidth(48), 48);
    g.SetValueRange(0, 0);
    finish(g);
    EXPECT_EQ(g.barWidth(48), 0);
}

TEST(GaugeModel, SetValueAndSetRangeIgnoreTheStoredFigure) {
    GaugeModel g;  // range 100, value 0
    // The setters answer whether the figure changed, and an unchanged one starts no animation.
    EXPECT_FALSE(g.SetValue(0));
    EXPECT_FALSE(g.animating());
    EXPECT_TRUE(g.SetValue(40));
    EXPECT_TRUE(g.animating());
    finish(g);
    EXPECT_FALSE(g.SetValue(40));
    EXPECT_FALSE(g.animating());
    EXPECT_FALSE(g.SetRange(100));
    EXPECT_TRUE(g.SetRange(0));
    // A range of 0 is stored as kNoRange, yet the tooltip prints it as 0.00.
    EXPECT_EQ(g.GetRange(), GaugeModel::kNoRange);
    EXPECT_EQ(g.tooltip(), "40.00/0.00");
    finish(g);
    // A later value against the absent range still shows it as 0.
    EXPECT_TRUE(g.SetValue(5));
    EXPECT_EQ(g.tooltip(), "5.00/0.00");
}

TEST(GaugeModel, SetValueRangeAlwaysAnimates) {
    GaugeModel g;
    // These are a new model's own figures, for which SetValue(0) would answer false; SetValueRange
    // starts the animation regardless.
    g.SetValueRange(0, 100);
    EXPECT_TRUE(g.animating());
    EXPECT_FALSE(g.tick());  // nothing to travel: stops at once
    EXPECT_EQ(g.drawnPercentage(), 0);
}

TEST(GaugeModel, AnimationEasesOutAndEndsOnTheExactValue) {
    GaugeModel g;
    g.fractionDigits = 1;
    g.SetValueRange(80, 100);
    std::vector<double> drawn;
    int ticks = 0;
    while (g.animating()) {
        g.tick();
        ++ticks;
        drawn.push_back(g.drawnPercentage());
    }
    // A run of 500 in steps of 20, with the first tick drawing the start, takes 26 ticks.
    EXPECT_LE(ticks, 26);
    EXPECT_GT(ticks, 20);
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GE(drawn[i], drawn[i - 1]);
    // Ease-out: the first steps are the largest.
    EXPECT_GT(drawn[2] - drawn[1], drawn[drawn.size() - 2] - drawn[drawn.size() - 3]);
    // Compared exactly, since the last tick must land on the target without a floating-point
    // remainder.
    EXPECT_EQ(drawn.back(), 80);
    EXPECT_EQ(g.text(false, false), "80.0%");
}

TEST(GaugeModel, AnimationMidwayShowsTheAnimatedPercentage) {
    GaugeModel g;
    g.SetValueRange(100, 100);
    for (int i = 0; i < 6; ++i) g.tick();
    // After 6 ticks the last step used t = 100/500: 100 * 0.2 * 1.8 = 36.
    EXPECT_NEAR(g.drawnPercentage(), 36.0, 1e-9);
    // The text shows the drawn 36, not the target of 100.
    EXPECT_EQ(g.text(false, false), "36%");
}

TEST(GaugeModel, DownwardAnimationAndRestartFromThePreviousTarget) {
    GaugeModel g;
    g.SetValueRange(100, 100);
    finish(g);
    g.SetValue(0);
    // The first tick after a change draws the starting value, so it takes a second one for the
    // drawn figure to fall.
    g.tick();
    g.tick();
    EXPECT_LT(g.drawnPercentage(), 100);
    // A change mid-way runs from the previous target (0), not from the drawn value.
    g.SetValue(50);
    g.tick();
    EXPECT_EQ(g.drawnPercentage(), 0);
    finish(g);
    EXPECT_EQ(g.drawnPercentage(), 50);
}

}  // namespace
