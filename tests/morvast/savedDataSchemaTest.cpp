// The saved-data layout of a new file and the constraints it enforces.

#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/morvast/migrationFixture.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

using altrix::test::TempDir;

// Each test starts from a freshly prepared file in a temporary folder of its own, holding a single
// fit with ID 1. The rows that tests insert can therefore refer to fit 1 without creating it.
class SavedDataSchema : public ::testing::Test {
protected:
    void SetUp() override {
        // The preparation has to come before the connection below: OPEN_READWRITE without
        // OPEN_CREATE throws when the file does not exist yet.
        morvast::db::prepareSavedData(file(), dir.path());
        db = std::make_unique<SQLite::Database>(file().string(), SQLite::OPEN_READWRITE);
        db->exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (1, 587, 'Rifter', 0, 0)");
    }
    std::filesystem::path file() const { return dir / "saveddata.db"; }
    // Turns a refusal by SQLite into false, so that a test can go on after it. A refused statement
    // leaves no row, while an accepted one stays in the file for the rest of the test, so the
    // order of calls matters where uniqueness is checked.
    bool accepted(const std::string& sql) {
        try {
            db->exec(sql);
            return true;
        } catch (const SQLite::Exception&) {
            return false;
        }
    }

    // Declared before db because members are destroyed in reverse order: the connection closes
    // first, and the folder goes after it.
    TempDir dir;
    std::unique_ptr<SQLite::Database> db;
};

TEST_F(SavedDataSchema, NewFileHasEveryTableAndTheNewestVersion) {
    // The version written in the file and the one the program expects are both pinned to 50, so a
    // new migration step has to change both numbers here.
    EXPECT_EQ(morvast::db::migration::getVersion(*db), 50);
    EXPECT_EQ(morvast::db::migration::getAppVersion(), 50);
    const std::vector<std::string> expected{
        "fits",          "modules",      "mutators",      "drones",         "mutatorsDrones", "fighters",
        "fightersAbilities", "cargo",    "boosters",      "boosterSideEffects", "implants",   "fitImplants",
        "charImplants",  "implantSetMap", "projectedFits", "commandFits",   "characters",     "characterSkills",
        "ssoCharacter",  "ssoCharacterMap", "users",      "damagePatterns", "targetResists",  "implantSets",
        "overrides",     "prices",       "miscdata"};
    for (const auto& table : expected) EXPECT_TRUE(db->tableExists(table)) << table;
    // The loop above proves only that the listed tables exist. Comparing the counts, 27 here,
    // catches a table that is added to the metadata but not to this list.
    EXPECT_EQ(morvast::db::saveddata_meta().tableNames().size(), expected.size());
    // No backup for a new file.
    EXPECT_TRUE(altrix::test::filesIn(dir.path(), "saveddata_migration_").empty());
}

TEST_F(SavedDataSchema, CurrentLayoutHasTheColumnsLaterCodeRelies) {
    // A layout line is compared as whole text. The number after pk is the column's place in the
    // primary key: pk0 is outside the key, and pk2 is the second column of a composite one.
    auto layout = altrix::test::layoutOf(*db);
    for (const auto& line : {"column pilotSecurity FLOAT pk0", "column builtinDamagePatternID INTEGER pk0",
                             "column implantLocation INTEGER pk0", "index ix_fits_shipID(shipID)"})
        EXPECT_TRUE(layout["fits"].count(line)) << line;
    EXPECT_TRUE(layout["characterSkills"].count("column _Skill__level INTEGER pk0"));
    EXPECT_TRUE(layout["characterSkills"].count("column itemID INTEGER pk2"));
    EXPECT_TRUE(layout["ssoCharacter"].count("unique(client,server,characterID)"));
    EXPECT_TRUE(layout["ssoCharacter"].count("unique(client,server,characterName)"));
    EXPECT_TRUE(layout["targetResists"].count("column hp FLOAT pk0"));
}

