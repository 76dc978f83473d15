// The market price sources against stub services on 127.0.0.1 that answer in each service's
// format: the hub and global passes, the request time-outs with their 2-second floor, one
// request per item for evetycoon, a hub outside the table, and the answers skipped or refused.

#include "morvast/saveddata/price.h"
#include "service/appInfo.h"
#include "service/httpClient.h"
#include "service/network.h"
#include "service/price.h"
#include "service/priceSources.h"
#include "service/settings.h"
#include "tests/service/netStubs.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>

namespace altrix::service {
namespace {

using test::StubHttpServer;

// Runs market price sources end to end over HTTP and checks both sides of the exchange: what was
// asked, and what ended up in the price records. A typical test queues canned answers, builds a
// map of fresh records and runs a source on it. The stub's handler notes the request and hands out
// the oldest queued answer, so answers must be queued in the order the source will ask. Items that
// get a price leave the map while the fixture keeps their records, so what remains in the map is
// what a later pass or source would still have to find. The request log, the answer queue and the
// mutex guarding them are shared between the test thread and the server's threads.
constexpr int kJita = 30000142, kAmarr = 30002187, kNowhere = 30000001;

// One request as the stub saw it.
struct Seen {
    std::string path;
    // A multimap because marketstat repeats the same key, sending one `typeid` per item.
    std::multimap<std::string, std::string> params;
};

// The handler captures `this` and runs on the server's threads, so `seen` and `answers` are
// touched only under `mutex`.
class PriceSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
        // With no proxy the requests go straight to the loopback address, whatever the machine's
        // own proxy setup is.
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        AppInfo info;
        info.version = "1.0";
        setAppInfo(info);
        // The pattern matches any path, so a request to a wrong path is still recorded and shows
        // up in the path checks instead of turning into a 404.
        stub.server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::string body, type = "application/json";
            int status = 200;
            {
                std::lock_guard lock(mutex);
                seen.push_back({request.path, {request.params.begin(), request.params.end()}});
                // Answers are matched to requests by arrival alone, not by path. Once the queue is
                // empty, a request gets status 200 with an empty body.
                if (!answers.empty()) {
                    std::tie(status, body) = answers.front();
                    answers.erase(answers.begin());
                }
            }
            response.status = status;
            // `rfind` from position 0 can only match at the very start, so this tests whether the
            // body begins with "<". "not xml at all <" is therefore sent as JSON, "<eve/>" as XML.
            response.set_content(body, body.rfind("<", 0) == 0 ? "text/xml" : type);
        });
        stub.start();
        // The addresses can only be set after `start()`, as they contain the port the stub listens
        // on. The single "marketstat" key serves both the Serenity and the Tranquility source.
        auto group = SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        for (const char* key : {"fuzzwork", "marketstat", "evetycoon", "itemPriceList"})
            group->set(key, "http://127.0.0.1:" + std::to_string(stub.port()));
    }
    void TearDown() override {
        // `stub` is declared before the mutex, the log and the queue, so it is destroyed after
        // them. Stopping it here ends the serving while the members its handler uses still exist.
        stub.stop();
        SettingsProvider::resetForTests();
        setAppInfo({});
    }

    // A map of fresh records of the identifiers; `records` keeps them for the checks.
    PriceMap mapOf(const std::vector<int>& ids) {
        PriceMap map;
        for (int id : ids) {
            // An identifier used again in the same test gets a new record here, so `price()` and
            // `status()` then speak of the latest map only.
            records[id] = std::make_shared<morvast::Price>(id);
            map.insert(records[id]);
        }
        return map;
    }
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex);
        answers.emplace_back(status, std::move(body));
    }
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock. The log is not cleared between runs, so a second run
        // in a test continues at the index where the first one ended.
        return seen;
    }
    static std::vector<std::string> values(const Seen& s, const std::string& key) {
        std::vector<std::string> out;
        // Equal keys of a multimap keep their insertion order, so repeated parameters can be
        // compared as an ordered list. An absent key gives an empty vector.
        auto [from, to] = s.params.equal_range(key);
        for (auto it = from; it != to; ++it) out.push_back(it->second);
        return out;
    }
    // `at` throws for an identifier that never went through `mapOf`, where `[]` would add an empty
    // pointer.
    double price(int id) const { return records.at(id)->price; }
    morvast::PriceStatus status(int id) const { return records.at(id)->status; }

    test::TempDir save{"altrix-price-sources"};
    StubHttpServer stub;
    std::mutex mutex;
    std::vector<Seen> seen;
    std::vector<std::pair<int, std::string>> answers;
    std::map<int, std::shared_ptr<morvast::Price>> records;
};

