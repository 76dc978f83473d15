#pragma once
// The value columns of the graph window's lists ("Dps", "Speed", "FullHP", ..., "Damp ScanRes",
// "Target Resists") and the texts their cells show.

#include "graphs/wrapper.h"
#include "service/const.h"

#include <optional>
#include <string>

namespace altrix::graphs {

// Registers the value columns once (called with the style columns).
void registerGraphValueColumns();

// A figure with its unit: with `stickPrefixToValue` the order suffix stays on the number
// ("1.5k hp"), otherwise it joins the unit ("1.5 km/s"); none gives the empty text.
std::string graphValueText(std::optional<double> value, const std::optional<std::string>& unit, int prec, int lowest,
                           int highest, bool stickPrefixToValue);
// A scan resolution multiplier as a signed percentage ("-25%"); the empty text for 1.
std::string dampScanResText(double multiplier);
// "20/40/60/80" and, for a fit (its resist mode given), " (auto shield)", " (average)", ...
std::string targetResistsText(const TargetResists& resists, std::optional<service::TargetResistMode> mode);

}  // namespace altrix::graphs
