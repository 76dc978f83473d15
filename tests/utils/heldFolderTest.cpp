// The session's save folder held as the folder judged: once its name leads to another folder
// (the folder moved aside and another put at its name, or the folder moved away), nothing more
// is written by name in it, the loss is told once, and it stays lost for the session.

#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/atomicFile.h"
#include "utils/heldFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace altrix {
namespace {

namespace fs = std::filesystem;

// Every name in `folder` and below it.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

class HeldFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Two levels below a folder another user would own: `bobs/mine/save`.
        fs::create_directories(save());
        ASSERT_TRUE(heldFolder::hold(save()));
    }
    void TearDown() override { heldFolder::release(); }
    fs::path bobs() const { return fs::canonical(dir_.path()) / "bobs"; }
    fs::path save() const { return bobs() / "mine" / "save"; }

private:
    test::TempDir dir_{"altrix-held-folder"};
};

// Paths outside the held folder are always admitted, also once it is lost; a name that only
// begins as the folder's does is no path inside it.
TEST_F(HeldFolder, OnlyPathsInsideTheFolderAreChecked) {
    EXPECT_TRUE(heldFolder::admits(save()));
    EXPECT_TRUE(heldFolder::admits(save() / "settings" / "group"));
    fs::rename(bobs() / "mine", bobs() / "mine.aside");
    for (const fs::path& outside : {bobs() / "mine" / "saved", bobs() / "mine" / "save-journal", bobs() / "other",
                                    fs::path("/etc/passwd")})
        EXPECT_TRUE(heldFolder::admits(outside)) << outside;
    EXPECT_FALSE(heldFolder::admits(save() / "saveddata.db-journal"));
    EXPECT_FALSE(heldFolder::admits(save()));
    EXPECT_TRUE(heldFolder::lost());
}

// The ways the name comes to lead elsewhere: the folder two or three levels up moved aside and
// another put at its name (by the owner of the folder above, or by the player), the folder
// itself replaced, or moved away with nothing in its place. Each time no write by name reaches
// what stands at the name now, the notice names the folder and is given once, the listeners are
// called once, and the folder stays lost when it comes back.
TEST_F(HeldFolder, AFolderPutAtItsNameGetsNothingAndTheLossIsToldOnce) {
    struct Case {
        const char* name;
        int moved;      // the level moved aside: 0 `bobs`, 1 `bobs/mine`, 2 the folder itself
        bool replaced;  // a folder is put at its name, with the save folder's path in it
    };
    const Case cases[] = {
        {"the folder above moved aside and another put there", 1, true},
        {"the folder two levels above moved aside and another put there", 0, true},
        {"the folder itself replaced", 2, true},
        {"the folder moved away", 2, false},
    };
    // Listeners stay for the run: this one counts into a counter that lives as long.
    static int called = 0;
    static std::once_flag listening;
    std::call_once(listening, [] { heldFolder::onLost([] { ++called; }); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path levels[] = {bobs(), bobs() / "mine", save()};
        const fs::path moved = levels[c.moved];
        const fs::path aside = moved.parent_path() / (moved.filename().string() + ".aside");
        fs::create_directories(save());
        ASSERT_TRUE(heldFolder::hold(save()));
        called = 0;
        writeFileAtomically(save() / "settings", "held");
        EXPECT_FALSE(heldFolder::takeNotice());
        fs::rename(moved, aside);
        if (c.replaced) fs::create_directories(save());
        const auto before = namesIn(bobs());

        try {
            writeFileAtomically(save() / "settings", "not theirs");
            ADD_FAILURE() << "written in the folder at the name";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.refusal(), FileWriteError::Refusal::FolderReplaced);
        }
        createOwnFile(save() / "saveddata.db");
        EXPECT_FALSE(createOwnFolder(save() / "settings.d"));
        EXPECT_TRUE(removeLeftoverTemporaries(save() / "settings").empty());
        EXPECT_EQ(namesIn(bobs()), before);
        const auto notice = heldFolder::takeNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("Your save folder (" + save().string() + ") was moved or replaced during this session"),
                  std::string::npos)
            << *notice;
        EXPECT_FALSE(heldFolder::takeNotice());
        EXPECT_EQ(called, 1);
        // Back where it was, with what was written before: still lost for the session.
        fs::remove_all(moved);
        fs::rename(aside, moved);
        EXPECT_FALSE(heldFolder::admits(save() / "settings"));
        EXPECT_EQ(called, 1);
        std::ifstream in(save() / "settings");
        std::string held;
        in >> held;
        EXPECT_EQ(held, "held");
    }
}