TEST_F(PriceSourcesTest, RequestTimeOutsHaveATwoSecondFloor) {
    struct Case {
        double budget, hub, global;
    };
    // The hub pass gets two thirds of the budget and the global pass one third, neither less than
    // 2. For 4.5 that is 3 and 1.5, the latter raised to 2; for 2 or 0 both shares are raised, so
    // the two together may exceed the budget.
    const Case cases[] = {{30, 20, 10}, {6, 4, 2}, {2, 2, 2}, {4.5, 3, 2}, {0, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(priceSources::hubPassTimeout(c.budget), c.hub) << c.budget;
        EXPECT_DOUBLE_EQ(priceSources::globalPassTimeout(c.budget), c.global) << c.budget;
    }
    EXPECT_EQ(priceSources::hubOf(kAmarr)->stationID, 60008494);
    EXPECT_FALSE(priceSources::hubOf(kNowhere));
}

TEST_F(PriceSourcesTest, FuzzworkAsksTheHubStationThenTheGlobalPrice) {
    // One usable price among several unusable shapes: 1002 has a number given as text, 1001 a
    // zero, 1003 no percentile, and 1004 is not an object. 9999 was not asked for and must not
    // disturb the rest.
    answer(200, R"({"1001": {"sell": {"percentile": 0}}, "1002": {"sell": {"percentile": "12.5"}},
                    "1003": {"sell": {"min": 1}}, "1004": 7, "9999": {"sell": {"percentile": 3}}})");
    // The global answer settles 1001 only. The text "inf" does read as a number, so 1004 is
    // skipped as out of range rather than failing the whole answer.
    answer(200, R"({"1001": {"sell": {"percentile": 5.5}}, "1003": {"sell": {"percentile": -1}},
                    "1004": {"sell": {"percentile": "inf"}}})");
    auto map = mapOf({1001, 1002, 1003, 1004});
    priceSources::fuzzworkMarket().run(map, kJita, 30);
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/aggregates/");
    EXPECT_EQ(values(seen[0], "types"), std::vector<std::string>{"1001,1002,1003,1004"});
    EXPECT_EQ(values(seen[0], "station"), std::vector<std::string>{"60003760"});
    // 1002 left the map when the hub pass priced it, so the second request names just the three
    // others.
    EXPECT_EQ(values(seen[1], "types"), std::vector<std::string>{"1001,1003,1004"});
    EXPECT_EQ(seen[1].params.size(), 1u);  // only the types
    EXPECT_EQ(price(1001), 5.5);            // 0 at the hub, a price globally
    EXPECT_EQ(price(1002), 12.5);
    EXPECT_EQ(status(1002), morvast::PriceStatus::fetchSuccess);
    // Negative and out-of-range prices are skipped like a zero: left for the next source.
    EXPECT_EQ(map.typeIDs(), (std::vector<int>{1003, 1004}));
    // A skipped item keeps its untouched status, which tells it apart from one that was priced.
    EXPECT_EQ(status(1003), morvast::PriceStatus::initialized);
}

