// What the real program stores at the end of a session, under a window manager that frames its
// window: a start held up for longer than it ever takes (a loaded machine) still stores the place
// and size the window was given, quit after quit; and settings that cannot be written at the end
// (a full disk, a settings folder that refuses writes) are told before the program ends, on
// standard error always and in a box in the window where there is one, a box that gives way to
// the session's end; when only some could not be written, those are named and the rest told as
// saved.

#include "tests/process/programFolder.h"
#include "tests/process/smallDisk.h"
#include "tests/support/childProcess.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/xClient.h"
#include "utils/pausePoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::storedGroup;
using altrix::test::storeGroup;
using altrix::test::XClient;

namespace {

// The program on a display of its own: started with what `folder` gives it, behind `wrapper`.
// `pauseAt` names the moment the test build stops itself at; `boxesWait` leaves the boxes that
// would close by themselves in an automated run to the test.
std::unique_ptr<ChildProcess> startOn(const ProgramFolder& folder, const OwnDisplay& display,
                                      const std::vector<std::string>& wrapper, const char* pauseAt = nullptr,
                                      bool boxesWait = false) {
    auto env = folder.environmentOn(display.name);
    if (pauseAt) env[altrix::kPauseAtVariable] = pauseAt;
    if (boxesWait) env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";
    return std::make_unique<ChildProcess>(folder.commandLine(altrix::test::kDebugLog, wrapper), env);
}

// ---- the place and size after a slow start

// Openbox puts every new window at 300,200, whatever place it asks for (as some window managers
// place new windows by their own rules).
constexpr const char* kPlacingRule = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*" type="normal">
      <position force="yes"><x>300</x><y>200</y></position>
    </application>
  </applications>
</openbox_config>
)";

// Longer than the window manager's framing and placing of a new window was ever allowed to
// take: the program stands still this long as its window shows, as on a loaded machine.
constexpr auto kHeldUp = 6s;

// Quit after quit, each start held up as the window shows: the window manager frames the
// window (the toolkit then grows the window by the frame) and places it at its own place, both
// while the program stands still. The place and size stored at each end (Ctrl+Q, SIGTERM) are
// those the window was given, never grown by the frame nor moved by the placing.
TEST(SessionStore, ASlowStartStoresThePlaceAndSizeTheWindowWasGiven) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder(true);
    altrix::test::buildGameDb(folder.root() / "eve.db");
    storeGroup(folder, "altrixMainWindowAttribs",
               {{"wnd_display", 0}, {"wnd_x", 40}, {"wnd_y", 30}, {"wnd_width", 1111}, {"wnd_height", 777},
                {"wnd_maximized", false}});
    const fs::path rule = folder.root() / "openbox.xml";
    std::ofstream(rule) << kPlacingRule;
    const auto user = folder.asPlainUser();
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "Ctrl+Q" : "SIGTERM");
        OwnDisplay display;
        ASSERT_TRUE(display.startManaged({"--config-file", rule.string()})) << "no X server with openbox";
        XClient x(display.name);
        ASSERT_TRUE(x.open());
        auto child = startOn(folder, display, user, "main-window-shown");
        ASSERT_TRUE(child->waitUntilStopped(90s)) << child->wait(5s).describe();
        // Not a wait for anything: the slow machine itself.
        std::this_thread::sleep_for(kHeldUp);
        child->sendSignal(SIGCONT);
        // Framed, placed and given the keys; then everything that came meanwhile is handled.
        ASSERT_TRUE(XClient::waitFor([&] { return x.activeOf(child->pid()).has_value(); }, 60s))
            << child->wait(5s).describe();
        ASSERT_TRUE(child->waitUntilIdle(1500ms, 60s)) << child->wait(5s).describe();
        if (quit)
            ASSERT_TRUE(x.pressChord({XClient::kControl, 'q'}));
        else
            child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        EXPECT_FALSE(end.signal) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        // Ctrl+Q landed: the program ended by Quit, not by a signal.
        if (quit) {
            EXPECT_EQ(end.out.find("Closing on signal"), std::string::npos) << end.describe();
        }
        const nlohmann::json window = storedGroup(folder, "altrixMainWindowAttribs");
        EXPECT_EQ(window.value("wnd_width", 0), 1111) << window.dump();
        EXPECT_EQ(window.value("wnd_height", 0), 777) << window.dump();
        EXPECT_EQ(window.value("wnd_x", 0), 40) << window.dump();
        EXPECT_EQ(window.value("wnd_y", 0), 30) << window.dump();
    }
}

