#include "gui/builtinStatsViews/priceLookup.h"

namespace altrix::gui {

// This build has no price service yet: no request is sent and every price is missing.
bool requestPrices(morvast::Fit&, std::function<void()>) { return false; }

std::optional<double> knownPrice(int) { return std::nullopt; }

}  // namespace altrix::gui