TEST_F(SavedDataSchema, ConstraintsRefuseBadRows) {
    struct Case {
        const char* what;
        const char* sql;
        bool accepted;
    };
    // The accepted states run from -1 to 2, tried at -1, 0 and 2 and just outside at -2 and 3. The
    // rows without itemID or without dummySlot pass because a comparison with NULL yields NULL,
    // which a CHECK constraint does not count as a failure.
    const Case cases[] = {
        {"dummy slot equal to item", "INSERT INTO modules (fitID, itemID, dummySlot, state) VALUES (1, 3, 3, 0)", false},
        {"dummy slot and item differ", "INSERT INTO modules (fitID, itemID, dummySlot, state) VALUES (1, 3, 4, 0)", true},
        {"no dummy slot", "INSERT INTO modules (fitID, itemID, state) VALUES (1, 3, 0)", true},
        {"empty slot", "INSERT INTO modules (fitID, dummySlot, state) VALUES (1, 2, -1)", true},
        {"state 3", "INSERT INTO modules (fitID, itemID, state) VALUES (1, 3, 3)", false},
        {"state -2", "INSERT INTO modules (fitID, itemID, state) VALUES (1, 3, -2)", false},
        {"state overheated", "INSERT INTO modules (fitID, itemID, state) VALUES (1, 3, 2)", true},
        {"fit without hull", "INSERT INTO fits (name, timestamp, implantLocation) VALUES ('x', 0, 0)", false},
        {"fit without implant location", "INSERT INTO fits (shipID, name, timestamp) VALUES (587, 'x', 0)", false},
        {"mutator without value", "INSERT INTO mutators (moduleID, attrID) VALUES (1, 2)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(accepted(c.sql), c.accepted) << c.what;
}

TEST_F(SavedDataSchema, SignOnCharactersAreUniquePerClientServerAndCharacter) {
    auto sso = [](const char* id, const char* name, const char* server) {
        return std::string("INSERT INTO ssoCharacter (client, characterID, characterName, server, refreshToken, "
                           "accessToken, accessTokenExpires) VALUES ('c', ") +
               id + ", '" + name + "', '" + server + "', 'r', 'a', '2024-01-01 00:00:00.000000')";
    };
    ASSERT_TRUE(accepted(sso("1", "Alice", "Tranquility")));
    // Client and server are the same in the first three rows, so each refusal isolates one
    // constraint: this row repeats only the identifier, the next only the name. The fourth repeats
    // both and passes because its server differs.
    EXPECT_FALSE(accepted(sso("1", "Bob", "Tranquility"))) << "same character identifier";
    EXPECT_FALSE(accepted(sso("2", "Alice", "Tranquility"))) << "same character name";
    EXPECT_TRUE(accepted(sso("1", "Alice", "Serenity"))) << "other server";
    EXPECT_TRUE(accepted("INSERT INTO users (username, password, admin) VALUES ('u', 'p', 0)"));
    // The password differs from the stored row's, so the username alone causes the refusal.
    EXPECT_FALSE(accepted("INSERT INTO users (username, password, admin) VALUES ('u', 'q', 0)"));
}

TEST_F(SavedDataSchema, DefaultsFillUnsetFlags) {
    db->exec("INSERT INTO modules (ID, fitID, itemID, state) VALUES (10, 1, 3, 0)");
    db->exec("INSERT INTO projectedFits (sourceID, victimID) VALUES (1, 1)");
    EXPECT_EQ(db->execAndGet("SELECT projected FROM modules WHERE ID = 10").getInt(), 0);
    EXPECT_EQ(db->execAndGet("SELECT booster FROM fits WHERE ID = 1").getInt(), 0);
    // Both defaults are read in one value: amount 1 and active 1 give "1/1". No WHERE is needed
    // because the table holds one row.
    EXPECT_EQ(db->execAndGet("SELECT amount || '/' || active FROM projectedFits").getString(), "1/1");
}

TEST(SavedDataCreateAll, LeavesExistingTablesOfAnOlderLayoutAlone) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    altrix::test::makeSavedDataAtVersion(file, 0);
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
    // Removing one table gives createAll something to create, so the test shows that it fills the
    // gap and still leaves the old fits table as it was.
    db.exec("DROP TABLE miscdata");
    // fits lacks booster: its index must not be attempted on the old table.
    ASSERT_NO_THROW(morvast::db::saveddata_meta().createAll(db));
    EXPECT_TRUE(db.tableExists("miscdata"));
    EXPECT_FALSE(altrix::test::layoutOf(db)["fits"].count("index ix_fits_booster(booster)"));
}

TEST(SavedDataPrepare, AnEmptyFileCountsAsNew) {
    // Opening the data layer before the preparation creates an empty file.
    TempDir dir;
    auto file = dir / "saveddata.db";
    { SQLite::Database touch(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }
    altrix::test::LogCapture log;
    morvast::db::prepareSavedData(file, dir.path());
    EXPECT_TRUE(log.has(spdlog::level::debug, "Existing database not found, creating new database."));
    // The creation message is logged at debug level, so an entry at info level would mean that the
    // empty file had been taken for an old one and upgraded.
    EXPECT_TRUE(log.texts(spdlog::level::info).empty()) << "no upgrade step runs";
    EXPECT_TRUE(altrix::test::filesIn(dir.path(), "saveddata_migration_").empty());
    SQLite::Database db(file.string());
    EXPECT_EQ(morvast::db::migration::getVersion(db), 50);
}

TEST(SavedDataPrepare, CreatesAMissingSaveFolder) {
    TempDir dir;
    auto folder = dir / "save";
    // The folder does not exist at this point. SQLite can create a file but not its directory, so
    // the preparation has to make the folder first.
    morvast::db::prepareSavedData(folder / "saveddata.db", folder);
    EXPECT_TRUE(std::filesystem::exists(folder / "saveddata.db"));
}

}  // namespace
