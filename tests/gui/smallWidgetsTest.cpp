// The easing functions, the attribute gauge's model and the
// number boxes' rules, without a window.
#include "gui/attributeGaugeModel.h"
#include "gui/utils/anim.h"
#include "gui/utils/numberInput.h"

#include <gtest/gtest.h>

using namespace altrix::gui;

// Pins the pure arithmetic behind the small widgets by calling it directly with fixed numbers. The
// easing curves are sampled at the ends and middle, and the gauge's pixel layout is compared with
// a table. The gauge model is then driven through one long sequence in which each step starts from
// the value, range and animation state left by the step before, so those lines cannot be reordered
// freely. Last come the conversions between numbers and text, and the looser checks on text still
// being typed.
TEST(Easing, EndsAndMiddle) {
    EXPECT_DOUBLE_EQ(anim::OUT_QUAD(0, 10, 20, 500), 10);
    EXPECT_DOUBLE_EQ(anim::OUT_QUAD(250, 10, 20, 500), 10 + 0.75 * 20);
    EXPECT_DOUBLE_EQ(anim::OUT_QUAD(500, 10, 20, 500), 30);
    EXPECT_NEAR(anim::OUT_BOUNCE(500, 10, 20, 500), 30, 1e-12);
    EXPECT_NEAR(anim::OUT_BOUNCE(0, 10, 20, 500), 10, 1e-12);
    // The arguments are elapsed time, start, change and duration, so each curve must run from 10
    // to 10 + 20 = 30. The start is allowed to be off by 0.02, a thousandth of the change, while
    // the end must be practically exact.
    for (auto f : {anim::IN_CUBIC, anim::OUT_QUART, anim::OUT_CIRC, anim::INOUT_CIRC, anim::INOUT_EXP}) {
        EXPECT_NEAR(f(0, 10, 20, 500), 10, 0.02);
        EXPECT_NEAR(f(500, 10, 20, 500), 30, 1e-9);
    }
    EXPECT_DOUBLE_EQ(anim::IN_CUBIC(250, 0, 8, 500), 1);
    EXPECT_DOUBLE_EQ(anim::INOUT_CIRC(250, 0, 8, 500), 4);
    EXPECT_DOUBLE_EQ(anim::INOUT_EXP(0, 3, 8, 500), 3) << "exactly b at the start";
}

TEST(AttributeGauge, GeometryFromTheCentre) {
    struct Case {
        // A percentage, which may lie outside -100 to 100; the bar then stops at half the width.
        double value;
        int width;
        int barX, barWidth;
        std::optional<int> edge;
        bool good;
    };
    // A 102-pixel gauge with its border leaves 100.
    const Case cases[] = {
        {50, 100, 51, 25, 76, true},    {-50, 100, 26, 25, 25, false}, {0, 100, 51, 0, 50, true},
        {250, 100, 51, 50, 100, true},  {-300, 100, 1, 50, 1, false},  {50, 101, 51, 26, 77, true},
        {-50, 101, 26, 26, 25, false},
    };
    // With 100 pixels, 50 fills half of the right half: 25 pixels from 51, with the edge just
    // after them at 76. For -50 the 25 pixels start at 26 and the edge is just before them at 25.
    // At 250 the edge stays on the last pixel, 100, instead of 101. An odd width of 101 gives
    // 25.25 pixels, which becomes 26.
    for (const auto& c : cases) {
        const auto g = AttributeGaugeModel::geometry(c.value, c.width);
        EXPECT_EQ(g.barX, c.barX) << c.value << " in " << c.width;
        EXPECT_EQ(g.barWidth, c.barWidth) << c.value << " in " << c.width;
        EXPECT_EQ(g.edgeX, c.edge) << c.value << " in " << c.width;
        EXPECT_EQ(g.good, c.good) << c.value;
    }
    EXPECT_EQ(AttributeGaugeModel::geometry(0, 100, true, false).edgeX, std::nullopt) << "no edge on neutral";
    EXPECT_EQ(AttributeGaugeModel::geometry(50, 100, false).edgeX, std::nullopt);
}

