// The market service on the real game data (scripts/setup-gamedata): look-ups by name and by
// identifier, renamed items, and the override tables against the groups they name.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using altrix::service::Market;

namespace {

// Runs the market service against the real game database and checks fixed names and identifiers.
// For each test the fixture points the configuration at that database and at a temporary
// saved-data file, opens both, and resets the settings and market singletons so that nothing
// carries over from an earlier test. The tests then go through the shared market instance, first
// with plain look-ups, then with old item names, then with the groups, ships and market groups
// that overrides affect. Without a database file they are skipped rather than failed.
class RealMarket : public testing::Test {
protected:
    void SetUp() override {
        const fs::path path = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
        if (!fs::exists(path))
            GTEST_SKIP() << "No game database at " << path.string() << "; run scripts/setup-gamedata "
                         << ALTRIX_BINARY_DIR << " to build it.";
        // Close and clear before the paths change, so that the open below uses them and no cached
        // row of another database survives.
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = path.string();
        morvast::config::saveddata_connectionstring = (dir_.path() / "saveddata.db").string();
        morvast::db::open();
        altrix::service::SettingsProvider::resetForTests();
        Market::resetForTests();
    }
    // Takes things down in reverse order, the services before the database beneath them.
    // GoogleTest also calls this after a skip in SetUp, when nothing was opened here.
    void TearDown() override {
        Market::resetForTests();
        altrix::service::SettingsProvider::resetForTests();
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
    }

    static bool holds(const std::vector<Market::ItemPtr>& items, int typeID) {
        return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i->ID == typeID; });
    }

    // Built anew for each test and destroyed after TearDown, so the saved-data file is closed
    // before its directory goes.
    altrix::test::TempDir dir_{"altrix-real-market"};
};

TEST_F(RealMarket, ItemsByNameAndByIdentifier) {
    auto& market = Market::getInstance();
    auto byName = market.getItem("Rifter");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->ID, 587);
    auto byID = market.getItem(587);
    ASSERT_TRUE(byID);
    EXPECT_EQ(byID->typeName, "Rifter");
    // A floating-point identifier must find the same item as the integer.
    EXPECT_EQ(market.getItem(587.0)->ID, 587);
    // Names match by exact case, so the lower-case spelling finds nothing.
    EXPECT_FALSE(market.getItem("rifter"));
}

TEST_F(RealMarket, RenamedItemsMapToTheirNewNames) {
    struct Case {
        const char* oldName;
        int typeID;
    };
    const Case cases[] = {
        {"Aliastra Catalyst", 16240},
        {"Rattlesnake Victory Edition", 17918},
        {"Triglavian Dreadnought", 52907},
        {"XL Entropic Disintegrator", 52915},
        // Renamed twice: the second name is gone, the rename leads to the third.
        {"Adaptive Invulnerability Field I", 578},
    };
    for (const auto& c : cases) {
        auto item = Market::getInstance().getItem(c.oldName);
        // A name that finds nothing counts as 0, which no case expects: the first would report 0
        // against 16240, and the loop goes on to the other names.
        EXPECT_EQ(item ? item->ID : 0, c.typeID) << c.oldName;
    }
}

TEST_F(RealMarket, OverrideTablesMatchTheGameData) {
    auto& market = Market::getInstance();
    EXPECT_EQ(market.getGroupByItem(market.getItem("Capsule"))->name, "Shuttle");
    // The opposite direction to the check above: from the group to its items.
    EXPECT_TRUE(holds(market.getItemsByGroup(market.getGroup("Shuttle")), 670));
    EXPECT_TRUE(holds(market.getShipList(Market::LIMITED_ISSUE_GROUP_ID), 11940));  // Gold Magnate
    auto root = market.getShipRoot();
    // The root must hold a group with the identifier -1 beside those of the game data.
    EXPECT_TRUE(std::any_of(root.begin(), root.end(), [](const auto& g) { return g->ID == -1; }));
    EXPECT_FALSE(std::any_of(root.begin(), root.end(), [](const auto& g) { return g->name == "Prototype Exploration Ship"; }));

    auto miner = market.getItem("Miner I");
    EXPECT_EQ(market.getMarketGroupByItem(miner)->ID, 1039);
    EXPECT_TRUE(holds(market.getVariationsByItems({miner}), 22921));  // 'Habitat' Miner I
    EXPECT_EQ(market.getMetaGroupByItem(market.getItem(22921))->metaGroupName, "Storyline");
    EXPECT_TRUE(market.SHOWN_MARKET_GROUPS.contains(1039));
}

}  // namespace
