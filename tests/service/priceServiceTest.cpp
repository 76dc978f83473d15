// The price service over the prices fixture game database: which records are fetched, the
// preferred source and its fall-backs within the time budget, the final status of what no
// source filled, the worker's callbacks and waiting lists, the cheaper replacements, and the
// price records in the saved data. Sources are stand-ins, except where the real ones run
// against stub services on 127.0.0.1.

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/price.h"
#include "service/appInfo.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/network.h"
#include "service/port/port.h"
#include "service/price.h"
#include "service/settings.h"
#include "tests/service/netStubs.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/logCapture.h"
#include "tests/support/loopBridge.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

namespace fs = std::filesystem;
using namespace altrix::service;
using morvast::PriceStatus;

namespace {

// Item IDs in the fixture game database. The tests treat kCheap and kDear as replacements of
// kAlpha and kTwin as the one of kBeta, while kOffMarket cannot be priced. The literal 1001 in the
// stub's XML and in the SQL query further down is kAlpha, so a changed ID has to be changed there
// too.
constexpr int kAlpha = 1001, kCheap = 1002, kDear = 1003, kOffMarket = 1004, kBeta = 1005, kTwin = 1006;

// A stand-in source: fills the prices of its table, or fails as told, and records its runs.
struct FakeSource {
    FakeSource(std::string name, std::string group) : name(std::move(name)), group(std::move(group)) {}
    std::string name, group;
    std::map<int, double> prices;
    // A run is recorded before the outcome is looked at, so a failing source still shows in runs.
    // With timeout or fail the source throws before it reaches its table, and whatever prices
    // holds is left unused.
    enum class Outcome { fill, timeout, fail } outcome = Outcome::fill;
    struct Run {
        std::vector<int> asked;
        int system;
        double budget;
    };
    std::vector<Run> runs;
    // Guards runs, which the source function appends to while a fetch is being worked on. Tests
    // that read runs directly do so after the fetch has called back. The mutex also makes the
    // struct neither copyable nor movable, which suits source(), whose function keeps a pointer to
    // the object.
    std::mutex mutex;

    // The returned function captures this, so the fake has to outlive its registration. Changes to
    // prices or outcome after registering take effect at the next run, which is how one test can
    // play several cases with the same four sources.
    Price::Source source() {
        return {name, group, [this](PriceMap& map, int system, double budget) {
                    {
                        // The inner block frees the lock before the throw or the filling. The IDs
                        // are copied here, before anything is filled, so asked is what the source
                        // was given to answer.
                        std::lock_guard lock(mutex);
                        runs.push_back({map.typeIDs(), system, budget});
                    }
                    if (outcome == Outcome::timeout) throw Network::TimeoutError();
                    if (outcome == Outcome::fail) throw Network::ServerError();
                    // The whole table is offered, also items that this run did not ask for:
                    // fetch({kAlpha}) with a table of kAlpha and kBeta passes both to fill().
                    for (const auto& [id, price] : prices) map.fill(id, price);
                }};
    }
    std::size_t runCount() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

class PriceServiceTest : public altrix::test::ServiceTest<Market, Fit> {
protected:
    PriceServiceTest()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "prices.json", "altrix-price-service") {}

    void SetUp() override {
        ServiceTest::SetUp();
        // Starts from an empty source list, so that the fakes alone can answer. The order of
        // registration matters: the fall-backs expected below come in this order once the
        // preferred source is taken out, for instance evetycoon, then fuzzwork market, then
        // marketstat (Tranquility).
        Price::resetForTests(false);
        for (auto* fake : {&fuzzwork, &serenity, &marketstat, &tycoon}) Price::registerSource(fake->source());
    }
    void TearDown() override {
        // The registered functions point into the fakes, which are members of this fixture, so the
        // price service is reset while they still exist and before the base class takes its
        // services down.
        Price::resetForTests();
        ServiceTest::TearDown();
    }