TEST_F(PriceSourcesTest, FuzzworkWithoutAKnownHubAsksWithoutStationAndRefusesABadAnswer) {
    answer(200, R"({"1001": {"sell": {"percentile": 2}}})");
    auto map = mapOf({1001});
    priceSources::fetchFuzzwork(map, 5, kNowhere);
    // A system outside the hub table has no station to send, so the parameter is left out
    // altogether.
    EXPECT_EQ(requests()[0].params.count("station"), 0u);
    EXPECT_EQ(price(1001), 2);

    struct Case {
        const char* what;
        std::string body;
    };
    // These end the source with an exception, unlike a missing percentile, which only skips its
    // item. "n/a" is refused here because the text cannot be read as a number at all.
    const Case refused[] = {{"not JSON", "<html>busy</html>"},
                            {"a percentile text that is no number", R"({"1002": {"sell": {"percentile": "n/a"}}})"},
                            {"a list", "[1, 2]"}};
    for (const auto& c : refused) {
        answer(200, c.body);
        auto rest = mapOf({1002});
        EXPECT_THROW(priceSources::fetchFuzzwork(rest, 5, kJita), std::runtime_error) << c.what;
        // A refused answer must leave the item in the map, or no later source could price it.
        EXPECT_TRUE(rest.contains(1002)) << c.what;
    }
}

// Builds an answer in marketstat's form. The buy percentile of 1 comes first as a decoy: a reader
// that took the first percentile it met would report 1 instead of the sell price.
std::string marketstat(const std::vector<std::pair<int, std::string>>& types) {
    std::string xml = "<?xml version=\"1.0\"?><evec_api version=\"2.0\"><marketstat>";
    for (const auto& [id, percentile] : types)
        xml += "<type id=\"" + std::to_string(id) + "\"><buy><percentile>1</percentile></buy><sell><volume>5</volume>"
               "<percentile>" + percentile + "</percentile></sell></type>";
    return xml + "</marketstat></evec_api>";
}

TEST_F(PriceSourcesTest, MarketstatTakesAZeroOnlyInTheGlobalPass) {
    test::LogCapture logs;
    // At the hub only 1002 is priced. The zero of 1001 is held back for the global pass, where the
    // same zero is accepted as its price, and 1003 is unusable both times.
    answer(200, marketstat({{1001, "0"}, {1002, "7.25"}, {1003, "n/a"}}));
    answer(200, marketstat({{1001, "0"}, {1003, "-4"}}));
    auto map = mapOf({1001, 1002, 1003});
    priceSources::marketstatTranquility().run(map, kJita, 30);
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/tqapi/marketstat");
    EXPECT_EQ(values(seen[0], "typeid"), (std::vector<std::string>{"1001", "1002", "1003"}));
    EXPECT_EQ(values(seen[0], "usesystem"), std::vector<std::string>{"30000142"});
    EXPECT_EQ(values(seen[1], "typeid"), (std::vector<std::string>{"1001", "1003"}));
    EXPECT_EQ(values(seen[1], "usesystem"), std::vector<std::string>{});
    EXPECT_EQ(price(1002), 7.25);
    EXPECT_EQ(price(1001), 0);
    EXPECT_EQ(status(1001), morvast::PriceStatus::fetchSuccess);
    EXPECT_EQ(map.typeIDs(), std::vector<int>{1003});
    // The two unusable readings of 1003, "n/a" and "-4", leave one such message between them.
    EXPECT_EQ(logs.count("Failed to get price for: "), 1);

    answer(200, marketstat({{1003, "3"}}));
    // The same map goes on to the next source, which now finds only 1003 in it.
    priceSources::marketstatSerenity().run(map, kJita, 30);
    EXPECT_EQ(requests().back().path, "/api/marketstat");
    EXPECT_EQ(price(1003), 3);
}

