#pragma once
// Float helpers that hide binary representation error in statistics.
//
// All rounding to decimal places here rounds the exact binary value to the nearest decimal,
// exact halves to the even neighbour (so 0.125 -> 0.12 but 12.345 -> 12.35, because the
// double nearest 12.345 lies just above the half).

#include <cstdint>
#include <optional>
#include <string>

namespace morvast::utils {

// `value` rounded to `ndigits` decimal places; a negative count rounds to tens, hundreds, ...
// Infinite and NaN values come back unchanged.
double roundHalfEven(double value, int ndigits);

// |value| × 10^ndigits rounded to the nearest whole number, exact halves to the even one: the
// digits printf's "%.Nf" writes for `value`. False where the quick exact way does not apply
// (a count outside 0..22, a value too large, too small or not finite): print it instead.
bool scaledDigits(double value, int ndigits, std::uint64_t& digits);

// `value` with `decimals` digits after the point, as printf's "%.Nf" writes it.
std::string fixedText(double value, int decimals);

// The fewest digits after the point that read back as `value`: what std::to_chars writes for
// it in fixed notation without a precision.
std::string shortestFixedText(double value);

// `value` rounded to (7 - ceil(log10 |value|)) decimal places; 0 and infinities unchanged.
double floatUnerr(double value);

// `val` rounded to `prec` significant digits of `nsValue` (or of `val` itself), never to
// fewer than 0 decimals; whole numbers come back unchanged.
double roundToPrec(double val, int prec, std::optional<double> nsValue = std::nullopt);

// `val` rounded to `prec` decimals; whole numbers come back unchanged.
double roundDec(double val, int prec);

}  // namespace morvast::utils
