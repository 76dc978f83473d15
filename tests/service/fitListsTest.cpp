// The fit service's lists for the ship browser over stored fit rows written straight into a
// fresh saved-data file, on the hulls of tests/fixtures/gamedata/fitLists.json.

#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/logCapture.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using FitService = altrix::service::Fit;

namespace {

const fs::path kFixture = fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "fitLists.json";

constexpr int kSlasher = 585;
constexpr int kStabber = 622;

// The tests fill this by position, so the order of the fields matters: a new field belongs at the
// end, with a default.
struct Row {
    int shipID;
    std::string name;
    std::optional<std::string> modified = std::nullopt;
    std::optional<std::string> created = std::nullopt;
    std::int64_t timestamp = 1700000000;
    bool booster = false;
    std::optional<std::string> notes = std::nullopt;
};

class FitListsTest : public altrix::test::ServiceTest<FitService> {
protected:
    FitListsTest() : ServiceTest(kFixture, "altrix-fit-lists") {}

    FitService& service() { return FitService::getInstance(); }

    // Stores a fit row as an older release of the program would have; its identifier.
    int store(const Row& row) {
        // The lock is held from the insert until the row identifier is read, because the
        // identifier belongs to the last insert on the shared connection.
        std::lock_guard lock(morvast::db::sd_lock());
        auto& db = morvast::db::saveddata_session().db();
        SQLite::Statement insert(db,
                                 "INSERT INTO fits (shipID, name, timestamp, booster, implantLocation, notes, created, "
                                 "modified) VALUES (?, ?, ?, ?, 0, ?, ?, ?)");
        insert.bind(1, row.shipID);
        insert.bind(2, row.name);
        insert.bind(3, static_cast<std::int64_t>(row.timestamp));
        insert.bind(4, row.booster ? 1 : 0);
        // Binding an index without a value stores NULL, which keeps a missing note or date
        // distinct from an empty text. The literal 0 for implantLocation takes no placeholder, so
        // the notes are number 5 and the two dates 6 and 7.
        auto bindOptional = [&](int index, const std::optional<std::string>& value) {
            if (value) insert.bind(index, *value);
            else insert.bind(index);
        };
        bindOptional(5, row.notes);
        bindOptional(6, row.created);
        bindOptional(7, row.modified);
        insert.exec();
        return static_cast<int>(db.getLastInsertRowid());
    }

    // Stored time stamps are shown in local time: the tests run in UTC.
    void SetUp() override {
        ServiceTest::SetUp();
        // A TZ that was not set leaves savedTz_ empty, and TearDown then removes the variable
        // instead of setting it to an empty text.
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        // The C library takes over a changed TZ reliably only after tzset, so both the change here
        // and the way back in TearDown call it.
        tzset();
    }
    void TearDown() override {
        if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        ServiceTest::TearDown();
    }

private:
    std::optional<std::string> savedTz_;
};

TEST_F(FitListsTest, CountsPerShipType) {
    store({kRifter, "one"});
    store({kRifter, "two"});
    store({kAstrahus, "citadel"});

    auto grouped = service().countAllFitsGroupedByShip();
    // The order of the groups is not part of what is checked; sorting the pairs by ship identifier
    // makes the comparison independent of it.
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, (std::vector<std::pair<int, std::int64_t>>{{kRifter, 2}, {kAstrahus, 1}}));

    const struct {
        int shipID;
        std::int64_t expected;
    } cases[] = {{kRifter, 2}, {kAstrahus, 1}, {kSlasher, 0}};
    for (const auto& c : cases) EXPECT_EQ(service().countFitsWithShip(c.shipID), c.expected) << c.shipID;
}

TEST_F(FitListsTest, NoFitsGiveEmptyLists) {
    EXPECT_TRUE(service().countAllFitsGroupedByShip().empty());
    EXPECT_TRUE(service().getFitsWithShip(kRifter).empty());
    EXPECT_TRUE(service().searchFits("anything").empty());
    EXPECT_TRUE(service().getRecentFits().empty());
}

