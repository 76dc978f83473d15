// The real program, run by a user who is not root, on a private save folder (mode 0755) that
// holds what another user left there while it was open to all: their saved data, its journals,
// their key file with a valid key, their web cache and its journal, their settings folder, their
// settings files in the owner's own settings folder (the HTML export's, naming a file of the
// owner's; the window's), today's log and an old one, the lock file and the jargon file; and
// the owner's own files that all may write to. Nothing of it is used: each keeps its bytes and
// mode, is told exactly once at start-up with its name and what to do (the owner's own, the
// command that makes it private; another user's that may hold the owner's data, how to have it
// handed over or moved aside, never removed; the lock, a log or the web cache, "remove it"), and
// the session runs on
// as for any file it cannot use (saved data in memory, a key for this run only, no log file,
// the default settings) and ends in order on SIGTERM. So do root's settings folder and settings
// file that the owner may not read, as a run under sudo leaves them. Root's files that only root
// may write are used as the user's own are.

#include "tests/process/anotherUsersFiles.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/folderEntries.h"
#include "tests/support/logDate.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::XClient;

namespace left_by_others_process_test {

using namespace altrix::test::another_user;

const std::string kOthers = "it belongs to another user (nobody)";
const std::string kAllMayWrite = "other users may write to it";
const std::string kRootsUnread = "it belongs to root, and you have no permission to read it";
constexpr uid_t kRoot = 0;
// The main window's title (the program folder's version.yml names 9.8.7).
const std::string kTitle = "altrix 9.8.7 - Veltrane";

// The line of `text` that holds `part` (the first), or empty.
std::string lineWith(const std::string& text, const std::string& part) {
    const auto at = text.find(part);
    if (at == std::string::npos) return {};
    const auto start = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

// What stands at a name, with its owner and mode, and what a folder holds: to compare before
// and after.
std::map<std::string, std::string> entryOf(const fs::path& path) {
    if (fs::is_directory(fs::symlink_status(path))) return altrix::test::entriesOf(path);
    std::map<std::string, std::string> one;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return one;
    one["."] = "owner " + std::to_string(info.st_uid) + ", mode " + std::to_string(info.st_mode) + ", bytes " +
               fileBytes(path);
    return one;
}

// The owner's things around the save folder.
struct Owners {
    fs::path save;
    fs::path notes;  // mode 0644
};

// A name in the save folder where another user left something (or the owner's own file that
// all may write to), how it is made, and what the program tells of it.
struct Left {
    std::string name;     // in the save folder
    uid_t owner;
    unsigned mode;
    std::function<void(const fs::path& at, const Owners& owners)> make;
    std::string told;  // after the name in parentheses: what is wrong
    std::string opens;  // what starts the notice, before the name
    std::string then;   // what the session does without it
    // Made before the entry itself, in the save folder (the owner's).
    std::function<void(const fs::path& save)> prepare = [](const fs::path&) {};
    // While the program runs, and once it ended.
    std::function<void(const ProgramFolder&, pid_t program)> during = [](const ProgramFolder&, pid_t) {};
    std::function<void(const fs::path& save)> after = [](const fs::path&) {};
};

const char* kInMemory = "altrix works with empty saved data kept in memory";
const char* kWebInMemory = "altrix keeps the web API's answers in memory for this session";
const char* kDefaults = "altrix goes on with the default settings in its place";

void ownersSettingsFolder(const fs::path& save) { fs::create_directory(save / "settings"); }

// A second start on the folder is kept off all the same.
void secondStartKeptOff(const ProgramFolder& folder, pid_t) {
    const ProcessEnd second = folder.start(false, altrix::test::kDebugLog, kAsOwner)->wait(60s);
    EXPECT_EQ(second.exitStatus, std::optional<int>(1)) << second.describe();
    EXPECT_NE(second.err.find("altrix is already running with the save folder " + folder.save().string()),
              std::string::npos)
        << second.describe();
}

const std::vector<Left>& leftThere() {
    static const std::vector<Left> table{
        {"saveddata.db", kNobody, 0666,
         [](const fs::path& at, const Owners&) { altrix::test::writeSavedDataWithFits(at, kFits); }, kOthers,
         "Your saved data (", kInMemory},
        {"saveddata.db", kOwner, 0666,
         [](const fs::path& at, const Owners&) { altrix::test::writeSavedDataWithFits(at, kFits); }, kAllMayWrite,
         "Your saved data (", kInMemory},
        {"saveddata.db-journal", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "a journal"); },
         kOthers, "The journal of your saved data (", kInMemory},
        {"saveddata.db-wal", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "a journal"); },
         kOthers, "The journal of your saved data (", kInMemory},
        {"saveddata.db-shm", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "shared"); },
         kOthers, "The shared-memory file of your saved data (", kInMemory},
        {".secret", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, kValidKey); }, kOthers,
         "Your key file (", "altrix uses a key for this run only"},
        {".secret", kOwner, 0666, [](const fs::path& at, const Owners&) { writeText(at, kValidKey); }, kAllMayWrite,
         "Your key file (", "altrix uses a key for this run only"},
        {"esi_cache", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "their cache"); }, kOthers,
         "The web API cache (", kWebInMemory},
        {"esi_cache-journal", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "a journal"); },
         kOthers, "The web API cache (", kWebInMemory},
        {"settings", kNobody, 0777,
         [](const fs::path& at, const Owners& owners) {
             fs::create_directory(at);
             writeText(at / "altrixServiceHTMLExportSettings",
                       nlohmann::json{{"path", owners.notes.string()}, {"minimal", true}}.dump());
             handTo(at / "altrixServiceHTMLExportSettings", kNobody);
             ::chmod((at / "altrixServiceHTMLExportSettings").c_str(), 0666);
         },
         kOthers, "Your settings folder (", "altrix goes on with its default settings"},
        {"settings/altrixServiceHTMLExportSettings", kNobody, 0644,
         [](const fs::path& at, const Owners& owners) {
             writeText(at, nlohmann::json{{"path", owners.notes.string()}, {"minimal", true}}.dump());
         },
         kOthers, "Your settings file (", kDefaults, ownersSettingsFolder,
         [](const ProgramFolder&, pid_t) {},
         // The owner's settings folder is used: the session's other groups are saved there.
         [](const fs::path& save) {
             EXPECT_TRUE(fs::is_regular_file(save / "settings" / "localeSettings"));
             EXPECT_EQ(altrix::test::modeOf(save / "settings" / "localeSettings"), 0600u);
         }},
        {"settings/altrixMainWindowAttribs", kNobody, 0666,
         [](const fs::path& at, const Owners&) {
             writeText(at, nlohmann::json{{"wnd_x", 5}, {"wnd_y", 5}, {"wnd_width", 1200}, {"wnd_height", 900},
                                          {"wnd_maximized", true}}
                               .dump());
         },
         kOthers, "Your settings file (", kDefaults, ownersSettingsFolder,
         // The window is not placed as the file says (maximized by the window manager).
         [](const ProgramFolder& folder, pid_t program) {
             XClient x(folder.display.value_or(""));
             ASSERT_TRUE(x.open() && x.windowManagerRuns()) << "no window manager to maximize the window";
             std::optional<XClient::Window> window;
             ASSERT_TRUE(XClient::waitFor([&] { return (window = x.find(program, kTitle)).has_value(); },
                                          altrix::test::kWaitLimit))
                 << "the window never showed";
             EXPECT_EQ(x.maximized(*window), std::optional<bool>(false));
         }},
        // What a run under sudo leaves: root's settings folder only root may enter, and root's
        // settings file only root may read (the proxy settings) in the owner's own folder.
        {"settings", kRoot, 0700,
         [](const fs::path& at, const Owners&) {
             fs::create_directory(at);
             writeText(at / "altrixServiceNetworkSettings", R"({"mode": 2, "address": "proxy.example"})");
             handTo(at / "altrixServiceNetworkSettings", kRoot);
             ::chmod((at / "altrixServiceNetworkSettings").c_str(), 0600);
         },
         kRootsUnread, "Your settings folder (", "altrix goes on with its default settings"},
        {"settings/altrixServiceNetworkSettings", kRoot, 0600,
         [](const fs::path& at, const Owners&) { writeText(at, R"({"mode": 2, "address": "proxy.example"})"); },
         kRootsUnread, "Your settings file (", kDefaults, ownersSettingsFolder,
         [](const ProgramFolder&, pid_t) {},
         // Neither set aside unread nor written over, while the owner's other groups are saved.
         [](const fs::path& save) {
             EXPECT_EQ(altrix::test::entriesOf(save / "settings").count("altrixServiceNetworkSettings"), 1u);
             for (const auto& entry : fs::directory_iterator(save / "settings"))
                 EXPECT_EQ(entry.path().filename().string().find(".unreadable"), std::string::npos) << entry.path();
             EXPECT_TRUE(fs::is_regular_file(save / "settings" / "localeSettings"));
         }},
        {"altrix_debug_" + altrix::test::todaysLogDate() + ".log", kNobody, 0666,
         [](const fs::path& at, const Owners&) { writeText(at, "their log\n"); }, kOthers, "Your log file (",
         "altrix writes no log file in this session"},
        // Among more old logs of the owner's than the program keeps: theirs stays, the owner's
        // oldest goes.
        {"altrix_debug_2001-01-01.log", kNobody, 0644,
         [](const fs::path& at, const Owners&) { writeText(at, "their old log\n"); }, kOthers,
         "An old log file in your save folder (", "altrix does not remove it with its own old logs",
         [](const fs::path& save) {
             for (const char* day : {"02", "03", "04", "05"})
                 writeText(save / ("altrix_debug_2001-01-" + std::string(day) + ".log"), "an old log\n");
         },
         [](const ProgramFolder&, pid_t) {},
         [](const fs::path& save) {
             EXPECT_FALSE(fs::exists(save / "altrix_debug_2001-01-02.log"));
             for (const char* day : {"03", "04", "05"})
                 EXPECT_TRUE(fs::exists(save / ("altrix_debug_2001-01-" + std::string(day) + ".log"))) << day;
         }},
        {"altrix.lock", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "12345\n"); }, kOthers,
         "The lock file of your save folder (", "altrix keeps a second altrix off the folder all the same",
         [](const fs::path&) {}, secondStartKeptOff},
        // One the owner may not even read is theirs all the same.
        {"altrix.lock", kNobody, 0600, [](const fs::path& at, const Owners&) { writeText(at, "12345\n"); }, kOthers,
         "The lock file of your save folder (", "altrix keeps a second altrix off the folder all the same",
         [](const fs::path&) {}, secondStartKeptOff},
        {"user_jargon.yaml", kNobody, 0666, [](const fs::path& at, const Owners&) { writeText(at, "ishtar: [gila]\n"); },
         kOthers, "Your jargon file (", "altrix goes on without it"},
    };
    return table;
}

