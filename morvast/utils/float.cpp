#include "morvast/utils/float.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvast::utils {

namespace {

double parse(const char* first, const char* last) {
    double out = 0.0;
    std::from_chars(first, last, out);
    return out;
}

bool isWhole(double v) { return std::isfinite(v) && std::trunc(v) == v; }

}  // namespace

double roundHalfEven(double value, int ndigits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    // Doubles have no digits past 1074 decimals; beyond that the value is already exact.
    if (ndigits > 400) return value;
    char buf[512];
    if (ndigits >= 0) {
        // to_chars with a precision formats the exact binary value, rounding half to even.
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, ndigits);
        return parse(buf, res.ptr);
    }
    // Negative counts: find the decimal exponent, then round to the matching number of
    // significant digits.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
    const char* e = buf;
    while (e < res.ptr && *e != 'e') ++e;
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);
    int significant = exponent + 1 + ndigits;
    if (significant >= 1) {
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
        return parse(buf, res.ptr);
    }
    if (significant == 0) {
        // |value| lies in [10^exponent, 10^(exponent+1)); the unit is 10^(exponent+1).
        double unit = std::pow(10.0, exponent + 1);
        double half = unit / 2.0;
        if (std::fabs(value) > half) return std::copysign(unit, value);
        return std::copysign(0.0, value);
    }
    return std::copysign(0.0, value);
}

double floatUnerr(double value) {
    if (value == 0.0 || !std::isfinite(value)) return value;
    int places = 7 - static_cast<int>(std::ceil(std::log10(std::fabs(value))));
    return roundHalfEven(value, places);
}

double roundToPrec(double val, int prec, std::optional<double> nsValue) {
    if (isWhole(val)) return val;
    double x = (nsValue && *nsValue != 0.0) ? *nsValue : val;
    int factor = prec - static_cast<int>(std::floor(std::log10(std::fabs(x)))) - 1;
    if (factor < 0) factor = 0;
    return roundHalfEven(val, factor);
}

double roundDec(double val, int prec) {
    if (isWhole(val)) return val;
    return roundHalfEven(val, prec);
}

}  // namespace morvast::utils
