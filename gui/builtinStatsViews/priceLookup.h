#pragma once
// The price panels' road to market prices.

#include <functional>
#include <optional>
#include <string>

namespace morvast {
class Fit;
}

namespace altrix::gui {

// Asks for fresh prices of the fit's items; `done` runs on the main thread once they are in.
void requestPrices(morvast::Fit& fit, std::function<void()> done);

// The price known now for the item type; absent while its price is missing.
std::optional<double> knownPrice(int typeID);

// Why the item type's price could not be fetched (the price service's account of its latest
// failed fetch); absent when its last fetch did not fail.
std::optional<std::string> priceFailure(int typeID);

}  // namespace altrix::gui
