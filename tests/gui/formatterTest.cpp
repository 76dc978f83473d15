#include "gui/utils/numberFormatter.h"

#include <gtest/gtest.h>

#include <limits>

using altrix::gui::formatAmount;

namespace {

struct Case {
    std::optional<double> value;
    int prec, lowest, highest;
    bool currency, forceSign;
    std::optional<std::string> unit;
    std::string expected;
};

TEST(FormatAmount, ExamplesGiveTheirTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1234.5678, 3, 0, 3, false, false, {}, "1.23k"},
        {1234.5678, 3, 0, 0, false, false, {}, "1235"},
        {999999, 3, 0, 9, false, false, {}, "1M"},
        {-999999, 3, 0, 9, false, false, {}, "-1M"},
        {999499, 3, 0, 9, false, false, {}, "999k"},
        {5e9, 3, 0, 6, false, false, {}, "5000M"},
        {1500000000, 3, 3, 9, true, false, {}, "1.5B"},
        {1500000000, 3, 3, 9, false, false, {}, "1.5G"},
        {999.6, 3, 0, 3, false, false, {}, "1000"},
        {1000.4, 3, 0, 3, false, false, {}, "1k"},
        {1, 3, 0, 3, false, false, {}, "1"},
        {0, 3, 0, 3, false, false, {}, "0"},
        {0.1 + 0.2, 3, 0, 0, false, false, {}, "0.3"},
        {0.00001234, 3, 0, 0, false, false, {}, "1.23e-05"},
        {0.00001234, 3, -6, 0, false, false, {}, "12.3μ"},
        {0.0009999, 3, -6, 0, false, false, {}, "1m"},
        {0.5, 3, -3, 0, false, false, {}, "500m"},
        {0.9996, 3, -3, 0, false, false, {}, "1"},
        {4.5, 0, 0, 0, false, false, {}, "4"},
        {5.5, 0, 0, 0, false, false, {}, "6"},
        {-0.4, 0, 0, 0, false, false, {}, "0"},
        {1500, 3, 0, 3, false, true, "m", "+1.5 km"},
        {-2.5, 3, 0, 3, false, true, {}, "-2.5"},
        {0, 3, 0, 3, false, true, {}, "0"},
        {inf, 3, 0, 3, false, false, "m", "∞ m"},
        {inf, 3, 0, 3, false, false, {}, "∞"},
        {std::nullopt, 3, 0, 3, false, false, {}, ""},
        {1.23456, 3, 0, 0, false, false, {}, "1.23"},
        {123456.7, 3, 0, 0, false, false, {}, "123457"},
        {2.675, 3, 0, 0, false, false, {}, "2.67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatAmount(c.value, c.prec, c.lowest, c.highest, c.currency, c.forceSign, c.unit), c.expected);
    }
}

}  // namespace
