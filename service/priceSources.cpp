/*
 * Asks public market-statistics services over HTTP for item prices and writes the answers into the
 * shared price map. Each fetch function builds its request from the identifiers still in the map,
 * reads the JSON or XML answer and fills what it can use. Filling takes an entry out, so a later
 * pass or source asks only for what is left. The source functions at the end wrap a fetch in a
 * record with a name, a game server and a run, which registration hands to the price service. An
 * exception ends a source's run, but prices filled before it stay filled.
 */
#include "service/priceSources.h"

#include "service/network.h"
#include "service/settings.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace altrix::service {
namespace priceSources {
namespace {

auto priceSourcesLog() {
    static auto logger = logging::get("service.price");
    return logger;
}

// Serves twice: as the defaults of the settings group, and as the fallback in `host` when a stored
// value is not a string.
const nlohmann::json& hostDefaults() {
    static const nlohmann::json defaults = {
        {"fuzzwork", "https://market.fuzzwork.co.uk"},
        {"marketstat", "https://www.ceve-market.org"},
        {"evetycoon", "https://evetycoon.com"},
        {"itemPriceList", "https://api.evemarketdata.com"},
    };
    return defaults;
}

// Puts a comma before each identifier but the first: 34 and 35 give "34,35", and no identifiers
// give an empty text.
std::string joined(const std::vector<int>& ids) {
    std::string out;
    for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

std::vector<std::string> texts(const std::vector<int>& ids) {
    std::vector<std::string> out;
    for (int id : ids) out.push_back(std::to_string(id));
    return out;
}

// The whole text as a number; none for anything else.
std::optional<double> number(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    // `from_chars` skips no white space, hence the trimming above, and ignores the locale, so the
    // decimal sign is a point. It may stop early, as at the space in "12.5 x", so the end is
    // compared too. It also accepts "inf" and "nan", which `usable` turns away.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Stricter than `number`: nothing is trimmed, so " 34" and "34.0" both give none, as does a value
// too large for an int.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A price a source may store: finite and not negative (zero is judged by the caller).
bool usable(double price) { return std::isfinite(price) && price >= 0; }

HttpResponse get(const std::string& url, Network::Options options, double timeout) {
    return Network::getInstance().get(url, Network::PRICES, options.withTimeout(timeout));
}

// `load_buffer` parses a copy of the text, so the document may outlive `body`. An empty body
// counts as a failure and throws.
pugi::xml_document parseXml(const std::string& body) {
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size())) throw std::runtime_error("The answer is not XML");
    return doc;
}

std::string elementText(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Runs the hub pass, then the global pass while prices are left.
void twoPasses(PriceMap& prices, int system, double budget,
               const std::function<void(PriceMap&, double, std::optional<int>)>& pass) {
    // With a budget of 30 the hub pass gets 20 seconds and the global pass 10. If the hub pass
    // throws, the global pass does not run.
    pass(prices, hubPassTimeout(budget), system);
    if (!prices.empty()) pass(prices, globalPassTimeout(budget), std::nullopt);
}

}  // namespace

std::optional<Hub> hubOf(int systemID) {
    // Each row is system, region, station, in the field order of `Hub`. `fetchEveTycoon` relies on
    // the first row being present.
    static const Hub hubs[] = {{30000142, 10000002, 60003760},
                               {30002187, 10000043, 60008494},
                               {30002659, 10000032, 60011866},
                               {30002510, 10000030, 60004588},
                               {30002053, 10000042, 60005686}};
    for (const auto& hub : hubs)
        if (hub.systemID == systemID) return hub;
    return std::nullopt;
}

double hubPassTimeout(double budget) { return std::max(budget * 2.0 / 3.0, 2.0); }
double globalPassTimeout(double budget) { return std::max(budget / 3.0, 2.0); }

std::string host(const std::string& key) {
    auto group = SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings", hostDefaults());
    auto value = group->get(key);
    // A key that has neither a stored string nor a default makes `at` throw. Trailing slashes are
    // then cut because the callers append paths that begin with one.
    std::string text = value.is_string() ? value.get<std::string>() : hostDefaults().at(key).get<std::string>();
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

void fetchFuzzwork(PriceMap& prices, double timeout, std::optional<int> system) {
    Network::Options options;
    options.param("types", joined(prices.typeIDs()));
    // A system outside the hub table adds no station, so the request is then the same as in the
    // global pass.
    if (system)
        if (auto hub = hubOf(*system)) options.param("station", std::to_string(hub->stationID));
    const auto response = get(host("fuzzwork") + "/aggregates/", options, timeout);
    const auto answer = readJson(response.body, false);
    if (answer.is_discarded() || !answer.is_object()) throw std::runtime_error("The answer is not a JSON object");
    for (const auto& [key, entry] : answer.items()) {
        // The order of these checks matters: `[]` on a constant JSON object must not be given a
        // missing key. A skipped entry stays in the map for the next pass or source.
        if (!entry.is_object() || !entry.contains("sell") || !entry["sell"].is_object() ||
            !entry["sell"].contains("percentile"))
            continue;
        const auto& percentile = entry["sell"]["percentile"];
        double price = 0;
        if (percentile.is_number()) {
            price = percentile.get<double>();
        } else if (percentile.is_string()) {
            auto read = number(percentile.get<std::string>());
            // Text that is not a number fails the whole pass, while a percentile of another type,
            // such as null, only skips its entry.
            if (!read) throw std::runtime_error("Percentile \"" + percentile.get<std::string>() + "\" is not a number");
            price = *read;
        } else {
            continue;
        }
        // Zero is taken as no price in both passes, so the item stays to be asked for again.
        if (price == 0 || !usable(price)) continue;
        auto typeID = wholeNumber(key);
        if (typeID) prices.fill(*typeID, price);
    }
}

void fetchMarketstat(PriceMap& prices, double timeout, std::optional<int> system, bool serenity) {
    Network::Options options;
    options.param("typeid", texts(prices.typeIDs()));
    if (system) options.param("usesystem", std::to_string(*system));
    const auto response =
        get(host("marketstat") + (serenity ? "/api/marketstat" : "/tqapi/marketstat"), options, timeout);
    const auto doc = parseXml(response.body);
    const auto stats = doc.select_node("//marketstat").node();
    if (!stats) throw std::runtime_error("The answer has no marketstat element");
    for (const auto& type : stats.children("type")) {
        const auto sell = type.child("sell");
        // A missing element means the answer has another form and ends the pass. A percentile that
        // is present but unreadable is only logged, and the other types are still read.
        if (!sell) throw std::runtime_error("A type element has no sell element");
        const auto percentile = sell.child("percentile");
        const std::string text = percentile.text().get();
        if (!percentile || text.empty()) throw std::runtime_error("A sell element has no percentile");
        auto price = number(text);
        if (!price) {
            priceSourcesLog()->warn("Failed to get price for: {0}", elementText(type));
            continue;
        }
        // A zero from the hub pass is left for the global pass to improve on. In the global pass a
        // zero is stored and settles the item.
        if (!usable(*price) || (*price == 0 && system)) continue;
        // A missing id attribute reads as empty text, which gives no identifier, and `fill`
        // ignores identifiers that are not in the map.
        if (auto typeID = wholeNumber(type.attribute("id").value())) prices.fill(*typeID, *price);
    }
}

void fetchEveTycoon(PriceMap& prices, double timeout, int system) {
    // The argument of `value_or` is evaluated on each call, even when the system is known, so the
    // fallback system must stay in the hub table or an empty optional would be dereferenced.
    const Hub hub = hubOf(system).value_or(*hubOf(30000142));
    // The loop runs over a separate list of identifiers, so `fill` can remove entries from the map
    // meanwhile. Each item costs one request, and `timeout` applies to each request rather than to
    // the whole loop.
    for (int typeID : prices.typeIDs()) {
        Network::Options options;
        options.param("locationId", std::to_string(hub.stationID));
        const auto response = get(host("evetycoon") + "/api/v1/market/stats/" + std::to_string(hub.regionID) + "/" +
                                      std::to_string(typeID),
                                  options, timeout);
        // Another status skips just this item, whereas an exception from the request ends the loop
        // for the remaining ones.
        if (response.status != 200) continue;
        const auto answer = readJson(response.body, false);
        if (answer.is_discarded() || !answer.is_object()) throw std::runtime_error("The answer is not a JSON object");
        if (!answer.contains("sellAvgFivePercent") || !answer["sellAvgFivePercent"].is_number()) continue;
        const double price = answer["sellAvgFivePercent"].get<double>();
        if (price == 0 || !usable(price)) continue;
        prices.fill(typeID, price);
    }
}

void fetchItemPriceList(PriceMap& prices, double timeout, std::optional<int> system) {
    Network::Options options;
    options.param("type_ids", joined(prices.typeIDs()));
    if (system) options.param("system_id", std::to_string(*system));
    const auto response = get(host("itemPriceList") + "/api/item_prices.xml", options, timeout);
    const auto doc = parseXml(response.body);
    const auto eve = doc.select_node("//eve").node();
    if (!eve) throw std::runtime_error("The answer has no eve element");
    // Finds price elements at any depth below the eve element, not just its direct children.
    for (const auto& entry : eve.select_nodes(".//price")) {
        const auto node = entry.node();
        auto price = number(node.text().get());
        if (!price) {
            priceSourcesLog()->warn("Failed to get price for: {0}", elementText(node));
            continue;
        }
        // Unlike `fetchMarketstat`, a zero is skipped in the global pass too.
        if (*price == 0 || !usable(*price)) continue;
        if (auto typeID = wholeNumber(node.attribute("id").value())) prices.fill(*typeID, *price);
    }
}

Price::Source fuzzworkMarket() {
    return {"fuzzwork market", "tranquility",
            [](PriceMap& prices, int system, double budget) { twoPasses(prices, system, budget, fetchFuzzwork); }};
}

Price::Source marketstatSerenity() {
    return {"marketstat (Serenity)", "serenity", [](PriceMap& prices, int system, double budget) {
                // `twoPasses` expects a pass with three parameters, so this lambda supplies the
                // fourth, which selects the Serenity path on the host.
                twoPasses(prices, system, budget, [](PriceMap& p, double t, std::optional<int> s) {
                    fetchMarketstat(p, t, s, true);
                });
            }};
}

Price::Source marketstatTranquility() {
    return {"marketstat (Tranquility)", "tranquility", [](PriceMap& prices, int system, double budget) {
                twoPasses(prices, system, budget, [](PriceMap& p, double t, std::optional<int> s) {
                    fetchMarketstat(p, t, s, false);
                });
            }};
}

Price::Source evetycoon() {
    // Runs a single pass, since the request path needs a region and so has no form without a hub.
    // A budget of 30 gives each request 20 seconds.
    return {"evetycoon", "tranquility",
            [](PriceMap& prices, int system, double budget) { fetchEveTycoon(prices, hubPassTimeout(budget), system); }};
}

Price::Source itemPriceList() {
    return {"item price list", "tranquility",
            [](PriceMap& prices, int system, double budget) { twoPasses(prices, system, budget, fetchItemPriceList); }};
}

}  // namespace priceSources

// The order of these calls is the order in which `sourceNames` lists the sources. A repeated call
// replaces them by name instead of adding duplicates.
void registerMarketPriceSources() {
    Price::registerSource(priceSources::fuzzworkMarket());
    Price::registerSource(priceSources::marketstatSerenity());
    Price::registerSource(priceSources::marketstatTranquility());
    Price::registerSource(priceSources::evetycoon());
}

}  // namespace altrix::service
