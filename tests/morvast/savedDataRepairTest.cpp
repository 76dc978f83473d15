// The start-up repairs of the saved data, each on a small database.

#include "morvast/db/saveddata/databaseRepairer.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/morvast/migrationFixture.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

using altrix::test::LogCapture;
using morvast::db::DatabaseCleanup;
constexpr auto kError = spdlog::level::err;

// Each test gets a fresh folder and a database laid out by prepareSavedData, plants faulty rows
// through its own connection, then calls one repair directly on that connection. The outcome is
// judged twice: by the rows left in the tables and by the errors the repair logged.
class SavedDataRepair : public ::testing::Test {
protected:
    void SetUp() override {
        // Preparation has to come first: the connection below is opened without OPEN_CREATE, so it
        // fails when the file does not exist yet. SQLite by default enforces foreign keys only on
        // a connection that asks for it, and this one does not, so tests can insert rows naming
        // characters or patterns that are not there.
        morvast::db::prepareSavedData(dir / "saveddata.db", dir.path());
        db = std::make_unique<SQLite::Database>((dir / "saveddata.db").string(), SQLite::OPEN_READWRITE);
    }
    // The two optional IDs are spliced into the statement as SQL text, so the default "NULL"
    // stores a real NULL and "99" stores a number.
    void fit(int id, const std::string& characterID = "NULL", const std::string& damagePatternID = "NULL") {
        db->exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation, characterID, damagePatternID) VALUES (" +
                 std::to_string(id) + ", 587, 'f', 0, 0, " + characterID + ", " + damagePatternID + ")");
    }
    int count(const std::string& sql) { return db->execAndGet(sql).getInt(); }
    // Gives the first column of the first row as text, with a database NULL turned into "NULL" so
    // that expectations can name it in a plain string. The query must yield a row; execAndGet
    // throws otherwise.
    std::string column(const std::string& sql) {
        auto v = db->execAndGet(sql);
        return v.isNull() ? "NULL" : v.getString();
    }

    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder object goes.
    altrix::test::TempDir dir;
    std::unique_ptr<SQLite::Database> db;
};

