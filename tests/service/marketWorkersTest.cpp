// The market service's background threads with stand-in work: the search worker's one-slot
// request, the ship-list worker's queue, cache and failures, stopping; and the market
// service's hand-over to them over the small market game database (tests/fixtures/market).

#include "morvast/gamedata.h"
#include "service/market.h"
#include "service/marketWorkers.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/loopBridge.h"
#include "tests/support/testPaths.h"
#include "utils/logging.h"
#include "tests/support/logCapture.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using altrix::service::Market;
using altrix::service::SearchWorkerThread;
using altrix::service::ShipBrowserWorkerThread;
using namespace std::chrono_literals;

namespace {

using altrix::test::ScopedLoopBridge;

using altrix::test::LogCapture;

// A gate the stand-in search waits at while the test schedules more requests.
class Gate {
public:
    // Marks the arrival, then blocks until open(). Waiting on the condition variable releases the
    // mutex, without which neither waitArrived() nor open() could get in. On a gate that is
    // already open it returns at once.
    void arrive() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    // Gives up after kWaitLimit and returns false, so a worker that never reaches the gate fails
    // the test instead of hanging it.
    bool waitArrived() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, altrix::test::kWaitLimit, [&] { return arrived_; });
    }
    // The gate stays open for good: nothing sets the flag back, so a gate serves one stop only.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    // Guards both flags, which are written on one thread and read on another.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool arrived_ = false;
    bool open_ = false;
};

// ---------------------------------------------------------------- search worker

TEST(SearchWorker, OnlyTheNewestRequestWaitingIsAnswered) {
    ScopedLoopBridge loop;
    Gate gate;
    std::mutex searchedMutex;
    std::vector<std::string> searched;
    SearchWorkerThread worker([&](const std::string& text, const std::optional<std::string>& filter) {
        {
            std::lock_guard lock(searchedMutex);
            searched.push_back(text + "/" + filter.value_or("-"));
        }
        if (text == "busy") gate.arrive();
        return std::vector<int>{static_cast<int>(text.size())};
    });

    std::vector<std::string> answered;
    // Builds a callback that holds its own copy of the label but refers to the shared list. The
    // callbacks run while the test drives the loop, so the list needs no lock, unlike searched,
    // which the worker thread fills.
    auto answer = [&](std::string label) {
        return [&answered, label](const std::vector<int>& ids) {
            answered.push_back(label + ":" + std::to_string(ids.empty() ? -1 : ids.front()));
        };
    };
    worker.scheduleSearch("busy", answer("busy"), std::nullopt);
    // The worker must have taken "busy" out of the slot before more is scheduled; otherwise
    // "second" could replace "busy" itself.
    ASSERT_TRUE(gate.waitArrived());
    // While the worker is busy: the second request is replaced by the third.
    worker.scheduleSearch("second", answer("second"), "market");
    worker.scheduleSearch("third", answer("third"), "implants");
    gate.open();
    ASSERT_TRUE(loop->runUntil([&] { return answered.size() == 2; }));

    // A request made after the worker took the last one is answered too.
    worker.scheduleSearch("fourth", answer("fourth"), "everything");
    ASSERT_TRUE(loop->runUntil([&] { return answered.size() == 3; }));

    EXPECT_EQ(answered, (std::vector<std::string>{"busy:4", "third:5", "fourth:6"}));
    std::lock_guard lock(searchedMutex);
    // The replaced request was not merely left unanswered, it was never searched for. The "-"
    // shows that a missing filter reaches the search as missing, not as an empty text.
    EXPECT_EQ(searched, (std::vector<std::string>{"busy/-", "third/implants", "fourth/everything"}));
}

