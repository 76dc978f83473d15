// Saved data kept in memory for one run (the save folder or the file cannot be written): a copy
// of the file, prepared as start-up prepares a file, in which fits are made and changed while
// the file and its folder stay exactly as they were; and the check that finds a file damaged or
// no database at all, reading it only.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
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
        EXPECT_EQ(check.condition, damage.notADatabase ? Condition::NotADatabase : Condition::Damaged);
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