TEST(AttributeGauge, ValuesRangesTooltipAndAnimation) {
    AttributeGaugeModel gauge;
    EXPECT_EQ(gauge.tooltip(), "0.00/100.00");
    gauge.SetValue(40);
    EXPECT_EQ(gauge.tooltip(), "40.00/100.00");
    EXPECT_TRUE(gauge.animating());
    EXPECT_DOUBLE_EQ(gauge.drawn(), 0);
    int ticks = 0;
    double last = 0;
    // The tick that reaches the target returns false, so the body sees values strictly below 40
    // and the final one is checked after the loop.
    while (gauge.tick()) {
        EXPECT_GE(gauge.drawn(), last);
        EXPECT_LT(gauge.drawn(), 40);
        last = gauge.drawn();
        ++ticks;
    }
    EXPECT_LE(ticks, 26) << "ends within half a second of 20 ms ticks";
    EXPECT_DOUBLE_EQ(gauge.drawn(), 40);
    // The same value again starts nothing.
    gauge.SetValue(40);
    EXPECT_FALSE(gauge.animating());
    // Downwards.
    gauge.SetValue(-20);
    gauge.tick();
    gauge.tick();
    EXPECT_LT(gauge.drawn(), 40);
    EXPECT_GT(gauge.drawn(), -20);
    // A range of 0 stands for 0.01 and shows as 0; a later value shows it as 0.01.
    gauge.SetRange(0);
    EXPECT_DOUBLE_EQ(gauge.GetRange(), 0.01);
    EXPECT_EQ(gauge.tooltip(), "-20.00/0.00");
    // The percentage itself is not clamped: this is -200000.
    EXPECT_DOUBLE_EQ(gauge.percentage(), -20 / 0.01 * 100);
    gauge.SetValue(1);
    EXPECT_EQ(gauge.tooltip(), "1.00/0.01");
    // Re-initialised by a new range: value and percentage 0.
    gauge.SetRange(50, true);
    EXPECT_DOUBLE_EQ(gauge.GetValue(), 0);
    EXPECT_DOUBLE_EQ(gauge.percentage(), 0);
    gauge.SetValueRange(10, 20);
    EXPECT_DOUBLE_EQ(gauge.percentage(), 50);
    // Frozen: a new value shows at once.
    gauge.FreezeAnimation();
    gauge.SetValue(5);
    EXPECT_FALSE(gauge.animating());
    // What is drawn is the percentage, not the value: 5 of 20 is 25.
    EXPECT_DOUBLE_EQ(gauge.drawn(), 25);
}

TEST(NumberInput, TextsAndNumbers) {
    EXPECT_EQ(valToStr(std::nullopt), "");
    // Seven significant digits are kept and trailing zeros dropped, which also hides the binary
    // rounding error of 0.1 + 0.2.
    EXPECT_EQ(valToStr(100.0 / 3), "33.33333");
    EXPECT_EQ(valToStr(3.0), "3");
    EXPECT_EQ(valToStr(0.1 + 0.2), "0.3");
    EXPECT_EQ(valToStr(1.5), "1.5");
    EXPECT_EQ(strToFloat("12.5"), 12.5);
    EXPECT_EQ(strToFloat(""), std::nullopt);
    EXPECT_EQ(strToFloat("."), std::nullopt);
    EXPECT_EQ(strToFloat("1x"), std::nullopt);

    // A lone point passes here although strToFloat finds no number in it, since ".5" has to be
    // typed through it.
    for (const char* ok : {"", "12", "12.5", ".5", "5.", "."}) EXPECT_TRUE(acceptsNumberText(ok)) << ok;
    for (const char* bad : {"a", "-1", "1.2.3", "1e5", " 1", "+1"}) EXPECT_FALSE(acceptsNumberText(bad)) << bad;
    for (const char* ok : {"", "3", "3-5", "-4", "4-", "1.5-2.5"}) EXPECT_TRUE(acceptsRangeText(ok)) << ok;
    for (const char* bad : {"3--5", "3-5-6", "a-1", "1-b"}) EXPECT_FALSE(acceptsRangeText(bad)) << bad;

    // Unset entries are skipped, and the smallest and largest of the rest form the range whatever
    // their order.
    EXPECT_EQ(rangeToStr({5.0, std::nullopt, 2.0}), "2-5");
    EXPECT_EQ(rangeToStr({7.0}), "7-7");
    EXPECT_EQ(rangeToStr({std::nullopt}), "");
    using Range = std::pair<std::optional<double>, std::optional<double>>;
    EXPECT_EQ(strToRange("3"), Range(3.0, 3.0));
    // A leading minus is the separator with the lower end left open, not a sign, so the upper end
    // is plus 4.
    EXPECT_EQ(strToRange("-4"), Range(std::nullopt, 4.0));
    EXPECT_EQ(strToRange("4-"), Range(4.0, std::nullopt));
    EXPECT_EQ(strToRange("1-2"), Range(1.0, 2.0));
}