    // The setting holds a source's name and is compared with the names given at registration. A
    // name that no source has is allowed: the first case of the fall-back test expects fuzzwork
    // market to be taken then.
    static void prefer(const std::string& source) { Fit::getInstance().serviceFittingOptions()->set("priceSource", source); }
    static std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

    // The item's record, set to a past outcome and stored.
    std::shared_ptr<morvast::Price> record(int typeID, PriceStatus status, double price, std::int64_t age) {
        auto rec = Market::getInstance().getItem(typeID)->price();
        // The time is given as an age in seconds: 3 * 3600 makes a record three hours old. Status
        // initialized with age 0 makes an item due for fetching again, whatever an earlier fetch
        // in the same test stored.
        rec->update(status, price, now() - age);
        morvast::db::save(rec);
        return rec;
    }

    // Fetches the items and runs the deferred calls until the callback has run.
    std::vector<Price::PricePtr> fetch(const std::vector<Price::ItemRef>& items, double budget = 30,
                                       std::optional<std::int64_t> validity = std::nullopt) {
        // Empty until the callback has run, which keeps "not called yet" apart from "called with
        // no prices". The callback writes to this local by reference, so the function waits for it
        // before returning.
        std::optional<std::vector<Price::PricePtr>> got;
        // The false asks for a fetch now. With true, as in the test of the waiting callbacks, the
        // call starts no fetch and its callback waits until another call has the item served.
        Price::getInstance().getPrices(items, [&](const std::vector<Price::PricePtr>& prices) { got = prices; }, budget,
                                       false, validity);
        EXPECT_TRUE(loop->runUntil([&] { return got.has_value(); }));
        return got.value_or(std::vector<Price::PricePtr>{});
    }

    std::pair<double, PriceStatus> stored(int typeID) {
        auto rec = morvast::db::getPrice(typeID, false);
        // A missing record is told as price -1, which no test stores, so that a cleared cache can
        // be told from a record whose price is 0.
        if (!rec) return {-1, PriceStatus::initialized};
        return {rec->price, rec->status};
    }

