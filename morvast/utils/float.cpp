#include "morvast/utils/float.h"

#include <algorithm>
#include <array>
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

constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool scaledDigits(double value, int ndigits, std::uint64_t& digits) {
    if (ndigits < 0 || ndigits > 22) return false;
    const double a = std::fabs(value);
    // Below 2^-900 the product's error may not be representable; at 2^50 and above the
    // neighbouring doubles are no longer a small fraction of a unit apart.
    if (!(a >= 0x1p-900) || !(a < 0x1p50)) return a == 0.0 ? (digits = 0, true) : false;
    const double p = kPowersOfTen[static_cast<std::size_t>(ndigits)];  // exact
    const double y = a * p;
    if (!(y < 0x1p50)) return false;
    // a × p is exactly y + r.
    const double r = std::fma(a, p, -y);
    const double f = std::floor(y);
    const double d = y - f;  // exact: the fraction of y
    // The exact fraction above f is d + r. d is a multiple of a unit in y's last place (at
    // most 1/8 here) and |r| at most half of one, so d + r lies in (-1/16, 1): just below f
    // (d = 0, r < 0) the nearest whole number is f. Compared with 1/2 exactly: d - 0.5 is
    // exact where d >= 1/4, and below that it is far under -r.
    double n = f;
    if (d - 0.5 > -r)
        n = f + 1.0;
    else if (d - 0.5 == -r)
        n = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
    digits = static_cast<std::uint64_t>(n);
    return true;
}

std::string fixedText(double value, int decimals) {
    std::uint64_t digits = 0;
    if (!scaledDigits(value, decimals, digits)) {
        char buf[400];  // the longest double written with a few decimals fits
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(decimals, 0));
        return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
    }
    char buf[48];
    char* const end = buf + sizeof buf;
    char* p = end;
    int written = 0;
    do {
        *--p = static_cast<char>('0' + digits % 10);
        digits /= 10;
        if (++written == decimals) *--p = '.';
    } while (digits != 0 || written <= decimals);
    if (std::signbit(value)) *--p = '-';
    return std::string(p, end);
}

std::string shortestFixedText(double value) {
    // The nearest decimal with k places, for k = 0, 1, ...: the first that reads back as
    // `value` (the quotient of two exact doubles, rounded once, is what reading it gives) is
    // the shortest. Where scaledDigits applies, |value| × 10^k < 2^50, so the doubles next to
    // `value` lie less than a quarter of 10^-k away: no other decimal with k places reads back
    // as `value`.
    const double a = std::fabs(value);
    for (int k = 0; k <= 22; ++k) {
        std::uint64_t digits = 0;
        if (!scaledDigits(value, k, digits)) break;
        if (static_cast<double>(digits) / kPowersOfTen[static_cast<std::size_t>(k)] == a) return fixedText(value, k);
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

double roundHalfEven(double value, int ndigits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    // Doubles have no digits past 1074 decimals; beyond that the value is already exact.
    if (ndigits > 400) return value;
    char buf[512];
    if (std::uint64_t digits = 0; ndigits >= 0 && scaledDigits(value, ndigits, digits)) {
        // digits ÷ 10^ndigits, both exact, rounded once: the double nearest the decimal.
        const double rounded = static_cast<double>(digits) / kPowersOfTen[static_cast<std::size_t>(ndigits)];
        return std::copysign(rounded, value);
    }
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
