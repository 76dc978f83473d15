// The game database built from the game's published static data (scripts/setup-gamedata).

#include "tests/realdata/handledEffects.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The highest game effect identifier of the published data that the database is built from.
constexpr int highestEffectInData = 12127;
// Effects of the handler tables that this data does not hold although their identifiers are
// below the highest one.
const std::set<int> effectsMissingFromData{
    12126,  // microJumpPortalDriveCapital
};

// Checks the contents of the built eve.db with plain SQL. Each test gets its own read-only
// connection from the fixture, and without a database file it is skipped rather than failed.
// Results are read as text cells that the tests compare with literals, or as a single count. The
// effect test sets the identifiers of the handler tables against those in the database, with the
// constants above marking where the data ends.
class GameDatabase : public testing::Test {
protected:
    void SetUp() override {
        const fs::path path = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
        // GTEST_SKIP returns from SetUp at once, so the connection below is not opened, and the
        // test body that would use the null db_ does not run.
        if (!fs::exists(path))
            GTEST_SKIP() << "No game database at " << path.string()
                         << "; run scripts/setup-gamedata " << ALTRIX_BINARY_DIR << " to build it.";
        db_ = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READONLY);
    }

    // Every cell becomes text whatever its column type, so the expected literals must be spelled
    // as SQLite prints them: a real 1067000 reads "1067000.0", an integer 1 reads "1".
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        SQLite::Statement query(*db_, sql);
        std::vector<std::vector<std::string>> out;
        while (query.executeStep()) {
            std::vector<std::string> row;
            for (int i = 0; i < query.getColumnCount(); ++i) row.push_back(query.getColumn(i).getString());
            out.push_back(std::move(row));
        }
        return out;
    }
    // A result without rows makes at() throw, so a query that finds nothing fails its test instead
    // of passing for zero.
    long long count(const std::string& sql) { return std::stoll(rows(sql).at(0).at(0)); }

    std::unique_ptr<SQLite::Database> db_;
};

TEST_F(GameDatabase, TheRifterIsAMinmatarFrigate) {
    EXPECT_EQ(rows("SELECT t.typeName, g.name, t.published FROM invtypes t JOIN invgroups g USING (groupID) "
                   "WHERE t.typeID = 587"),
              (std::vector<std::vector<std::string>>{{"Rifter", "Frigate", "1"}}));
    EXPECT_EQ(rows("SELECT value FROM dgmtypeattribs WHERE typeID = 587 AND attributeID = 4"),
              (std::vector<std::vector<std::string>>{{"1067000.0"}}));
    EXPECT_EQ(rows("SELECT reqskills FROM invtypes WHERE typeID = 587"),
              (std::vector<std::vector<std::string>>{{R"({"3329": 1})"}}));
    // The skill knows the Rifter among the types that need it.
    auto requiredFor = rows("SELECT requiredfor FROM invtypes WHERE typeID = 3329").at(0).at(0);
    // The quotes around the identifier keep a longer one such as 1587 from matching.
    EXPECT_NE(requiredFor.find(R"("587": 1)"), std::string::npos);
}

TEST_F(GameDatabase, PublishesHundredsOfShips) {
    long long ships = count("SELECT count(*) FROM invtypes t JOIN invgroups g USING (groupID) "
                            "WHERE g.categoryID = 6 AND t.published = 1");
    // Any count from 100 to 999 passes, so single ships may come and go while a join or filter
    // that breaks still shows.
    EXPECT_GE(ships, 100);
    EXPECT_LT(ships, 1000);
}

TEST_F(GameDatabase, HasNoApparel) {
    EXPECT_EQ(count("SELECT count(*) FROM invcategories WHERE categoryID = 30"), 0);
    // Groups are looked up by themselves, as they could stay behind after their category's row was
    // removed.
    EXPECT_EQ(count("SELECT count(*) FROM invgroups WHERE categoryID = 30"), 0);
}

TEST_F(GameDatabase, HoldsEveryHandledEffectOfItsRange) {
    std::set<int> present;
    SQLite::Statement query(*db_, "SELECT effectID FROM dgmeffects");
    while (query.executeStep()) present.insert(query.getColumn(0).getInt());
    // lower_bound finds the first identifier from 100000 up, or the end, and the one before it is
    // the highest below 100000. Identifiers from 100000 up therefore do not count as the end of
    // the range.
    ASSERT_EQ(*std::prev(present.lower_bound(100000)), highestEffectInData)
        << "the data is not the export these tests were written for";
    // Identifiers above 12127 must be absent, and so must 12126, which lies below the limit but is
    // listed as missing. All others must be present. Data that gains one of the absent effects
    // fails here until the constants are brought into line.
    for (int id : altrix::test::handledEffectIDs) {
        if (id > highestEffectInData) EXPECT_FALSE(present.count(id)) << "effect " << id;
        else if (effectsMissingFromData.count(id)) EXPECT_FALSE(present.count(id)) << "effect " << id;
        else EXPECT_TRUE(present.count(id)) << "effect " << id;
    }
}

TEST_F(GameDatabase, RecordsItsVersions) {
    // Sorting by name fixes the position of each row. Only the schema version has its value
    // pinned; the other two are checked by name.
    auto metadata = rows("SELECT field_name, field_value FROM metadata ORDER BY field_name");
    ASSERT_EQ(metadata.size(), 3u);
    EXPECT_EQ(metadata[0][0], "client_build");
    EXPECT_EQ(metadata[1][0], "dump_time");
    EXPECT_EQ(metadata[2], (std::vector<std::string>{"schema_version", "5"}));
}

}  // namespace