TEST(SearchWorker, AFailingSearchIsLoggedAndLaterSearchesAreServed) {
    ScopedLoopBridge loop;
    LogCapture logs;
    Gate failed;
    // The return type is spelled out because it cannot be deduced from the braced list returned
    // below.
    SearchWorkerThread worker([&](const std::string& text, const std::optional<std::string>&) -> std::vector<int> {
        if (text == "bad") {
            // Opened before arrive(), so the worker does not stop here; the gate only reports that
            // the search has begun.
            failed.open();
            failed.arrive();
            throw std::runtime_error("database gone");
        }
        return {1, 2};
    });
    std::vector<std::string> answered;
    worker.scheduleSearch("bad", [&](const std::vector<int>&) { answered.push_back("bad"); }, std::nullopt);
    ASSERT_TRUE(failed.waitArrived());  // the slot is free again before the next request
    worker.scheduleSearch("good", [&](const std::vector<int>& ids) { answered.push_back("good" + std::to_string(ids.size())); },
                          std::nullopt);
    ASSERT_TRUE(loop->runUntil([&] { return !answered.empty(); }));
    // Requests are handled one after the other, so an answer to "bad" would have come before
    // "good2". A search that throws calls no callback, and the thread lives on to serve the next
    // request.
    EXPECT_EQ(answered, std::vector<std::string>{"good2"});
    EXPECT_NE(logs.text().find("database gone"), std::string::npos);
}

TEST(SearchWorker, AStoppedWorkerTakesNoMoreRequests) {
    ScopedLoopBridge loop;
    // Atomic because the worker thread would count while the test reads.
    std::atomic<int> searches{0};
    bool answered = false;
    {
        SearchWorkerThread worker([&](const std::string&, const std::optional<std::string>&) {
            ++searches;
            return std::vector<int>{};
        });
        worker.stop();
        worker.scheduleSearch("late", [&](const std::vector<int>&) { answered = true; }, std::nullopt);
    }  // joined: an answer it gave is queued by now
    // Runs whatever is queued. Without it, answered would stay false even if the worker had
    // wrongly given an answer.
    loop->runQueued();
    EXPECT_FALSE(answered);
    EXPECT_EQ(searches, 0);
}

// The same race many times over: the worker may be starting, waiting or waking when the stop
// and the late request come. Destroying the worker joins it, so what it did is known at once.
TEST(SearchWorker, AStoppedWorkerTakesNoMoreRequestsInFiveHundredRuns) {
    ScopedLoopBridge loop;
    std::atomic<int> searches{0};
    int answered = 0;
    for (int run = 0; run < 500; ++run) {
        {
            SearchWorkerThread worker([&](const std::string&, const std::optional<std::string>&) {
                ++searches;
                return std::vector<int>{};
            });
            // Odd runs wait between 0 and 120 microseconds, for example 40 in run 9 (9 % 7 = 2,
            // times 20), and even runs do not wait at all. This varies how far the thread has got
            // when stop() arrives.
            if (run % 2) std::this_thread::sleep_for(std::chrono::microseconds(run % 7 * 20));
            worker.stop();
            worker.scheduleSearch("late", [&](const std::vector<int>&) { ++answered; }, std::nullopt);
        }
        // Checked in each run, so that a failure names the run and with it the delay that led to
        // it.
        ASSERT_EQ(searches, 0) << "run " << run;
    }
    loop->runQueued();
    EXPECT_EQ(answered, 0);
}

TEST(SearchWorker, AStoppedBusyWorkerAnswersTheRequestInHandOnly) {
    ScopedLoopBridge loop;
    Gate gate;
    // An optional lets the test destroy the worker at a chosen point and still use the loop and
    // the list afterwards.
    std::optional<SearchWorkerThread> worker;
    worker.emplace([&](const std::string& text, const std::optional<std::string>&) {
        if (text == "busy") gate.arrive();
        return std::vector<int>{7};
    });
    std::vector<std::string> answered;
    worker->scheduleSearch("busy", [&](const std::vector<int>&) { answered.push_back("busy"); }, std::nullopt);
    ASSERT_TRUE(gate.waitArrived());
    worker->scheduleSearch("waiting", [&](const std::vector<int>&) { answered.push_back("waiting"); }, std::nullopt);
    // Stop comes while the search is still held at the gate. Opened first, the worker could finish
    // and take "waiting" before it was told to stop.
    worker->stop();
    gate.open();
    // A search already begun is still answered after stop(); only the request left in the slot is
    // dropped.
    ASSERT_TRUE(loop->runUntil([&] { return !answered.empty(); }));
    worker.reset();  // joined: an answer to the waiting request is queued by now
    loop->runQueued();
    EXPECT_EQ(answered, std::vector<std::string>{"busy"});
}

