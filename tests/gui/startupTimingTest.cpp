// Start-up to the main window shown on the real game database, measured in a fresh process
// each time: the first run sets up the save folder, the second is the one a user waits for on
// every later start. Skipped when the build folder holds no real game database.
#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "tests/gui/guiSession.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

const auto processStart = std::chrono::steady_clock::now();

// Runs this test program once in child mode; answers the milliseconds it reported.
double startOnce(const fs::path& program, const fs::path& save) {
    std::string command = "ALTRIX_TIMING_CHILD=1 ALTRIX_TIMING_PROGRAM='" + program.string() + "' ALTRIX_TIMING_SAVE='" +
                          save.string() + "' '" + fs::read_symlink("/proc/self/exe").string() +
                          "' --gtest_filter=StartupTiming.* 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    std::string output;
    char buf[512];
    while (fgets(buf, sizeof buf, child)) output += buf;
    pclose(child);
    auto at = output.find("shown-ms: ");
    if (at == std::string::npos) {
        ADD_FAILURE() << output;
        return -1;
    }
    return std::stod(output.substr(at + 10));
}

TEST(StartupTiming, MainWindowShownUnderOneSecondAfterTheFirstRun) {
    if (std::getenv("ALTRIX_TIMING_CHILD")) {
        config::ForcedConfig forced;
        forced.altrixPath = fs::path(std::getenv("ALTRIX_TIMING_PROGRAM"));
        config::setConfigForced(forced);
        Options options = parseOptions({"-s", std::getenv("ALTRIX_TIMING_SAVE")});
        char arg0[] = "altrix";
        char* argv[] = {arg0, nullptr};
        int status = gui::run(1, argv, options, [](gui::MainFrame& frame) {
            frame.Update();
            auto shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart);
            std::cout << "shown-ms: " << shown.count() << std::endl;
            frame.Close();
        });
        EXPECT_EQ(status, 0);
        return;
    }
    const auto real = test::realGameDatabase();
    if (!real) GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    test::TempDir program{"altrix-timing-program"};
    test::TempDir home{"altrix-timing-home"};
    test::makeProgramFolder(program.path());
    fs::copy_file(*real, program.path() / "eve.db", fs::copy_options::overwrite_existing);
    std::cerr << "using the game database " << real->string() << "\n";
    fs::copy(fs::path(ALTRIX_BINARY_DIR) / "imgs", program.path() / "imgs", fs::copy_options::recursive);
    fs::path save = home.path() / "save";
    double first = startOnce(program.path(), save);
    double second = startOnce(program.path(), save);
    std::cerr << "start-up to main window shown: first run " << first << " ms, later run " << second << " ms\n";
    EXPECT_GT(second, 0);
    EXPECT_LT(second, 1000);
}

}  // namespace