TEST_F(PriceSourcesTest, MarketstatAnswersNotOfItsFormEndTheSource) {
    // Broken structure throws: no XML, no marketstat element, a type without a sell part, an empty
    // percentile. Compare "n/a" in the test above, which costs only its own item.
    const std::string refused[] = {
        "not xml at all <",
        "<?xml version=\"1.0\"?><evec_api/>",
        "<evec_api><marketstat><type id=\"1001\"><buy/></type></marketstat></evec_api>",
        "<evec_api><marketstat><type id=\"1001\"><sell><percentile></percentile></sell></type></marketstat></evec_api>",
    };
    for (const auto& body : refused) {
        answer(200, body);
        auto map = mapOf({1001});
        EXPECT_THROW(priceSources::fetchMarketstat(map, 5, kJita, false), std::runtime_error) << body;
    }
}

TEST_F(PriceSourcesTest, EvetycoonAsksOncePerItemAndStopsAtTheFirstFailure) {
    // Item 2000 + i should receive 100 + i, so the last one, 2039, ends at 139. That holds only if
    // the items are asked in the order of the map.
    for (int i = 0; i < 40; ++i) answer(200, nlohmann::json{{"sellAvgFivePercent", 100 + i}, {"buyVolume", 3}}.dump());
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(2000 + i);
    auto map = mapOf(ids);
    priceSources::evetycoon().run(map, kAmarr, 30);
    auto seen = requests();
    ASSERT_EQ(seen.size(), 40u);
    // The hub decides two things here: its region is part of the path, its station goes into
    // `locationId`.
    EXPECT_EQ(seen[0].path, "/api/v1/market/stats/10000043/2000");
    EXPECT_EQ(values(seen[0], "locationId"), std::vector<std::string>{"60008494"});
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(price(2039), 139);

    // A zero and a missing field are skipped; a 404 ends the source.
    answer(200, R"({"sellAvgFivePercent": 0})");
    answer(200, R"({"buyAvgFivePercent": 5})");
    answer(404, "{}");
    auto rest = mapOf({3001, 3002, 3003, 3004});
    // The 404 meets the third item, so 3001 to 3003 make three more requests, 43 in total. Outside
    // the hub table this source falls back to a default hub, where fuzzwork drops the station.
    EXPECT_THROW(priceSources::evetycoon().run(rest, kNowhere, 30), Network::RequestError);
    seen = requests();
    ASSERT_EQ(seen.size(), 43u);  // the fourth item was never asked
    EXPECT_EQ(seen[40].path, "/api/v1/market/stats/10000002/3001");  // Jita's region and station
    EXPECT_EQ(values(seen[40], "locationId"), std::vector<std::string>{"60003760"});
    EXPECT_EQ(rest.size(), 4u);
}

TEST_F(PriceSourcesTest, ItemPriceListIsDefinedButNotRegistered) {
    // 1001 is priced at the hub and 1003, zero there, by the global answer. 1002 has unreadable
    // text first and is absent afterwards, so it stays in the map without an exception.
    answer(200, "<eve><price id=\"1001\">4.5</price><price id=\"1002\">x</price><price id=\"1003\">0</price></eve>");
    answer(200, "<eve><price id=\"1003\">2</price></eve>");
    auto map = mapOf({1001, 1002, 1003});
    priceSources::itemPriceList().run(map, kJita, 30);
    auto seen = requests();
    EXPECT_EQ(seen[0].path, "/api/item_prices.xml");
    EXPECT_EQ(values(seen[0], "system_id"), std::vector<std::string>{"30000142"});
    EXPECT_EQ(price(1001), 4.5);
    EXPECT_EQ(price(1003), 2);
    EXPECT_EQ(map.typeIDs(), std::vector<int>{1002});

    // The sources are kept process-wide, so the list is reset before registering and again at the
    // end, to keep this test's registration from reaching others.
    Price::resetForTests(false);
    registerMarketPriceSources();
    EXPECT_EQ(Price::sourceNames(), (std::vector<std::string>{"fuzzwork market", "marketstat (Serenity)",
                                                              "marketstat (Tranquility)", "evetycoon"}));
    Price::resetForTests();
}

