// The real program ended by the session around it: a logout or shut-down sends SIGTERM or
// SIGHUP, and the program closes as Quit closes it: the session's settings are written and it
// ends with status 0. (What waits for a pause in typing is covered by the window tests.)

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

TEST(OrderlyEnd, ASignalClosesTheProgramAsQuitDoes) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramFolder folder;
        folder.addGameDatabase();
        auto child = altrix::test::startRunning(folder);
        ASSERT_TRUE(child);
        // Nothing of the session is written before the end.
        ASSERT_FALSE(fs::exists(folder.save() / "settings" / "altrixMainWindowAttribs"));
        child->sendSignal(signal);
        const ProcessEnd end = child->wait(60s);
        EXPECT_FALSE(end.signal) << end.describe();
        ASSERT_TRUE(end.exitStatus) << end.describe();
        EXPECT_EQ(*end.exitStatus, 0) << end.describe();
        EXPECT_NE(end.out.find("Closing on signal " + std::to_string(signal)), std::string::npos) << end.describe();
        for (const char* group : {"altrixMainWindowAttribs", "altrixPrevOpenFits", "localeSettings"})
            EXPECT_TRUE(fs::exists(folder.save() / "settings" / group)) << group;
    }
}

}  // namespace
