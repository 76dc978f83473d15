#pragma once
// The market service's two background threads. Both hand their answers to the main thread
// through the interface bridge's deferred call and never touch an interface object.
//
// The search worker ("SearchWorker") keeps one pending request: a newer request replaces one
// the worker has not taken yet, so a burst of typing collapses into its newest text. The
// ship-list worker ("ShipBrowser") serves a queue of group requests in order and remembers
// each group's ships for the rest of the run.
//
// `stop` lets a worker finish the request in hand and end before the next one; a worker
// waiting for work wakes and ends at once. Destroying a worker stops it and waits for it.

#include "service/market.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix {
class Worker;
}

namespace altrix::service {

class SearchWorkerThread {
public:
    // Runs one search: the sorted identifiers of the items found for the text and filter.
    using Search = std::function<std::vector<int>(const std::string& text, const std::optional<std::string>& filterName)>;

    explicit SearchWorkerThread(Search search);
    ~SearchWorkerThread();
    SearchWorkerThread(const SearchWorkerThread&) = delete;
    SearchWorkerThread& operator=(const SearchWorkerThread&) = delete;

    // Puts the request in the slot, replacing one not yet taken, and wakes the worker.
    void scheduleSearch(std::string text, Market::SearchCallback callback, std::optional<std::string> filterName);
    void stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Worker> worker_;
};

class ShipBrowserWorkerThread {
public:
    // The ships of one group; throws for a group that cannot be listed.
    using ShipList = std::function<std::vector<Market::ItemPtr>(int groupID)>;

    explicit ShipBrowserWorkerThread(ShipList shipList);
    ~ShipBrowserWorkerThread();
    ShipBrowserWorkerThread(const ShipBrowserWorkerThread&) = delete;
    ShipBrowserWorkerThread& operator=(const ShipBrowserWorkerThread&) = delete;

    // The market's tables are complete: the worker starts serving (it waits at most 5 seconds
    // for this before it serves anyway).
    void setMarketReady();
    // Queues the request and returns at once.
    void getShipListDelayed(int groupID, Market::ShipListCallback callback);
    void stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Worker> worker_;
};

}  // namespace altrix::service
