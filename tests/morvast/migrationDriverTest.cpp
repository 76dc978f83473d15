// The upgrade driver: from every older version to the current layout, backups, log lines,
// failures and files of newer releases.

#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/morvast/migrationFixture.h"
#include "tests/support/tempDir.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

namespace {

using altrix::test::filesIn;
using altrix::test::layoutOf;
using altrix::test::TempDir;
namespace migration = morvast::db::migration;

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

altrix::test::Layout freshLayout() {
    TempDir dir;
    morvast::db::prepareSavedData(dir / "saveddata.db", dir.path());
    SQLite::Database db((dir / "saveddata.db").string());
    return layoutOf(db);
}

// Where an upgraded file may differ from a new one: older layouts keep their indexes, so a
// column that an upgrade adds (booster, step 2) or a table it rebuilds (boosters, step 9)
// has no index, and the two character columns of step 2 stay although nothing reads them;
// everything else matches.
altrix::test::Layout expectedAfterUpgradeFrom(int version) {
    auto layout = freshLayout();
    if (version < 2) layout["characters"].insert({"column defaultChar INTEGER pk0", "column chars VARCHAR pk0"});
    if (version < 2) layout["fits"].erase("index ix_fits_booster(booster)");
    if (version < 9) layout["boosters"].erase("index ix_boosters_fitID(fitID)");
    return layout;
}

// A few rows every old layout can hold, some of them with retired items.
void fillOldRows(SQLite::Database& db) {
    using altrix::test::insertRow;
    insertRow(db, "characters", {{"ID", "1"}, {"name", "'All 5'"}, {"alphaCloneID", "3"}});
    insertRow(db, "fits", {{"ID", "1"}, {"shipID", "4005"}, {"name", "'old'"}, {"timestamp", "0"},
                           {"characterID", "1"}, {"implantLocation", "0"}});
    insertRow(db, "fits", {{"ID", "2"}, {"shipID", "587"}, {"name", "'other'"}, {"timestamp", "0"},
                           {"characterID", "1"}, {"implantLocation", "0"}});
    insertRow(db, "modules", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "6133"}, {"state", "1"}, {"projected", "0"},
                              {"position", "0"}});
    insertRow(db, "cargo", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "18066"}, {"amount", "4"}});
    insertRow(db, "drones", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", "2488"}, {"amount", "5"},
                             {"amountActive", "2"}});
    insertRow(db, "boosters", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "10151"}, {"active", "1"}});
    insertRow(db, "damagePatterns", {{"ID", "5"}, {"name", "'Mine'"}, {"emAmount", "1"}, {"thermalAmount", "2"},
                                     {"kineticAmount", "3"}, {"explosiveAmount", "4"}});
    insertRow(db, "commandFits", {{"boosterID", "2"}, {"boostedID", "1"}, {"active", "1"}});
    insertRow(db, "commandFits", {{"boosterID", "9"}, {"boostedID", "1"}, {"active", "1"}});
}

class UpgradeFromEveryVersion : public ::testing::TestWithParam<int> {};

