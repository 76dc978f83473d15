/*
 * Runs item searches and ship-list look-ups on two background threads. A caller stores a request
 * with its callback under a mutex; the thread takes it, runs the function given at construction
 * without the lock, and posts the callback with the result through the interface bridge. Each
 * thread's lambda holds its own reference to the Shared block, so the mutex and pending requests
 * stay valid even if the owner's wait for the thread runs out. A request that throws is logged,
 * unless a stop was asked for, and its callback is not posted.
 */
#include "service/marketWorkers.h"

#include "service/uiBridge.h"
#include "utils/logging.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <utility>

namespace altrix::service {

namespace {

auto marketWorkersLog() {
    static auto logger = logging::get("service.market");
    return logger;
}

// How long destroying a worker waits for the request in hand.
constexpr double kJoinSeconds = 30.0;

// The stop request must come before the wait, because it is what wakes a thread sleeping on its
// condition variable; otherwise an idle worker would use up the whole waiting time.
void joinWorker(const std::shared_ptr<Worker>& worker) {
    if (!worker) return;
    worker->requestStop();
    worker->joinFor(kJoinSeconds);
}

}  // namespace

// ---------------------------------------------------------------- search worker

struct SearchWorkerThread::Shared {
    struct Request {
        std::string text;
        Market::SearchCallback callback;
        std::optional<std::string> filterName;
    };

    // Read in the loop condition without the mutex, hence atomic.
    std::atomic<bool> running{true};
    std::mutex mutex;
    // The waits that take a stop token exist only in condition_variable_any, not in the plain
    // condition_variable.
    std::condition_variable_any cv;
    // Guarded by the mutex; an empty slot means there is no work.
    std::optional<Request> searchRequest;
};

SearchWorkerThread::SearchWorkerThread(Search search) : shared_(std::make_shared<Shared>()) {
    // The captures are evaluated on the constructing thread, so setup is what logging::bound()
    // returned there, and the new thread binds it for as long as it runs.
    worker_ = startWorker(
        "SearchWorker", [shared = shared_, search = std::move(search), setup = logging::bound()](std::stop_token stop) {
            logging::ScopedBinding binding(setup);
            while (shared->running && !stop.stop_requested()) {
                Shared::Request request;
                {
                    std::unique_lock lock(shared->mutex);
                    // The wait answers its predicate once a stop is asked for, so a request
                    // scheduled after the stop must be checked for here.
                    if (!shared->cv.wait(lock, stop, [&] { return shared->searchRequest.has_value(); }) ||
                        stop.stop_requested() || !shared->running)
                        return;
                    request = std::move(*shared->searchRequest);
                    // Moving from the value leaves the optional engaged, so without the reset the
                    // next wait would return at once with an emptied request.
                    shared->searchRequest.reset();
                }
                try {
                    // The lock is released by now, so new requests can be stored meanwhile. They
                    // do not cancel this search: if "a" is running when "ab" and then "abc"
                    // arrive, "a" and "abc" are searched and "ab" is dropped.
                    auto ids = search(request.text, request.filterName);
                    uiBridge()->callAfter(
                        [callback = std::move(request.callback), ids = std::move(ids)] { callback(ids); });
                } catch (const std::exception& e) {
                    // Shut-down interrupts the search in hand: nothing to report.
                    if (stop.stop_requested()) return;
                    // The caller keeps what it shows; later searches are served as usual.
                    marketWorkersLog()->error("Item search for \"{}\" failed: {}", request.text, e.what());
                } catch (...) {
                    // Catches what does not derive from std::exception, which would otherwise
                    // leave the loop and end the worker.
                    marketWorkersLog()->error("Item search for \"{}\" failed", request.text);
                }
            }
        });
}

SearchWorkerThread::~SearchWorkerThread() { joinWorker(worker_); }

void SearchWorkerThread::scheduleSearch(std::string text, Market::SearchCallback callback,
                                        std::optional<std::string> filterName) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->searchRequest = Shared::Request{std::move(text), std::move(callback), std::move(filterName)};
    }
    shared_->cv.notify_all();
}

// Does not wait for the thread; the destructor does that. The stop request wakes a waiting worker,
// so no notification is needed here.
void SearchWorkerThread::stop() {
    shared_->running = false;
    if (worker_) worker_->requestStop();
}

// ---------------------------------------------------------------- ship-list worker

struct ShipBrowserWorkerThread::Shared {
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable_any cv;
    // Unlike the search worker's single slot, this keeps every request until it is taken, in order
    // of arrival.
    std::deque<std::pair<int, Market::ShipListCallback>> queue;
    bool marketReady = false;
};

ShipBrowserWorkerThread::ShipBrowserWorkerThread(ShipList shipList) : shared_(std::make_shared<Shared>()) {
    worker_ = startWorker(
        "ShipBrowser", [shared = shared_, shipList = std::move(shipList), setup = logging::bound()](std::stop_token stop) {
            logging::ScopedBinding binding(setup);
            {
                std::unique_lock lock(shared->mutex);
                // Ends on readiness, a stop request or the time limit. The result can be ignored
                // because the loop below tests for a stop itself and serves in the other two
                // cases.
                shared->cv.wait_for(lock, stop, std::chrono::seconds(5), [&] { return shared->marketReady; });
            }
            std::map<int, std::vector<Market::ItemPtr>> cache;  // touched by this thread only
            while (shared->running && !stop.stop_requested()) {
                std::pair<int, Market::ShipListCallback> request;
                {
                    std::unique_lock lock(shared->mutex);
                    // The wait also returns true when a stop was asked for while requests are
                    // queued, hence the extra tests. Requests still queued then are dropped
                    // without a callback.
                    if (!shared->cv.wait(lock, stop, [&] { return !shared->queue.empty(); }) ||
                        stop.stop_requested() || !shared->running)
                        return;
                    request = std::move(shared->queue.front());
                    shared->queue.pop_front();
                }
                try {
                    const int groupID = request.first;
                    auto cached = cache.find(groupID);
                    // The list is built before emplace runs, so a throwing shipList leaves no
                    // entry and a later request for the group tries again. An empty list is
                    // remembered like any other.
                    if (cached == cache.end()) cached = cache.emplace(groupID, shipList(groupID)).first;
                    // The list is copied into the deferred call, so the main thread does not reach
                    // into this thread's cache.
                    uiBridge()->callAfter([callback = std::move(request.second), groupID, ships = cached->second] {
                        callback(groupID, ships);
                    });
                } catch (const std::exception& e) {
                    if (stop.stop_requested()) return;  // interrupted by shut-down
                    marketWorkersLog()->critical("Callback failed. {}", e.what());
                } catch (...) {
                    marketWorkersLog()->critical("Callback failed.");
                }
            }
        });
}

ShipBrowserWorkerThread::~ShipBrowserWorkerThread() { joinWorker(worker_); }

void ShipBrowserWorkerThread::setMarketReady() {
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex so that the change cannot fall between the waiting thread's test and
        // its going to sleep, which would lose the wake-up.
        shared_->marketReady = true;
    }
    shared_->cv.notify_all();
}

void ShipBrowserWorkerThread::getShipListDelayed(int groupID, Market::ShipListCallback callback) {
    {
        std::lock_guard lock(shared_->mutex);
        // Requests for the same group are not merged: each gets its own callback, the later ones
        // from the cache.
        shared_->queue.emplace_back(groupID, std::move(callback));
    }
    shared_->cv.notify_all();
}

void ShipBrowserWorkerThread::stop() {
    shared_->running = false;
    if (worker_) worker_->requestStop();
}

}  // namespace altrix::service