// The time-outs each request is sent with, as the HTTP layer is given them (connect, read).
class SentTimeOuts {
public:
    SentTimeOuts() {
        // The callback holds `this`, so the destructor has to remove it before the object goes
        // away. The mutex member also makes the class non-copyable, so that pointer cannot come to
        // mean a different copy.
        watchHttpRequests([this](const HttpRequest& request) {
            std::lock_guard lock(mutex_);
            sent_.emplace_back(request.connectTimeout, request.readTimeout);
        });
    }
    ~SentTimeOuts() { watchHttpRequests({}); }
    std::vector<std::pair<double, double>> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<double, double>> sent_;
};

// Every request of every source carries its pass's share of the budget, floored at 2 s, as
// its connect and read time-outs: the hub pass's, then (prices left) the global pass's.
TEST_F(PriceSourcesTest, EachRequestCarriesItsPassesTimeOut) {
    struct Source {
        Price::Source source;
        std::string nothingFound;  // an answer without a price
        // False for evetycoon, which asks per item in a single pass and uses only the hub share of
        // the budget.
        bool twoPasses;
    };
    const Source sources[] = {{priceSources::fuzzworkMarket(), "{}", true},
                              {priceSources::marketstatSerenity(), "<exec_api><marketstat/></exec_api>", true},
                              {priceSources::marketstatTranquility(), "<exec_api><marketstat/></exec_api>", true},
                              {priceSources::evetycoon(), R"({"sellAvgFivePercent": 0})", false},
                              {priceSources::itemPriceList(), "<eve/>", true}};
    struct Budget {
        double budget, hub, global;
    };
    const Budget budgets[] = {{30, 20, 10}, {6, 4, 2}, {2, 2, 2}, {1, 2, 2}};
    for (const auto& source : sources) {
        for (const auto& b : budgets) {
            SCOPED_TRACE(source.source.name + ", a budget of " + std::to_string(b.budget) + " s");
            answer(200, source.nothingFound);
            // The second answer goes unused by a source with one pass; the clearing at the end of
            // the round keeps it from being served to the next source.
            answer(200, source.nothingFound);
            auto map = mapOf({1001});
            SentTimeOuts timeOuts;
            source.source.run(map, kJita, b.budget);
            std::vector<std::pair<double, double>> expected{{b.hub, b.hub}};
            if (source.twoPasses) expected.emplace_back(b.global, b.global);
            EXPECT_EQ(timeOuts.sent(), expected);
            // The item must remain unpriced, since a price found at the hub would leave nothing to
            // ask in the global pass.
            EXPECT_EQ(map.typeIDs(), std::vector<int>{1001});
            // Declared last, the guard is released first when the round ends, so `answer()` can
            // take the non-recursive mutex again in the next round.
            std::lock_guard lock(mutex);
            answers.clear();
        }
    }
}

TEST_F(PriceSourcesTest, AStalledRequestTimesOutAfterTheFlooredTimeOut) {
    test::RawTcpStub stall;  // accepts and never answers
    // Only fuzzwork is redirected to the silent server, after `SetUp` pointed it at the normal
    // stub.
    SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings")->set("fuzzwork", "http://127.0.0.1:" + std::to_string(stall.port()));
    auto map = mapOf({1001});
    SentTimeOuts timeOuts;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(priceSources::fuzzworkMarket().run(map, kJita, 2), Network::TimeoutError);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two thirds of 2 would be about 1.33 s, which this bound rules out, while 1.9 allows for
    // timer inaccuracy. There is no upper bound, so a slow machine does not fail the test.
    EXPECT_GE(took, 1.9);  // 2 s, not two thirds of the budget
    // Sent with the floor itself as its time-outs, and the time-out ended the source: the
    // global pass is not reached.
    EXPECT_EQ(timeOuts.sent(), (std::vector<std::pair<double, double>>{{2.0, 2.0}}));
    // A single connection also shows that the timed-out request was not tried again.
    EXPECT_EQ(stall.connections(), 1);
}

}  // namespace
}  // namespace altrix::service