TEST_P(UpgradeFromEveryVersion, ReachesTheCurrentLayoutOnceAndOnlyOnce) {
    const int version = GetParam();
    TempDir dir;
    auto file = dir / "saveddata.db";
    altrix::test::makeSavedDataAtVersion(file, version);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        fillOldRows(db);
    }
    const std::string original = bytesOf(file);
    morvast::db::prepareSavedData(file, dir.path());

    SQLite::Database db(file.string());
    EXPECT_EQ(migration::getVersion(db), 50);
    EXPECT_EQ(layoutOf(db), expectedAfterUpgradeFrom(version));
    // The rows came through, changed only by the steps that ran: retired items converted, the
    // stack wholly active, the orphaned command link gone.
    auto ran = [&](int step) { return version < step; };
    EXPECT_EQ(db.execAndGet("SELECT itemID FROM modules WHERE ID = 1").getInt(), ran(1) ? 6135 : 6133);
    EXPECT_EQ(db.execAndGet("SELECT itemID FROM cargo WHERE ID = 1").getInt(), ran(46) ? 60276 : 18066);
    EXPECT_EQ(db.execAndGet("SELECT shipID FROM fits WHERE ID = 1").getInt(), ran(7) ? 640 : 4005);
    EXPECT_EQ(db.execAndGet("SELECT amountActive FROM drones").getInt(), ran(21) ? 5 : 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM commandFits").getInt(), ran(26) ? 1 : 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM boosters").getInt(), 1);
    EXPECT_EQ(db.execAndGet("SELECT emAmount + kineticAmount FROM damagePatterns WHERE ID = 5").getDouble(), 4.0);

    auto backups = filesIn(dir.path(), "saveddata_migration_");
    ASSERT_EQ(backups.size(), 1u);
    // The file as it was before anything was written to it, byte for byte.
    EXPECT_EQ(bytesOf(backups[0]), original);
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex("saveddata_migration_" + std::to_string(version) +
                                            "-50_[0-9]{8}_[0-9]{6}\\.db")));
    {
        SQLite::Database copy(backups[0].string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(migration::getVersion(copy), version);
        EXPECT_EQ(copy.execAndGet("SELECT name FROM fits WHERE ID = 1").getString(), "old");
    }

    // A second start changes nothing and makes no further copy.
    const std::string before = altrix::test::dumpOf(db);
    morvast::db::prepareSavedData(file, dir.path());
    EXPECT_EQ(altrix::test::dumpOf(db), before);
    EXPECT_EQ(filesIn(dir.path(), "saveddata_migration_").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, UpgradeFromEveryVersion, ::testing::Range(0, 50));

TEST(MigrationDriver, LogsEachStepInOrder) {
    struct Case {
        int from;
        int firstStep;
    };
    for (const Case c : {Case{0, 1}, Case{47, 48}}) {
        TempDir dir;
        auto file = dir / "saveddata.db";
        altrix::test::makeSavedDataAtVersion(file, c.from);
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::LogCapture log;
        migration::update(db, dir.path());
        std::vector<std::string> expected;
        for (int n = c.firstStep; n <= 50; ++n) expected.push_back("Applying database update: " + std::to_string(n));
        EXPECT_EQ(log.texts(spdlog::level::info), expected) << "from " << c.from;
        EXPECT_EQ(migration::getVersion(db), 50);
    }
}

TEST(MigrationDriver, CurrentFileIsLeftUntouched) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    morvast::db::prepareSavedData(file, dir.path());
    const std::string bytes = bytesOf(file);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::LogCapture log;
        migration::update(db, dir.path());
        EXPECT_TRUE(log.records().empty());
    }
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_TRUE(filesIn(dir.path(), "saveddata_migration_").empty());
}

TEST(MigrationDriver, NewerFileIsNotWritten) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    morvast::db::prepareSavedData(file, dir.path());
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 51");
        db.exec("DROP TABLE miscdata");  // something the preparation would otherwise create
        db.exec("INSERT INTO characterSkills (characterID, itemID) VALUES (77, 3300)");  // and repair
    }
    const std::string bytes = bytesOf(file);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        try {
            migration::update(db, dir.path());
            FAIL() << "no error for a newer file";
        } catch (const migration::NewerVersionError& e) {
            EXPECT_EQ(e.storedVersion(), 51);
            EXPECT_EQ(e.appVersion(), 50);
        }
    }
    EXPECT_THROW(morvast::db::prepareSavedData(file, dir.path()), migration::NewerVersionError);
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_TRUE(filesIn(dir.path(), "saveddata_migration_").empty());
}

