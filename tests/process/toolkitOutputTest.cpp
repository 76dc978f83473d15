// What the toolkit says on standard error while the program starts: a first start on a fresh
// save folder, its main window shown by the window manager of the test display, leaves no
// toolkit fault there (a layout that gives a widget less room than it needs shows as a
// "Gtk-CRITICAL" line).

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ProgramFolder;

namespace {

TEST(ToolkitOutput, AFirstStartLeavesNoToolkitFaultOnStandardError) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    fs::remove(folder.save());  // a fresh save folder, made by the program
    auto running = folder.start(true, {"-d", "-l", "info"});
    // Logged once the main window is built, with or without the network.
    ASSERT_TRUE(running->waitForOutput("ESI token validation", 90s)) << running->wait(5s).describe();
    // The window shows once the window manager has framed it: its first layouts are done once
    // the program has nothing more to do.
    ASSERT_TRUE(running->waitUntilIdle(1500ms, altrix::test::kWaitLimit)) << running->wait(5s).describe();
    running->sendSignal(SIGKILL);
    const auto end = running->wait(altrix::test::kWaitLimit);
    EXPECT_EQ(end.err.find("Gtk-CRITICAL"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("Gtk-WARNING"), std::string::npos) << end.err;
}

}  // namespace
