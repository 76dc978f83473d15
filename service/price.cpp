/*
 * Fetches market prices on a background worker and reports them to callbacks posted through the UI
 * bridge. getPrices turns items into price records and queues them; the worker passes them to
 * fetchPrices, which tries the price sources in turn, each taking what it can answer out of a
 * PriceMap, and settles the rest as failed. The posted callback then informs the caller and stores
 * the records. Price records are shared between threads under recordMutex, while the source
 * registry, the failure text and the singleton each have a mutex of their own.
 */
#include "service/price.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/network.h"
#include "service/priceSources.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/logging.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <set>
#include <stop_token>

namespace altrix::service {
namespace {

auto priceLog() {
    static auto logger = logging::get("service.price");
    return logger;
}

// Guards the price, time and status of every price record: the worker changes them while the
// main thread reads them.
std::mutex& recordMutex() {
    static std::mutex mutex;
    return mutex;
}

// Why the latest fetch left prices unanswered (see Price::lastFailure).
std::mutex& failureMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<std::string>& failureText() {
    static std::optional<std::string> text;
    return text;
}

// What the worker needs from outside a request. It lives apart from the Price instance, and
// fetchPrices copies from it under the mutex so that no network request runs with the lock held.
struct Registry {
    std::mutex mutex;
    std::vector<Price::Source> sources;
    // Read once by the Price constructor, so a change takes effect only for the next instance.
    bool builtinSources = true;
    // The fitting options the worker reads the preferred source and the hub from.
    std::shared_ptr<Settings> options;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::mutex instanceMutex;
std::unique_ptr<Price> instance;

// The validity override findCheaperReplacements passes on; it reaches isValid, which decides
// whether a stored price is asked for again.
constexpr std::int64_t kReplacementValidity = 7200;

}  // namespace

// ---------------------------------------------------------------- price map

std::vector<int> PriceMap::typeIDs() const {
    // A copy of the ids, because callers settle prices while going through them and settle erases
    // from the map.
    std::vector<int> ids;
    ids.reserve(prices_.size());
    for (const auto& [id, price] : prices_) ids.push_back(id);
    return ids;
}

PriceMap::PricePtr PriceMap::find(int typeID) const {
    auto it = prices_.find(typeID);
    return it == prices_.end() ? nullptr : it->second;
}

// Being in the map means "still unanswered". A filled price is erased, so the first source to
// answer wins and a later fill for the same type returns false, as does one for a type not asked
// for. Takes recordMutex itself, so the caller must not hold it.
bool PriceMap::fill(int typeID, double price) {
    auto it = prices_.find(typeID);
    if (it == prices_.end()) return false;
    {
        std::lock_guard lock(recordMutex());
        it->second->update(morvast::PriceStatus::fetchSuccess, price);
    }
    prices_.erase(it);
    return true;
}

// Closes a price with a status and no new value, taking it out of the map like fill. An id that is
// no longer there is ignored.
void PriceMap::settle(int typeID, morvast::PriceStatus status) {
    auto it = prices_.find(typeID);
    if (it == prices_.end()) return;
    {
        std::lock_guard lock(recordMutex());
        it->second->update(status);
    }
    prices_.erase(it);
}

// ---------------------------------------------------------------- worker

class PriceWorkerThread {
public:
    using Posted = std::function<void()>;

    // The thread gets its own reference to the shared state, not to this object: the destructor's
    // join is limited in time, and a thread still busy with a fetch must find the queue and mutex
    // alive after this object is gone.
    PriceWorkerThread() : shared_(std::make_shared<Shared>()) {
        auto shared = shared_;
        auto binding = logging::bound();
        worker_ = startWorker("PriceWorker", [shared, binding](std::stop_token stop) {
            logging::ScopedBinding bound(binding);
            run(*shared, stop);
        });
    }
    ~PriceWorkerThread() {
        stop();
        if (worker_) worker_->joinFor(1.0);
    }