    // Callbacks reach a test while it runs this loop, through runUntil or runFor. A test that
    // calls the service directly has to do so before it looks at what its callback wrote.
    altrix::test::ScopedLoopBridge loop;
    altrix::test::LogCapture logs;
    // The group ties sources to a game server, and fall-backs stay within it. Serenity is alone in
    // its group: it does not step in for the other three, nor they for it.
    FakeSource fuzzwork{"fuzzwork market", "tranquility"}, serenity{"marketstat (Serenity)", "serenity"},
        marketstat{"marketstat (Tranquility)", "tranquility"}, tycoon{"evetycoon", "tranquility"};
};

TEST_F(PriceServiceTest, ValidRecordsAreNotFetchedAndTheCallbackStillRuns) {
    record(kAlpha, PriceStatus::fetchSuccess, 12, 3600);
    record(kBeta, PriceStatus::fetchFail, 3, 3600);       // a failure stays valid for 4 hours
    record(kCheap, PriceStatus::fetchTimeout, 4, 600);    // a time-out for 15 minutes
    // Items may be given by ID or by name, mixed in one list. The prices come back in the order of
    // the request, which the two checks of typeID rely on.
    const auto prices = fetch({kAlpha, std::string("Beta Module"), kCheap});
    ASSERT_EQ(prices.size(), 3u);
    EXPECT_EQ(prices[0]->typeID, kAlpha);
    EXPECT_EQ(prices[1]->typeID, kBeta);
    EXPECT_EQ(Price::read(*prices[0]).price, 12);
    EXPECT_EQ(fuzzwork.runCount(), 0u);
    EXPECT_EQ(Price::getPriceNow(kAlpha), 12);
}

TEST_F(PriceServiceTest, AnItemOffTheMarketIsNotSupportedWithoutAnyRequest) {
    // The second round starts from the notSupported record that the first one stored. That record
    // is not valid, so the item is looked at again, and the outcome must be the same, still
    // without a request.
    for (int round = 0; round < 2; ++round) {
        const auto prices = fetch({kOffMarket});
        ASSERT_EQ(prices.size(), 1u);
        EXPECT_EQ(Price::read(*prices[0]).status, PriceStatus::notSupported);
        EXPECT_EQ(Price::read(*prices[0]).price, 0);
        EXPECT_FALSE(prices[0]->isValid());  // asked again next time
    }
    EXPECT_EQ(fuzzwork.runCount(), 0u);
    EXPECT_EQ(stored(kOffMarket).second, PriceStatus::notSupported);
}

TEST_F(PriceServiceTest, ThePreferredSourceFirstThenTheOthersOfItsServer) {
    using Outcome = FakeSource::Outcome;
    struct Case {
        const char* preferred;
        Outcome fuzz, sere, stat, tyc;
        bool statFills;  // marketstat (Tranquility) fills its table
        std::vector<std::string> tried;
        PriceStatus final;
    };
    // The cases in turn: an unknown preference; a failing source with no other in its group, so
    // that fetchFail stands though the others know the prices; time-outs alone, which end as
    // fetchTimeout; one failure among time-outs, which makes it fetchFail; and prices gathered
    // piecemeal, where fuzzwork fills kAlpha, marketstat adds nothing and evetycoon brings kBeta.
    const Case cases[] = {
        {"no such source", Outcome::fill, Outcome::fill, Outcome::fill, Outcome::fill, true, {"fuzzwork market"},
         PriceStatus::fetchSuccess},
        {"marketstat (Serenity)", Outcome::fill, Outcome::fail, Outcome::fill, Outcome::fill, true,
         {"marketstat (Serenity)"}, PriceStatus::fetchFail},
        {"evetycoon", Outcome::timeout, Outcome::fill, Outcome::timeout, Outcome::timeout, true,
         {"evetycoon", "fuzzwork market", "marketstat (Tranquility)"}, PriceStatus::fetchTimeout},
        {"fuzzwork market", Outcome::fail, Outcome::fill, Outcome::timeout, Outcome::timeout, true,
         {"fuzzwork market", "marketstat (Tranquility)", "evetycoon"}, PriceStatus::fetchFail},
        {"fuzzwork market", Outcome::fill, Outcome::fill, Outcome::fill, Outcome::fill, false,
         {"fuzzwork market", "marketstat (Tranquility)", "evetycoon"}, PriceStatus::fetchSuccess},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preferred) + " case " + std::to_string(id++));
        for (auto* fake : {&fuzzwork, &serenity, &marketstat, &tycoon}) {
            fake->runs.clear();
            fake->prices.clear();
        }
        fuzzwork.outcome = c.fuzz;
        serenity.outcome = c.sere;
        marketstat.outcome = c.stat;
        tycoon.outcome = c.tyc;
        // Every source knows the price but the last case's fuzzwork (only one of two) and
        // marketstat when told not to fill.
        fuzzwork.prices = {{kAlpha, 10}, {kBeta, 20}};
        if (!c.statFills) fuzzwork.prices = {{kAlpha, 10}};
        serenity.prices = {{kAlpha, 10}, {kBeta, 20}};
        if (c.statFills) marketstat.prices = {{kAlpha, 10}, {kBeta, 20}};
        tycoon.prices = {{kAlpha, 10}, {kBeta, 20}};
        prefer(c.preferred);
        // Two days old, so both items are due again. The old prices 7 and 8 differ from the
        // sources' 10 and 20, which shows whether a price was replaced or kept.
        record(kAlpha, PriceStatus::fetchSuccess, 7, 2 * 86400);
        record(kBeta, PriceStatus::fetchSuccess, 8, 2 * 86400);
        const auto prices = fetch({kAlpha, kBeta});