TEST(MigrationDriver, FailingStepKeepsItsPredecessorsAndTheBackup) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    altrix::test::makeSavedDataAtVersion(file, 30);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::insertRow(db, "damagePatterns", {{"ID", "5"}, {"name", "'Mine'"}, {"emAmount", "1"}});
        // A temporary table left behind by some earlier program makes step 33 fail.
        db.exec("CREATE TABLE damagePatternsTemp (x INTEGER)");
    }
    EXPECT_THROW(morvast::db::prepareSavedData(file, dir.path()), SQLite::Exception);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        // Steps 31 and 32 are applied and recorded; step 33 left nothing behind.
        EXPECT_EQ(migration::getVersion(db), 32);
        EXPECT_TRUE(altrix::test::layoutOf(db)["targetResists"].count("column radius FLOAT pk0"));
        EXPECT_TRUE(layoutOf(db)["damagePatterns"].count("column emAmount INTEGER pk0"));
        EXPECT_EQ(db.execAndGet("SELECT name FROM damagePatterns WHERE ID = 5").getString(), "Mine");
        EXPECT_EQ(filesIn(dir.path(), "saveddata_migration_30-50_").size(), 1u);
        db.exec("DROP TABLE damagePatternsTemp");
    }
    // The next start resumes at step 33.
    altrix::test::LogCapture log;
    morvast::db::prepareSavedData(file, dir.path());
    EXPECT_EQ(log.texts(spdlog::level::info).front(), "Applying database update: 33");
    SQLite::Database db(file.string());
    EXPECT_EQ(migration::getVersion(db), 50);
    EXPECT_EQ(layoutOf(db), expectedAfterUpgradeFrom(30));
}

// In a save folder once open to others, what another user left at the backup's name is left as
// it is: their link (leading to a file of the user's), their file, or a file all may write to.
// The copy is made beside it under a numbered name, and what stood there keeps its bytes (the
// file a link leads to too). Needs root to make the link or file another user's.
TEST(MigrationDriver, WhatAnotherUserLeftAtTheBackupsNameIsLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& at, const std::filesystem::path& notes)> leave;
    };
    const Case cases[] = {
        {"another user's link",
         [](const std::filesystem::path& at, const std::filesystem::path& notes) {
             std::filesystem::create_symlink(notes, at);
             ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
         }},
        {"another user's file",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::ofstream(at) << "their file\n";
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
         }},
        {"a file all may write to",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::ofstream(at) << "their file\n";
             ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir / "saveddata.db";
        altrix::test::makeSavedDataAtVersion(file, 47);
        const std::string original = bytesOf(file);
        const auto notes = dir / "notes.txt";
        std::ofstream(notes) << "the user's notes\n";
        // At the names of every second the upgrade may run in.
        std::vector<std::filesystem::path> left;
        const std::time_t now = std::time(nullptr);
        for (std::time_t when = now - 1; when <= now + 30; ++when) {
            const auto at = dir / ("saveddata_migration_47-50_" + altrix::localTimeText(when, "%Y%m%d_%H%M%S") + ".db");
            c.leave(at, notes);
            left.push_back(at);
        }
        {
            SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
            migration::update(db, dir.path());
            EXPECT_EQ(migration::getVersion(db), 50);
        }
        EXPECT_EQ(bytesOf(notes), "the user's notes\n");
        for (const auto& at : left) {
            if (std::filesystem::is_symlink(at)) continue;
            EXPECT_TRUE(bytesOf(at) == "their file\n") << at;
        }
        std::vector<std::filesystem::path> copies;
        for (const auto& found : filesIn(dir.path(), "saveddata_migration_"))
            if (std::find(left.begin(), left.end(), found) == left.end()) copies.push_back(found);
        EXPECT_EQ(copies.size(), 1u);
        if (copies.size() != 1u) continue;
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                     std::regex("saveddata_migration_47-50_[0-9]{8}_[0-9]{6}-2\\.db")))
            << copies[0];
        EXPECT_TRUE(bytesOf(copies[0]) == original);
    }
}

TEST(MigrationDriver, BackupNameFollowsTheVersionsAndTime) {
    auto name = migration::backupPath("/save", 45, 49).string();
    EXPECT_TRUE(std::regex_match(name, std::regex("/save/saveddata_migration_45-49_20[0-9]{6}_[0-9]{6}\\.db"))) << name;
}

}  // namespace
