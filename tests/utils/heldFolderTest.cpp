// The session's save folder held as the folder judged: once its name leads to another folder
// (the folder moved aside and another put at its name, or the folder moved away), nothing more
// is written by name in it, the loss is told once, and it stays lost for the session.

#include "tests/support/asUser.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/atomicFile.h"
#include "utils/heldFolder.h"
#include "utils/pausePoint.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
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
        if (c.replaced) {
            // What the player's own folder at the name holds is not the session's to change: a
            // file open to others keeps its mode, and what looks like a write's leftover stays.
            fs::create_directories(save());
            std::ofstream(save() / "open") << "theirs";
            ::chmod((save() / "open").c_str(), 0666);
            std::ofstream(save() / "settings.tmp-AbC123") << "theirs";
        }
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
        EXPECT_FALSE(restrictToOwner(save() / "open"));
        if (c.replaced) {
            struct stat open {};
            ASSERT_EQ(::stat((save() / "open").c_str(), &open), 0);
            EXPECT_EQ(open.st_mode & 0777, 0666u) << "the mode of a file in the folder at the name was changed";
        }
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

// The folder replaced while a write is under way (its content written aside, not yet put in
// place): the write is refused as one into a replaced folder, the loss counts, and nothing lands
// in the folder at the name.
TEST_F(HeldFolder, AFolderReplacedDuringAWriteGetsNothing) {
    static fs::path folder, aside;
    folder = save();
    aside = bobs() / "mine" / "save.aside";
    setPauseHook([](const char* moment) {
        if (std::string_view(moment) != "file-written-aside") return;
        fs::rename(folder, aside);
        fs::create_directories(folder);
    });
    try {
        writeFileAtomically(save() / "settings", "x");
        ADD_FAILURE() << "written in the folder at the name";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.refusal(), FileWriteError::Refusal::FolderReplaced) << e.what();
    }
    setPauseHook(nullptr);
    EXPECT_TRUE(heldFolder::lost());
    EXPECT_EQ(namesIn(save()), std::set<std::string>{});
}

// Runs `check` as a user who is not root over the test's folder: where the test runs as root, in
// a forked process as `nobody`, who is given the folder; its answer (empty when every check held).
std::optional<std::string> asPlainUser(const fs::path& folder, const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (::lchown(entry.path().c_str(), test::kNobody, test::kNobody) != 0) return std::nullopt;
    if (::chown(folder.c_str(), test::kNobody, test::kNobody) != 0) return std::nullopt;
    return test::answerAsUser(test::kNobody, check);
}

// A look at the folder that cannot be made (a folder on the way made unsearchable) tells nothing
// of where the folder is: while it lasts every read and write by name is refused, a write told
// by what happened; the folder is not counted lost and no move is told; once it can be looked at
// again, writes land in it.
TEST_F(HeldFolder, AFolderThatCannotBeLookedAtIsNoMove) {
    const fs::path mine = bobs() / "mine";
    const auto problems = asPlainUser(bobs().parent_path(), [&] {
        std::string problems;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) problems += what + "\n";
        };
        heldFolder::hold(save());
        for (int spell = 0; spell < 2; ++spell) {
            ::chmod(mine.c_str(), 0600);
            expect(!heldFolder::admits(save() / "settings"), "admitted while it cannot be looked at");
            try {
                writeFileAtomically(save() / "settings", "meanwhile");
                expect(false, "written while it cannot be looked at");
            } catch (const FileWriteError& e) {
                expect(e.refusal() == FileWriteError::Refusal::FolderUnreachable, std::string("told: ") + e.what());
                expect(std::string(e.what()).find("your save folder (" + save().string() +
                                                  ") cannot be looked at (a folder on the way to it may not be "
                                                  "searched)") != std::string::npos,
                       std::string("told: ") + e.what());
            }
            const auto failure = heldFolder::lookFailure();
            expect(failure && failure->error == EACCES, "the failed look is not kept");
            expect(!heldFolder::lost(), "counted lost");
            expect(!heldFolder::takeNotice(), "told as moved");
            ::chmod(mine.c_str(), 0700);
            try {
                writeFileAtomically(save() / "settings", "spell " + std::to_string(spell));
            } catch (const FileWriteError& e) {
                expect(false, std::string("not written once it can be looked at: ") + e.what());
            }
            expect(!heldFolder::lookFailure(), "the failed look is kept once it can be looked at");
        }
        std::ifstream in(save() / "settings");
        std::string word, number;
        in >> word >> number;
        expect(word + " " + number == "spell 1", "the file holds " + word + " " + number);
        // Then moved: that is a loss.
        fs::rename(mine, bobs() / "mine.aside");
        expect(!heldFolder::admits(save() / "settings") && heldFolder::lost(), "a move after it is no loss");
        return problems;
    });
    ::chmod(mine.c_str(), 0700);
    ASSERT_TRUE(problems) << "the check as a user who is not root did not answer";
    EXPECT_EQ(*problems, "");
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