        std::vector<std::pair<std::size_t, std::string>> order;
        // The length of this list is what counts: it is the number of fakes that really ran,
        // checked against the expected number, while the log lines below give the sequence.
        for (auto* fake : {&fuzzwork, &serenity, &marketstat, &tycoon})
            if (!fake->runs.empty()) order.emplace_back(0, fake->name);
        std::vector<std::string> tried;
        // The order tried is the order of the "Trying" lines of this round.
        const std::string text = logs.text();
        // The text was copied above, so clearing here leaves the next case with its own lines
        // only.
        logs.clear();
        // 7 is the length of "Trying ", and the name runs to the end of the line. With a match at
        // 100 and the line break at 122, substr takes 15 characters from 107: "fuzzwork market".
        for (std::size_t pos = text.find("Trying "); pos != std::string::npos; pos = text.find("Trying ", pos + 1))
            tried.push_back(text.substr(pos + 7, text.find('\n', pos) - pos - 7));
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(order.size(), c.tried.size());
        const auto beta = Price::read(*prices[1]);
        EXPECT_EQ(beta.status, c.final);
        EXPECT_EQ(beta.price, c.final == PriceStatus::fetchSuccess ? 20 : 8);  // a failure keeps the old price
        EXPECT_EQ(stored(kBeta).second, c.final);
    }
}

// The weights fall by one per source still to come: 3, 2 and 1 for three. The first gets 30 * 3 /
// 6 = 15 seconds. It times out at once, so almost 30 remain and the second gets 2/3 of that, about
// 20; the last gets whatever is left. The tolerance of 0.5 allows for the time that passes between
// the runs.
TEST_F(PriceServiceTest, TheBudgetIsSharedByWeight) {
    fuzzwork.outcome = marketstat.outcome = FakeSource::Outcome::timeout;
    tycoon.prices = {{kAlpha, 1}};
    prefer("fuzzwork market");
    fetch({kAlpha}, 30);
    ASSERT_EQ(fuzzwork.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(fuzzwork.runs[0].budget, 15);  // 3 of 3 + 2 + 1
    EXPECT_NEAR(marketstat.runs.at(0).budget, 20, 0.5);  // 2 of 2 + 1 of what remains
    EXPECT_NEAR(tycoon.runs.at(0).budget, 30, 0.5);
    EXPECT_EQ(fuzzwork.runs[0].system, 30000142);
    EXPECT_EQ(logs.count("Price fetch timeout for source fuzzwork market"), 1);

    Fit::getInstance().serviceFittingOptions()->set("priceSystem", "Hek");
    // The fetch above stored evetycoon's price for kAlpha as a fresh success. Without this reset
    // the second fetch would find it valid and no source would see the new system.
    record(kAlpha, PriceStatus::initialized, 0, 0);
    fetch({kAlpha}, 30);
    EXPECT_EQ(fuzzwork.runs.back().system, 30002053);
}

TEST_F(PriceServiceTest, WhenTimeRunsOutTheSourcesLeftCountAsTimedOut) {
    struct Case {
        FakeSource::Outcome first;
        PriceStatus final;
    };
    // The sources that get no turn count as time-outs, so they leave the result to the one that
    // ran: a time-out stays fetchTimeout, and a failure stays fetchFail, as a failure outweighs
    // time-outs.
    for (const auto& c : {Case{FakeSource::Outcome::timeout, PriceStatus::fetchTimeout},
                          Case{FakeSource::Outcome::fail, PriceStatus::fetchFail}}) {
        fuzzwork.runs.clear();
        marketstat.runs.clear();
        // Registering under a name already in use takes the place of the fake with that name, so
        // this source runs first. It sleeps 150 ms on a budget of 100 ms, which leaves nothing for
        // the next source.
        Price::registerSource({"fuzzwork market", "tranquility", [&c](PriceMap&, int, double) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                   if (c.first == FakeSource::Outcome::timeout) throw Network::TimeoutError();
                                   throw Network::Error("refused");
                               }});
        record(kAlpha, PriceStatus::initialized, 0, 0);
        const auto prices = fetch({kAlpha}, 0.1);
        EXPECT_EQ(Price::read(*prices[0]).status, c.final);
        EXPECT_EQ(marketstat.runs.size() + tycoon.runs.size(), 0u);  // no time was left for them
    }
}

