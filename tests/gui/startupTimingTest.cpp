// Start-up to the main window shown on the real game database, measured in a fresh process
// each time from its launch: the first run sets up the save folder, the later ones are those a
// user waits for on every start. Skipped when the build folder holds no real game database.
//
// The figure and its bar (400 ms after the first run) are in the README, measured on a quiet
// machine; here the runs only have to stay under a loose guard, so that a start-up gone badly
// wrong fails while a busy machine does not.
#include "tests/gui/guiSession.h"
#include "tests/gui/startupTiming.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

constexpr double kGuardMs = 2000;
constexpr int kLaterRuns = 3;

test::ShownTimes startOnce(const fs::path& program, const fs::path& save) {
    return test::timeStartInChild(
        "StartupTiming.*",
        {{"ALTRIX_TIMING_CHILD", "1"}, {"ALTRIX_TIMING_PROGRAM", program.string()}, {"ALTRIX_TIMING_SAVE", save.string()}});
}

TEST(StartupTiming, MainWindowShownFromLaunchAfterTheFirstRun) {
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
    const test::ShownTimes first = startOnce(program.path(), save);
    std::cerr << "start-up to main window shown, from launch (in the process): first run " << first.fromLaunch
              << " ms (" << first.inProcess << " ms)\n";
    EXPECT_GT(first.fromLaunch, 0);
    for (int run = 0; run < kLaterRuns; ++run) {
        const test::ShownTimes later = startOnce(program.path(), save);
        std::cerr << "  later run: " << later.fromLaunch << " ms (" << later.inProcess << " ms)\n";
        EXPECT_GT(later.fromLaunch, 0);
        // The launch holds the process's own part.
        EXPECT_GE(later.fromLaunch, later.inProcess);
        EXPECT_LT(later.fromLaunch, kGuardMs);
        EXPECT_EQ(later.needlessLibraries, "") << "loaded before the main window showed";
    }
}

}  // namespace
