#include "gui/builtinStatsViews/priceLookup.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/price.h"

#include <set>
#include <vector>

namespace altrix::gui {

void requestPrices(morvast::Fit& fit, std::function<void()> done) {
    // Every item of the fit once: the hull, modules, drones, fighters, implants, boosters and
    // cargo, each followed by its charge.
    std::vector<service::Price::ItemPtr> items;
    std::set<int> seen;
    service::Fit::fitItemIter(fit, [&](const std::shared_ptr<const morvast::gamedata::Item>& item) {
        if (item && seen.insert(item->ID).second) items.push_back(item);
    });
    service::Price::getInstance().getPrices(
        items, [done = std::move(done)](const std::vector<service::Price::PricePtr>&) { done(); }, 30);
}

std::optional<double> knownPrice(int typeID) {
    const auto item = morvast::db::getItem(typeID);
    const auto record = item ? item->price() : nullptr;
    if (!record) return std::nullopt;
    const service::Price::Reading reading = service::Price::read(*record);
    // A price that was fetched, or an item the market does not sell (priced at 0); a record
    // never fetched, or whose fetches all failed, has no price yet.
    if (reading.status == morvast::PriceStatus::fetchSuccess || reading.status == morvast::PriceStatus::notSupported ||
        reading.price > 0)
        return reading.price;
    return std::nullopt;
}

std::optional<std::string> priceFailure(int typeID) {
    const auto item = morvast::db::getItem(typeID);
    const auto record = item ? item->price() : nullptr;
    if (!record) return std::nullopt;
    const auto status = service::Price::read(*record).status;
    if (status != morvast::PriceStatus::fetchFail && status != morvast::PriceStatus::fetchTimeout) return std::nullopt;
    return service::Price::lastFailure().value_or(status == morvast::PriceStatus::fetchTimeout
                                                      ? "no answer in time"
                                                      : "the price could not be fetched");
}

}  // namespace altrix::gui