// ---- settings that cannot be stored at the end

constexpr const char* kNotSaved = "The settings of this session were not saved: ";
constexpr const char* kBoxTitle = "Not saved";

// How the session ends, and how the box that tells of the failed store gives way.
enum class Ending {
    QuitThenOk,          // Ctrl+Q; the player reads the box and presses Return (its OK)
    SignalThenSignal,    // SIGTERM; the box gives way to a second SIGTERM
    SignalAlone,         // SIGTERM, nothing more: the box closes by itself
    DisplayLost,         // the display goes away: standard error alone can tell it
};

struct EndCase {
    const char* name;
    Ending ending;
};

// Fills the program's small disk (as `user`, through the program's own view of the files):
// from then on its writes there fail with ENOSPC, as on a full disk.
bool fillTheDisk(const std::vector<std::string>& user, pid_t program, const fs::path& settings) {
    const fs::path filler = altrix::test::seenBy(program, settings / ".filler");
    std::vector<std::string> argv = user;
    // The filler stops where the disk is full; it must have landed on the program's disk.
    argv.insert(argv.end(),
                {"/bin/sh", "-c", "head -c 1048576 /dev/zero > \"$1\"; [ -s \"$1\" ]", "sh", filler.string()});
    return ChildProcess(argv).wait(30s).exitStatus == std::optional<int>(0);
}

// The program on a settings folder that refuses the end's writes once the program is up (the
// disk full, or the folder made read-only; at start-up either is told at once and nothing is
// written), ended each way: the player is told on standard error in
// any case, naming why and where, and in a box in the window while there is a window; the box
// never keeps the program from ending, which it does with status 0.
void expectTheFailedStoreTold(bool fullDisk, const std::vector<EndCase>& cases) {
    for (const EndCase& endCase : cases) {
        SCOPED_TRACE(endCase.name);
        ProgramFolder folder;
        altrix::test::buildGameDb(folder.root() / "eve.db");
        const fs::path settings = folder.save() / "settings";
        fs::create_directories(settings);
        const auto user = folder.asPlainUser();
        const auto wrapper = fullDisk ? altrix::test::onASmallDisk(user, settings, "64k") : user;
        OwnDisplay display;
        ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
        XClient x(display.name);
        ASSERT_TRUE(x.open());
        const bool boxAnswered = endCase.ending == Ending::QuitThenOk || endCase.ending == Ending::SignalThenSignal;
        auto child = startOn(folder, display, wrapper, nullptr, boxAnswered);
        ASSERT_TRUE(child->waitForOutput(altrix::test::kRunning, 90s)) << child->wait(5s).describe();
        ASSERT_TRUE(XClient::waitFor([&] { return x.activeOf(child->pid()).has_value(); }, 60s))
            << child->wait(5s).describe();
        // The disk fills up, or the folder is made read-only, while the program runs.
        if (fullDisk)
            ASSERT_TRUE(fillTheDisk(user, child->pid(), settings));
        else
            fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_exec);

        auto boxShown = [&] {
            const bool shown = XClient::waitFor([&] { return x.find(child->pid(), kBoxTitle).has_value(); }, 60s);
            EXPECT_TRUE(shown) << "no box told the player";
            return shown;
        };
        switch (endCase.ending) {
            case Ending::QuitThenOk:
                ASSERT_TRUE(x.pressChord({XClient::kControl, 'q'}));
                if (boxShown()) {
                    // The box has the keys before Return is pressed for its OK.
                    EXPECT_TRUE(XClient::waitFor(
                        [&] { return x.activeOf(child->pid()) == x.find(child->pid(), kBoxTitle); }, 60s));
                    ASSERT_TRUE(x.pressChord({XClient::kReturn}));
                }
                break;
            case Ending::SignalThenSignal:
                child->sendSignal(SIGTERM);
                if (boxShown()) child->sendSignal(SIGTERM);
                break;
            case Ending::SignalAlone: child->sendSignal(SIGTERM); break;
            case Ending::DisplayLost:
                x.close();
                display.server->sendSignal(SIGTERM);
                ASSERT_FALSE(display.server->wait(30s).timedOut);
                break;
        }
        const ProcessEnd end = child->wait(60s);
        if (!fullDisk) fs::permissions(settings, fs::perms::owner_all);
        EXPECT_FALSE(end.signal) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        // Why once, in plain words, whatever number of settings files failed.
        const std::string why =
            fullDisk ? "the disk is full." : "the folder " + settings.string() + " may not be written.";
        EXPECT_NE(end.err.find(kNotSaved + why + "\n"), std::string::npos) << end.describe();
        // The session was the first: no settings file was there to keep.
        EXPECT_NE(end.err.find("were never saved, and altrix starts with their defaults next time."),
                  std::string::npos)
            << end.describe();
        EXPECT_EQ(end.err.find("last saved"), std::string::npos) << end.describe();
    }
}

