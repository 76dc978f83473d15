// The real program, run by a user who is not root, on a private save folder whose own files
// others may write to, as an old file creation mask of 000 or a copy from a stick leaves them:
// the saved data and the journal of a save that was cut short, the key file, the settings folder
// and a settings file, the jargon file, the web cache and its journal, today's log and an old
// one, the lock file. None of them is used, and no notice tells the player to remove one: each
// gives the command that makes the file private. The player follows every notice word for word
// (the command taken out of it runs with /bin/sh as the player) and starts again until nothing is
// told; then every fit is there with its name (a save that was cut short rolled back whole), and
// the key, the settings and the jargon are as they were.
//
// A journal of another user's beside the saved data of a save that was cut short is never to be
// removed either: the notice says to move it aside together with the saved data, and what was
// moved aside, followed word for word, still rolls back whole.

#include "tests/process/anotherUsersFiles.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/logDate.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace own_files_open_to_others_test {

using namespace altrix::test::another_user;

const std::string kJargon = "ishtar: [gila]\n";
const nlohmann::json kUpdateSettings{{"prerelease", false}, {"version", "1.2.3"}};
constexpr gid_t kSharedGroup = 65534;  // nobody's own group: others are in it

// The lines of `text` that tell of a file or folder that cannot be used (or read).
std::vector<std::string> noticesIn(const std::string& text) {
    std::vector<std::string> notices;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(") cannot be used: ") != std::string::npos || line.find(") cannot be read: ") != std::string::npos)
            notices.push_back(line);
    return notices;
}

// The commands a notice gives in quotes after `lead` (which ends in the opening quote), as the
// player copies them.
std::vector<std::string> commandsIn(const std::string& notice, const std::string& lead) {
    std::vector<std::string> commands;
    for (auto at = notice.find(lead); at != std::string::npos; at = notice.find(lead, at + 1)) {
        const auto start = at + lead.size();
        const auto end = notice.find('"', start);
        if (end == std::string::npos) break;
        commands.push_back(notice.substr(start, end - start));
    }
    return commands;
}

// Runs `command` with /bin/sh as the save folder's owner; its status.
int runAsOwner(const std::string& command) {
    std::vector<std::string> argv = kAsOwner;
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    const ProcessEnd end = altrix::test::ChildProcess(argv).wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << command << "\n" << end.describe();
    return end.exitStatus.value_or(-1);
}

