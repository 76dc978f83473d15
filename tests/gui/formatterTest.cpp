/*
 * Checks the texts of two number formatters. A table of arguments and expected texts drives
 * formatAmount through rounding, the choice of prefix, signs, units, infinity and an absent value.
 * formatMantissa is compared with what std::to_chars prints for chosen and seeded random values,
 * so apart from zero that test holds no expected texts of its own.
 */
#include "gui/utils/numberFormatter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using altrix::gui::formatAmount;
using altrix::gui::formatMantissa;

namespace {

struct Case {
    std::optional<double> value;
    // The prefix stays between the powers of ten lowest and highest: 5e9 with highest 6 gives
    // 5000M.
    int prec, lowest, highest;
    // currency turns the prefix for 1e9 from G into B; forceSign puts a plus before positive
    // values but leaves zero bare.
    bool currency, forceSign;
    std::optional<std::string> unit;
    std::string expected;
};

TEST(FormatAmount, ExamplesGiveTheirTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding can carry a value into the next prefix: 999999 to three digits is 1000000, hence 1M
    // and not 1000k. Ties such as 4.5 and 5.5 go to the even digit, while 2.675 gives 2.67 because
    // its nearest double lies just below it.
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

// The mantissa is the shortest text that reads back as the value (fixed notation from 0.0001 on,
// scientific below): whole numbers of every size, the few-digit figures the formatter rounds
// to, and random values, each with its sign.
TEST(FormatMantissa, WritesTheShortestTextThatReadsBack) {
    std::vector<double> values{1, 7, 206, 729, 1e15, 9.5e17, 1e18, 123456789012345678.0, 1e19, 1e300, 0.57,
                               5000.33, 111.834, 20.4444, 0.0001, 0.00009, 1e-7, std::numeric_limits<double>::infinity()};
    std::mt19937_64 random(290);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 19);
    for (int i = 0; i < 3000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(v);
        values.push_back(std::round(v));
        values.push_back(std::round(v * 1000) / 1000);
    }
    // Walks a copy, since push_back on the vector being iterated could invalidate its iterators.
    for (double v : std::vector<double>(values)) values.push_back(-v);
    for (double v : values) {
        // Rounding small random values yields zeros, and the negated ones compare equal to 0.0
        // too.
        if (v == 0.0) continue;  // written "0", below
        // In fixed notation 1e300 takes 301 digits and a sign, so the buffer must be this
        // generous.
        char buf[512];
        const auto format = std::fabs(v) >= 0.0001 ? std::chars_format::fixed : std::chars_format::scientific;
        const auto printed = std::to_chars(buf, buf + sizeof buf, v, format);
        ASSERT_EQ(formatMantissa(v), std::string(buf, printed.ptr)) << std::string(buf, printed.ptr);
    }
    EXPECT_EQ(formatMantissa(0.0), "0");
}

}  // namespace