// The three Rifter rows cover the three sources of the shown time: plain has both dates and shows
// the modified one, booster has just a created date, and legacy has neither and falls back to its
// number of seconds.
TEST_F(FitListsTest, FitsOfOneShipCarryTheirFieldsAndTheHullsGraphic) {
    const int plain = store({kRifter, "plain", "2026-02-01 10:00:00", "2026-01-01 10:00:00", 1700000000, false, std::nullopt});
    const int booster = store({kRifter, "booster", std::nullopt, "2026-01-02 09:30:00", 1700000000, true, "links"});
    const int legacy = store({kRifter, "legacy", std::nullopt, std::nullopt, 1600000000, false, std::nullopt});
    store({kSlasher, "other hull"});

    auto entries = service().getFitsWithShip(kRifter);
    ASSERT_EQ(entries.size(), 3u);
    // The entries are looked up by identifier, so this test does not depend on the order in which
    // the service returns them.
    std::map<int, altrix::service::ShipFitEntry> byID;
    for (const auto& e : entries) byID[e.fitID] = e;

    const struct {
        int fitID;
        std::string name;
        bool booster;
        std::string timestamp;  // modified, else created, else the stored time stamp in local time
        std::optional<std::string> notes;
    } cases[] = {
        {plain, "plain", false, "2026-02-01 10:00:00", std::nullopt},
        {booster, "booster", true, "2026-01-02 09:30:00", "links"},
        {legacy, "legacy", false, "2020-09-13 12:26:40", std::nullopt},  // 1600000000 in UTC
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(byID.contains(c.fitID)) << c.name;
        const auto& e = byID[c.fitID];
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.booster, c.booster) << c.name;
        EXPECT_EQ(e.timestamp, c.timestamp) << c.name;
        EXPECT_EQ(e.notes, c.notes) << c.name;
        // The graphic belongs to the hull and not to the fit row, so the three fits share the same
        // number.
        EXPECT_EQ(e.graphicID, std::optional<int>(46)) << c.name;
    }
}

TEST_F(FitListsTest, SearchSortsByShipGroupThenShipThenFitName) {
    // The rows are stored in another order than the expected one, so insertion order cannot pass
    // for sorting. "Brawl keep" also shows that upper and lower case match alike, and "kite" must
    // stay out.
    const int frigateB = store({kRifter, "brawl b", "2026-03-01 12:00:00"});
    const int frigateA = store({kRifter, "brawl a"});
    const int slasher = store({kSlasher, "brawl slasher", std::nullopt, std::nullopt, 1700000000, true, "fast"});
    const int cruiser = store({kStabber, "brawl cruiser"});
    const int citadel = store({kAstrahus, "Brawl keep"});
    store({kRifter, "kite"});

    auto found = service().searchFits("brawl");
    std::vector<int> order;
    for (const auto& f : found) order.push_back(f.fitID);
    // Citadel < Cruiser < Frigate; within Frigate Rifter < Slasher; within Rifter by fit name.
    EXPECT_EQ(order, (std::vector<int>{citadel, cruiser, frigateA, frigateB, slasher}));

    ASSERT_EQ(found.size(), 5u);
    // The slasher is last in the order checked above, and index 3 is frigateB, the one match with
    // a modified date.
    const auto& s = found[4];
    EXPECT_EQ(s.name, "brawl slasher");
    EXPECT_EQ(s.shipID, kSlasher);
    EXPECT_EQ(s.shipName, "Slasher");
    EXPECT_TRUE(s.booster);
    EXPECT_EQ(s.notes, std::optional<std::string>("fast"));
    EXPECT_EQ(found[3].timestamp, "2026-03-01 12:00:00");
}

