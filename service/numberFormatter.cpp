/*
 * Turns a number into short display text: formatAmount picks an order suffix and scales the value,
 * rounds the scaled mantissa, and has formatMantissa write the digits. Rounding comes after
 * scaling, so the precision counts the digits shown, not those of the raw value. The suffix is
 * first chosen from the unrounded magnitude, then moved up one step where rounding would show
 * 1000.
 */
#include "service/numberFormatter.h"

#include "morvast/utils/float.h"

#include <array>
#include <charconv>
#include <cmath>

namespace altrix::service {
namespace {

// Order 0 falls to the empty text, which formatAmount relies on when a value in m rounds up to 1.
const char* suffixFor(int order, bool currency) {
    switch (order) {
        case 3: return "k";
        case 6: return "M";
        case 9: return currency ? "B" : "G";
        case -3: return "m";
        case -6: return "μ";
        default: return "";
    }
}

double rounded(double v, int prec) { return morvast::utils::roundToPrec(v, prec); }

// 10^order; the thousands are written out (exact, as pow gives them).
double powerOfTen(int order) {
    switch (order) {
        case 3: return 1e3;
        case 6: return 1e6;
        case 9: return 1e9;
        default: return std::pow(10.0, order);
    }
}

}  // namespace

std::string formatMantissa(double value) {
    // Negative zero compares equal as well, so it is written without a sign.
    if (value == 0.0) return "0";
    std::array<char, 400> buf;  // NOLINT: written before it is read
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e18) {
        // A whole number below 10^18 is exactly a 64-bit integer: the same digits.
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<long long>(value));
        return std::string(buf.data(), res.ptr);
    }
    // Below 1e300 a whole number has at most 300 digits, which fit the buffer together with a
    // sign.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e300) {
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 0);
        return std::string(buf.data(), res.ptr);
    }
    if (std::fabs(value) >= 0.0001) return morvast::utils::shortestFixedText(value);
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    return std::string(buf.data(), res.ptr);
}

std::string formatAmount(std::optional<double> val, int prec, int lowest, int highest, bool currency, bool forceSign,
                         const std::optional<std::string>& unitName) {
    if (!val) return "";
    double v = *val;
    if (std::isinf(v) && v > 0) return unitName ? "∞ " + *unitName : "∞";

    double mantissa = v;
    const char* suffix = "";
    double magnitude = std::fabs(v);
    if (magnitude > 1 && highest >= 3) {
        for (int order : {9, 6, 3}) {
            if (order > highest || magnitude < powerOfTen(order)) continue;
            mantissa = v / powerOfTen(order);
            suffix = suffixFor(order, currency);
            int next = order + 3;
            // With three digits and `highest` 9, 999999 is below 1e6 and becomes 999.999 k, which
            // would round to "1000k"; the second division gives 0.999999 and the text "1M".
            if (order != 9 && next <= highest && std::fabs(rounded(mantissa, prec)) >= 1000) {
                mantissa /= 1000;
                suffix = suffixFor(next, currency);
            }
            break;
        }
    } else if (magnitude > 0 && magnitude < 1 && lowest <= -3) {
        for (int order : {-6, -3}) {
            // From 0.001 up the value is left to m; a smaller one also falls to m when `lowest` is
            // -3, so 0.0005 gives "0.5m".
            bool applies = order == -6 ? magnitude < 0.001 && order >= lowest : order >= lowest;
            if (!applies) continue;
            mantissa = v / std::pow(10.0, order);
            suffix = suffixFor(order, currency);
            int next = order + 3;
            if (next <= highest && std::fabs(rounded(mantissa, prec)) >= 1000) {
                mantissa /= 1000;
                suffix = suffixFor(next, currency);
            }
            break;
        }
    }

    mantissa = rounded(mantissa, prec);
    std::string text = formatMantissa(mantissa);
    // Tested on the rounded mantissa, so a zero gets no plus.
    if (forceSign && mantissa > 0) text.insert(text.begin(), '+');
    if (unitName) {
        text += ' ';
        text += suffix;
        text += *unitName;
    } else {
        text += suffix;
    }
    return text;
}

}  // namespace altrix::service
