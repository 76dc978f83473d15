// The texts of the graph lists' value columns, without a window.

#include "graphs/gui/graphColumns.h"

#include <gtest/gtest.h>

using namespace altrix;
using namespace altrix::graphs;

namespace {

// One call of graphValueText with the text it must return; the fields stand in the order of the
// call's arguments, so a row in the table reads like the call.
struct ValueCase {
    std::optional<double> value;
    std::optional<std::string> unit;
    // prec counts significant digits, and lowest and highest bound the power of ten a suffix may
    // stand for: 0 to 3 turns 1500 into 1.5 with a k, while 0 to 0 leaves no room for one.
    int prec, lowest, highest;
    bool stick;
    std::string expected;
};

TEST(GraphColumnTexts, FiguresWithTheirUnits) {
    const ValueCase cases[] = {
        {1500, "m/s", 3, 0, 3, false, "1.5 km/s"},  // Speed: the order suffix joins the unit
        {1500, "hp", 3, 0, 3, true, "1.5k hp"},     // FullHP: it stays on the number
        {250.4, std::nullopt, 3, 0, 0, false, "250"},  // Dps: no suffix, three digits
        {120, "m/s", 3, 0, 3, false, "120 m/s"},
        {0.5, "AU/s", 3, 0, 0, false, "0.5 AU/s"},
        {std::nullopt, "m", 3, 0, 3, false, ""},
        {std::nullopt, "HP", 3, 0, 3, true, ""},
    };
    // An absent value must give an empty text even when a unit is set; the -1 and "(none)" serve
    // the failure message alone.
    for (const auto& c : cases)
        EXPECT_EQ(graphValueText(c.value, c.unit, c.prec, c.lowest, c.highest, c.stick), c.expected)
            << c.value.value_or(-1) << " " << c.unit.value_or("(none)");
}

TEST(GraphColumnTexts, ScanResolutionDampening) {
    EXPECT_EQ(dampScanResText(1), "") << "no dampening shows nothing";
    // The argument is a multiplier, shown as its change from 1: (0.75 - 1) x 100 = -25.
    EXPECT_EQ(dampScanResText(0.75), "-25%");
    EXPECT_EQ(dampScanResText(1.2), "+20%") << "a rise carries its sign";
}

TEST(GraphColumnTexts, TargetResistances) {
    using Mode = service::TargetResistMode;
    const TargetResists profile{{0.1, 0.2, 0.3, 0.4}, ""};
    EXPECT_EQ(targetResistsText(profile, std::nullopt), "10/20/30/40") << "a profile has no suffix";
    // The second member names the layer the figures came from; automatic mode appends it to its
    // own word.
    const TargetResists chosen{{0.2, 0.4, 0.6, 0.8}, "shield"};
    EXPECT_EQ(targetResistsText(chosen, Mode::auto_), "20/40/60/80 (auto shield)");
    const TargetResists plain{{0.2, 0.4, 0.6, 0.8}, ""};
    // With an empty layer, automatic mode shows its bare word, without a trailing space.
    const std::pair<Mode, std::string> modes[] = {{Mode::auto_, "auto"},   {Mode::shield, "shield"},
                                                  {Mode::armor, "armor"},  {Mode::hull, "hull"},
                                                  {Mode::weightedAverage, "average"}};
    for (const auto& [mode, word] : modes) EXPECT_EQ(targetResistsText(plain, mode), "20/40/60/80 (" + word + ")");
}

}  // namespace