// In an SQL LIKE pattern "%" and "_" are wildcards: unescaped, "50%" would also find "500 tank"
// and "a_b" would also find "axb". The star alone stands for any run of characters, so "sh*ff"
// finds "Shield Buffer" through "Sh", "ield Bu" and "ff", and the text may go on after the match.
TEST_F(FitListsTest, SearchTextIsLiteralExceptTheStar) {
    const int percent = store({kRifter, "50% tank"});
    const int fifty = store({kRifter, "500 tank"});
    const int underscore = store({kRifter, "a_b"});
    const int axb = store({kRifter, "axb"});
    const int shield = store({kRifter, "Shield Buffer"});

    const struct {
        std::string text;
        std::set<int> expected;
    } cases[] = {
        {"50%", {percent}},
        {"50", {percent, fifty}},
        {"a_b", {underscore}},
        {"a*b", {underscore, axb}},
        {"SHIELD", {shield}},
        {"sh*ff", {shield}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        std::set<int> ids;
        for (const auto& f : service().searchFits(c.text)) ids.insert(f.fitID);
        EXPECT_EQ(ids, c.expected) << c.text;
    }
}

TEST_F(FitListsTest, SearchTakesAtMostOneHundredBeforeSorting) {
    // 100 frigate fits stored first, then a structure fit that would sort first.
    for (int i = 0; i < 100; ++i) store({kRifter, "fleet " + std::to_string(i)});
    // The citadel matches "fleet" too, but it is the 101st row. Were the matches sorted before the
    // cut, it would come first and push a frigate out; its absence shows that the cut comes first.
    const int citadel = store({kAstrahus, "fleet keep"});

    auto found = service().searchFits("fleet");
    EXPECT_EQ(found.size(), 100u);
    for (const auto& f : found) EXPECT_NE(f.fitID, citadel);
}

// Fits with a modified date come first, latest date on top. Those without one follow, ordered by
// their stored seconds, so 1700000500 stands before 1600000000.
TEST_F(FitListsTest, RecentFitsNewestChangeFirstWithTheShipItem) {
    const int old = store({kRifter, "old", "2026-01-01 00:00:00"});
    const int newest = store({kStabber, "newest", "2026-05-01 00:00:00", std::nullopt, 1700000000, false, "n"});
    const int middle = store({kAstrahus, "middle", "2026-03-01 00:00:00"});
    const int neverModifiedLater = store({kSlasher, "legacy late", std::nullopt, std::nullopt, 1700000500});
    const int neverModifiedEarly = store({kSlasher, "legacy early", std::nullopt, std::nullopt, 1600000000});

    auto recent = service().getRecentFits();
    std::vector<int> order;
    for (const auto& r : recent) order.push_back(r.fitID);
    EXPECT_EQ(order, (std::vector<int>{newest, middle, old, neverModifiedLater, neverModifiedEarly}));

    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0].name, "newest");
    EXPECT_EQ(recent[0].timestamp, "2026-05-01 00:00:00");
    ASSERT_TRUE(recent[0].ship);
    EXPECT_EQ(recent[0].ship->ID, kStabber);
    EXPECT_EQ(recent[0].notes, std::optional<std::string>("n"));
    EXPECT_EQ(recent[4].timestamp, "2020-09-13 12:26:40");
}

TEST_F(FitListsTest, RecentFitsAreAtMostFifty) {
    // The seconds run from 10 to 59, which keeps them at two digits and the date valid. From i =
    // 50 on they repeat, so some dates are equal and just the number of results is checked.
    for (int i = 0; i < 55; ++i) store({kRifter, "fit " + std::to_string(i), "2026-01-01 00:00:" + std::to_string(10 + i % 50)});
    EXPECT_EQ(service().getRecentFits().size(), 50u);
}

TEST_F(FitListsTest, ListsLeaveOutFitsWhoseHullLeftTheGameDataButKeepThem) {
    const int kept = store({kRifter, "hull kept"});
    store({999999, "hull gone"});
    // The capture starts after the rows are stored and covers the list calls below, which must not
    // log a missing hull.
    altrix::test::LogCapture log;

    auto found = service().searchFits("hull");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fitID, kept);
    EXPECT_TRUE(service().getFitsWithShip(999999).empty());
    EXPECT_EQ(service().getFitsWithShip(kRifter).size(), 1u);

    // The count works on the stored rows without asking for the hull, so it gives 1 where the list
    // for the same ship is empty.
    EXPECT_EQ(service().countFitsWithShip(999999), 1) << "the fit stays stored for a game data that has its hull";
    EXPECT_EQ(log.count("missing from the game data"), 0) << "the lists read rows; no fit was loaded:\n" << log.text();
}

TEST_F(FitListsTest, RecentFitsLeaveOutHullsGoneFromTheGameData) {
    const int kept = store({kRifter, "kept", "2026-01-01 00:00:00"});
    // This fit has the later date and would head the list if its hull were known.
    store({999999, "gone", "2026-02-01 00:00:00"});

    auto recent = service().getRecentFits();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].fitID, kept);
}

}  // namespace