    void trigger(std::vector<PriceMap::PricePtr> prices, Posted callback, double fetchTimeout,
                 std::optional<std::int64_t> validityOverride) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->queue.push_back({std::move(callback), std::move(prices), fetchTimeout, validityOverride});
        }
        shared_->wake.notify_all();
    }
    // Starts no fetch. The callback is kept under the type id of each price and posted when a
    // request containing that type has been handled.
    void setToWait(const std::vector<PriceMap::PricePtr>& prices, const Posted& callback) {
        std::lock_guard lock(shared_->mutex);
        for (const auto& price : prices) shared_->waiting[price->typeID].push_back(callback);
    }
    void stop() {
        if (worker_) worker_->requestStop();
        shared_->wake.notify_all();
    }

private:
    struct Request {
        Posted callback;
        std::vector<PriceMap::PricePtr> prices;
        double fetchTimeout;
        std::optional<std::int64_t> validityOverride;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::deque<Request> queue;
        std::map<int, std::vector<Posted>> waiting;
    };

    static void run(Shared& shared, std::stop_token stop) {
        while (!stop.stop_requested()) {
            Request request;
            {
                std::unique_lock lock(shared.mutex);
                // The wait returns false only when a stop is requested and the queue is empty.
                // With a request still queued it returns true, so that one is handled before the
                // loop condition ends the thread.
                if (!shared.wake.wait(lock, stop, [&] { return !shared.queue.empty(); })) return;
                // Taken out under the lock and fetched without it, so trigger and setToWait never
                // block on a slow network request.
                request = std::move(shared.queue.front());
                shared.queue.pop_front();
            }
            if (!request.prices.empty()) {
                try {
                    Price::fetchPrices(request.prices, request.fetchTimeout, request.validityOverride);
                } catch (const std::exception& e) {
                    // The callers still get their answer, and the queue is still served.
                    priceLog()->error("Price fetch failed: {}", e.what());
                }
            }
            // Posted even when the fetch threw or the request held no prices, so a caller gets its
            // answer in each case.
            uiBridge()->callAfter(request.callback);
            for (const auto& price : request.prices) {
                std::vector<Posted> waiting;
                {
                    std::lock_guard lock(shared.mutex);
                    auto it = shared.waiting.find(price->typeID);
                    if (it == shared.waiting.end()) continue;
                    // Moved out and erased under the lock, so the list is posted once and a
                    // callback registered meanwhile starts a new one.
                    waiting = std::move(it->second);
                    shared.waiting.erase(it);
                }
                for (auto& call : waiting) uiBridge()->callAfter(std::move(call));
            }
        }
    }

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Worker> worker_;
};

// ---------------------------------------------------------------- service

const std::vector<std::pair<std::string, int>>& Price::systemsList() {
    // The name is what the "priceSystem" option is matched against; the id is what a source is run
    // with.
    static const std::vector<std::pair<std::string, int>> hubs{
        {"Jita", 30000142}, {"Amarr", 30002187}, {"Dodixie", 30002659}, {"Rens", 30002510}, {"Hek", 30002053}};
    return hubs;
}

Price::Price() {
    auto& r = registry();
    bool builtins = false;
    {
        std::lock_guard lock(r.mutex);
        // Copied so that the mutex is free during registration: registerSource locks the same
        // mutex, which is not recursive.
        builtins = r.builtinSources;
    }
    if (builtins) registerMarketPriceSources();
    {
        auto options = Fit::getInstance().serviceFittingOptions();
        std::lock_guard lock(r.mutex);
        r.options = std::move(options);
    }
    // Started last, so that the sources and options are in place before the first request can be
    // handled.
    worker_ = std::make_shared<PriceWorkerThread>();
}

Price::~Price() = default;

Price& Price::getInstance() {
    // Held while the constructor runs, so nothing the constructor calls may call getInstance
    // itself: it would lock the same mutex twice.
    std::lock_guard lock(instanceMutex);
    if (!instance) instance.reset(new Price());
    return *instance;
}

void Price::resetForTests() { resetForTests(true); }

void Price::resetForTests(bool builtinSources) {
    std::unique_ptr<Price> old;
    {
        std::lock_guard lock(instanceMutex);
        // Only moved out under the lock; the destruction below waits for the worker, and that wait
        // should not block instanceMutex. The registry is cleared after it.
        old = std::move(instance);
    }
    old.reset();  // stops the worker
    {
        std::lock_guard failure(failureMutex());
        failureText().reset();
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources.clear();
    r.builtinSources = builtinSources;
    r.options.reset();
}

void Price::registerSource(Source source) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& held : r.sources)
        if (held.name == source.name) {
            // Replaced in place, because position matters: fetchPrices falls back to the first
            // source and tries the others in registration order.
            held = std::move(source);
            return;
        }
    r.sources.push_back(std::move(source));
}

