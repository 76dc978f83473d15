#pragma once
// This test program started again as the program under test, on an X server and a window
// manager of its own (so that the display can be taken away from it), and the ways the session
// around it ends.

#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altrix::test {

inline constexpr const char* kChildVariable = "ALTRIX_ORDERLY_END_CHILD";
inline constexpr const char* kSaveVariable = "ALTRIX_ORDERLY_END_SAVE";
inline constexpr const char* kModeVariable = "ALTRIX_ORDERLY_END_MODE";

// The child: the program on the folders its parent gave it, `onShown` run once its window
// shows; it ends with status 0.
inline void runProgram(const std::function<void(gui::MainFrame&)>& onShown, std::vector<std::string> arguments = {}) {
    config::ForcedConfig forced;
    forced.altrixPath = std::getenv(kChildVariable);
    config::setConfigForced(forced);
    arguments.insert(arguments.begin(), {"-s", std::getenv(kSaveVariable)});
    Options options = parseOptions(arguments);
    char arg0[] = "altrix";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(gui::run(1, argv, options, onShown), 0);
}

// The program's folders for one child, nothing leaving the machine: the fixture game data
// and an empty save folder.
struct ProgramFolders {
    test::TempDir program{"altrix-program"};
    test::TempDir home{"altrix-home"};
    std::filesystem::path save = home / "save";

    ProgramFolders() {
        std::ofstream(program / "version.yml") << "version: 9.8.7\n";
        test::buildGameDb(program / "eve.db");
        std::filesystem::copy(std::filesystem::path(ALTRIX_BINARY_DIR) / "imgs", program / "imgs", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(save / "settings");
        std::ofstream(save / "settings" / "altrixServiceNetworkSettings") << R"({"access": 0})";
    }
    // Saved data with fits, a page of its fits zeroed.
    void damageSavedData() const {
        const std::filesystem::path file = save / "saveddata.db";
        test::writeSavedDataWithFits(file, 20);
        test::zeroPage(file, test::rootPageOf(file, "fits"));
    }
};

// This test program started again on the display, running `testName` as the child in `mode`.
inline std::unique_ptr<test::ChildProcess> startChild(const std::string& testName, const std::string& mode,
                                               const ProgramFolders& folders, const OwnDisplay& display) {
    return std::make_unique<test::ChildProcess>(
        std::vector<std::string>{std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + testName},
        std::map<std::string, std::string>{{kChildVariable, folders.program.path().string()},
                                           {kSaveVariable, folders.save.string()},
                                           {kModeVariable, mode},
                                           {"DISPLAY", display.name},
                                           {"ALTRIX_TEST_DISPLAY_HELD", "1"},
                                           {"HOME", folders.home.path().string()},
                                           {"GSETTINGS_BACKEND", "memory"}});
}

struct SessionEnd {
    const char* name;
    // Ends the session under the running program.
    std::function<void(test::ChildProcess& program, OwnDisplay& display)> end;
};

// Every way a session ends under the running program: a logout's or shut-down's signals, Ctrl+C
// in the terminal, and the display going away.
inline std::vector<SessionEnd> sessionEnds() {
    return {
        {"SIGTERM", [](test::ChildProcess& program, OwnDisplay&) { program.sendSignal(SIGTERM); }},
        {"SIGHUP", [](test::ChildProcess& program, OwnDisplay&) { program.sendSignal(SIGHUP); }},
        {"SIGINT", [](test::ChildProcess& program, OwnDisplay&) { program.sendSignal(SIGINT); }},
        {"the display lost", [](test::ChildProcess&, OwnDisplay& display) { display.server->sendSignal(SIGTERM); }},
    };
}

}  // namespace altrix::test
