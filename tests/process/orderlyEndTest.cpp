// The real program ended by the session around it: a logout or shut-down sends SIGTERM or
// SIGHUP, Ctrl+C in its terminal SIGINT, and the program closes as Quit closes it, as quickly:
// the session's settings are written and it ends with status 0. (What waits for a pause in
// typing is covered by the window tests.) So does the loss of the display at any moment of the
// start, and a signal once the program has its own handling of them.

#include "morvast/db/saveddata/prepare.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/ownDisplay.h"
#include "utils/pausePoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::storedGroup;
using altrix::test::storeGroup;

namespace {

// What the program logs when a dialog it cannot end keeps it from closing.
constexpr const char* kStuckWarning = "A dialog kept the program from closing";

// On an idle window, with no dialog open: nothing holds the end up (Quit takes well under a
// second; the program's wait for a dialog it cannot end is five).
TEST(OrderlyEnd, ASignalClosesTheProgramAsQuitDoes) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramFolder folder;
        folder.addGameDatabase();
        auto child = altrix::test::startRunning(folder, folder.asPlainUser());
        ASSERT_TRUE(child);
        // Nothing of the session is written before the end.
        ASSERT_FALSE(fs::exists(folder.save() / "settings" / "altrixMainWindowAttribs"));
        // The window has settled: no event of its own would come to run the closing.
        ASSERT_TRUE(child->waitUntilIdle(1500ms, 60s)) << child->wait(5s).describe();
        child->sendSignal(signal);
        const ProcessEnd end = child->wait(60s);
        EXPECT_FALSE(end.signal) << end.describe();
        ASSERT_TRUE(end.exitStatus) << end.describe();
        EXPECT_EQ(*end.exitStatus, 0) << end.describe();
        EXPECT_NE(end.out.find("Closing on signal " + std::to_string(signal)), std::string::npos) << end.describe();
        EXPECT_EQ(end.out.find(kStuckWarning), std::string::npos) << end.describe();
        for (const char* group : {"altrixMainWindowAttribs", "altrixPrevOpenFits", "localeSettings"})
            EXPECT_TRUE(fs::exists(folder.save() / "settings" / group)) << group;
    }
}

// Started with SIGINT ignored (in the background of a shell), the program keeps ignoring it:
// only the SIGTERM after it ends the program.
TEST(OrderlyEnd, AnIgnoredSigintStaysIgnored) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    auto child = std::make_unique<altrix::test::ChildProcess>(
        folder.commandLine(altrix::test::kDebugLog, folder.asPlainUser()), folder.environment(true),
        std::vector<int>{SIGINT});
    ASSERT_TRUE(child->waitForOutput(altrix::test::kRunning, 90s)) << child->wait(5s).describe();
    child->sendSignal(SIGINT);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_NE(end.out.find("Closing on signal " + std::to_string(SIGTERM)), std::string::npos) << end.describe();
    EXPECT_EQ(end.out.find("Closing on signal " + std::to_string(SIGINT)), std::string::npos) << end.describe();
}

// Without any display the program cannot show its window: it says so on standard error and
// ends with status 1, by itself (no core, no message box it cannot show).
TEST(OrderlyEnd, WithoutAnyDisplayTheProgramSaysSoAndFails) {
    ProgramFolder folder;
    folder.addGameDatabase();
    const ProcessEnd end = folder.run(false, altrix::test::kDebugLog);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(1)) << end.describe();
    EXPECT_NE(end.err.find("DISPLAY"), std::string::npos) << end.describe();
}

// The moments of a start at which the session ends under it: the test build of the program
// stops itself at the named point (see utils/pausePoint.h) while the test takes the display away
// or signals it, or the program runs until its main window is up.
struct StartMoment {
    const char* name;
    const char* pauseAt;  // none: once the main window is up
};

const StartMoment kStartMoments[] = {
    {"before start-up's work", "start-up"},
    {"before the toolkit starts", "toolkit-start"},
    {"before the main window is built", "main-window"},
    {"while the main window is built", "main-window-half-built"},
    {"once the main window is up", nullptr},
};

