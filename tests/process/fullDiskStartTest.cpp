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
#include "tests/support/damagedSavedData.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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
        } else {
            // Settings the full disk took none of: none was ever saved, none told as kept.
            EXPECT_NE(end.err.find("The settings of this session were not saved: the disk is full.\n\nThe window's "
                                   "place and size, the open fits and your other settings were never saved, and "
                                   "altrix starts with their defaults next time.\n"),
                      std::string::npos)
                << end.describe();
            EXPECT_EQ(end.err.find("were saved"), std::string::npos) << end.describe();
            EXPECT_EQ(end.err.find("last saved"), std::string::npos) << end.describe();
        }
        // No jargon file whose template could not be written: the next start writes it whole.
        EXPECT_EQ(left.count("user_jargon.yaml"), 0u);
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
                             "will be saved. Start altrix from a new shell that has no file-size limit (where "
                             "\"ulimit -f\" says \"unlimited\"), and start altrix again to have your saved data "
                             "made.\n";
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

// ---- writes of a session on saved data the limit or the disk cannot take

// The main window of `pid` has the keys, and no start-up notice is left.
bool mainHasTheKeys(XClient& x, pid_t pid) {
    return XClient::waitFor(
        [&] {
            const auto main = x.find(pid, kTitle);
            return main && x.activeOf(pid) == main && !x.find(pid, kNoticeTitle);
        },
        kWaitLimit);
}

bool importByKeys(XClient& x, pid_t pid, const fs::path& file, std::string& step);

// Imports the fit file `file` as a player does: Ctrl+O on the main window, the file's path typed
// into the file chooser (its first "/" opens the chooser's location field), Return. False (and
// the test failed, saying where) when the chooser never came, or never went. The path holds only
// keys typed without Shift.
bool importByKeys(XClient& x, pid_t pid, const fs::path& file) {
    std::string step;
    const bool done = importByKeys(x, pid, file, step);
    if (!done) ADD_FAILURE() << "the import by keys stopped at: " << step;
    return done;
}
bool importByKeys(XClient& x, pid_t pid, const fs::path& file, std::string& step) {
    step = "the file chooser to come";
    const std::string chooser = "Open One Or More Fitting Files";
    std::optional<XClient::Window> dialog;
    auto pressed = std::chrono::steady_clock::now() - 1h;
    // Ctrl+O again when it did not land (the window may take keys only once it is laid out).
    if (!XClient::waitFor(
            [&] {
                dialog = x.find(pid, chooser);
                if (dialog) return true;
                const auto main = x.find(pid, kTitle);
                if (main && x.activeOf(pid) == main && std::chrono::steady_clock::now() - pressed > 5s) {
                    x.pressChord({XClient::kControl, 'o'});
                    pressed = std::chrono::steady_clock::now();
                }
                return false;
            },
            kWaitLimit))
        return false;
    step = "the file chooser to have the keys";
    if (!XClient::waitFor([&] { return x.activeOf(pid) == dialog; }, kWaitLimit)) return false;
    step = "a key of the path";
    for (const char c : file.string())
        if (!x.pressChord({static_cast<unsigned char>(c)})) return false;
    x.pressChord({XClient::kReturn});
    step = "the file chooser to go";
    return XClient::waitFor([&] { return !x.find(pid, chooser); }, kWaitLimit);
}

// A fit file of `fits` fits of the Rifter, for the import, where the program (run as the plain
// user) can read it.
fs::path writeFitFile(const ProgramFolder& folder, int fits) {
    const fs::path file = folder.root() / "fits.cfg";
    std::ofstream out(file);
    for (int i = 1; i <= fits; ++i) out << "[Rifter, imported fit number " << i << "]\n\n";
    out.close();
    ::chmod(file.c_str(), 0644);
    return file;
}

// A save folder as a session of the program left it, holding saved data of `fits` fits: the
// program made it on the test's game database, on `display`, and ended by SIGTERM.
bool leftByASession(ProgramFolder& folder, const OwnDisplay& display, int fits) {
    altrix::test::writeSavedDataWithFits(folder.save() / "saveddata.db", fits);
    ::chmod((folder.save() / "saveddata.db").c_str(), 0600);
    folder.display = display.name;
    return altrix::test::runUntilUpThenEnd(folder, folder.asPlainUser()).has_value();
}