TEST_F(PriceServiceTest, AValidityOverrideFetchesOlderSuccessesAgain) {
    record(kAlpha, PriceStatus::fetchSuccess, 1, 3 * 3600);
    record(kBeta, PriceStatus::fetchSuccess, 2, 3600);
    fuzzwork.prices = {{kAlpha, 11}, {kBeta, 22}};
    // The last argument is the age in seconds up to which a success counts as valid here. At 7200
    // the record of three hours is fetched again, while the one of one hour keeps its price 2
    // although the source offers 22.
    const auto prices = fetch({kAlpha, kBeta}, 30, 7200);
    ASSERT_EQ(fuzzwork.runs.size(), 1u);
    EXPECT_EQ(fuzzwork.runs[0].asked, std::vector<int>{kAlpha});
    EXPECT_EQ(Price::read(*prices[0]).price, 11);
    EXPECT_EQ(Price::read(*prices[1]).price, 2);
}

TEST_F(PriceServiceTest, CheaperReplacements) {
    // kAlpha is left out on purpose: its price stays unknown, and a priced replacement still
    // counts as cheaper. Of its two, kCheap at 5 wins over kDear at 9.
    fuzzwork.prices = {{kCheap, 5}, {kDear, 9}, {kBeta, 10}, {kTwin, 10}};
    record(kBeta, PriceStatus::fetchSuccess, 10, 3 * 3600);  // older than two hours: asked again
    auto& market = Market::getInstance();
    std::optional<std::map<int, Price::ItemPtr>> got;
    // kAlpha is given twice to show that repeated items are asked for once. The request lists an
    // item followed by its replacements, in the order in which the items first appear.
    Price::getInstance().findCheaperReplacements(
        {market.getItem(kAlpha), market.getItem(kBeta), market.getItem(kAlpha), market.getItem(kCheap)},
        [&](const std::map<int, Price::ItemPtr>& cheaper) { got = cheaper; });
    ASSERT_TRUE(loop->runUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->size(), 1u);  // the item of unknown price maps to the priced one; equal prices do not
    EXPECT_EQ(got->at(kAlpha)->ID, kCheap);
    ASSERT_EQ(fuzzwork.runs.size(), 1u);
    // Each item once; items without replacements (the cheap module) are not fetched.
    EXPECT_EQ(fuzzwork.runs[0].asked, (std::vector<int>{kAlpha, kCheap, kDear, kBeta, kTwin}));
}

// A caller that hears what could not be fetched has the items without replacements asked too:
// with no market in reach, a list of such items alone still learns that its prices failed.
TEST_F(PriceServiceTest, CheaperReplacementsCountUnfetchedPricesOfItemsWithoutReplacements) {
    for (auto* fake : {&fuzzwork, &marketstat, &tycoon}) fake->outcome = FakeSource::Outcome::fail;
    auto& market = Market::getInstance();
    std::optional<std::map<int, Price::ItemPtr>> got;
    std::optional<std::size_t> unfetched;
    Price::getInstance().findCheaperReplacements(
        {market.getItem(kCheap)}, [&](const std::map<int, Price::ItemPtr>& cheaper) { got = cheaper; }, 10,
        [&](std::size_t count) { unfetched = count; });
    ASSERT_TRUE(loop->runUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->empty());
    // The wait above was for the result map, so the count has to be in by the time the map
    // arrives.
    EXPECT_EQ(unfetched, std::optional<std::size_t>(1));
    ASSERT_EQ(fuzzwork.runs.size(), 1u);
    EXPECT_EQ(fuzzwork.runs[0].asked, std::vector<int>{kCheap});
}