TEST_F(SavedDataRepair, SkillsOfVanishedCharactersGo) {
    db->exec("INSERT INTO characters (ID, name) VALUES (1, 'Pilot')");
    // Character 1 exists and keeps both skills; character 9 does not, so its three rows are the 3
    // records in the expected message.
    db->exec("INSERT INTO characterSkills (characterID, itemID, _Skill__level) VALUES "
             "(1, 3300, 5), (1, 3301, 4), (9, 3300, 1), (9, 3301, 2), (9, 3302, 3)");
    LogCapture log;
    DatabaseCleanup::OrphanedCharacterSkills(*db);
    EXPECT_EQ(count("SELECT COUNT(*) FROM characterSkills"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM characterSkills WHERE characterID = 9"), 0);
    EXPECT_EQ(log.texts(kError), std::vector<std::string>{"Database corruption found. Cleaning up 3 records."});
    EXPECT_TRUE(log.has(spdlog::level::debug, "Running database cleanup for character skills."));
}

// A fit is an orphan when its character is NULL (fit 1) or names no stored character (fit 2, with
// 99). Both are moved only when exactly one 'All 5' exists; with none or two the repair has no
// single target, logs why and leaves the fits alone. Fit 3 names a stored character and keeps it
// in each case.
TEST_F(SavedDataRepair, FitsWithoutAValidCharacterGetAll5) {
    struct Case {
        const char* what;
        int all5Count;
        std::vector<std::string> errors;
        const char* characterOfOrphans;
    };
    const Case cases[] = {
        {"one All 5", 1, {"Database corruption found. Cleaning up 2 records."}, "100"},
        {"two All 5", 2, {"More than one 'All 5' character found."}, "NULL"},
        {"no All 5", 0, {"Missing 'All 5' character."}, "NULL"},
    };
    for (const auto& c : cases) {
        // The cases share one database and reuse the same IDs, so the rows of the case before must
        // go first.
        db->exec("DELETE FROM fits; DELETE FROM characters");
        db->exec("INSERT INTO characters (ID, name) VALUES (2, 'Pilot')");
        // The IDs count up from 100, so a single 'All 5' is character 100, the value the first
        // case expects.
        for (int i = 0; i < c.all5Count; ++i)
            db->exec("INSERT INTO characters (ID, name) VALUES (" + std::to_string(100 + i) + ", 'All 5')");
        fit(1);
        fit(2, "99");
        fit(3, "2");
        // Made anew in each case, since the errors are compared as a whole list and those of an
        // earlier case would not match.
        LogCapture log;
        DatabaseCleanup::OrphanedFitCharacterIDs(*db);
        EXPECT_EQ(log.texts(kError), c.errors) << c.what;
        EXPECT_EQ(column("SELECT characterID FROM fits WHERE ID = 1"), c.characterOfOrphans) << c.what;
        EXPECT_EQ(column("SELECT characterID FROM fits WHERE ID = 3"), "2") << c.what;
    }
}

// A NULL pattern is ordinary for a fit using a built-in one, so a missing 'Uniform' is an error
// only when some fit names a pattern that is gone (77). Once a single 'Uniform' is stored, as ID
// 10, the NULL of fit 1 is filled in along with the 77 of fit 2, which makes 2 records.
TEST_F(SavedDataRepair, FitsWithoutAStoredPatternGetTheOneStoredUniform) {
    struct Case {
        const char* what;
        int uniformCount;
        bool patternGone;  // a fit names a stored pattern that no longer exists
        std::vector<std::string> errors;
        const char* patternOfOrphans;
    };
    const Case cases[] = {
        {"ordinary database: fits use built-in patterns", 0, false, {}, "NULL"},
        {"no stored Uniform for a fit whose pattern is gone", 0, true, {"Missing uniform damage pattern."}, "NULL"},
        {"one stored Uniform", 1, true, {"Database corruption found. Cleaning up 2 records."}, "10"},
        {"two stored Uniform", 2, true, {"More than one uniform damage pattern found."}, "NULL"},
    };
    for (const auto& c : cases) {
        db->exec("DELETE FROM fits; DELETE FROM damagePatterns");
        db->exec("INSERT INTO damagePatterns (ID, name) VALUES (3, 'Mine')");
        for (int i = 0; i < c.uniformCount; ++i)
            db->exec("INSERT INTO damagePatterns (ID, name) VALUES (" + std::to_string(10 + i) + ", 'Uniform')");
        fit(1);
        fit(2, "NULL", c.patternGone ? "77" : "NULL");
        fit(3, "NULL", "3");
        LogCapture log;
        DatabaseCleanup::OrphanedFitDamagePatterns(*db);
        EXPECT_EQ(log.texts(kError), c.errors) << c.what;
        // With no dangling pattern the same message is still logged, but at debug level, so an
        // ordinary start shows no error.
        if (c.errors.empty()) {
            EXPECT_TRUE(log.has(spdlog::level::debug, "Missing uniform damage pattern.")) << c.what;
        }
        EXPECT_EQ(column("SELECT damagePatternID FROM fits WHERE ID = 1"), c.patternOfOrphans) << c.what;
        EXPECT_EQ(column("SELECT damagePatternID FROM fits WHERE ID = 3"), "3") << c.what;
    }
}

// NULL and the empty string both count as no name. Each of the two repairs logs one error for its
// own table, however many rows it removes.
TEST_F(SavedDataRepair, ProfilesWithoutNamesGo) {
    for (const char* table : {"damagePatterns", "targetResists"}) {
        db->exec(std::string("INSERT INTO ") + table + " (ID, name) VALUES (1, NULL), (2, ''), (3, 'Kept')");
    }
    LogCapture log;
    DatabaseCleanup::NullDamagePatternNames(*db);
    DatabaseCleanup::NullTargetResistNames(*db);
    for (const char* table : {"damagePatterns", "targetResists"})
        EXPECT_EQ(column(std::string("SELECT group_concat(name) FROM ") + table), "Kept") << table;
    EXPECT_EQ(log.texts(kError).size(), 2u);
}

// A row goes when its fit or its item is 0 or empty text. A NULL item is different for modules:
// module 1 is an empty slot and must stay, while module 2 with item 0 goes. Each of the four
// tables has something to remove, hence four errors.
TEST_F(SavedDataRepair, ItemRowsWithoutItemOrFitGo) {
    fit(1);
    db->exec("INSERT INTO cargo (ID, fitID, itemID, amount) VALUES (1, 1, 0, 1), (2, 1, 34, 1), (3, 0, 34, 1)");
    db->exec("INSERT INTO drones (groupID, fitID, itemID, amount, amountActive) VALUES "
             "(1, 1, 2488, 1, 0), (2, 1, '', 1, 0)");
    db->exec("INSERT INTO fighters (groupID, fitID, itemID, amount) VALUES (1, '', 40362, 1), (2, 1, 40362, 1)");
    db->exec("INSERT INTO modules (ID, fitID, itemID, state) VALUES "
             "(1, 1, NULL, -1), (2, 1, 0, 0), (3, 1, 2873, 1), (4, 0, 2873, 1)");
    LogCapture log;
    DatabaseCleanup::OrphanedFitIDItemID(*db);
    // The inner ORDER BY fixes the order in which the IDs are joined, so the text can be compared.
    EXPECT_EQ(column("SELECT group_concat(ID) FROM (SELECT ID FROM cargo ORDER BY ID)"), "2");
    EXPECT_EQ(column("SELECT group_concat(groupID) FROM drones"), "1");
    EXPECT_EQ(column("SELECT group_concat(groupID) FROM fighters"), "2");
    EXPECT_EQ(column("SELECT group_concat(ID) FROM (SELECT ID FROM modules ORDER BY ID)"), "1,3") << "empty slot kept";
    EXPECT_EQ(log.texts(kError).size(), 4u);
    EXPECT_TRUE(log.has(spdlog::level::debug, "Running database cleanup for orphaned modules items."));
}

// Cargo is handled before modules, so dropping it makes the first count fail and module 2, which
// would otherwise be removed for its item 0, survives. The failure is logged, not thrown, which
// lets the caller go on to the next repair.
TEST_F(SavedDataRepair, FailingCountEndsOnlyThatRepair) {
    fit(1);
    db->exec("INSERT INTO modules (ID, fitID, itemID, state) VALUES (2, 1, 0, 0)");
    db->exec("INSERT INTO characterSkills (characterID, itemID) VALUES (9, 3300)");
    db->exec("DROP TABLE cargo");
    LogCapture log;
    DatabaseCleanup::OrphanedFitIDItemID(*db);
    EXPECT_EQ(count("SELECT COUNT(*) FROM modules"), 1) << "tables after the failing one are passed over";
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(log.texts(kError).size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves open what follows it.
    EXPECT_EQ(log.texts(kError)[0].rfind("Failed to connect to database or error executing query:\nSELECT COUNT(*) FROM cargo", 0), 0u);
    DatabaseCleanup::OrphanedCharacterSkills(*db);
    EXPECT_EQ(count("SELECT COUNT(*) FROM characterSkills"), 0) << "the next repair still runs";
}

// NULL and empty text both become zero, while amounts already present stay. One error is logged
// for each table and column with something to mend: kinetic in targetResists, em and explosive in
// damagePatterns, three in all.
TEST_F(SavedDataRepair, MissingAmountsBecomeZero) {
    db->exec("INSERT INTO targetResists (ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount) "
             "VALUES (1, 'T', 0.1, 0.2, NULL, 0.4)");
    db->exec("INSERT INTO damagePatterns (ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount) "
             "VALUES (1, 'D', '', 2, 3, NULL)");
    LogCapture log;
    DatabaseCleanup::NullDamageTargetPatternValues(*db);
    EXPECT_EQ(column("SELECT kineticAmount FROM targetResists"), "0.0");
    // Joining with || yields NULL if either side is NULL, so this one comparison covers both
    // columns.
    EXPECT_EQ(column("SELECT emAmount || '/' || explosiveAmount FROM damagePatterns"), "0.0/0.0");
    EXPECT_EQ(column("SELECT thermalAmount FROM targetResists"), "0.2");
    EXPECT_EQ(log.texts(kError).size(), 3u);
    EXPECT_TRUE(log.has(spdlog::level::debug, "Running database cleanup for null targetResists values. (kinetic)"));
}

// Two copies are not reduced to one: both are deleted. A single copy is left as it is.
TEST_F(SavedDataRepair, DuplicatedSelectedAmmoGoesEntirely) {
    for (int copies : {1, 2}) {
        db->exec("DELETE FROM damagePatterns");
        for (int i = 0; i < copies; ++i) db->exec("INSERT INTO damagePatterns (name) VALUES ('Selected Ammo')");
        DatabaseCleanup::DuplicateSelectedAmmoName(*db);
        EXPECT_EQ(count("SELECT COUNT(*) FROM damagePatterns"), copies == 1 ? 1 : 0) << copies;
    }
}

// A SELECT fills rows, an UPDATE reports how many rows it changed, and a failing statement gives
// an empty result and a logged error that quotes the SQL, with no exception reaching the caller.
TEST_F(SavedDataRepair, ExecuteSQLQueryAnswersRowsChangesOrNone) {
    db->exec("INSERT INTO characters (ID, name) VALUES (1, 'A'), (2, 'B')");
    auto rows = DatabaseCleanup::ExecuteSQLQuery(*db, "SELECT ID, name FROM characters WHERE ID > ?", {std::int64_t{0}});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows->rows[1][1]), "B");
    auto changed = DatabaseCleanup::ExecuteSQLQuery(*db, "UPDATE characters SET name = ?", {std::string("C")});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->changes, 2);
    LogCapture log;
    EXPECT_FALSE(DatabaseCleanup::ExecuteSQLQuery(*db, "SELECT nothing FROM nowhere"));
    EXPECT_TRUE(log.has(kError, "Failed to connect to database or error executing query:\nSELECT nothing FROM nowhere"));
}