// The same as a user who is not root, with spells in which a folder on the way cannot be searched
// besides: whatever their order among the moves and the writes, a write while the folder cannot
// be looked at is refused and counts no loss, a write once a look found the name leading
// elsewhere is refused for the rest of the session, every other write lands in the held folder,
// and the loss is told once exactly when it was found.
TEST_F(HeldFolder, NoOrderOfMovesAndFailedLooksLetsAWriteReachAnotherFolder) {
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ALTRIX_TEST_SEED=" + std::to_string(seed) + ")");
    const fs::path base = bobs().parent_path();
    const auto problems = asPlainUser(base, [&] {
        std::mt19937 random(seed);
        std::string problems;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) problems += what + "\n";
        };
        // Every folder below `base` searchable again (each made so before it is entered).
        auto unblockAll = [&] {
            std::error_code error;
            for (fs::recursive_directory_iterator it(base, error), end; !error && it != end; it.increment(error))
                if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
        };
        int unreachable = 0;  // writes refused while the folder could not be looked at
        for (int round = 0; round < 100 && problems.empty(); ++round) {
            const std::string at = "round " + std::to_string(round) + ": ";
            unblockAll();
            fs::remove_all(base / "spare");
            fs::remove_all(bobs());
            fs::create_directories(save());
            fs::create_directories(base / "spare");
            heldFolder::hold(save());
            struct stat held {};
            ::stat(save().c_str(), &held);
            const fs::path levels[] = {bobs(), bobs() / "mine", save()};
            int spare = 0, told = 0;
            bool found = false;  // a look found the name leading elsewhere
            // What a look at the name finds now: -1 it cannot be made, 0 elsewhere, 1 the held folder.
            auto look = [&] {
                struct stat now {};
                if (::stat(save().c_str(), &now) != 0) return errno == EACCES ? -1 : 0;
                return now.st_ino == held.st_ino && now.st_dev == held.st_dev ? 1 : 0;
            };
            for (int step = 0; step < 16; ++step) {
                switch (random() % 4) {
                    case 0: {
                        const fs::path& level = levels[random() % 3];
                        std::error_code error;
                        fs::rename(level, base / "spare" / std::to_string(spare++), error);
                        if (!error && random() % 2 == 0) fs::create_directories(save(), error);
                        break;
                    }
                    case 1: ::chmod(levels[random() % 2].c_str(), 0600); break;
                    case 2: unblockAll(); break;
                    default: {
                        const std::string name = "file" + std::to_string(step);
                        const int now = look();
                        if (now == 0) found = true;
                        bool written = true;
                        try {
                            writeFileAtomically(save() / name, "x");
                        } catch (const FileWriteError& e) {
                            written = false;
                            if (now == -1 && !found) {
                                ++unreachable;
                                expect(e.refusal() == FileWriteError::Refusal::FolderUnreachable,
                                       at + name + " told: " + e.what());
                            }
                        }
                        expect(written == (now == 1 && !found), at + name + (written ? " written" : " not written"));
                        expect(heldFolder::lost() == found, at + name + " lost: " + std::to_string(heldFolder::lost()));
                    }
                }
                if (heldFolder::takeNotice()) ++told;
            }
            unblockAll();
            if (look() == 0) found = true;
            heldFolder::admits(save() / "last");
            if (heldFolder::takeNotice()) ++told;
            expect(heldFolder::lost() == found, at + "lost at the end: " + std::to_string(heldFolder::lost()));
            expect(told == (found ? 1 : 0), at + "told " + std::to_string(told) + " times");
            // Every file of the held folder's (wherever it went now) and no other folder's.
            for (const auto& entry : fs::recursive_directory_iterator(base)) {
                if (!entry.is_regular_file()) continue;
                struct stat parent {};
                const bool in = ::stat(entry.path().parent_path().c_str(), &parent) == 0 &&
                                parent.st_ino == held.st_ino && parent.st_dev == held.st_dev;
                expect(in, at + entry.path().string() + " is in another folder");
            }
        }
        unblockAll();
        expect(unreachable > 0, "no write met a folder that could not be looked at");
        return problems;
    });
    ASSERT_TRUE(problems) << "the check as a user who is not root did not answer";
    EXPECT_EQ(*problems, "");
}

}  // namespace
}  // namespace altrix