// ---------------------------------------------------------------- ship-list worker

TEST(ShipBrowserWorker, ShipsOfAGroupAreComputedOnceAndAFailingGroupIsNeverAnswered) {
    ScopedLoopBridge loop;
    LogCapture logs;
    std::mutex callsMutex;
    std::map<int, int> calls;
    // Stands in for the market: group 999 throws, group 31 has no ships, and any other group has
    // one ship numbered ten times the group, so 25 gives 250.
    ShipBrowserWorkerThread worker([&](int groupID) -> std::vector<Market::ItemPtr> {
        {
            std::lock_guard lock(callsMutex);
            ++calls[groupID];
        }
        if (groupID == 999) throw std::invalid_argument("no group with identifier 999");
        auto ship = std::make_shared<morvast::gamedata::Item>();
        ship->ID = groupID * 10;
        return groupID == 31 ? std::vector<Market::ItemPtr>{} : std::vector<Market::ItemPtr>{ship};
    });
    // Without this call the worker would hold all requests back, as the next test shows.
    worker.setMarketReady();

    std::vector<std::pair<int, std::vector<int>>> answers;
    auto record = [&](int groupID, const std::vector<Market::ItemPtr>& ships) {
        std::vector<int> ids;
        for (const auto& s : ships) ids.push_back(s->ID);
        answers.emplace_back(groupID, ids);
    };
    // Groups 25 and 31 are asked for twice to reach the cache, once with a ship and once with an
    // empty list. Group 26 comes last, so that its answer marks the end of the queue.
    for (int group : {25, 31, 25, 999, 31, 26}) worker.getShipListDelayed(group, record);
    ASSERT_TRUE(loop->runUntil([&] { return answers.size() == 5; }));
    // The requests are served in order: an answer for the failing group would have come before
    // the last group's.
    loop->runQueued();

    EXPECT_EQ(answers, (std::vector<std::pair<int, std::vector<int>>>{
                           {25, {250}}, {31, {}}, {25, {250}}, {31, {}}, {26, {260}}}));
    std::lock_guard lock(callsMutex);
    // One call for each group: repeated requests come from the cache, and the empty list of group
    // 31 is cached like any other.
    EXPECT_EQ(calls, (std::map<int, int>{{25, 1}, {26, 1}, {31, 1}, {999, 1}}));
    const std::string text = logs.text();
    EXPECT_NE(text.find("Callback failed."), std::string::npos) << text;
    EXPECT_NE(text.find("no group with identifier 999"), std::string::npos) << text;
}

TEST(ShipBrowserWorker, WaitsForTheMarketBeforeServing) {
    ScopedLoopBridge loop;
    std::atomic<bool> ready{false};
    std::atomic<bool> servedBeforeReady{false};
    ShipBrowserWorkerThread worker([&](int) {
        if (!ready) servedBeforeReady = true;
        return std::vector<Market::ItemPtr>{};
    });
    bool answered = false;
    worker.getShipListDelayed(25, [&](int, const std::vector<Market::ItemPtr>&) { answered = true; });
    // Gives the worker time to answer too early; the request must still be waiting when the loop
    // returns.
    loop->runFor(100ms);
    EXPECT_FALSE(answered);
    // Set before the worker is released. The other way round, it could serve the request while the
    // flag was still false, and the test would fail without cause.
    ready = true;
    worker.setMarketReady();
    ASSERT_TRUE(loop->runUntil([&] { return answered; }));
    EXPECT_FALSE(servedBeforeReady);
}

