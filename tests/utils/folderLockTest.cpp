// The lock of a save folder: a second holder is refused with the first one's process
// identifier and writes nothing; a file left by a program that is gone is taken over; letting
// go frees the folder.

#include "tests/support/tempDir.h"
#include "utils/folderLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using altrix::FolderInUse;
using altrix::FolderLock;

namespace {

std::string content(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The identifier of a process that has ended.
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(FolderLock, ASecondHolderIsRefusedWithTheFirstOnesIdentifierAndChangesNothing) {
    altrix::test::TempDir folder("altrix-lock");
    FolderLock first(folder.path(), "altrix.lock");
    ASSERT_TRUE(first.held());
    const std::string mine = std::to_string(getpid()) + "\n";
    EXPECT_EQ(content(folder / "altrix.lock"), mine);
    struct stat info {};
    ASSERT_EQ(stat((folder / "altrix.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto before = fs::last_write_time(folder / "altrix.lock");

    try {
        FolderLock second(folder.path(), "altrix.lock");
        FAIL() << "a second lock of the same folder was granted";
    } catch (const FolderInUse& e) {
        ASSERT_TRUE(e.holder);
        EXPECT_EQ(*e.holder, getpid());
        EXPECT_NE(std::string(e.what()).find("altrix is already running with the save folder " + folder.path().string() +
                                             " (process " + std::to_string(getpid()) + ")"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(content(folder / "altrix.lock"), mine);
    EXPECT_EQ(fs::last_write_time(folder / "altrix.lock"), before);
}

TEST(FolderLock, AFileLeftByAProgramThatIsGoneIsTakenOver) {
    altrix::test::TempDir folder("altrix-lock");
    const pid_t gone = endedProcess();
    ASSERT_FALSE(FolderLock::running(gone));
    std::ofstream(folder / "altrix.lock") << gone << "\n";
    FolderLock lock(folder.path(), "altrix.lock");
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(FolderLock::holderIn(folder / "altrix.lock"), getpid());
}

TEST(FolderLock, LettingGoFreesTheFolder) {
    altrix::test::TempDir folder("altrix-lock");
    { FolderLock first(folder.path(), "altrix.lock"); }
    EXPECT_EQ(content(folder / "altrix.lock"), "");
    FolderLock again(folder.path(), "altrix.lock");
    EXPECT_TRUE(again.held());
}

// Whatever stands at the lock file's name, the folder is held: a second holder is refused, and
// what stands there is left as it was (a link's target is not written through it).
TEST(FolderLock, WhateverStandsAtTheNameASecondHolderIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& elsewhere)> place;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere / "file") << "the player's";
             fs::create_symlink(elsewhere / "file", lock);
         }},
        {"a link to a file naming a running process",
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere / "file") << getppid() << "\n";
             fs::create_symlink(elsewhere / "file", lock);
         }},
        {"a link to nothing", [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "none", lock); }},
        {"a link to a folder", [](const fs::path& lock, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, lock); }},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a pipe", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir folder("altrix-lock");
        altrix::test::TempDir elsewhere("altrix-elsewhere");
        const fs::path lock = folder / "altrix.lock";
        c.place(lock, elsewhere.path());
        const auto before = fs::symlink_status(lock).type();
        const std::string targetBefore = content(elsewhere / "file");
        {
            FolderLock first(folder.path(), "altrix.lock");
            EXPECT_TRUE(first.held());
            try {
                FolderLock second(folder.path(), "altrix.lock");
                ADD_FAILURE() << "a second lock of the same folder was granted";
            } catch (const FolderInUse& e) {
                EXPECT_FALSE(e.holder);  // no identifier to tell: nothing at the name holds one of ours
                EXPECT_NE(std::string(e.what()).find("altrix is already running with the save folder " +
                                                     folder.path().string() + ". Use that window"),
                          std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(fs::symlink_status(lock).type(), before);
        EXPECT_EQ(content(elsewhere / "file"), targetBefore);
        // Let go, the folder is free again.
        EXPECT_NO_THROW(FolderLock again(folder.path(), "altrix.lock"));
    }
}

TEST(FolderLock, RunningKnowsTheLivingFromTheEnded) {
    EXPECT_TRUE(FolderLock::running(getpid()));
    EXPECT_FALSE(FolderLock::running(endedProcess()));
    EXPECT_FALSE(FolderLock::running(0));
}

}  // namespace
