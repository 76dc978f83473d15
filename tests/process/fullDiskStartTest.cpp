// The real program, run by a user who is not root with every signal at its default (as a shell
// starts it), on a save folder of a disk that has no room for what a start writes: no space
// left, or no file entries (inodes) left. A first start (no key file, no saved data, no settings,
// no log) tells what is full and what to free in start-up notices, never in the error window;
// Return closes each notice and the main window has the keys; the key is one for this run only,
// so nothing, not even a part of a file, is left in the folder; SIGTERM ends the program with
// status 0.

#include "tests/process/programFolder.h"
#include "tests/process/smallDisk.h"
#include "tests/support/childProcess.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::kWaitLimit;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::XClient;

namespace full_disk_start_process_test {

const std::string kTitle = "altrix 9.8.7 - Veltrane";
const std::string kNoticeTitle = "altrix";
const std::string kErrorTitle = "altrix error";

// The names in `folder` as the program sees it, but the filler that takes the room left.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename() != "filler") names.insert(entry->path().filename().string());
    return names;
}

// Closes the start-up notices of the program `pid`, which show one after another: each in turn
// with Return (again when the key did not land), until `count` have gone and the main window has
// the keys. False when that did not come or the error window showed (`errorShown`); `closed`
// counts the notices that went.
bool closeNotices(XClient& x, pid_t pid, std::size_t count, bool& errorShown, std::size_t& closed) {
    std::optional<XClient::Window> shown;
    auto pressed = std::chrono::steady_clock::now() - 1h;
    return XClient::waitFor(
               [&] {
                   if (x.find(pid, kErrorTitle)) return errorShown = true;
                   const auto notice = x.find(pid, kNoticeTitle);
                   if (shown && notice != shown) ++closed;
                   shown = notice;
                   const auto active = x.activeOf(pid);
                   if (notice && active == notice) {
                       if (std::chrono::steady_clock::now() - pressed > 2s) {
                           x.pressChord({XClient::kReturn});
                           pressed = std::chrono::steady_clock::now();
                       }
                       return false;
                   }
                   const auto main = x.find(pid, kTitle);
                   return closed >= count && !notice && main && active == main;
               },
               kWaitLimit) &&
           !errorShown;
}

struct NoRoomCase {
    const char* name;
    altrix::test::SmallDiskSetUp disk;
    // What the disk lacks, and what to free, as start-up tells them: the remedy's words before
    // the save folder, and after it up to the rest of its sentence.
    std::string what;
    std::string remedyBefore;
    std::string remedyAfter;
};

