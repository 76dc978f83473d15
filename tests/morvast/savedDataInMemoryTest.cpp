// Saved data kept in memory for one run (the save folder or the file cannot be written): a copy
// of the file, prepared as start-up prepares a file, in which fits are made and changed while
// the file and its folder stay exactly as they were; and the check that finds a file damaged,
// no database at all or another program's database, reading it only.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "tests/support/asUser.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace db = morvast::db;
using Condition = db::SavedDataCheck::Condition;

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

int countRows(const std::string& sql) {
    std::lock_guard lock(db::sd_lock());
    return db::saveddata_session().db().execAndGet(sql).getInt();
}

// The data layer on the fixture game data with the saved data in memory; the connection is
// given back at the end.
class SavedDataInMemory : public ::testing::Test {
protected:
    void SetUp() override {
        morvast::registerEffectsOnce();
        db::closeForTests();
        fileConnection_ = morvast::config::saveddata_connectionstring;
        morvast::config::saveddata_connectionstring = ":memory:";
        db::open();
    }
    void TearDown() override {
        db::closeForTests();
        morvast::config::saveddata_connectionstring = fileConnection_;
    }

    altrix::test::FixtureGameDb game_;
    altrix::test::TempDir folder_{"altrix-in-memory"};

private:
    std::string fileConnection_;
};

TEST_F(SavedDataInMemory, FitsAreMadeAndChangedWhileTheFileStaysAsItWas) {
    const auto file = folder_ / "saveddata.db";
    altrix::test::writeSavedDataWithFits(file, 3);
    const std::string before = bytesOf(file);
    const auto names = namesIn(folder_.path());

    db::prepareSavedDataInMemory(file);
    EXPECT_EQ(countRows("SELECT count(*) FROM fits"), 3);
    EXPECT_EQ(countRows("SELECT count(*) FROM modules WHERE fitID = 2"), 8);
    EXPECT_FALSE(db::saveddata_session().readOnly());

    auto fit = morvast::Fit::create(db::getItem(587), "planned");
    db::save(fit);
    ASSERT_TRUE(fit->ID);
    fit->name = "planned, renamed";
    db::add(fit);
    db::commit();
    EXPECT_EQ(countRows("SELECT count(*) FROM fits"), 4);
    EXPECT_EQ(countRows("SELECT count(*) FROM fits WHERE name = 'planned, renamed'"), 1);
    db::remove(fit);
    EXPECT_EQ(countRows("SELECT count(*) FROM fits"), 3);

    db::closeForTests();
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(namesIn(folder_.path()), names) << "a journal or backup was left beside the file";
}

TEST_F(SavedDataInMemory, WithoutAFileItStartsWithEveryTableAtTheCurrentVersion) {
    db::prepareSavedDataInMemory(std::nullopt);
    std::lock_guard lock(db::sd_lock());
    auto& sql = db::saveddata_session().db();
    for (const auto& table : db::saveddata_meta().tableNames()) EXPECT_TRUE(sql.tableExists(table)) << table;
    EXPECT_EQ(db::migration::getVersion(sql), db::migration::getAppVersion());
}

TEST_F(SavedDataInMemory, AFileOfANewerReleaseIsRefusedUnread) {
    const auto file = folder_ / "saveddata.db";
    altrix::test::writeSavedDataWithFits(file, 1);
    {
        SQLite::Database newer(file.string(), SQLite::OPEN_READWRITE);
        newer.exec("PRAGMA user_version = " + std::to_string(db::migration::getAppVersion() + 1));
    }
    const std::string before = bytesOf(file);
    EXPECT_THROW(db::prepareSavedDataInMemory(file), db::migration::NewerVersionError);
    EXPECT_EQ(bytesOf(file), before);
    // Refused before its layout was copied: the session holds nothing of it.
    EXPECT_EQ(countRows("SELECT count(*) FROM sqlite_master"), 0);
}

// A write cut off mid-transaction (its journal beside the file) is left out, as SQLite's
// rollback would leave it out of the file, and neither the file nor its journal is written:
// the folder may be read-only, or the file the player's read-only one.
TEST_F(SavedDataInMemory, AFileLeftMidWriteIsReadWithoutTheUnfinishedWrite) {
    altrix::test::TempDir scratch{"altrix-writer"};
    const auto file = folder_ / "saveddata.db";
    altrix::test::leaveMidWrite(file, 20, scratch.path());
    const std::string fileBefore = bytesOf(file);
    const std::string journalBefore = bytesOf(file.string() + "-journal");

    db::prepareSavedDataInMemory(file);
    EXPECT_EQ(countRows("SELECT count(*) FROM fits"), 20);
    EXPECT_EQ(countRows("SELECT count(*) FROM modules"), 160);

    db::closeForTests();
    EXPECT_EQ(bytesOf(file), fileBefore);
    EXPECT_EQ(bytesOf(file.string() + "-journal"), journalBefore);
    EXPECT_EQ(namesIn(folder_.path()), (std::set<std::string>{"saveddata.db", "saveddata.db-journal"}));
}