std::vector<std::string> Price::sourceNames() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& source : r.sources) names.push_back(source.name);
    return names;
}

std::optional<Price::Source> Price::source(std::string_view name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& source : r.sources)
        if (source.name == name) return source;
    return std::nullopt;
}

Price::Reading Price::read(const morvast::Price& price) {
    // One lock for all three fields, so that a price is never paired with the status or time of
    // another update.
    std::lock_guard lock(recordMutex());
    return {price.price, price.time, price.status};
}

namespace {

Price::ItemPtr resolve(const Price::ItemRef& ref) {
    auto& market = Market::getInstance();
    try {
        return std::visit([&](const auto& value) -> Price::ItemPtr {
            using T = std::decay_t<decltype(value)>;
            // A name goes to the market's text lookup; the other kinds of reference pick their
            // getItem overload by type.
            if constexpr (std::is_same_v<T, std::string>) return market.getItem(std::string_view(value));
            else return market.getItem(value);
        }, ref);
    } catch (const std::exception&) {
        return nullptr;  // logged by the market
    }
}

// The option's text, or the fallback when it is not text.
std::string optionText(const std::shared_ptr<Settings>& options, const char* key, const char* fallback) {
    if (!options) return fallback;
    auto value = options->get(key);
    return value.is_string() ? value.get<std::string>() : fallback;
}

}  // namespace

void Price::getPrices(const std::vector<ItemPtr>& items, Callback callback, double fetchTimeout, bool waitforthread,
                      std::optional<std::int64_t> validityOverride) {
    std::vector<ItemRef> refs(items.begin(), items.end());
    getPrices(refs, std::move(callback), fetchTimeout, waitforthread, validityOverride);
}

void Price::getPrices(const std::vector<ItemRef>& items, Callback callback, double fetchTimeout, bool waitforthread,
                      std::optional<std::int64_t> validityOverride) {
    std::vector<PricePtr> prices;
    for (const auto& ref : items) {
        auto item = resolve(ref);
        // Items that cannot be resolved are dropped, so the callback may get fewer prices than
        // items were given. Match them by typeID, not by position.
        if (!item) continue;
        prices.push_back(item->price());
    }
    // The wrapper holds its own references to the records, which keeps them alive until it has
    // run. It calls the caller first and stores afterwards; an exception from the callback is
    // caught here so that the prices are still stored.
    auto wrapper = [callback = std::move(callback), prices] {
        try {
            if (callback) callback(prices);
        } catch (const std::exception& e) {
            priceLog()->critical("Execution of callback from getPrices failed.");
            priceLog()->critical("{}", e.what());
        }
        try {
            // The saved-data lock is taken before recordMutex; code that needs both must keep this
            // order or risk a deadlock. The second lock keeps the worker from changing records
            // while they are stored.
            std::lock_guard saved(morvast::db::sd_lock());
            std::lock_guard records(recordMutex());
            for (const auto& price : prices)
                if (!price->deleted) morvast::db::add(price);
            morvast::db::commit();
        } catch (const std::exception& e) {
            priceLog()->error("Storing prices failed: {}", e.what());
        }
    };
    if (waitforthread) worker_->setToWait(prices, wrapper);
    else worker_->trigger(prices, wrapper, fetchTimeout, validityOverride);
}