// The rows come close to what the repairs look for yet are valid: a fit with a built-in pattern
// and no stored one, and a module that is an empty slot. Preparing the same file a second time
// must therefore change nothing.
TEST_F(SavedDataRepair, StartUpOnAHealthyDatabaseLogsNoError) {
    db->exec("INSERT INTO characters (ID, name) VALUES (1, 'All 5')");
    db->exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation, characterID, builtinDamagePatternID) "
             "VALUES (1, 587, 'f', 0, 0, 1, -1)");
    db->exec("INSERT INTO modules (ID, fitID, itemID, state) VALUES (1, 1, NULL, -1)");
    // Each exec above commits on its own, so the connection that prepareSavedData opens by path
    // sees these rows, and this one sees whatever it commits when the dump is taken again.
    const std::string before = altrix::test::dumpOf(*db);
    LogCapture log;
    morvast::db::prepareSavedData(dir / "saveddata.db", dir.path());
    EXPECT_EQ(log.texts(kError), std::vector<std::string>{}) << "fits using built-in patterns are no corruption";
    EXPECT_EQ(log.texts(spdlog::level::warn), std::vector<std::string>{});
    EXPECT_TRUE(log.has(spdlog::level::debug, "Run database migration."));
    EXPECT_TRUE(log.has(spdlog::level::debug, "Completed database validation."));
    EXPECT_EQ(altrix::test::dumpOf(*db), before);
}

}  // namespace