// The same for the player's read-only file, read by a user who is not root, for whom its mode
// holds (the rollback writes the copy, which must be the user's to write).
TEST_F(SavedDataInMemory, AReadOnlyFileLeftMidWriteIsReadByAUserWhoIsNotRoot) {
    namespace fs = std::filesystem;
    altrix::test::TempDir scratch{"altrix-writer"};
    const auto file = folder_ / "saveddata.db";
    const fs::path journal = file.string() + "-journal";
    altrix::test::leaveMidWrite(file, 20, scratch.path());
    const bool root = ::geteuid() == 0;
    for (const fs::path& made : {file, journal}) {
        fs::permissions(made, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (root) {
            ASSERT_EQ(::chown(made.c_str(), altrix::test::kNobody, altrix::test::kNobody), 0);
        }
    }
    if (root) {
        ASSERT_EQ(::chown(folder_.path().c_str(), altrix::test::kNobody, altrix::test::kNobody), 0);
    }
    const std::string fileBefore = bytesOf(file);
    const std::string journalBefore = bytesOf(journal);

    const auto answer = altrix::test::answerInChild(
        [root] { return !root || altrix::test::becomeUser(altrix::test::kNobody); },
        [&] {
            db::prepareSavedDataInMemory(file);
            return std::to_string(countRows("SELECT count(*) FROM fits")) + " fits, " +
                   std::to_string(countRows("SELECT count(*) FROM modules")) + " modules";
        });
    EXPECT_EQ(answer, std::optional<std::string>("20 fits, 160 modules"));
    EXPECT_EQ(bytesOf(file), fileBefore);
    EXPECT_EQ(bytesOf(journal), journalBefore);
}

TEST(SavedDataCheck, AFileLeftMidWriteIsCheckedWithoutWritingIt) {
    altrix::test::TempDir folder("altrix-check");
    altrix::test::TempDir scratch{"altrix-writer"};
    const auto file = folder / "saveddata.db";
    altrix::test::leaveMidWrite(file, 200, scratch.path());
    const std::string fileBefore = bytesOf(file);
    const std::string journalBefore = bytesOf(file.string() + "-journal");
    const auto check = db::checkSavedData(file);
    EXPECT_EQ(check.condition, Condition::Sound) << check.detail;
    EXPECT_EQ(bytesOf(file), fileBefore);
    EXPECT_EQ(bytesOf(file.string() + "-journal"), journalBefore);
}

// Only a database that is not empty and holds none of the saved-data tables is another
// program's; what it holds is named.
TEST(SavedDataCheck, TellsAnotherProgramsDatabaseFromSavedData) {
    struct Case {
        const char* name;
        const char* sql;
        Condition condition;
        const char* detail;
    };
    const Case cases[] = {
        {"an empty database with a version", "PRAGMA user_version = 12", Condition::Sound, ""},
        {"saved data with a table of another program", "CREATE TABLE fits (ID INTEGER); CREATE TABLE notes (x)",
         Condition::Sound, ""},
        {"older saved data with only some tables", "CREATE TABLE characters (ID INTEGER)", Condition::Sound, ""},
        {"one table", "CREATE TABLE recipes (id INTEGER PRIMARY KEY, name TEXT)", Condition::Foreign,
         "it holds the tables recipes"},
        {"many tables",
         "CREATE TABLE t1 (x); CREATE TABLE t2 (x); CREATE TABLE t3 (x); CREATE TABLE t4 (x); CREATE TABLE t5 (x); "
         "CREATE TABLE t6 (x); CREATE TABLE t7 (x)",
         Condition::Foreign, "it holds the tables t1, t2, t3, t4, t5 and 2 more"},
        {"an autoincrement table", "CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO log DEFAULT VALUES",
         Condition::Foreign, "it holds the tables log"},
        {"only a view", "CREATE VIEW answer AS SELECT 42", Condition::Foreign, "it holds no tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir folder("altrix-check");
        const auto file = folder / "saveddata.db";
        {
            SQLite::Database other(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec(c.sql);
        }
        const std::string before = bytesOf(file);
        const auto check = db::checkSavedData(file);
        EXPECT_EQ(check.condition, c.condition);
        EXPECT_EQ(check.detail, c.detail);
        EXPECT_EQ(bytesOf(file), before);
    }
}

TEST(SavedDataCheck, FindsEveryDamageAndLeavesTheFileAsItWas) {
    altrix::test::TempDir folder("altrix-check");
    const auto file = folder / "saveddata.db";
    altrix::test::writeSavedDataWithFits(file, 200);
    EXPECT_EQ(db::checkSavedData(file).condition, Condition::Sound);
    const std::string sound = bytesOf(file);
    for (const auto& damage : altrix::test::savedDataDamages()) {
        SCOPED_TRACE(damage.name);
        {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << sound;
        }
        damage.apply(file);
        const std::string before = bytesOf(file);
        const auto check = db::checkSavedData(file);
        EXPECT_EQ(check.condition, damage.condition);
        EXPECT_FALSE(check.detail.empty());
        EXPECT_EQ(bytesOf(file), before);
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"saveddata.db"});
    }
    // Missing or empty: nothing to check, a new file follows.
    std::filesystem::remove(file);
    EXPECT_EQ(db::checkSavedData(file).condition, Condition::Sound);
    std::ofstream(file).close();
    EXPECT_EQ(db::checkSavedData(file).condition, Condition::Sound);
}

}  // namespace