TEST(SessionStore, SettingsThatDoNotFitOnAFullDiskAtTheEndAreTold) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    {
        ProgramFolder probe;
        if (!altrix::test::namespacesWork(probe.asPlainUser()))
            GTEST_SKIP() << "no user and mount namespaces here: a small full tmpfs cannot be mounted without root";
    }
    expectTheFailedStoreTold(true, {{"Ctrl+Q, then the box's OK", Ending::QuitThenOk},
                                    {"SIGTERM, then a second one", Ending::SignalThenSignal}});
}

TEST(SessionStore, SettingsRefusedAtTheEndAreTold) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    expectTheFailedStoreTold(false, {{"SIGTERM alone", Ending::SignalAlone},
                                     {"the display lost", Ending::DisplayLost},
                                     {"Ctrl+Q, then the box's OK", Ending::QuitThenOk}});
}

// One settings file the player made read-only among those the session keeps: at the end the
// others are written (the open fits among them), and the player is told on standard error
// which settings were not saved, by what they hold, and that the rest were; the read-only file
// keeps its bytes and mode, and the program ends with status 0.
TEST(SessionStore, OneSettingsFileNotWrittenAtTheEndIsNamedAndTheRestAreSaved) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    altrix::test::buildGameDb(folder.root() / "eve.db");
    const fs::path settings = folder.save() / "settings";
    storeGroup(folder, "altrixMORVASTSettings", {{"strictSkillLevels", false}});
    // The previous run's: a fit that is no longer there was the active one.
    storeGroup(folder, "altrixPrevOpenFits",
               {{"enabled", false}, {"altrixOpenFits", nlohmann::json::array()}, {"altrixActiveFit", 12345}});
    const fs::path readOnly = settings / "altrixMORVASTSettings";
    const auto user = folder.asPlainUser();
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string kept = altrix::test::fileBytes(readOnly);
    ASSERT_FALSE(fs::exists(settings / "altrixMainWindowAttribs"));

    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    XClient x(display.name);
    ASSERT_TRUE(x.open());
    auto child = startOn(folder, display, user);
    ASSERT_TRUE(child->waitForOutput(altrix::test::kRunning, 90s)) << child->wait(5s).describe();
    ASSERT_TRUE(XClient::waitFor([&] { return x.activeOf(child->pid()).has_value(); }, 60s))
        << child->wait(5s).describe();
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_NE(end.err.find("Some settings of this session were not saved: a settings file in the folder " +
                           settings.string() + " is read-only.\n\nThese stay as they were last saved in " +
                           settings.string() + ": the Fitting Engine preferences. Your other settings were saved.\n"),
              std::string::npos)
        << end.describe();
    EXPECT_EQ(end.err.find("the open fits and your other settings stay"), std::string::npos) << end.describe();
    // The rest was written: the open fits (none now) and the window's place, new in this run.
    const nlohmann::json open = storedGroup(folder, "altrixPrevOpenFits");
    EXPECT_EQ(open.value("altrixActiveFit", nlohmann::json(0)), nlohmann::json()) << open.dump();
    EXPECT_TRUE(storedGroup(folder, "altrixMainWindowAttribs").is_object());
    EXPECT_EQ(altrix::test::fileBytes(readOnly), kept);
    EXPECT_EQ(altrix::test::modeOf(readOnly), 0444u);
}

}  // namespace
