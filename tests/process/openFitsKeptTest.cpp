// The real program, run by a user who is not root, on saved data it keeps in memory for the
// session (the file or its journal refused, or the copy before its upgrade not made): the fits
// the player had open in the last run that saved are left stored as they were, byte for byte,
// however the session ends (Quit, SIGTERM, the display lost). Once the player has done what the
// notice asked, the next run opens those fits again.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/oldSavedData.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::fileBytes;
using altrix::test::kWaitLimit;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::XClient;

namespace open_fits_kept_test {

// The main window's title (the program folder's version.yml names 9.8.7), and the start-up
// notices'.
const std::string kTitle = "altrix 9.8.7 - Veltrane";
const std::string kNoticeTitle = "altrix";

// Why the saved data is kept in memory, how the test brings that about and how the player
// mends it.
struct InMemory {
    const char* name;
    std::function<void(const ProgramFolder&)> writeSavedData;  // with fits 1 to 12
    std::function<void(const ProgramFolder&)> refuse;          // once the files are the user's
    std::vector<std::string> wrapperTail;                     // after the plain user's wrapper
    std::vector<int> ignored;                                  // signals the program starts with ignored
    std::function<void(const ProgramFolder&)> mend;
    const char* told;  // what start-up says of it
};

fs::path savedData(const ProgramFolder& folder) { return folder.save() / "saveddata.db"; }
fs::path journal(const ProgramFolder& folder) { return folder.save() / "saveddata.db-journal"; }

const std::vector<InMemory>& inMemoryCauses() {
    static const std::vector<InMemory> causes = {
        {"the saved data refused",
         [](const ProgramFolder& f) { altrix::test::writeSavedDataWithFits(savedData(f), 12); },
         [](const ProgramFolder& f) { ASSERT_EQ(::chmod(savedData(f).c_str(), 0), 0); },
         {},
         {},
         [](const ProgramFolder& f) { ASSERT_EQ(::chmod(savedData(f).c_str(), 0600), 0); },
         "you have no permission to read it"},
        {"its journal refused",
         [](const ProgramFolder& f) {
             altrix::test::writeSavedDataWithFits(savedData(f), 12);
             std::ofstream(journal(f)) << "";
         },
         [](const ProgramFolder& f) { ASSERT_EQ(::chmod(journal(f).c_str(), 0), 0); },
         {},
         {},
         [](const ProgramFolder& f) { ASSERT_EQ(::chmod(journal(f).c_str(), 0600), 0); },
         "you have no permission to read it"},
        // The file-size limit lets the program write its small files, not the copy (its signal
        // ignored, as a write past the limit would end the program otherwise).
        {"the copy before its upgrade failed",
         [](const ProgramFolder& f) {
             altrix::test::writeLargeOldSavedData(savedData(f));
             ASSERT_EQ(::chmod(savedData(f).c_str(), 0600), 0);
         },
         [](const ProgramFolder&) {},
         {"/usr/bin/prlimit", "--fsize=262144"},
         {SIGXFSZ},
         [](const ProgramFolder&) {},
         "could not be copied before its upgrade"},
    };
    return causes;
}

// How the session ends.
enum class End { Quit, Sigterm, DisplayLost };
const char* nameOf(End end) {
    return end == End::Quit ? "Quit" : end == End::Sigterm ? "SIGTERM" : "the display lost";
}

// Runs the program of `folder` (behind `wrapper`, signals `ignored`) on a display of its own with
// a window manager until its main window has the keys, then ends the session by `how`; the
// end, for what it told.
ProcessEnd runSession(const ProgramFolder& folder, const std::vector<std::string>& wrapper,
                      const std::vector<int>& ignored, End how) {
    OwnDisplay display;
    if (!display.startManaged()) {
        ADD_FAILURE() << "no X server with openbox";
        return {};
    }
    XClient x(display.name);
    auto env = folder.environmentOn(display.name);
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, wrapper), env, ignored);
    const pid_t pid = child.pid();
    // Each start-up notice (what start-up found, for the sessions kept in memory) is closed with
    // Escape, pressed again while it stays (it may take the keys only once it is laid out); then
    // the main window has the keys.
    auto pressed = std::chrono::steady_clock::now() - 1h;
    const bool up = child.waitForOutput(altrix::test::kRunning, kWaitLimit) && XClient::waitFor(
        [&] {
            if (x.find(pid, kNoticeTitle)) {
                if (std::chrono::steady_clock::now() - pressed > 2s) {
                    x.pressChord({XClient::kEscape});
                    pressed = std::chrono::steady_clock::now();
                }
                return false;
            }
            const auto main = x.find(pid, kTitle);
            return main && x.activeOf(pid) == main;
        },
        kWaitLimit);
    if (!up) {
        ADD_FAILURE() << "the main window never had the keys";
        child.sendSignal(SIGTERM);
        return child.wait(60s);
    }
    switch (how) {
    case End::Quit: {
        // Ctrl+Q again while the program runs: a chord that came before the window took keys is lost.
        pressed = std::chrono::steady_clock::now() - 1h;
        const bool ended = XClient::waitFor(
            [&] {
                if (!x.find(pid, kTitle)) return true;
                if (std::chrono::steady_clock::now() - pressed > 2s) {
                    x.pressChord({XClient::kControl, 'q'});
                    pressed = std::chrono::steady_clock::now();
                }
                return false;
            },
            kWaitLimit);
        EXPECT_TRUE(ended) << "Ctrl+Q did not close the main window";
        break;
    }
    case End::Sigterm:
        child.sendSignal(SIGTERM);
        break;
    case End::DisplayLost:
        // (This test's own connection goes first: a lost one would end the test.)
        x.close();
        display.server->sendSignal(SIGTERM);
        EXPECT_FALSE(display.server->wait(30s).timedOut);
        break;
    }
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    return end;
}