// The multibuy list of a fit with two Alpha Modules, a cheap one and a Beta Module.
class MultibuyPrices : public PriceServiceTest {
protected:
    // The fit is built from market items, so the base fixture has to be set up first. The hull is
    // item 587, and kAlpha is added twice so that the list has something to sum.
    void SetUp() override {
        PriceServiceTest::SetUp();
        auto& market = Market::getInstance();
        fit = morvast::Fit::create(market.getItem(587), "Shopping");
        for (int id : {kAlpha, kAlpha, kCheap, kBeta})
            fit->addModule(std::make_shared<morvast::Module>(market.getItem(id)));
    }
    static port::MultiBuyOptions options(bool optimize) {
        return {{PortMultiBuyOptions::LOADED_CHARGES, true},
                {PortMultiBuyOptions::CARGO, true},
                {PortMultiBuyOptions::IMPLANTS, true},
                {PortMultiBuyOptions::BOOSTERS, true},
                {PortMultiBuyOptions::OPTIMIZE_PRICES, optimize}};
    }
    // The optimised list, which reaches the callback once the prices are in.
    std::string optimized() {
        std::optional<std::string> text;
        // With optimisation on, the direct return value is empty and the list goes to the callback
        // later. With it off, as in the first check of the next test, the list is the return value
        // itself.
        EXPECT_EQ(Port::exportMultiBuy(*fit, options(true), [&](const std::string& t) { text = t; }), "");
        EXPECT_TRUE(loop->runUntil([&] { return text.has_value(); }));
        return text.value_or("");
    }
    std::shared_ptr<morvast::Fit> fit;
    static constexpr const char* kAsFitted = "Rifter\nAlpha Module x2\nAlpha Module Cheap\nBeta Module";
};

TEST_F(MultibuyPrices, CheaperReplacementsAreTakenAndSummed) {
    // Without optimisation no price is asked for.
    EXPECT_EQ(Port::exportMultiBuy(*fit, options(false)), kAsFitted);
    EXPECT_EQ(fuzzwork.runCount(), 0u);

    // The two Alpha Modules go to the cheaper replacement, summed with the one fitted; the Beta
    // Module's twin costs the same and is not taken.
    fuzzwork.prices = {{kAlpha, 20}, {kCheap, 5}, {kDear, 9}, {kBeta, 10}, {kTwin, 10}};
    EXPECT_EQ(optimized(), "Rifter\nAlpha Module Cheap x3\nBeta Module");
    ASSERT_EQ(fuzzwork.runCount(), 1u);
    EXPECT_EQ(fuzzwork.runs[0].asked, (std::vector<int>{kAlpha, kCheap, kDear, kBeta, kTwin}));
}

TEST_F(MultibuyPrices, WithoutPricesTheListIsWrittenAsFitted) {
    // The three sources of the Tranquility group are the ones a fetch can reach here, so no price
    // comes in. The callback must still run with a complete list, or an export would wait for good
    // when the market is out of reach.
    for (auto* fake : {&fuzzwork, &marketstat, &tycoon}) fake->outcome = FakeSource::Outcome::fail;
    EXPECT_EQ(optimized(), kAsFitted);
    EXPECT_EQ(fuzzwork.runCount(), 1u);
}

TEST_F(PriceServiceTest, WaitingCallbacksRunOncePerIdentifierAsItIsServed) {
    fuzzwork.prices = {{kAlpha, 1}, {kBeta, 2}};
    int waited = 0, never = 0;
    // One call waiting for two items: its callback runs once for kAlpha and once for kBeta, so
    // waited goes up to 2 though getPrices was called once.
    Price::getInstance().getPrices(std::vector<Price::ItemRef>{kAlpha, kBeta}, [&](const auto&) { ++waited; }, 30, true);
    // Nothing below fetches kTwin, so this callback has to stay on the waiting list.
    Price::getInstance().getPrices(std::vector<Price::ItemRef>{kTwin}, [&](const auto&) { ++never; }, 30, true);
    loop->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(fuzzwork.runCount(), 0u);
    fetch({kAlpha});
    EXPECT_TRUE(loop->runUntil([&] { return waited == 1; }));
    fetch({kBeta});
    EXPECT_TRUE(loop->runUntil([&] { return waited == 2; }));
    // kAlpha is served a second time, but its waiting entry went with the first. The 100 ms
    // afterwards give a wrong third call the time to show itself.
    fetch({kAlpha});
    loop->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(waited, 2);  // taken off the waiting list when served
    EXPECT_EQ(never, 0);
}

