// The ship search and the item search on the real game data, through the market service and
// its search worker.

#include "morvast/gamedata.h"
#include "service/market.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "tests/realdata/realGameData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

using altrix::service::Market;

namespace {

// Deferred calls queued from the worker and run on the test's thread.
class LoopBridge : public altrix::service::UiBridge {
public:
    void postEvent(const std::string&, const std::vector<int>&) override {}
    void callAfter(std::function<void()> call) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        cv_.notify_all();
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::map<std::string, altrix::service::LanguageInfo> availableTranslations(const std::string&) override { return {}; }

    // Runs the next deferred call; false when none comes within the time.
    bool runOne(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::function<void()> call;
        {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit, [&] { return !calls_.empty(); })) return false;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};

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

TEST_F(RealMarketSearch, ImplantSearchKeepsToImplants) {
    auto ids = search("snake", "implants");
    ASSERT_FALSE(ids.empty());
    for (const auto& item : Market::getInstance().getItems(ids)) {
        ASSERT_TRUE(item->category());
        EXPECT_EQ(item->category()->name, "Implant") << item->typeName;
    }
}

}  // namespace
