// The saved data in a save folder held as the folder judged (utils/heldFolder.h): once the folder
// is moved away during the session, what is saved from then on is kept in memory, readable for
// the session, and nothing reaches a file: neither the moved saved data nor anything at the
// folder's old name. SQLite itself finds, makes and removes nothing at that name. A folder that
// cannot be looked at for a while is no move: the saves of that while fail, told by what
// happened, and the next save once it can be looked at again reaches the file.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "tests/support/asUser.h"
#include "tests/support/fileText.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"
#include "utils/heldFolder.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace morvast;
namespace fs = std::filesystem;

namespace {

fs::path heldSavedDataFixture() { return fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

std::set<std::string> entriesBelow(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

std::set<std::string> savedFitNames() {
    std::set<std::string> names;
    for (const auto& fit : db::getFitList()) names.insert(fit->name);
    return names;
}

// The saved data in `save` (a folder of its own below the test's), held as the session's folder.
class HeldSavedData : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(save());
        openOn(save() / "saveddata.db");
        ASSERT_TRUE(altrix::heldFolder::hold(fs::canonical(save())));
    }
    void TearDown() override {
        altrix::heldFolder::release();
        db::closeForTests();
        config::saveddata_connectionstring = kept_;
    }
    void openOn(const fs::path& file) {
        db::closeForTests();
        config::saveddata_connectionstring = file.string();
        db::open();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    static void saveFit(const std::string& name) { db::save(Fit::create(db::getItem(9001), name)); }
    fs::path base() const { return fs::canonical(dir_.path()); }
    fs::path save() const { return dir_.path() / "save"; }

    altrix::test::FixtureGameDb gameDb_{"en", heldSavedDataFixture()};
    altrix::test::TempDir dir_{"altrix-held-saved-data"};
    std::string kept_ = config::saveddata_connectionstring;
};

// Saves after the folder was moved away (and another folder put at its name) go on in memory:
// they go through, read back for the session, and the session says it saves to no file. The
// moved saved data keeps the bytes the move left, with no journal beside it, and the folder at
// the old name gets nothing.
TEST_F(HeldSavedData, SavesAfterTheMoveAreKeptInMemoryAndWriteNoFile) {
    saveFit("Before");
    ASSERT_TRUE(db::savedDataSavesToFile());
    const fs::path aside = base() / "save-old";
    fs::rename(save(), aside);
    fs::create_directories(save());
    const std::string moved = altrix::test::readFileBytes(aside / "saveddata.db");

    for (const char* name : {"After", "And after"}) ASSERT_NO_THROW(saveFit(name)) << name;
    EXPECT_TRUE(altrix::heldFolder::lost());
    EXPECT_FALSE(db::savedDataSavesToFile());
    EXPECT_EQ(savedFitNames(), (std::set<std::string>{"Before", "After", "And after"}));
    // A change and a removal of what the file held, in memory too.
    auto before = db::getFitList();
    for (const auto& fit : before)
        if (fit->name == "Before") EXPECT_NO_THROW(db::remove(fit));
    EXPECT_EQ(savedFitNames(), (std::set<std::string>{"After", "And after"}));

    EXPECT_EQ(altrix::test::readFileBytes(aside / "saveddata.db"), moved) << "the moved saved data was written";
    EXPECT_EQ(entriesBelow(aside), std::set<std::string>{"saveddata.db"});
    EXPECT_EQ(entriesBelow(save()), std::set<std::string>{});
}

// The files SQLite reaches by name at the old name of a lost folder: none is opened or made,
// none removed, and one that stands there (another's journal) is found absent, so that it is
// never rolled back into the saved data.
TEST_F(HeldSavedData, SQLiteReachesNothingAtTheNameOfALostFolder) {
    fs::rename(save(), base() / "save-old");
    fs::create_directories(save());
    const fs::path journal = save() / "saveddata.db-journal";
    std::ofstream(journal) << "not ours";
    EXPECT_FALSE(altrix::heldFolder::admits(save() / "saveddata.db"));

    sqlite3* other = nullptr;
    const int opened = sqlite3_open_v2((save() / "other.db").c_str(), &other,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    EXPECT_NE(opened, SQLITE_OK);
    if (opened == SQLITE_OK) sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    ASSERT_NE(files, nullptr);
    int there = 1;
    EXPECT_EQ(files->xAccess(files, journal.c_str(), SQLITE_ACCESS_EXISTS, &there), SQLITE_OK);
    EXPECT_EQ(there, 0) << "a journal at the name of a lost folder was found";
    EXPECT_NE(files->xDelete(files, journal.c_str(), 0), SQLITE_OK);
    EXPECT_EQ(entriesBelow(save()), std::set<std::string>{"saveddata.db-journal"});
}

// A folder on the way made unsearchable for a while, as a user who is not root meets it: the
// saves of that while fail with what happened (not as a move), the saved data stays on its
// file, and the first save once the folder can be looked at again writes it all.
TEST_F(HeldSavedData, AFolderThatCannotBeLookedAtForAWhileIsNoMove) {
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), altrix::test::kNobody, altrix::test::kNobody), 0);
        ASSERT_EQ(::chown(dir_.path().c_str(), altrix::test::kNobody, altrix::test::kNobody), 0);
        // The game data is read as that user too.
        const fs::path game = config::gamedata_connectionstring;
        for (const fs::path& path : {game.parent_path(), game})
            ASSERT_EQ(::chown(path.c_str(), altrix::test::kNobody, altrix::test::kNobody), 0) << path;
    }
    const fs::path file = save() / "saveddata.db";
    const fs::path above = dir_.path();
    auto check = [&]() -> std::string {
        std::string problems;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) problems += what + "\n";
        };
        openOn(file);
        altrix::heldFolder::hold(fs::canonical(save()));
        saveFit("Before");
        ::chmod(above.c_str(), 0600);
        std::string told;
        try {
            saveFit("Meanwhile");
            expect(false, "saved while the folder could not be looked at");
        } catch (const SQLite::Exception& e) {
            told = e.what();
        }
        expect(told.find("cannot be looked at (a folder on the way to it may not be searched)") != std::string::npos,
               "told: " + told);
        expect(!altrix::heldFolder::lost(), "taken for a move");
        expect(!altrix::heldFolder::takeNotice(), "told as a move");
        expect(db::savedDataSavesToFile(), "taken into memory");
        ::chmod(above.c_str(), 0700);
        try {
            saveFit("Later");
        } catch (const std::exception& e) {
            expect(false, std::string("the save once the folder can be looked at failed: ") + e.what());
        }
        expect(!altrix::heldFolder::lookFailure(), "the failed look is still told");
        db::closeForTests();
        openOn(file);
        std::string names;
        for (const auto& name : savedFitNames()) names += name + ";";
        expect(names == "Before;Later;Meanwhile;", "the file holds " + names);
        db::closeForTests();
        return problems;
    };
    const auto problems = root ? altrix::test::answerAsUser(altrix::test::kNobody, check) : std::optional(check());
    ::chmod(above.c_str(), 0700);
    ASSERT_TRUE(problems) << "the check as a user who is not root did not answer";
    EXPECT_EQ(*problems, "");
}

}  // namespace