TEST_F(PriceServiceTest, AFailingCallbackIsLoggedAndThePricesAreStillStored) {
    fuzzwork.prices = {{kAlpha, 42}};
    bool called = false;
    Price::getInstance().getPrices(std::vector<Price::ItemRef>{kAlpha}, [&](const auto&) {
        called = true;
        // The flag is set before the throw, so the wait below ends even though the callback fails.
        // The exception must not get out of the loop: it is logged once, and the price is stored
        // regardless.
        throw std::runtime_error("panel gone");
    });
    ASSERT_TRUE(loop->runUntil([&] { return called; }));
    EXPECT_EQ(logs.count("Execution of callback from getPrices failed."), 1);
    EXPECT_EQ(stored(kAlpha), std::make_pair(42.0, PriceStatus::fetchSuccess));
}

TEST_F(PriceServiceTest, PricesSurviveARestartAndTheCacheClears) {
    fuzzwork.prices = {{kAlpha, 42}};
    fetch({kAlpha});
    restartServices();
    Price::resetForTests(false);
    Price::registerSource(fuzzwork.source());
    // Drops the run from before the restart, so that the count of 0 below speaks of the second
    // fetch alone.
    fuzzwork.runs.clear();
    const auto prices = fetch({kAlpha});
    EXPECT_EQ(Price::read(*prices[0]).price, 42);
    EXPECT_EQ(fuzzwork.runCount(), 0u);  // still valid from the file
    {
        // The query goes to the session directly and past the price records, to prove that the
        // column itself holds the price. The lock covers the query and is given back at the end of
        // the block, before the cache is cleared.
        std::lock_guard lock(morvast::db::sd_lock());
        EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT price FROM prices WHERE typeID = 1001").getDouble(), 42);
    }
    Price::clearPriceCache();
    EXPECT_EQ(stored(kAlpha).first, -1);
    EXPECT_EQ(Price::getPriceNow(kAlpha), 0);
}

TEST_F(PriceServiceTest, WithoutSourcesTheRecordsStayAsTheyAre) {
    Price::resetForTests(false);
    // Five hours is past the four for which a failure stays valid, so a fetch is due. With no
    // source to ask, the record keeps its status, the callback still runs and the log tells why.
    record(kAlpha, PriceStatus::fetchFail, 3, 5 * 3600);
    const auto prices = fetch({kAlpha});
    EXPECT_EQ(Price::read(*prices[0]).status, PriceStatus::fetchFail);
    EXPECT_EQ(logs.count("No price source can be found"), 1);
}

// ---------------------------------------------------------------- the real sources on stubs

class PriceServiceNetworkTest : public PriceServiceTest {
protected:
    void SetUp() override {
        PriceServiceTest::SetUp();
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        AppInfo info;
        info.version = "1.0";
        setAppInfo(info);
        // The base class has just registered the fakes; true puts the real sources in their place.
        // From here on a fetch goes through the network code to the addresses set below.
        Price::resetForTests(true);
        // The answer has a price for kAlpha whatever the query asks. Tests steer it through
        // marketstatStatus; the body stays the same when the status is 500, so the status alone
        // decides that the source failed.
        stub.server.Get("/tqapi/marketstat", [this](const httplib::Request&, httplib::Response& response) {
            ++marketstatHits;
            response.status = marketstatStatus;
            response.set_content("<evec_api><marketstat><type id=\"1001\"><sell><percentile>77.5</percentile></sell>"
                                 "</type></marketstat></evec_api>",
                                 "text/xml");
        });
        stub.start();
        // Base addresses for the real sources. Two of them lead to the stub that keeps a request
        // hanging, and marketstat alone leads to one that answers, so the stub server is started
        // before its address is taken.
        auto hosts = SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        hosts->set("fuzzwork", stall.url(""));
        hosts->set("marketstat", stub.url(""));
        hosts->set("evetycoon", stall.url(""));
        prefer("fuzzwork market");
    }
    void TearDown() override {
        Price::resetForTests();
        stub.stop();
        setAppInfo({});
        PriceServiceTest::TearDown();
    }
    altrix::test::RawTcpStub stall;
    altrix::test::StubHttpServer stub;
    // Counted in the stub server's handler while the test reads it, hence atomic. The status next
    // to it is a plain int because tests set it before they start a fetch.
    std::atomic<int> marketstatHits{0};
    int marketstatStatus = 200;
};

