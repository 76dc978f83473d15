// The ship search and the item search on the real game data, through the market service and
// its search worker.

#include "morvast/gamedata.h"
#include "service/market.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/loopBridge.h"

#include <gtest/gtest.h>

using altrix::service::Market;
using altrix::test::LoopBridge;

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

TEST_F(RealMarketSearch, ImplantSearchKeepsToImplants) {
    auto ids = search("snake", "implants");
    ASSERT_FALSE(ids.empty());
    for (const auto& item : Market::getInstance().getItems(ids)) {
        ASSERT_TRUE(item->category());
        EXPECT_EQ(item->category()->name, "Implant") << item->typeName;
    }
}

}  // namespace