// As a shell starts the program under `ulimit -f <blocks>` (sh counts blocks of 512 bytes, and
// sets the hard limit too), as the plain user.
std::vector<std::string> underUlimit(const ProgramFolder& folder, std::uintmax_t blocks) {
    auto wrapper = folder.asPlainUser();
    wrapper.insert(wrapper.end(), {"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\""});
    return wrapper;
}

// Saved data larger than the file-size limit the program is started with: start-up says so in a
// notice (never the error window), and nothing is written into the file, whatever the session
// does: an import of fits keeps them in memory, the file keeps its bytes and no journal is left.
// A limit smaller than the check of the folder (64 KiB) is told with the folder, as before.
TEST(FileSizeLimitStart, SavedDataLargerThanTheLimitIsToldAndNeverWrittenInto) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    const std::string remedy =
        "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says \"unlimited\")";
    struct Case {
        const char* name;
        std::uintmax_t blocks;
        // What start-up tells, after the saved data's size when it names it.
        std::function<std::string(const fs::path& save, std::uintmax_t size)> told;
    };
    const std::vector<Case> cases{
        {"above the check of the folder", 128,
         [&](const fs::path& save, std::uintmax_t size) {
             return "Your saved data (" + (save / "saveddata.db").string() + ", " + std::to_string(size / 1024) +
                    " KiB) cannot be written: it is larger than the file-size limit altrix was started with (64 "
                    "KiB). It is left as it was, and altrix works with it in memory: nothing you change in this "
                    "session will be saved. " + remedy + ", and start altrix again.\n";
         }},
        {"below the check of the folder", 64,
         [&](const fs::path& save, std::uintmax_t) {
             return "Your save folder (" + save.string() + ") cannot be written: altrix was started with a "
                    "file-size limit too small for its files. Changes you make are not saved while that limit "
                    "holds. " + remedy + ".\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        altrix::test::buildGameDb(folder.root() / "eve.db");
        OwnDisplay display;
        ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
        ASSERT_TRUE(leftByASession(folder, display, 400));
        const fs::path savedData = folder.save() / "saveddata.db";
        const std::string before = altrix::test::fileBytes(savedData);
        ASSERT_GT(before.size(), c.blocks * 512);
        const fs::path fits = writeFitFile(folder, 3);
        XClient x(display.name);
        auto env = folder.environmentOn(display.name);
        env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";
        ChildProcess child(folder.commandLine(altrix::test::kDebugLog, underUlimit(folder, c.blocks)), env);
        bool errorShown = false;
        std::size_t closed = 0;
        if (closeNotices(x, child.pid(), 1, errorShown, closed) && mainHasTheKeys(x, child.pid())) {
            const bool imported = importByKeys(x, child.pid(), fits);
            EXPECT_TRUE(imported) << "the file chooser did not take the path";
            // The fits, kept in memory, open.
            if (imported) EXPECT_TRUE(child.waitForOutput("imported fit number 3", kWaitLimit)) << child.output();
        } else {
            ADD_FAILURE() << (errorShown ? "the error window showed" : "the main window never had the keys");
        }
        child.sendSignal(SIGTERM);
        const ProcessEnd end = child.wait(60s);
        EXPECT_FALSE(end.signal) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        EXPECT_NE(end.err.find(c.told(folder.save(), before.size())), std::string::npos) << end.describe();
        EXPECT_TRUE(altrix::test::fileBytes(savedData) == before) << "the saved data changed";
        EXPECT_FALSE(fs::exists(folder.save() / "saveddata.db-journal"));
    }
}

// Saved data left in the middle of a write (its journal beside it) under a file-size limit
// smaller than the file: the copy in which the write would be taken back cannot be made, and
// start-up says so in a notice, never the error window; the file and its journal stay as they are,
// and without the limit the next start takes the write back and finds every fit.
TEST(FileSizeLimitStart, ACutOffWriteThatCannotBeCopiedUnderTheLimitIsToldInANotice) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    altrix::test::buildGameDb(folder.root() / "eve.db");
    const fs::path savedData = folder.save() / "saveddata.db";
    const fs::path journal = folder.save() / "saveddata.db-journal";
    const fs::path scratch = folder.root() / "scratch";
    fs::create_directory(scratch);
    altrix::test::leaveMidWrite(savedData, 300, scratch);
    ASSERT_TRUE(fs::exists(journal));
    ::chmod(savedData.c_str(), 0600);
    ::chmod(journal.c_str(), 0600);
    const std::string before = altrix::test::fileBytes(savedData);
    const std::string journalBefore = altrix::test::fileBytes(journal);
    constexpr std::uintmax_t kBlocks = 128;
    ASSERT_GT(before.size(), kBlocks * 512);

    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    XClient x(display.name);
    auto env = folder.environmentOn(display.name);
    env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, underUlimit(folder, kBlocks)), env);
    bool errorShown = false;
    std::size_t closed = 0;
    if (!closeNotices(x, child.pid(), 1, errorShown, closed))
        ADD_FAILURE() << (errorShown ? "the error window showed" : "the main window never had the keys");
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    EXPECT_NE(end.err.find("Your saved data (" + savedData.string() +
                           ") was left in the middle of a write, and altrix cannot read it without that write: the "
                           "copy in which the write is taken back could not be made in "),
              std::string::npos)
        << end.describe();
    EXPECT_NE(end.err.find("(it is larger than the file-size limit altrix was started with). It is left as it was, "
                           "and altrix works with empty saved data kept in memory: nothing you change in this session "
                           "will be saved. Start altrix from a new shell that has no file-size limit (where \"ulimit "
                           "-f\" says \"unlimited\"), and start altrix again"),
              std::string::npos)
        << end.describe();
    EXPECT_TRUE(altrix::test::fileBytes(savedData) == before) << "the saved data changed";
    EXPECT_TRUE(altrix::test::fileBytes(journal) == journalBefore) << "the journal changed";

    // Without the limit, the write is taken back: every fit is there.
    folder.display = display.name;
    ASSERT_TRUE(altrix::test::runUntilUpThenEnd(folder, folder.asPlainUser()).has_value());
    EXPECT_FALSE(fs::exists(journal));
    SQLite::Database db(savedData.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM fits").getInt(), 300);
}

