// The ship search and the item search on the real game data, through the market service and
// its search worker.

#include "morvast/gamedata.h"
#include "service/jargon/jargon.h"
#include "service/market.h"
#include "service/marketSearch.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "startup.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/childProcess.h"
#include "tests/support/logCapture.h"
#include "tests/support/loopBridge.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

using altrix::service::Market;
using altrix::test::LoopBridge;
using namespace std::chrono_literals;

namespace {

class RealMarketSearch : public altrix::test::RealGameDataTest {
protected:
    void SetUp() override {
        RealGameDataTest::SetUp();
        if (!opened()) return;
        altrix::service::setUiBridge(loop_);
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::SettingsProvider::setSaveFolder(savedDir());
        Market::resetForTests();
    }
    void TearDown() override {
        Market::resetForTests();
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::setUiBridge(nullptr);
        RealGameDataTest::TearDown();
    }

    // The answer of one item search.
    std::vector<int> search(const std::string& text, const std::string& filter) {
        std::optional<std::vector<int>> answer;
        Market::getInstance().searchItems(text, [&](const std::vector<int>& ids) { answer = ids; }, filter);
        while (!answer)
            if (!loop_->runOne()) {
                ADD_FAILURE() << "no answer for " << text;
                return {};
            }
        return *answer;
    }

    // Deferred calls from the search worker, run on the test's thread.
    std::shared_ptr<LoopBridge> loop_ = std::make_shared<LoopBridge>();
};

TEST_F(RealMarketSearch, SearchShipsFindsTheRifter) {
    for (const char* text : {"rifter", "ri*er"}) {
        auto ships = Market::getInstance().searchShips(text);
        EXPECT_TRUE(std::any_of(ships.begin(), ships.end(), [](const auto& s) { return s->typeName == "Rifter"; }))
            << text;
        for (const auto& ship : ships) EXPECT_TRUE(ship->published) << ship->typeName;
    }
}

TEST_F(RealMarketSearch, MarketSearchFindsTheAutoCannon) {
    auto ids = search("200mm AutoCannon I", "market");
    auto item = Market::getInstance().getItem("200mm AutoCannon I");
    ASSERT_TRUE(item);
    EXPECT_NE(std::find(ids.begin(), ids.end(), item->ID), ids.end());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // Jargon: "ac" stands for autocannon.
    auto jargon = search("200mm ac i", "market");
    EXPECT_NE(std::find(jargon.begin(), jargon.end(), item->ID), jargon.end());
}

// "1" and "2" stand for the tech levels as words of their own: every item found has the level
// as a word in its name (never a digit inside a word, as in "200mm" or "125mm"), and the
// item asked for is among them.
TEST_F(RealMarketSearch, TechLevelWordsFindOnlyThatLevel) {
    struct Case {
        const char* text;
        std::vector<std::string> levelWords;  // one of these is a word of every name found
        const char* found;
        std::vector<std::string> notFound;
    };
    const Case cases[] = {
        {"ac 2", {"2", "ii"}, "200mm AutoCannon II",
         {"200mm AutoCannon I", "200mm Light 'Scout' Autocannon I", "200mm Light 'Jolt' Autocannon I",
          "125mm Gatling AutoCannon I", "125mm Light 'Scout' Autocannon I"}},
        {"200mm ac 2", {"2", "ii"}, "200mm AutoCannon II",
         {"200mm AutoCannon I", "200mm Light 'Scout' Autocannon I", "200mm Light 'Jolt' Autocannon I"}},
        {"hml 2", {"2", "ii"}, "Heavy Missile Launcher II", {"Heavy Missile Launcher I"}},
        {"200mm ac 1", {"1", "i"}, "200mm AutoCannon I", {"200mm AutoCannon II"}},
    };
    auto& market = Market::getInstance();
    for (const auto& c : cases) {
        const auto ids = search(c.text, "market");
        ASSERT_FALSE(ids.empty()) << c.text;
        std::vector<std::string> names;
        for (const auto& item : market.getItems(ids)) names.push_back(item->typeName);
        EXPECT_NE(std::find(names.begin(), names.end(), c.found), names.end()) << c.text << " misses " << c.found;
        for (const auto& name : c.notFound)
            EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << c.text << " finds " << name;
        for (const auto& name : names) {
            std::istringstream words(name);
            bool hasLevel = false;
            for (std::string word; words >> word;) {
                std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::tolower(ch); });
                hasLevel = hasLevel || std::find(c.levelWords.begin(), c.levelWords.end(), word) != c.levelWords.end();
            }
            EXPECT_TRUE(hasLevel) << c.text << " finds " << name << ", which is of no such level";
        }
    }
}