// A folder held afresh (a new session) is the folder as it is now, not lost.
TEST_F(HeldFolder, HoldingAgainStartsAfresh) {
    fs::rename(save(), bobs() / "mine" / "old");
    fs::create_directories(save());
    EXPECT_FALSE(heldFolder::admits(save() / "x"));
    ASSERT_TRUE(heldFolder::hold(save()));
    EXPECT_TRUE(heldFolder::admits(save() / "x"));
    EXPECT_FALSE(heldFolder::takeNotice());
    heldFolder::release();
    EXPECT_TRUE(heldFolder::admits(save() / "x"));
    EXPECT_FALSE(heldFolder::hold(bobs() / "missing"));
    EXPECT_EQ(heldFolder::folder(), std::nullopt);
}

// Whatever the order of writes and of moves of the folders on the way (aside, back, a folder
// put at a name), no write reaches a folder that is not the one held, every write before the
// first move that leaves the name elsewhere lands in the held folder, and the loss is told
// exactly once.
TEST_F(HeldFolder, NoOrderOfMovesLetsAWriteReachAnotherFolder) {
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ALTRIX_TEST_SEED=" + std::to_string(seed) + ")");
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(bobs().parent_path() / "spare");
        fs::remove_all(bobs());
        fs::create_directories(save());
        ASSERT_TRUE(heldFolder::hold(save()));
        struct stat held {};
        ASSERT_EQ(::stat(save().c_str(), &held), 0);
        const fs::path levels[] = {bobs(), bobs() / "mine", save()};
        fs::create_directories(bobs().parent_path() / "spare");
        int spare = 0, told = 0;
        bool elsewhere = false;  // the name has led elsewhere at some time
        for (int step = 0; step < 12; ++step) {
            if (random() % 2 == 0) {
                // Move one level aside, and put a folder (with the rest of the path) at its name,
                // or bring back one kept aside.
                const fs::path& level = levels[random() % 3];
                const fs::path aside = bobs().parent_path() / "spare" / std::to_string(spare++);
                std::error_code error;
                fs::rename(level, aside, error);
                if (!error && random() % 2 == 0) fs::create_directories(save());
                struct stat now {};
                if (::stat(save().c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
                    elsewhere = true;
            } else {
                const std::string name = "file" + std::to_string(step);
                struct stat now {};
                const bool there =
                    ::stat(save().c_str(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev;
                if (!there) elsewhere = true;
                bool written = true;
                try {
                    writeFileAtomically(save() / name, "x");
                } catch (const FileWriteError&) {
                    written = false;
                }
                EXPECT_EQ(written, !elsewhere) << name;
                if (written) {
                    // Where it landed is the held folder, wherever it is now.
                    struct stat file {};
                    EXPECT_EQ(::stat((save() / name).c_str(), &file), 0);
                }
            }
            if (heldFolder::takeNotice()) ++told;
        }
        if (elsewhere) heldFolder::admits(save() / "last");
        if (heldFolder::takeNotice()) ++told;
        EXPECT_EQ(told, heldFolder::lost() ? 1 : 0);
        // Every file of the held folder's (wherever it went now) and no other folder's.
        for (const auto& entry : fs::recursive_directory_iterator(bobs().parent_path())) {
            if (!entry.is_regular_file()) continue;
            struct stat parent {};
            ASSERT_EQ(::stat(entry.path().parent_path().c_str(), &parent), 0);
            EXPECT_TRUE(parent.st_ino == held.st_ino && parent.st_dev == held.st_dev) << entry.path();
        }
    }
}

}  // namespace
}  // namespace altrix
