// Start-up to the main window shown on the real game database, in a fresh process each time
// from its launch: the first run sets up the save folder, the later ones are those a user
// waits for on every start. Each start must show the main window without loading what a start
// has no use for; the figures are reported (standard error) for the README, which keeps them
// as measured on a quiet machine. No time bound here: a busy machine only adds to them.
// Skipped when the build folder holds no real game database.
#include "tests/gui/guiSession.h"
#include "tests/gui/startupTiming.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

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
        EXPECT_EQ(later.needlessLibraries, "") << "loaded before the main window showed";
    }
}

}  // namespace