TEST_F(RealMarketSearch, ImplantSearchKeepsToImplants) {
    auto ids = search("snake", "implants");
    ASSERT_FALSE(ids.empty());
    for (const auto& item : Market::getInstance().getItems(ids)) {
        ASSERT_TRUE(item->category());
        EXPECT_EQ(item->category()->name, "Implant") << item->typeName;
    }
}

// An expression whose match backtracks over every name: tens of seconds over the whole data.
constexpr const char* kCostlyExpression = "re:(\\w*\\s*)*!";

TEST_F(RealMarketSearch, ACostlySearchStopsAtItsTimeLimitAndFindsNothing) {
    altrix::test::LogCapture logs;
    const auto jargon = altrix::service::jargon::JargonLoader::instance().get_jargon();
    auto ids = altrix::service::itemsearch::findItemIDs(Market::getInstance(), *jargon, kCostlyExpression, "everything",
                                                       300ms);
    EXPECT_TRUE(ids.empty());
    EXPECT_NE(logs.text().find("stopped after 300 ms without finishing"), std::string::npos) << logs.text();

    // A search that finishes within its time still answers (the time a busy machine may need).
    EXPECT_FALSE(altrix::service::itemsearch::findItemIDs(Market::getInstance(), *jargon, "rifter", "everything", 30s)
                     .empty());
}

// Run as a process of its own by the test below: a costly search is in progress when the
// program shuts down and ends as the program's `main` does.
TEST_F(RealMarketSearch, DISABLED_ShutDownDuringACostlySearchChild) {
    bool answered = false;
    Market::getInstance().searchItems(kCostlyExpression, [&](const std::vector<int>&) { answered = true; },
                                      "everything");
    loop_->runFor(300ms);
    if (answered) std::cout << "answered before the shut-down" << std::endl;
    std::cout << "shut-down starts" << std::endl;
    altrix::test::LogCapture logs;
    altrix::shutDown();
    // Every worker stopped in time, so the databases were closed behind them.
    if (logs.text().find("did not stop in time") != std::string::npos) std::cout << "left running" << std::endl;
    std::filesystem::remove_all(savedDir());
    std::exit(0);
}

// The worker is told to stop and joined: the process does not run the search to its end (tens of
// seconds), and no worker is left running when the databases close.
TEST_F(RealMarketSearch, ShutDownDuringACostlySearchStopsTheSearch) {
    altrix::test::ChildProcess child({std::filesystem::read_symlink("/proc/self/exe").string(),
                                      "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=RealMarketSearch.DISABLED_ShutDownDuringACostlySearchChild"});
    ASSERT_TRUE(child.waitForOutput("shut-down starts", 60s)) << child.wait(1s).describe();
    auto end = child.wait(altrix::test::kWaitLimit);
    ASSERT_TRUE(end.exitStatus) << end.describe();
    EXPECT_EQ(*end.exitStatus, 0) << end.describe();
    EXPECT_EQ(end.out.find("answered before the shut-down"), std::string::npos) << end.describe();
    EXPECT_EQ(end.out.find("left running"), std::string::npos) << end.describe();
}

}  // namespace