// On a display of the test's own with a window manager, which places the window as a desktop
// would.
TEST(LeftByOthers, NothingAnotherUserLeftInThePrivateSaveFolderIsUsed) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    for (const Left& left : leftThere()) {
        SCOPED_TRACE(left.name +
                     (left.owner == kOwner ? ", the owner's, " : left.owner == kRoot ? ", root's, " : ", another user's, ") +
                     "mode " +
                     [&] {
                         std::ostringstream mode;
                         mode << std::oct << left.mode;
                         return mode.str();
                     }());
        ProgramFolder folder;
        folder.display = display.name;
        folder.addGameDatabase();
        const fs::path save = folder.save();
        const Owners owners{save, folder.root() / "home" / "docs" / "notes.txt"};
        fs::create_directories(owners.notes.parent_path());
        writeText(owners.notes, kNotes);
        const fs::path savedData = save / "saveddata.db";
        const bool atSavedData = left.name == "saveddata.db";
        if (!atSavedData) altrix::test::writeSavedDataWithFits(savedData, kFits);
        left.prepare(save);
        handAllTo(save, kOwner);
        handAllTo(folder.root() / "home", kOwner);
        ASSERT_EQ(::chmod(owners.notes.c_str(), 0644), 0);
        // What the other user left (or the owner's own file open to all).
        const fs::path at = save / left.name;
        left.make(at, owners);
        handTo(at, left.owner);
        ASSERT_EQ(::chmod(at.c_str(), left.mode), 0);
        // The owner's folder, private: others may only read it.
        ASSERT_EQ(::chmod(save.c_str(), 0755), 0);
        const auto before = entryOf(at);

        auto child = altrix::test::startRunning(folder, kAsOwner);
        if (!child) continue;  // failed: it never came up
        left.during(folder, child->pid());
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();

        // Told once, with its name, what happens without it and how to mend it.
        const std::string told = left.opens + at.string() + ") cannot " + (left.name == "user_jargon.yaml" ? "be read" : "be used") +
                                 ": " + left.told + ".";
        EXPECT_EQ(occurrences(end.err, told), 1u) << "expected once: " << told << "\n" << end.describe();
        const std::string line = lineWith(end.err, told);
        EXPECT_NE(line.find(left.then), std::string::npos) << line;
        // Another user's file that holds nothing of the owner's (the lock, a log, the web cache) is
        // theirs to remove. One that may hold the owner's data all the same (left by a second
        // account of theirs, or copied) is never to be removed: the administrator hands it over,
        // or it is moved aside whole, a journal of the saved data with it. The owner's own is made
        // private.
        const bool toldToRemove =
            line.find("Remove it") != std::string::npos || line.find("; remove it") != std::string::npos;
        const bool holdsNothingOfTheOwners = left.name == "altrix.lock" || left.name.rfind("esi_cache", 0) == 0 ||
                                             fs::path(left.name).extension() == ".log";
        if (left.owner == kOwner) {
            EXPECT_NE(line.find("Make it private with \"chmod go-w " + at.string() + "\""), std::string::npos) << line;
            EXPECT_FALSE(toldToRemove) << line;
        } else if (left.name == "saveddata.db-journal" || left.name == "saveddata.db-wal") {
            EXPECT_NE(line.find("Do not remove it, nor move it away alone"), std::string::npos) << line;
            EXPECT_NE(line.find("(\"sudo chown 4242 " + at.string() + "\")"), std::string::npos) << line;
            EXPECT_NE(line.find("aside together with \"mkdir "), std::string::npos) << line;
            EXPECT_FALSE(toldToRemove) << line;
        } else if (holdsNothingOfTheOwners) {
            EXPECT_TRUE(toldToRemove) << line;
        } else {
            EXPECT_NE(line.find(". Do not remove it: it may hold "), std::string::npos) << line;
            EXPECT_NE(line.find("Ask the administrator to hand it over to you (\"sudo chown " +
                                std::string(fs::is_directory(at) ? "-R " : "") + "4242 " + at.string()),
                      std::string::npos)
                << line;
            // The saved data's shared-memory file is moved aside with the saved data, in a folder
            // named after it; a folder is renamed beside itself.
            const fs::path named = left.name == "saveddata.db-shm" ? savedData : at;
            EXPECT_NE(line.find(fs::is_directory(at) ? ", or move it aside with \"mv " + at.string() + " " + at.string() + ".aside-"
                                                     : "with \"mkdir " + named.string() + ".aside-"),
                      std::string::npos)
                << line;
            EXPECT_FALSE(toldToRemove) << line;
        }

        // Left as it was: its bytes, owner and mode (and all a folder holds).
        EXPECT_EQ(entryOf(at), before);
        EXPECT_TRUE(fileBytes(owners.notes) == kNotes) << fileBytes(owners.notes).size() << " bytes";
        EXPECT_EQ(altrix::test::modeOf(owners.notes), 0644u);
        if (!atSavedData) {
            EXPECT_EQ(fitsIn(savedData), static_cast<std::size_t>(kFits));
        }
        left.after(save);
    }
}

// Root's files that only root may write are the user's to use: nothing of them is told.
TEST(LeftByOthers, RootsFilesOnlyRootMayWriteAreUsed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    ProgramFolder folder;
    folder.addGameDatabase();
    const fs::path save = folder.save();
    altrix::test::writeSavedDataWithFits(save / "saveddata.db", kFits);
    fs::create_directory(save / "settings");
    handAllTo(save, kOwner);
    handAllTo(folder.root() / "home", kOwner);
    const std::vector<std::pair<std::string, std::string>> roots{
        {".secret", kValidKey},
        {"user_jargon.yaml", "ishtar: [gila]\n"},
        {"settings/localeSettings", R"({"locale": "en_US"})"},
    };
    for (const auto& [name, bytes] : roots) {
        writeText(save / name, bytes);
        ASSERT_EQ(::chmod((save / name).c_str(), 0644), 0);
    }
    ASSERT_EQ(::chmod(save.c_str(), 0755), 0);

    auto child = altrix::test::startRunning(folder, kAsOwner);
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.err.find("cannot be"), std::string::npos) << end.describe();
    EXPECT_EQ(fitsIn(save / "saveddata.db"), static_cast<std::size_t>(kFits));
}

}  // namespace left_by_others_process_test
