#pragma once
// The short figure texts of the interface: a few significant digits, an order suffix
// (k, M, G or B above one; m or μ below one) where the caller allows it, an optional sign
// and an optional unit.

#include <optional>
#include <string>

namespace altrix::service {

// `prec` significant digits (never removing digits before the decimal point); `lowest` and
// `highest` bound the orders of ten for which a suffix may be used (-6 allows μ and m,
// -3 m only; 3 allows k, 6 k and M, 9 k, M and G); with `currency` order 9 is "B".
// An absent value gives the empty text; positive infinity gives "∞".
std::string formatAmount(std::optional<double> val, int prec = 3, int lowest = 0, int highest = 0,
                         bool currency = false, bool forceSign = false,
                         const std::optional<std::string>& unitName = std::nullopt);

// The mantissa as the formatter writes it: whole numbers without a decimal point, other
// values as the shortest text that reads back as the same double (exponent form below 0.0001).
std::string formatMantissa(double value);

}  // namespace altrix::service