// An import that grows the saved data past a file-size limit set above its size: the write the
// limit refuses is told as the limit, not as a disk error; none of the fits is kept and the saved
// data is whole.
TEST(FileSizeLimitStart, AnImportPastTheLimitIsToldAsTheLimit) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    altrix::test::buildGameDb(folder.root() / "eve.db");
    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    ASSERT_TRUE(leftByASession(folder, display, 20));
    const fs::path savedData = folder.save() / "saveddata.db";
    const std::uintmax_t size = fs::file_size(savedData);
    // Room for a page more than the file holds, not for the fits.
    const std::uintmax_t blocks = size / 512 + 8;
    const fs::path fits = writeFitFile(folder, 400);
    XClient x(display.name);
    auto env = folder.environmentOn(display.name);
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, underUlimit(folder, blocks)), env);
    if (!mainHasTheKeys(x, child.pid())) {
        child.sendSignal(SIGTERM);
        FAIL() << "the main window never had the keys: " << child.wait(10s).describe();
    }
    EXPECT_TRUE(importByKeys(x, child.pid(), fits)) << "the file chooser did not take the path";
    const std::string told = "Not saved, told by the work that failed: the saved data would grow past the file-size "
                             "limit altrix was started with (" + std::to_string(blocks / 2) + " KiB)";
    EXPECT_TRUE(child.waitForOutput(told, kWaitLimit)) << child.output();
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.out.find("told by the work that failed: the disk"), std::string::npos) << end.describe();
    EXPECT_FALSE(fs::exists(folder.save() / "saveddata.db-journal"));
    SQLite::Database db(savedData.string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM fits").getInt(), 20);
    EXPECT_EQ(db.execAndGet("PRAGMA quick_check").getString(), "ok");
}