TEST(OpenFitsKept, ASessionOnSavedDataKeptInMemoryLeavesTheOpenFitsAsTheyWereRead) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    const nlohmann::json open = {7, 3, 12, 5};
    for (const InMemory& cause : inMemoryCauses()) {
        for (const End how : {End::Quit, End::Sigterm, End::DisplayLost}) {
            SCOPED_TRACE(std::string(cause.name) + ", ended by " + nameOf(how));
            ProgramFolder folder;
            altrix::test::buildGameDb(folder.root() / "eve.db");
            cause.writeSavedData(folder);
            altrix::test::storeGroup(folder, "altrixPrevOpenFits",
                                     {{"enabled", true}, {"altrixOpenFits", open}, {"altrixActiveFit", 3}});
            const fs::path group = folder.save() / "settings" / "altrixPrevOpenFits";
            const std::string stored = fileBytes(group);
            auto wrapper = folder.asPlainUser();
            cause.refuse(folder);
            std::vector<std::string> limited = wrapper;
            limited.insert(limited.end(), cause.wrapperTail.begin(), cause.wrapperTail.end());

            const ProcessEnd inMemory = runSession(folder, limited, cause.ignored, how);
            EXPECT_NE(inMemory.err.find(cause.told), std::string::npos) << inMemory.describe();
            EXPECT_EQ(fileBytes(group), stored) << "the open fits were written by the session kept in memory";
            // The session's other settings are stored as usual.
            EXPECT_TRUE(fs::exists(folder.save() / "settings" / "altrixMainWindowAttribs"));

            // Mended as the notice asked: the fits open again, and that session (which saves)
            // stores them as still open, the shown one too.
            cause.mend(folder);
            const ProcessEnd mended = runSession(folder, wrapper, {}, End::Sigterm);
            EXPECT_EQ(mended.err.find(cause.told), std::string::npos) << mended.describe();
            const nlohmann::json after = altrix::test::storedGroup(folder, "altrixPrevOpenFits");
            EXPECT_EQ(after.value("altrixOpenFits", nlohmann::json()), open) << after.dump();
            EXPECT_EQ(after.value("altrixActiveFit", nlohmann::json()), 3) << after.dump();
        }
    }
}

}  // namespace open_fits_kept_test
