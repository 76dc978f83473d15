#pragma once
// The price column's texts, apart from any list: whether a stored price may be shown as it is,
// and the text of a price for a row that stands for `amount` items.

#include "service/price.h"

#include <cstdint>
#include <optional>
#include <string>

namespace altrix::gui::columns {

// Whether the reading is recent enough to show without waiting for a fetch (a record never
// fetched, or of an item the market does not sell, never is).
bool priceIsCurrent(const service::Price::Reading& reading, std::optional<std::int64_t> now = std::nullopt);

// The price times the amount as currency (billions end in "B") when there is a price, then
// "(!)" when the last fetch failed or timed out; both parted by a blank when both show.
std::string formatPrice(double amount, const service::Price::Reading& reading);

// The tooltip of a price cell: "Price", and for a price whose last fetch failed or timed out
// why it did (`why`, as the price service tells it), so that the "(!)" is explained.
std::string priceToolTip(const service::Price::Reading& reading, const std::optional<std::string>& why);

}  // namespace altrix::gui::columns
