// The real program on saved data that is damaged, no database at all or another program's
// database: it says so in the window and on standard error naming the file, keeps the file's
// bytes beside it, runs on with new saved data (never the crash window) and ends with status 0.
// And on saved data left in the middle of a write where it cannot be rolled back.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

TEST(SavedData, ADamagedFileIsToldKeptAndNeverBringsTheCrashWindow) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const auto& damage : altrix::test::savedDataDamages()) {
        SCOPED_TRACE(damage.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path file = folder.save() / "saveddata.db";
        altrix::test::writeSavedDataWithFits(file, 200);
        damage.apply(file);
        const std::string before = fileBytes(file);

        auto child = altrix::test::startRunning(folder);
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        ASSERT_TRUE(end.exitStatus) << end.describe();
        EXPECT_EQ(*end.exitStatus, 0) << end.describe();
        EXPECT_NE(end.err.find("Your saved data (" + file.string() + ") " + damage.told), std::string::npos)
            << end.describe();
        // The notice in the window did not hold the end up.
        EXPECT_EQ(end.out.find("kept the program from closing"), std::string::npos) << end.describe();
        // Nothing reached the error window: it logs every failure as critical.
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder.save()))
            if (entry.path().filename().string().rfind("saveddata.db.damaged-", 0) == 0) copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(end.err.find("It is kept unchanged as " + copies[0].string()), std::string::npos) << end.describe();
        EXPECT_EQ(fileBytes(copies[0]), before);
    }
}

}  // namespace

namespace {

// Saved data left in the middle of a write, in a save folder the player made read-only, run by
// a user who is not root: the program comes up on the saved data as last committed, kept in
// memory (it cannot roll the write back in the file), says that nothing is saved, is ended by
// SIGTERM with status 0, and leaves the file and its journal as they were.
TEST(SavedData, AFileLeftMidWriteInAReadOnlyFolderIsUsedFromMemory) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    altrix::test::TempDir writer{"altrix-writer"};
    const fs::path file = folder.save() / "saveddata.db";
    altrix::test::leaveMidWrite(file, 20, writer.path());
    ASSERT_EQ(::chmod(folder.save().c_str(), 0555), 0);
    const auto user = folder.asPlainUser();
    const auto before = altrix::test::snapshot(folder.save());

    auto child = altrix::test::startRunning(folder, user);
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    ASSERT_TRUE(end.exitStatus) << end.describe();
    EXPECT_EQ(*end.exitStatus, 0) << end.describe();
    EXPECT_NE(end.err.find("Your save folder (" + folder.save().string() +
                           ") cannot be written: writing to it is not permitted. altrix works read-only"),
              std::string::npos)
        << end.describe();
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    EXPECT_EQ(end.err.find("readonly database"), std::string::npos) << end.describe();
    EXPECT_EQ(altrix::test::snapshot(folder.save()), before);
    EXPECT_TRUE(fs::exists(file.string() + "-journal"));
}

}  // namespace
