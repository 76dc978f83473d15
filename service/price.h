#pragma once
// The price service: keeps the market prices of items current. Given items, it picks out those
// whose stored price records are out of date and has its worker thread ask the registered
// market price sources for them within a time budget, the user's preferred source first and
// then the other sources of the same game server. The sources fill the records on the worker;
// the caller's callback then runs on the main thread, after which the saved data is committed.
// It also finds cheaper replacement items (price optimisation, multibuy export).
//
// Records are changed on the worker while the main thread may read them: read a record's
// price, time and status together through `Price::read`, which sees each update whole.

#include "morvast/saveddata/price.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvast::gamedata {
class Item;
}

namespace altrix::service {

class PriceWorkerThread;

// Type identifier to the price record still to be fetched, shared by the price service and the
// sources of one fetch. A source fills each price it obtains, which takes the entry out.
class PriceMap {
public:
    using PricePtr = std::shared_ptr<morvast::Price>;

    void insert(const PricePtr& price) { prices_[price->typeID] = price; }
    bool empty() const { return prices_.empty(); }
    std::size_t size() const { return prices_.size(); }
    bool contains(int typeID) const { return prices_.count(typeID) > 0; }
    // The identifiers still to be fetched, in increasing order.
    std::vector<int> typeIDs() const;
    PricePtr find(int typeID) const;
    // Records the price (status fetchSuccess) and takes the entry out; false when the
    // identifier is not in the map.
    bool fill(int typeID, double price);
    // Records another outcome (no price) and takes the entry out.
    void settle(int typeID, morvast::PriceStatus status);
    // The records left.
    const std::map<int, PricePtr>& records() const { return prices_; }

private:
    std::map<int, PricePtr> prices_;
};

class Price {
public:
    using PricePtr = std::shared_ptr<morvast::Price>;
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
    // An item as callers name it: the game item, its type identifier or its English name.
    using ItemRef = std::variant<ItemPtr, int, std::string>;
    using Callback = std::function<void(const std::vector<PricePtr>&)>;
    // Item identifier to the cheaper replacement found for it.
    using ReplacementCallback = std::function<void(const std::map<int, ItemPtr>&)>;

    // A market price source: its display name (also the registry key and the value of the
    // fitting option "priceSource"), the game server whose market it reports ("tranquility" or
    // "serenity"), and the run that fills the map for a hub within a budget in seconds. A run
    // fails with the network service's errors; a time-out is told apart from other failures.
    struct Source {
        std::string name;
        std::string group;
        std::function<void(PriceMap& prices, int systemID, double budget)> run;
    };

    // The trade hubs, hub name to solar-system identifier, in the order offered.
    static const std::vector<std::pair<std::string, int>>& systemsList();

    // The one service; creating it registers the market price sources and starts the worker.
    static Price& getInstance();
    // Stops the worker and forgets the service and its registry. The next getInstance
    // registers the built-in sources when `builtinSources` is true, none otherwise (tests then
    // register their own).
    static void resetForTests();
    static void resetForTests(bool builtinSources);

    // Adds the source under its name, replacing one of the same name.
    static void registerSource(Source source);
    // The registered names in registration order.
    static std::vector<std::string> sourceNames();
    static std::optional<Source> source(std::string_view name);

    // The price records of the items, in item order (an item without a record gets a new one,
    // added to the saved data). Without `waitforthread`, the records are fetched on the worker
    // within `fetchTimeout` seconds; with it, nothing is fetched now and the callback runs after
    // the next request that holds each record's identifier. The callback runs on the main
    // thread, and the saved data is committed after it, also when it fails.
    void getPrices(const std::vector<ItemRef>& items, Callback callback, double fetchTimeout = 30,
                   bool waitforthread = false, std::optional<std::int64_t> validityOverride = std::nullopt);
    void getPrices(const std::vector<ItemPtr>& items, Callback callback, double fetchTimeout = 30,
                   bool waitforthread = false, std::optional<std::int64_t> validityOverride = std::nullopt);
    // Finds, for each item with market replacements, the cheapest replacement that is cheaper
    // than the item (a price of 0 counts as infinitely expensive); prices older than two hours
    // are fetched again. The callback gets the mapping on the main thread. `unfetched`, when
    // given, hears first how many of the prices asked could not be fetched (a failed or timed
    // out fetch: no network, say); those items count as having no price. With it the prices of
    // the items without replacements are asked too, so that the count tells a market out of
    // reach also for items that have nothing to be replaced by.
    void findCheaperReplacements(const std::vector<ItemPtr>& items, ReplacementCallback callback,
                                 double fetchTimeout = 10, std::function<void(std::size_t)> unfetched = {});
    // The stored price of the item's record, without fetching (0 when the item is unknown).
    static double getPriceNow(const ItemRef& item);
    // Deletes every stored price record and commits.
    static void clearPriceCache();

    // The fetch itself, run on the worker: asks the sources for every record that is not
    // valid (under the override) within `fetchTimeout` seconds.
    static void fetchPrices(const std::vector<PricePtr>& prices, double fetchTimeout,
                            std::optional<std::int64_t> validityOverride = std::nullopt);

    // Why the latest fetch left prices without an answer: each source tried and what it met
    // (no network, no answer in time, the source's own answer), as the player reads it. None
    // before any such fetch and after a fetch that got an answer for every price.
    static std::optional<std::string> lastFailure();

    // The record's price, time and status as one consistent reading.
    struct Reading {
        double price = 0.0;
        std::int64_t time = 0;
        morvast::PriceStatus status = morvast::PriceStatus::initialized;
    };
    static Reading read(const morvast::Price& price);

    ~Price();
    Price(const Price&) = delete;
    Price& operator=(const Price&) = delete;

private:
    Price();
    std::shared_ptr<PriceWorkerThread> worker_;
};

}  // namespace altrix::service