void Price::findCheaperReplacements(const std::vector<ItemPtr>& items, ReplacementCallback callback, double fetchTimeout,
                                    std::function<void(std::size_t)> unfetched) {
    auto& market = Market::getInstance();
    std::vector<std::pair<ItemPtr, std::vector<ItemPtr>>> kept;
    // seen drops repeated input items. asked drops repeated fetches, since one item may be both an
    // input and a replacement for another.
    std::set<int> seen, asked;
    std::vector<ItemPtr> toFetch;
    // A caller that hears what could not be fetched has every item asked, also those without
    // replacements: a fit of such items learns so whether the market could be reached at all.
    const bool askEveryItem = static_cast<bool>(unfetched);
    for (const auto& item : items) {
        if (!item || !seen.insert(item->ID).second) continue;
        auto replacements = market.getReplacements(item);
        if (replacements.empty()) {
            if (askEveryItem && asked.insert(item->ID).second) toFetch.push_back(item);
            continue;
        }
        for (const auto& each : replacements)
            if (each && asked.insert(each->ID).second) toFetch.push_back(each);
        if (asked.insert(item->ID).second) toFetch.push_back(item);
        kept.emplace_back(item, std::move(replacements));
    }
    // Runs as the getPrices callback, after the fetch. It owns the kept items, so the caller's
    // list need not outlive the call.
    auto done = [kept = std::move(kept), callback = std::move(callback),
                 unfetched = std::move(unfetched)](const std::vector<PricePtr>& prices) {
        std::map<int, double> byID;
        std::size_t failed = 0;
        for (const auto& price : prices) {
            const Reading reading = read(*price);
            byID[price->typeID] = reading.price;
            // Items settled as notSupported are not counted: the market was not the reason they
            // have no price.
            if (reading.status == morvast::PriceStatus::fetchFail || reading.status == morvast::PriceStatus::fetchTimeout)
                ++failed;
        }
        if (unfetched) unfetched(failed);
        auto cost = [&](const ItemPtr& item) {
            auto it = byID.find(item->ID);
            const double price = it == byID.end() ? 0.0 : it->second;
            // A price of 0 means unknown and counts as infinitely dear. An unpriced replacement
            // thus never wins, while a priced one beats an unpriced item.
            return price == 0.0 ? std::numeric_limits<double>::infinity() : price;
        };
        std::map<int, ItemPtr> cheaper;
        for (const auto& [item, replacements] : kept) {
            ItemPtr cheapest;
            // Strictly less, so the first of equal prices stays: for an item at 6 with
            // replacements at 8, 5 and 5, the first 5 is chosen. An item whose cheapest
            // replacement costs the same or more gets no entry.
            for (const auto& each : replacements)
                if (each && (!cheapest || cost(each) < cost(cheapest))) cheapest = each;
            if (cheapest && cost(cheapest) < cost(item)) cheaper[item->ID] = cheapest;
        }
        try {
            if (callback) callback(cheaper);
        } catch (const std::exception& e) {
            priceLog()->critical("Execution of callback from findCheaperReplacements failed.");
            priceLog()->critical("{}", e.what());
        }
    };
    // With nothing to fetch this still queues an empty request, so the callback is called with an
    // empty map.
    getPrices(toFetch, std::move(done), fetchTimeout, false, kReplacementValidity);
}

// Starts no fetch: gives the price the record holds now, and 0 when the item cannot be resolved.
double Price::getPriceNow(const ItemRef& ref) {
    auto item = resolve(ref);
    if (!item) return 0.0;
    return read(*item->price()).price;
}

void Price::clearPriceCache() {
    priceLog()->debug("Clearing Prices");
    morvast::db::clearPrices();
}

