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

TEST(FolderLock, RunningKnowsTheLivingFromTheEnded) {
    EXPECT_TRUE(FolderLock::running(getpid()));
    EXPECT_FALSE(FolderLock::running(endedProcess()));
    EXPECT_FALSE(FolderLock::running(0));
}

}  // namespace
