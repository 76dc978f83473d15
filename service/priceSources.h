#pragma once
// The market price sources: each asks one public market-statistics service for the prices of
// the items of a price map and fills what it gets, over the network service with the prices
// access switch. The hosts of the services are settings (group "altrixPriceSourceSettings"),
// with the public services' addresses as defaults.

#include "service/price.h"

#include <optional>
#include <string>

namespace altrix::service {

namespace priceSources {

// Region and station of a trade hub by its solar system; none for a system outside the table.
struct Hub {
    int systemID;
    int regionID;
    int stationID;
};
std::optional<Hub> hubOf(int systemID);

// The request time-outs of a budget of `budget` seconds: the hub pass gets two thirds, the
// global pass one third, each at least 2 seconds.
double hubPassTimeout(double budget);
double globalPassTimeout(double budget);

// The settings group of the hosts; keys "fuzzwork", "marketstat", "evetycoon" and
// "itemPriceList", each a scheme and host without a trailing slash.
std::string host(const std::string& key);

// One pass of each source (`system` none for the global pass). Each fails with the network
// service's errors when a request fails, and with std::runtime_error when an answer is not of
// the service's form.
void fetchFuzzwork(PriceMap& prices, double timeout, std::optional<int> system);
void fetchMarketstat(PriceMap& prices, double timeout, std::optional<int> system, bool serenity);
void fetchEveTycoon(PriceMap& prices, double timeout, int system);
void fetchItemPriceList(PriceMap& prices, double timeout, std::optional<int> system);

// The sources as the price service runs them, by name: "fuzzwork market",
// "marketstat (Serenity)", "marketstat (Tranquility)", "evetycoon", "item price list".
Price::Source fuzzworkMarket();
Price::Source marketstatSerenity();
Price::Source marketstatTranquility();
Price::Source evetycoon();
Price::Source itemPriceList();

}  // namespace priceSources

// Registers the four sources the program offers, in their order; "item price list" is defined
// but not registered.
void registerMarketPriceSources();

}  // namespace altrix::service