// The stalled source, tried first, is given two thirds of the budget; the rest is left for the
// next one, with room for a slow (loaded or sanitized) run.
constexpr double kStallBudget = 9;

TEST_F(PriceServiceNetworkTest, AStalledSourceCountsAsATimeOutAndTheNextSourceAnswers) {
    const auto prices = fetch({kAlpha}, kStallBudget);
    EXPECT_EQ(logs.count("Price fetch timeout for source fuzzwork market"), 1);
    EXPECT_EQ(logs.count("Trying marketstat (Tranquility)"), 1);
    EXPECT_EQ(marketstatHits, 1);
    EXPECT_EQ(Price::read(*prices[0]).price, 77.5);
    EXPECT_EQ(stored(kAlpha), std::make_pair(77.5, PriceStatus::fetchSuccess));
    EXPECT_EQ(Price::lastFailure(), std::nullopt) << "every price was answered";
}

// fuzzwork and evetycoon hang and marketstat answers 500. The single failure decides the status,
// and the two-day-old price of 6 stays in the record.
TEST_F(PriceServiceNetworkTest, AFailureAmongTimeOutsMakesTheFetchAFailure) {
    marketstatStatus = 500;
    record(kAlpha, PriceStatus::fetchSuccess, 6, 2 * 86400);
    const auto prices = fetch({kAlpha}, kStallBudget);
    EXPECT_EQ(logs.count("Failed to fetch prices from price source marketstat (Tranquility)"), 1);
    EXPECT_EQ(Price::read(*prices[0]).status, PriceStatus::fetchFail);
    EXPECT_EQ(Price::read(*prices[0]).price, 6);
}

TEST_F(PriceServiceNetworkTest, WithPriceAccessOffEverySourceFails) {
    // General access is on but Network::PRICES is not included, and that flag is what lets price
    // requests out. The refusal comes before any connection is opened, so both stubs see nothing.
    NetworkSettings::getInstance().setAccess(Network::ENABLED);
    const auto prices = fetch({kAlpha}, 3);
    EXPECT_EQ(Price::read(*prices[0]).status, PriceStatus::fetchFail);
    EXPECT_EQ(marketstatHits, 0);
    EXPECT_EQ(stall.connections(), 0);
    EXPECT_EQ(logs.count("Access not enabled"), 3 * 2);  // the network's warning and the source's
    // Why, as the player reads it: each source and what it met.
    const auto why = Price::lastFailure();
    ASSERT_TRUE(why);
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix. It
    // also fixes the order of the message: the source tried first is named first.
    EXPECT_EQ(why->rfind("fuzzwork market: cannot be reached or refused (Access not enabled", 0), 0u) << *why;
    EXPECT_NE(why->find("; marketstat (Tranquility): cannot be reached or refused"), std::string::npos) << *why;
    EXPECT_NE(why->find("check the network connection"), std::string::npos) << *why;
}

TEST_F(PriceServiceNetworkTest, AServerErrorIsToldAsTheSourcesAnswer) {
    marketstatStatus = 500;
    // Preferred so that it is tried first and its answer opens the message checked at the end.
    prefer("marketstat (Tranquility)");
    NetworkSettings::getInstance().setAccess(Network::ENABLED | Network::PRICES);
    // The other sources answer at once too (the stub knows none of their paths).
    auto hosts = SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
    hosts->set("fuzzwork", stub.url(""));
    hosts->set("evetycoon", stub.url(""));
    const auto prices = fetch({kAlpha}, 6);
    EXPECT_EQ(Price::read(*prices[0]).status, PriceStatus::fetchFail);
    const auto why = Price::lastFailure();
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind("marketstat (Tranquility): the server answered with an error (HTTP 500 or above)", 0), 0u)
        << *why;
}

}  // namespace