// A disk with space but no file entries (inodes) left, under a save folder a session left: the
// settings that cannot be stored at the end are told as the disk's lack of file entries, never as
// a full disk.
TEST(FullDiskStart, SettingsOnADiskWithoutFileEntriesAreToldSo) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    altrix::test::buildGameDb(folder.root() / "eve.db");
    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    ASSERT_TRUE(leftByASession(folder, display, 20));
    // The disk takes what the session left and not one file more.
    std::size_t entries = 1;  // its top folder
    for (const auto& entry : fs::recursive_directory_iterator(folder.save())) {
        (void)entry;
        ++entries;
    }
    const auto user = folder.asPlainUser();
    if (!altrix::test::namespacesWork(user))
        GTEST_SKIP() << "no user and mount namespaces here: a small tmpfs cannot be mounted without root";
    const fs::path copy = folder.root() / "stage";
    fs::copy(folder.save(), copy, fs::copy_options::recursive);
    const auto [uid, gid] = altrix::test::plainUser();
    for (const auto& entry : fs::recursive_directory_iterator(copy)) (void)::lchown(entry.path().c_str(), uid, gid);
    (void)::lchown(copy.c_str(), uid, gid);
    const auto wrapper = altrix::test::onASmallDisk(
        user, folder.save(), "64m", {copy, "nr_inodes=" + std::to_string(entries), false});

    XClient x(display.name);
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, wrapper), folder.environmentOn(display.name));
    const pid_t pid = child.pid();
    // Start-up tells the save folder that cannot be written; the notices close by themselves.
    if (!mainHasTheKeys(x, pid)) {
        child.sendSignal(SIGTERM);
        FAIL() << "the main window never had the keys: " << child.wait(10s).describe();
    }
    // Every settings group is stored at the end, and none can be.
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    const std::string entriesLeft = "the disk has no file entries (inodes) left, so no file can be made on it";
    EXPECT_NE(end.err.find("Your save folder (" + folder.save().string() + ") cannot be written: " + entriesLeft),
              std::string::npos)
        << end.describe();
    EXPECT_NE(end.err.find("The settings of this session were not saved: " + entriesLeft + ".\n\nThe window's "
                           "place and size, the open fits and your other settings stay as they were last saved in " +
                           (folder.save() / "settings").string() + ".\n"),
              std::string::npos)
        << end.describe();
    EXPECT_EQ(end.err.find("the disk is full"), std::string::npos) << end.describe();
}

// A save folder to be made on a disk with space but no file entries (inodes) left: start-up says
// what the disk lacks and what to free, not the system's "No space left on device", and ends with
// status 1.
TEST(FullDiskStart, ASaveFolderThatCannotBeMadeForWantOfFileEntriesIsToldSo) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    folder.addGameDatabase();
    const auto user = folder.asPlainUser();
    if (!altrix::test::namespacesWork(user))
        GTEST_SKIP() << "no user and mount namespaces here: a small tmpfs cannot be mounted without root";
    const auto wrapper = altrix::test::onASmallDisk(user, folder.save(), "64m", {std::nullopt, "nr_inodes=1", false});
    folder.givesSaveFolder = false;
    const fs::path inner = folder.save() / "inner";
    std::vector<std::string> extra{"-s", inner.string()};
    extra.insert(extra.end(), altrix::test::kDebugLog.begin(), altrix::test::kDebugLog.end());

    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    // The box closes by itself in this run.
    ChildProcess child(folder.commandLine(extra, wrapper), folder.environmentOn(display.name));
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(1)) << end.describe();
    EXPECT_NE(end.err.find("Your save folder (" + inner.string() + ") cannot be created: the disk has no file "
                           "entries (inodes) left, so no file can be made on it. Remove files you do not need from "
                           "the disk of " + folder.save().string() + " to free file entries, or give another save "
                           "folder with -s."),
              std::string::npos)
        << end.describe();
    EXPECT_EQ(end.err.find("No space left on device"), std::string::npos) << end.describe();
}

}  // namespace full_disk_start_process_test