// Called by the worker for each request that has prices. Records still valid are left out first,
// then items without a market group, and the sources share the time for the rest. If nothing is
// left to ask, it returns early and the last failure text stays as it was.
void Price::fetchPrices(const std::vector<PricePtr>& prices, double fetchTimeout,
                        std::optional<std::int64_t> validityOverride) {
    PriceMap map;
    {
        // Released before the steps below, since fill and settle lock recordMutex themselves.
        std::lock_guard lock(recordMutex());
        for (const auto& price : prices)
            if (!price->isValid(validityOverride)) map.insert(price);
    }
    if (map.empty()) return;
    for (int typeID : map.typeIDs()) {
        auto item = morvast::db::getItem(typeID);
        if (!item) continue;
        // Settled before any source is asked, so no request is spent on an item without a market
        // group.
        if (!item->marketGroupID) map.settle(typeID, morvast::PriceStatus::notSupported);
    }
    if (map.empty()) return;

    std::vector<Source> sources;
    std::shared_ptr<Settings> options;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        sources = r.sources;
        options = r.options;
    }
    if (sources.empty()) {
        priceLog()->warn("No price source can be found");
        return;
    }
    const std::string preferred = optionText(options, "priceSource", "fuzzwork market");
    const std::string hub = optionText(options, "priceSystem", "Jita");
    // Stays 0, the first registered source, when the preferred name is not registered.
    std::size_t primary = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].name == preferred) primary = i;

    // The candidates in the order they are tried (decreasing weight): the primary, then the
    // other sources of its game server in registration order.
    std::vector<const Source*> candidates{&sources[primary]};
    // Sources of another group are left out even when all candidates fail.
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (i != primary && sources[i].group == sources[primary].group) candidates.push_back(&sources[i]);
    const std::size_t n = candidates.size();

    std::optional<int> systemID;
    for (const auto& [name, id] : systemsList())
        if (name == hub) systemID = id;

    double remaining = fetchTimeout;
    std::vector<bool> marked(n, false), timedOut(n, false);
    std::vector<std::string> why;
    for (std::size_t i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const Source& source = *candidates[i];
        priceLog()->info("Trying {}", source.name);
        marked[i] = true;
        // Weights n, n-1, ..., 1 in trying order; the candidates not tried yet hold the rest.
        const double weight = static_cast<double>(n - i);
        const double weightsLeft = static_cast<double>((n - i) * (n - i + 1) / 2);
        // Each source gets a share of the time left in proportion to its weight. With three
        // candidates and 6 seconds, the first gets 6 * 3 / 6 = 3; if it uses them all, the second
        // gets 3 * 2 / 3 = 2 and the last the remaining 1. Time a source does not use passes to
        // the later ones.
        const double budget = remaining * weight / weightsLeft;
        try {
            // Thrown inside the try, so an unknown hub becomes the stated reason for each source
            // instead of ending the fetch.
            if (!systemID) throw std::invalid_argument("No trade hub named " + hub);
            source.run(map, *systemID, budget);
        } catch (const Network::TimeoutError&) {
            priceLog()->warn("Price fetch timeout for source {}", source.name);
            timedOut[i] = true;
            why.push_back(source.name + ": no answer in time");
        } catch (const Network::ServerError&) {
            priceLog()->warn("Failed to fetch prices from price source {}: a server error", source.name);
            why.push_back(source.name + ": the server answered with an error (HTTP 500 or above)");
        } catch (const Network::RequestError&) {
            priceLog()->warn("Failed to fetch prices from price source {}: not found", source.name);
            why.push_back(source.name + ": the server answered \"not found\" (HTTP 404)");
        } catch (const Network::AuthenticationError&) {
            priceLog()->warn("Failed to fetch prices from price source {}: refused", source.name);
            why.push_back(source.name + ": the server refused the request (HTTP 403)");
        } catch (const Network::Error& e) {
            // No connection (the network is down, the name not resolved) or an answer it could not use.
            priceLog()->warn("Failed to fetch prices from price source {}: {}", source.name, e.what());
            why.push_back(source.name + ": cannot be reached or refused (" + e.message() +
                          "); check the network connection");
        } catch (const std::exception& e) {
            priceLog()->warn("Failed to fetch prices from price source {}: {}", source.name, e.what());
            why.push_back(source.name + ": " + e.what());
        }
        if (map.empty()) break;
        remaining -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (remaining <= 0) {
            // The time is used up, so the sources not reached count as timed out.
            for (std::size_t j = i + 1; j < n; ++j) marked[j] = timedOut[j] = true;
            break;
        }
    }
    bool allTimedOut = true;
    // One source that ended in time without timing out is enough for fetchFail. If the first of
    // two times out and the second answers without the price, the status is fetchFail; if both
    // time out, it is fetchTimeout.
    for (std::size_t i = 0; i < n; ++i)
        if (marked[i] && !timedOut[i]) allTimedOut = false;
    const auto status = allTimedOut ? morvast::PriceStatus::fetchTimeout : morvast::PriceStatus::fetchFail;
    // Must be read before the next loop, which empties the map.
    const bool unanswered = !map.empty();
    for (int typeID : map.typeIDs()) map.settle(typeID, status);
    std::string told;
    for (const auto& each : why) told += (told.empty() ? "" : "; ") + each;
    if (unanswered && told.empty()) told = "no source had a price for the item";
    std::lock_guard lock(failureMutex());
    // Set when at least one price stayed open, with the reasons joined by "; ". A fetch that
    // answers everything clears the text of an earlier failure.
    if (unanswered) failureText() = told;
    else failureText().reset();
}

std::optional<std::string> Price::lastFailure() {
    // The text is copied under the lock, because the worker may replace it at any time.
    std::lock_guard lock(failureMutex());
    return failureText();
}

}  // namespace altrix::service
