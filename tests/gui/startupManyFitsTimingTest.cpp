// Start-up to the main window shown on the real game data, with a saved-data file of 10,000
// fits (tests/support/manyFits.h) and with one of none: both start, and what the fits cost is
// reported (standard error) for the README, with the cost of the check start-up makes of the
// saved data; the README keeps the figures as measured on a quiet machine. No time bound here:
// a busy machine only adds to it.
// Every start, and the building of the file, runs in a fresh process of this test program;
// each save folder is started once before the timed starts, as a user's would have been.
#include "morvast/db/saveddata/prepare.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/startupTiming.h"
#include "tests/support/manyFits.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

constexpr const char* kModeVariable = "ALTRIX_MANYFITS_MODE";

// Runs this test program once in the given child mode; answers what it printed. What the child
// found wrong (or its crash) fails this test too.
std::string runChild(const std::string& mode, const fs::path& program, const fs::path& save) {
    const std::string output = test::runTestsInChild("StartupWithManyFits.*", {{kModeVariable, mode},
                                                                                 {"ALTRIX_MANYFITS_PROGRAM", program.string()},
                                                                                 {"ALTRIX_MANYFITS_SAVE", save.string()}});
    EXPECT_EQ(output.find("[  FAILED  ]"), std::string::npos) << "the child (" << mode << ") failed:\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "the child (" << mode << ") did not pass:\n" << output;
    return output;
}

// The milliseconds from process start to the main window shown, or -1 (with a failure).
double startOnce(const fs::path& program, const fs::path& save) {
    return test::shownMilliseconds(runChild("start", program, save));
}

// The child modes: "build" writes the file of 10,000 fits into the save folder, "check" times
// the check start-up makes of the file (the fastest of three), "start" starts the program on it
// and reports when the main window is shown.
void runAsChild(const std::string& mode) {
    const fs::path program = std::getenv("ALTRIX_MANYFITS_PROGRAM");
    const fs::path save = std::getenv("ALTRIX_MANYFITS_SAVE");
    if (mode == "build") {
        const auto made = test::buildManyFitsFile(program / "eve.db", save / "saveddata.db");
        std::cout << "built fits: " << made.fits << std::endl;
        return;
    }
    if (mode == "check") {
        double fastest = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto started = std::chrono::steady_clock::now();
            const auto check = morvast::db::checkSavedData(save / "saveddata.db");
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            EXPECT_EQ(check.condition, morvast::db::SavedDataCheck::Condition::Sound) << check.detail;
        }
        std::cout << "check-ms: " << fastest << std::endl;
        return;
    }
    test::startAndReportShown(program, save);
}

TEST(StartupWithManyFits, StartsWithTenThousandFitsAndReportsWhatTheyCost) {
    if (const char* mode = std::getenv(kModeVariable)) {
        runAsChild(mode);
        return;
    }
    const auto real = test::realGameDatabase();
    if (!real) GTEST_SKIP() << "No game database in " << ALTRIX_BINARY_DIR << "; run scripts/setup-gamedata first.";

    test::TempDir program{"altrix-manyfits-program"};
    test::TempDir home{"altrix-manyfits-home"};
    test::makeRealProgramFolder(program.path(), *real);
    const fs::path none = home.path() / "none";
    const fs::path many = home.path() / "many";

    const std::string built = runChild("build", program.path(), many);
    ASSERT_NE(built.find("built fits: 10000"), std::string::npos) << built;
    // The check of the saved data on every start, in a process of its own (a cold page cache
    // aside: the file was just written).
    const std::string checked = runChild("check", program.path(), many);
    const auto checkAt = checked.find("check-ms: ");
    ASSERT_NE(checkAt, std::string::npos) << checked;
    std::cerr << "saved-data check at start-up, 10,000 fits: " << std::stod(checked.substr(checkAt + 10)) << " ms\n";
    // The first start of each folder sets it up (settings, schema check); not timed.
    startOnce(program.path(), none);
    startOnce(program.path(), many);

    // Alternating starts, the fastest of each: the other work on the machine only adds.
    double fastestNone = 1e9, fastestMany = 1e9;
    for (int round = 0; round < 3; ++round) {
        fastestNone = std::min(fastestNone, startOnce(program.path(), none));
        fastestMany = std::min(fastestMany, startOnce(program.path(), many));
    }
    std::cerr << "start-up to main window shown on the real data: no fits " << fastestNone << " ms, 10,000 fits "
              << fastestMany << " ms (the fits: " << fastestMany - fastestNone << " ms)\n";
    EXPECT_GT(fastestNone, 0) << "no start without fits showed the main window";
    EXPECT_GT(fastestMany, 0) << "no start with 10,000 fits showed the main window";
}

}  // namespace