TEST(FullDiskStart, AFirstStartOnADiskWithoutRoomTellsWhatIsFullAndRunsOnAKeyForThisRunOnly) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    const std::vector<NoRoomCase> cases{
        {"no space left", {std::nullopt, "", true}, "the disk is full", "Free some room on the disk of ", ""},
        {"no file entries left", {std::nullopt, "nr_inodes=1", false},
         "the disk has no file entries (inodes) left, so no file can be made on it",
         "Remove files you do not need from the disk of ", " to free file entries"},
    };
    for (const NoRoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const auto user = folder.asPlainUser();
        if (!altrix::test::namespacesWork(user))
            GTEST_SKIP() << "no user and mount namespaces here: a small full tmpfs cannot be mounted without root";
        const auto wrapper = altrix::test::onASmallDisk(user, folder.save(), "256k", c.disk);

        OwnDisplay display;
        ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
        XClient x(display.name);
        auto env = folder.environmentOn(display.name);
        env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";  // the boxes wait for the player
        // No signal ignored: a shell's start.
        ChildProcess child(folder.commandLine(altrix::test::kDebugLog, wrapper), env);
        const pid_t pid = child.pid();

        // What start-up is to tell, each in a notice of its own: the key file and the saved data;
        // without file entries, today's log and the settings folder too (with entries left, those
        // are made, and their writes fail as any later one does).
        const std::string save = folder.save().string();
        const std::string remedy = c.remedyBefore + save + c.remedyAfter;
        std::vector<std::string> told{
            "Your key file (" + save + "/.secret) cannot be made: " + c.what +
                ". altrix uses a key for this run only: characters you sign in to and a proxy password you give "
                "in this session are not kept for the next start. " +
                remedy + ", and start altrix again to have a key file made.\n",
            "Your saved data (" + save + "/saveddata.db) cannot be made: " + c.what +
                ". altrix works with empty saved data kept in memory: nothing you change in this session will be "
                "saved. " +
                remedy + ", and start altrix again to have your saved data made.\n"};
        if (!c.disk.options.empty()) {
            told.push_back(") cannot be made: " + c.what + ". altrix writes no log file in this session. " + remedy +
                           ", and altrix writes its log again at its next start.\n");
            told.push_back("Your settings folder (" + save + "/settings) cannot be made: " + c.what +
                           ". altrix goes on with its default settings, and settings you change in this session "
                           "are not saved. " +
                           remedy + ", and start altrix again to have it made.\n");
        }

        bool errorShown = false;
        std::size_t closed = 0;
        const bool reachedMain = closeNotices(x, pid, told.size(), errorShown, closed);
        if (errorShown || !reachedMain) {
            ADD_FAILURE() << (errorShown ? "the error window showed"
                                         : "the main window never had the keys; notices closed: " +
                                               std::to_string(closed));
            child.sendSignal(SIGTERM);
            ADD_FAILURE() << child.wait(10s).describe();
            continue;
        }
        const fs::path seen = altrix::test::seenBy(pid, folder.save());
        const std::set<std::string> left = namesIn(seen);

        child.sendSignal(SIGTERM);
        const ProcessEnd end = child.wait(60s);
        EXPECT_FALSE(end.signal) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        for (const auto& notice : told) EXPECT_NE(end.err.find(notice), std::string::npos) << notice << end.describe();
        // Settings that were never to be kept are not told as not saved at the end.
        if (!c.disk.options.empty()) {
            EXPECT_EQ(end.err.find("were not saved"), std::string::npos) << end.describe();
        }
        // No key file, nor any part of one, was left behind.
        EXPECT_EQ(left.count(".secret"), 0u);
        for (const auto& name : left) EXPECT_EQ(name.rfind(".secret.", 0), std::string::npos) << name;
    }
}

// Under a file-size limit that lets the start write its small files and its check of the save
// folder (64 KiB), not new saved data, started as a shell starts a program (SIGXFSZ at its
// default): the saved data that cannot be made is told, never the error window nor an end by
// the signal; the session runs on saved data in memory, and what was written of the new file is
// taken back, so that the next start makes it anew.
TEST(FileSizeLimitStart, AFirstStartUnderALimitSmallerThanNewSavedDataTellsItAndRunsOn) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    folder.addGameDatabase();
    auto wrapper = folder.asPlainUser();
    wrapper.insert(wrapper.end(), {"/usr/bin/prlimit", "--fsize=73728"});

    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    XClient x(display.name);
    auto env = folder.environmentOn(display.name);
    env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, wrapper), env);
    const std::string told = "Your saved data (" + (folder.save() / "saveddata.db").string() +
                             ") cannot be made: altrix was started with a file-size limit too small for its files. "
                             "altrix works with empty saved data kept in memory: nothing you change in this session "
                             "will be saved. Lift the file-size limit (\"ulimit -f unlimited\" in the shell that "
                             "starts altrix), and start altrix again to have your saved data made.\n";
    bool errorShown = false;
    std::size_t closed = 0;
    if (!closeNotices(x, child.pid(), 1, errorShown, closed)) {
        ADD_FAILURE() << (errorShown ? "the error window showed" : "the main window never had the keys");
        child.sendSignal(SIGTERM);
        FAIL() << child.wait(10s).describe();
    }
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    EXPECT_NE(end.err.find(told), std::string::npos) << end.describe();
    std::error_code error;
    EXPECT_EQ(fs::file_size(folder.save() / "saveddata.db", error), 0u) << error.message();
}

}  // namespace full_disk_start_process_test
