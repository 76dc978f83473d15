// Start-up to the main window shown on the real game database, measured in a fresh process
// each time: the first run sets up the save folder, the second is the one a user waits for on
// every later start. Skipped when the build folder holds no real game database.
#include "tests/gui/guiSession.h"
#include "tests/gui/startupTiming.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

double startOnce(const fs::path& program, const fs::path& save) {
    return test::shownMilliseconds(test::runTestsInChild(
        "StartupTiming.*",
        {{"ALTRIX_TIMING_CHILD", "1"}, {"ALTRIX_TIMING_PROGRAM", program.string()}, {"ALTRIX_TIMING_SAVE", save.string()}}));
}

TEST(StartupTiming, MainWindowShownUnderOneSecondAfterTheFirstRun) {
    if (std::getenv("ALTRIX_TIMING_CHILD")) {
        test::startAndReportShown(std::getenv("ALTRIX_TIMING_PROGRAM"), std::getenv("ALTRIX_TIMING_SAVE"));
        return;
    }
    const auto real = test::realGameDatabase();
    if (!real) GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    test::TempDir program{"altrix-timing-program"};
    test::TempDir home{"altrix-timing-home"};
    test::makeRealProgramFolder(program.path(), *real);
    std::cerr << "using the game database " << real->string() << "\n";
    fs::path save = home.path() / "save";
    double first = startOnce(program.path(), save);
    double second = startOnce(program.path(), save);
    std::cerr << "start-up to main window shown: first run " << first << " ms, later run " << second << " ms\n";
    EXPECT_GT(second, 0);
    EXPECT_LT(second, 1000);
}

}  // namespace