TEST(ShipBrowserWorker, StoppingWakesAWaitingWorker) {
    auto started = std::chrono::steady_clock::now();
    {
        // This worker is never told that the market is ready, and neither worker gets a request,
        // so both threads have nothing to do when stop() comes.
        ShipBrowserWorkerThread worker([](int) { return std::vector<Market::ItemPtr>{}; });
        SearchWorkerThread search([](const std::string&, const std::optional<std::string>&) { return std::vector<int>{}; });
        worker.stop();
        search.stop();
    }  // destruction waits for both threads
    // Stopping has to wake the threads; one that slept on would hold up its destructor and exceed
    // this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// ---------------------------------------------------------------- through the market service

const fs::path kMarketFixture = fs::path(ALTRIX_TEST_FIXTURES) / "market" / "gamedata.json";

class MarketWorkersTest : public altrix::test::ServiceTest<Market> {
protected:
    MarketWorkersTest() : ServiceTest(kMarketFixture, "altrix-market-workers") {}
    Market& market() { return Market::getInstance(); }

    static std::set<std::string> names(const std::vector<Market::ItemPtr>& items) {
        std::set<std::string> out;
        for (const auto& item : items) out.insert(item->typeName);
        return out;
    }

    // Delayed answers arrive through this loop, so a test has to drive it, for example with
    // runUntil(), before it can expect a callback to have run.
    ScopedLoopBridge loop;
};

TEST_F(MarketWorkersTest, ShipListsArriveOnTheLoopAndUnknownGroupsAreDropped) {
    LogCapture logs;
    std::vector<std::pair<int, std::set<std::string>>> answers;
    auto record = [&](int groupID, const std::vector<Market::ItemPtr>& ships) { answers.emplace_back(groupID, names(ships)); };
    market().getShipListDelayed(31, record);
    // No such group exists, so no answer comes and only the failure is logged. The valid request
    // after it shows that the worker carries on, and since requests are served in order, two
    // answers mean that this one has been dealt with.
    market().getShipListDelayed(123456, record);
    market().getShipListDelayed(Market::LIMITED_ISSUE_GROUP_ID, record);
    ASSERT_TRUE(loop->runUntil([&] { return answers.size() == 2; }));

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::pair<int, std::set<std::string>>{31, {"Caldari Shuttle", "Capsule"}}));
    EXPECT_EQ(answers[1].first, Market::LIMITED_ISSUE_GROUP_ID);
    EXPECT_TRUE(answers[1].second.contains("Gold Magnate"));
    EXPECT_NE(logs.text().find("Callback failed."), std::string::npos);
}

TEST_F(MarketWorkersTest, SearchShipsFindsPublishedHullsByEveryWord) {
    // Each word has to occur somewhere in the name, in any case, and "*" stands for any run of
    // letters. "ast" is found inside "Aliastra" but not in "Catalyst"; "a t" needs both letters,
    // so "Capsule", which has no "t", is missing.
    const struct {
        const char* text;
        std::set<std::string> expected;
    } cases[] = {
        {"rifter", {"Rifter"}},
        {"RIFTER", {"Rifter"}},
        {"ri*er", {"Rifter"}},
        // A special edition the game data publishes is a hull of its own, whatever the renames.
        {"catalyst", {"Catalyst", "Aliastra Catalyst"}},
        {"ast", {"Astrahus", "Aliastra Catalyst"}},  // structures too
        {"a t", {"Catalyst", "Aliastra Catalyst", "Astrahus", "Gold Magnate", "Zirnitra", "Caldari Shuttle"}},
        {"miner", {}},               // modules are not ships
        {"defense mode", {}},        // unpublished
        {"r%", {}},                  // "%" is literal
        {"rift_r", {}},              // "_" is literal
    };
    for (const auto& c : cases) EXPECT_EQ(names(market().searchShips(c.text)), c.expected) << c.text;
}

TEST_F(MarketWorkersTest, ItemSearchAnswersOnTheLoopWithSortedIdentifiers) {
    std::vector<std::vector<int>> answers;
    market().searchItems("miner i", [&](const std::vector<int>& ids) { answers.push_back(ids); }, "market");
    ASSERT_TRUE(loop->runUntil([&] { return !answers.empty(); }));
    // Compared as a vector, so the ascending order of the identifiers is part of what is checked.
    EXPECT_EQ(answers[0], (std::vector<int>{482, 483, 9300, 22542, 22544, 47255}));

    // Left without a filter, and the search finds nothing. The callback must still run, with an
    // empty list, so that a caller can clear earlier results.
    market().searchItems("ab", [&](const std::vector<int>& ids) { answers.push_back(ids); });
    ASSERT_TRUE(loop->runUntil([&] { return answers.size() == 2; }));
    EXPECT_TRUE(answers[1].empty());
}

}  // namespace