// Whether the saved-data file alone, without its journal, holds the save that was cut short:
// what removing the journal would leave.
bool halfWrittenAlone(const fs::path& savedData, const fs::path& scratch) {
    const fs::path alone = scratch / "alone.db";
    fs::copy_file(savedData, alone, fs::copy_options::overwrite_existing);
    try {
        SQLite::Database db(alone.string(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT count(*) FROM fits WHERE name LIKE 'Renamed%'").getInt() > 0;
    } catch (const SQLite::Exception&) {
        return true;  // damaged: no less half written
    }
}

// A file or folder of the owner's in the save folder that may be left open to others.
struct OwnFile {
    std::string name;
    bool folder = false;
};

// What a case leaves open to others: file, mode (a group of others' on 0664 and 0775).
struct Opened {
    std::string name;
    unsigned mode;
};

// Makes the save folder of a case: saved data with `fits` fits (cut short in the middle of a
// write that renames them when `midWrite`), the key, settings, jargon, the web cache and its
// journal, logs and the lock, all the owner's; then opens `opened` to others.
void makeSaveFolder(const ProgramFolder& folder, int fits, bool midWrite, const std::vector<Opened>& opened,
                    const fs::path& scratch) {
    const fs::path save = folder.save();
    if (midWrite)
        altrix::test::leaveMidWrite(save / "saveddata.db", fits, scratch, altrix::test::kRenameAllFits);
    else
        altrix::test::writeSavedDataWithFits(save / "saveddata.db", fits);
    writeText(save / ".secret", kValidKey);
    fs::create_directory(save / "settings");
    writeText(save / "settings" / "altrixServiceUpdateSettings", kUpdateSettings.dump());
    writeText(save / "user_jargon.yaml", kJargon);
    {
        SQLite::Database cache((save / "esi_cache").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        cache.exec("CREATE TABLE responses (url TEXT PRIMARY KEY, status INTEGER NOT NULL, body BLOB NOT NULL, "
                   "expires REAL NOT NULL)");
    }
    writeText(save / "esi_cache-journal", "");
    writeText(save / ("altrix_debug_" + altrix::test::todaysLogDate() + ".log"), "today's log\n");
    writeText(save / "altrix_debug_2001-01-01.log", "an old log\n");
    writeText(save / "altrix.lock", "");
    handAllTo(save, kOwner);
    handAllTo(folder.root() / "home", kOwner);
    for (const auto& entry : fs::recursive_directory_iterator(save))
        EXPECT_EQ(::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600), 0) << entry.path();
    ASSERT_EQ(::chmod(save.c_str(), 0755), 0);
    for (const auto& [name, mode] : opened) {
        const fs::path at = save / name;
        if (mode & 020) {
            ASSERT_EQ(::chown(at.c_str(), kOwner, kSharedGroup), 0);
        }
        ASSERT_EQ(::chmod(at.c_str(), mode), 0) << at;
    }
}

// Runs the program once as the owner until its window is up, ends it, and answers its notices.
std::optional<std::vector<std::string>> runOnce(const ProgramFolder& folder) {
    const auto err = altrix::test::runUntilUpThenEnd(folder, kAsOwner);
    if (!err) return std::nullopt;
    return noticesIn(*err);
}

// Starts the program again and again, following each notice's command word for word, until it
// tells nothing; answers every notice told on the way. None (and the test failed) when a notice
// gives no command to follow, tells the player to remove their file, or the notices never end.
std::optional<std::vector<std::string>> followEveryNotice(const ProgramFolder& folder) {
    constexpr int kMostStarts = 8;
    std::vector<std::string> told;
    for (int start = 1; start <= kMostStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const auto notices = runOnce(folder);
        if (!notices) return std::nullopt;
        if (notices->empty()) return told;
        told.insert(told.end(), notices->begin(), notices->end());
        for (const std::string& notice : *notices) {
            SCOPED_TRACE(notice);
            EXPECT_FALSE(toldToRemove(notice)) << "the player is told to remove their file";
            const auto commands = commandsIn(notice, "private with \"");
            EXPECT_EQ(commands.size(), 1u) << "no command to follow";
            if (commands.size() != 1) return std::nullopt;
            EXPECT_EQ(commands[0].rfind("chmod go-w " + folder.save().string() + "/", 0), 0u) << commands[0];
            if (runAsOwner(commands[0]) != 0) return std::nullopt;
        }
    }
    ADD_FAILURE() << "still told after " << kMostStarts << " starts";
    return std::nullopt;
}

// What a case may leave open to others, and the modes it may leave them with.
const std::vector<OwnFile>& ownFiles() {
    static const std::vector<OwnFile> files{
        {"saveddata.db"},
        {"saveddata.db-journal"},
        {".secret"},
        {"settings", true},
        {"settings/altrixServiceUpdateSettings"},
        {"user_jargon.yaml"},
        {"esi_cache"},
        {"esi_cache-journal"},
        {"altrix_debug_" + altrix::test::todaysLogDate() + ".log"},
        {"altrix_debug_2001-01-01.log"},
        {"altrix.lock"},
    };
    return files;
}

// Whatever of the owner's files others may write to, in whatever way, and whether or not the
// saved data holds a save that was cut short: following the notices keeps all it held.
TEST(OwnFilesOpenToOthers, FollowingEachNoticeWordForWordKeepsEveryFitAndSetting) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "The owner runs the program as a user of its own: the test must run as root.";
    const auto seed = altrix::test::testSeed();
    std::mt19937 random(seed);
    constexpr int kCases = 6;
    for (int c = 0; c < kCases; ++c) {
        // The first case opens every file the simplest way (0666 and 0777); the rest choose.
        const bool every = c == 0;
        const bool midWrite = every || random() % 3 != 0;
        const int fits = std::uniform_int_distribution<int>(500, 1200)(random);
        std::vector<Opened> opened;
        for (const OwnFile& file : ownFiles()) {
            if (file.name == "saveddata.db-journal" && !midWrite) continue;
            if (!every && random() % 2 == 0) continue;
            const unsigned modes[] = {file.folder ? 0777u : 0666u, file.folder ? 0773u : 0622u,
                                      file.folder ? 0775u : 0664u};
            opened.push_back({file.name, every ? modes[0] : modes[random() % 3]});
        }
        std::ostringstream named;
        named << "seed " << seed << ", case " << c << ": " << fits << " fits" << (midWrite ? ", cut short" : "")
              << "; open:";
        for (const auto& [name, mode] : opened) named << " " << name << " " << std::oct << mode << std::dec;
        SCOPED_TRACE(named.str());

        ProgramFolder folder;
        folder.addGameDatabase();
        altrix::test::TempDir scratch{"altrix-own-files"};
        makeSaveFolder(folder, fits, midWrite, opened, scratch.path());
        const fs::path savedData = folder.save() / "saveddata.db";
        if (midWrite) {
            ASSERT_TRUE(halfWrittenAlone(savedData, scratch.path())) << "no save was cut short in the file";
        }

        const auto told = followEveryNotice(folder);
        if (!told) continue;
        // Each file left open was told of on the way (a settings file once its folder was private).
        for (const auto& [name, mode] : opened) {
            const std::string named = "(" + (folder.save() / name).string() + ") cannot be ";
            EXPECT_TRUE(std::any_of(told->begin(), told->end(),
                                    [&](const std::string& notice) { return notice.find(named) != std::string::npos; }))
                << name << " was never told: " << ::testing::PrintToString(*told);
        }
        EXPECT_FALSE(fs::exists(savedData.string() + "-journal")) << "the save cut short was not rolled back";
        EXPECT_EQ(fitNames(savedData), writtenNames(fits));
        EXPECT_EQ(fileBytes(folder.save() / ".secret"), kValidKey);
        EXPECT_EQ(fileBytes(folder.save() / "user_jargon.yaml"), kJargon);
        const auto update = altrix::test::storedGroup(folder, "altrixServiceUpdateSettings");
        ASSERT_TRUE(update.is_object());
        EXPECT_EQ(update.value("prerelease", true), false) << update.dump();
        EXPECT_EQ(update.value("version", ""), "1.2.3") << update.dump();
        EXPECT_EQ(fileBytes(folder.save() / "altrix_debug_2001-01-01.log"), "an old log\n");
    }
}

// Another user's journal of a save that was cut short: neither to be removed nor moved away
// alone. Followed word for word, the notice moves it aside with the saved data into the folder it
// names, where the two still roll back whole once handed over (as root, the test may); the
// program starts on new saved data meanwhile.
TEST(OwnFilesOpenToOthers, AnotherUsersJournalIsMovedAsideWithTheSavedDataAndStillRollsBack) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    constexpr int kCutShort = 400;
    ProgramFolder folder;
    folder.addGameDatabase();
    altrix::test::TempDir scratch{"altrix-own-files"};
    makeSaveFolder(folder, kCutShort, true, {}, scratch.path());
    const fs::path savedData = folder.save() / "saveddata.db";
    const fs::path journal = savedData.string() + "-journal";
    handTo(journal, kNobody);
    ASSERT_EQ(::chmod(journal.c_str(), 0644), 0);
    ASSERT_TRUE(halfWrittenAlone(savedData, scratch.path())) << "no save was cut short in the file";

    const auto notices = runOnce(folder);
    ASSERT_TRUE(notices);
    ASSERT_EQ(notices->size(), 1u) << ::testing::PrintToString(*notices);
    const std::string& notice = notices->front();
    EXPECT_EQ(notice.rfind("The journal of your saved data (" + journal.string() +
                               ") cannot be used: it belongs to another user (nobody). It is left unchanged",
                           0),
              0u)
        << notice;
    EXPECT_FALSE(toldToRemove(notice)) << notice;
    const auto commands = commandsIn(notice, "together with \"");
    ASSERT_EQ(commands.size(), 1u) << notice;
    EXPECT_EQ(commands[0].rfind("mkdir ", 0), 0u) << commands[0];
    // Moved aside, the journal is still the other user's: the notice says where it then stays, and
    // that it needs handing over.
    const std::string stays = "\"" + commands[0] + "\" (it then stays as it is in ";
    const auto at = notice.find(stays);
    const auto end = notice.find(", and needs handing over to you before altrix can read it), and start altrix again.");
    ASSERT_TRUE(at != std::string::npos && end != std::string::npos && end > at) << notice;
    const fs::path place = notice.substr(at + stays.size(), end - at - stays.size());
    ASSERT_EQ(runAsOwner(commands[0]), 0);

    // Moved aside together, with nothing left at their names.
    EXPECT_FALSE(fs::exists(savedData));
    EXPECT_FALSE(fs::exists(journal));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder.save()))
        if (entry.path().filename().string().rfind("saveddata.db.aside-", 0) == 0) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0], place);
    EXPECT_TRUE(fs::exists(aside[0] / "saveddata.db-journal"));

    // Started again: nothing told, on new saved data.
    const auto again = runOnce(folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty()) << ::testing::PrintToString(*again);
    EXPECT_EQ(fitsIn(savedData), 0u);
    // What was set aside rolls back whole.
    EXPECT_EQ(fitNames(aside[0] / "saveddata.db"), writtenNames(kCutShort));
}

}  // namespace own_files_open_to_others_test