// The display lost or SIGTERM at any moment of a start on an existing save folder (a signal
// before the toolkit runs is acted on once start-up's work is over): the program ends as Quit ends it, with status 0 and no core, the saved
// data sound and the save folder let go (the lock names no process).
TEST(OrderlyEnd, TheSessionEndingAtAnyMomentOfTheStartEndsTheProgramAsQuitDoes) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    for (const StartMoment& moment : kStartMoments) {
        for (const bool displayLost : {true, false}) {
            SCOPED_TRACE(std::string(displayLost ? "the display lost " : "SIGTERM ") + moment.name);
            ProgramFolder folder(moment.pauseAt != nullptr);
            folder.addGameDatabase();
            const fs::path savedData = folder.save() / "saveddata.db";
            morvast::db::prepareSavedData(savedData, folder.save());
            altrix::test::OwnDisplay display;
            ASSERT_TRUE(display.start()) << "no X server of its own";
            auto env = folder.environmentOn(display.name);
            if (moment.pauseAt) env[altrix::kPauseAtVariable] = moment.pauseAt;
            auto child = std::make_unique<altrix::test::ChildProcess>(
                folder.commandLine(altrix::test::kDebugLog, folder.asPlainUser()), env);
            if (moment.pauseAt)
                ASSERT_TRUE(child->waitUntilStopped(90s)) << child->wait(5s).describe();
            else
                ASSERT_TRUE(child->waitForOutput(altrix::test::kRunning, 90s)) << child->wait(5s).describe();
            if (displayLost) {
                display.server->sendSignal(SIGTERM);
                ASSERT_FALSE(display.server->wait(30s).timedOut);
            } else {
                child->sendSignal(SIGTERM);
            }
            if (moment.pauseAt) child->sendSignal(SIGCONT);
            const ProcessEnd end = child->wait(60s);
            EXPECT_FALSE(end.signal) << end.describe();
            EXPECT_FALSE(end.coreDumped) << end.describe();
            EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
            EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
            EXPECT_EQ(morvast::db::checkSavedData(savedData).condition,
                      morvast::db::SavedDataCheck::Condition::Sound);
            EXPECT_EQ(altrix::test::fileBytes(folder.save() / "altrix.lock"), "") << end.describe();
            // What Quit stores of a window that was up.
            if (!moment.pauseAt) {
                EXPECT_TRUE(fs::exists(folder.save() / "settings" / "altrixMainWindowAttribs")) << end.describe();
            }
        }
    }
}

// ---- what a session that ends while the previous fits are reopened keeps

// How the session ends under the program.
struct SessionEnd {
    const char* name;
    int signal;  // 0: the display is lost
};

// With "reopen previous fits" on, under a window manager that frames the window, the session
// ends three times in a row in the program's first moments: while the previous fits are being
// reopened (the program stops itself before the first of them is asked for), then twice once
// the toolkit has grown the window by the frame it just learnt and before that growth is taken
// back. Each end keeps the fits the player had open and the one shown, and the window's size
// as it was given, not grown by the frame. The end through the display's loss logs no failed
// toolkit check (a busy notice is up then).
TEST(OrderlyEnd, ASessionEndingInItsFirstMomentsKeepsTheOpenFitsAndTheWindowsSize) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    const nlohmann::json open = {7, 3, 12, 5, 9};
    const SessionEnd ends[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"the display lost", 0}};
    const char* const moments[] = {"reopening-fits", "frame-growth", "frame-growth"};
    for (const SessionEnd& sessionEnd : ends) {
        SCOPED_TRACE(sessionEnd.name);
        ProgramFolder folder(true);
        altrix::test::buildGameDb(folder.root() / "eve.db");
        altrix::test::writeSavedDataWithFits(folder.save() / "saveddata.db", 12);
        storeGroup(folder, "altrixPrevOpenFits", {{"enabled", true}, {"altrixOpenFits", open}, {"altrixActiveFit", 12}});
        storeGroup(folder, "altrixMainWindowAttribs",
                   {{"wnd_display", 0}, {"wnd_x", 40}, {"wnd_y", 30}, {"wnd_width", 1111}, {"wnd_height", 777},
                    {"wnd_maximized", false}});
        const auto user = folder.asPlainUser();
        for (const char* moment : moments) {
            SCOPED_TRACE(moment);
            altrix::test::OwnDisplay display;
            ASSERT_TRUE(display.start()) << "no X server of its own";
            auto env = folder.environmentOn(display.name);
            env[altrix::kPauseAtVariable] = moment;
            auto child = std::make_unique<altrix::test::ChildProcess>(
                folder.commandLine(altrix::test::kDebugLog, user), env);
            ASSERT_TRUE(child->waitUntilStopped(90s)) << child->wait(5s).describe();
            if (sessionEnd.signal) {
                child->sendSignal(sessionEnd.signal);
            } else {
                display.server->sendSignal(SIGTERM);
                ASSERT_FALSE(display.server->wait(30s).timedOut);
            }
            child->sendSignal(SIGCONT);
            const ProcessEnd end = child->wait(60s);
            EXPECT_FALSE(end.signal) << end.describe();
            EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
            EXPECT_EQ(end.out.find("Toolkit check failed"), std::string::npos) << end.describe();
            const nlohmann::json fits = storedGroup(folder, "altrixPrevOpenFits");
            EXPECT_EQ(fits.value("altrixOpenFits", nlohmann::json()), open);
            EXPECT_EQ(fits.value("altrixActiveFit", nlohmann::json()), 12);
            const nlohmann::json window = storedGroup(folder, "altrixMainWindowAttribs");
            EXPECT_EQ(window.value("wnd_width", 0), 1111) << window.dump();
            EXPECT_EQ(window.value("wnd_height", 0), 777) << window.dump();
        }
    }
}

}  // namespace
