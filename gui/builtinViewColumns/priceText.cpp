/*
 * Judges, words and explains a stored price reading without keeping state between calls. Text and
 * tooltip test the same two failure statuses, so a new one must be added to both.
 */
#include "gui/builtinViewColumns/priceText.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/saveddata/price.h"

namespace altrix::gui::columns {

bool priceIsCurrent(const service::Price::Reading& reading, std::optional<std::int64_t> now) {
    // A temporary record carries the reading's three fields, so the validity rule stays in Price.
    morvast::Price record(0);
    record.price = reading.price;
    record.time = reading.time;
    record.status = reading.status;
    return record.isValid(std::nullopt, now);
}

std::string formatPrice(double amount, const service::Price::Reading& reading) {
    std::string text;
    // A zero price leaves the text empty, so a failed fetch then shows "(!)" without the leading
    // blank.
    if (reading.price != 0) text = formatAmount(reading.price * amount, 3, 3, 9, true);
    if (reading.status == morvast::PriceStatus::fetchFail || reading.status == morvast::PriceStatus::fetchTimeout)
        text += text.empty() ? "(!)" : " (!)";
    return text;
}

std::string priceToolTip(const service::Price::Reading& reading, const std::optional<std::string>& why) {
    // Only a timeout without a reason stops here; one with a reason reaches the last line.
    if (reading.status == morvast::PriceStatus::fetchTimeout && !why)
        return "Price could not be fetched: no answer in time";
    if (reading.status != morvast::PriceStatus::fetchFail && reading.status != morvast::PriceStatus::fetchTimeout)
        return "Price";
    return "Price could not be fetched: " + why.value_or("check the network connection");
}

}  // namespace altrix::gui::columns
