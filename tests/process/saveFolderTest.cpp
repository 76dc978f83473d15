// The save folder as the player's programs meet it: a second start on a folder in use says so,
// naming the program that holds it, and ends without writing, whatever the modes of the folder
// and of its lock file; a folder that cannot be locked at all is told and no program starts; a
// folder left locked by a program that is gone is taken over; another user's key file is left
// where it is; a folder that cannot be written (a read-only file system) or a full disk is told
// at start-up while the program runs on. The last two use a file system of their own in a
// private mount namespace and are skipped where the test may not make one.

#include "morvast/db/db.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "utils/pausePoint.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::haveDisplay;
using altrix::test::kDebugLog;
using altrix::test::kRunning;
using altrix::test::snapshot;
using altrix::test::startRunning;

namespace {

std::string read(const fs::path& file) { return altrix::test::fileBytes(file); }

constexpr uid_t kNobody = 65534;

std::string lockHolder(const ProgramFolder& folder) { return read(folder.save() / "altrix.lock"); }

TEST(SaveFolder, ASecondStartOnAFolderInUseSaysSoAndWritesNothing) {
    if (!haveDisplay()) GTEST_SKIP() << "The first program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    auto first = startRunning(folder);
    ASSERT_TRUE(first);
    const std::string holder = lockHolder(folder);
    ASSERT_FALSE(holder.empty());
    const std::string pid = holder.substr(0, holder.find('\n'));
    const auto before = snapshot(folder.save());

    for (const bool withDisplay : {false, true}) {
        SCOPED_TRACE(withDisplay ? "with a display" : "without a display");
        ProcessEnd second = folder.run(withDisplay, kDebugLog);
        ASSERT_FALSE(second.timedOut) << second.describe();
        ASSERT_TRUE(second.exitStatus) << second.describe();
        EXPECT_EQ(*second.exitStatus, 1) << second.describe();
        EXPECT_NE(second.err.find("altrix is already running with the save folder " + folder.save().string() +
                                  " (process " + pid + ")"),
                  std::string::npos)
            << second.describe();
        // It stopped before its log or anything else: nothing on standard output either.
        EXPECT_EQ(second.out.find("Starting Altrix"), std::string::npos) << second.describe();
        EXPECT_EQ(snapshot(folder.save()), before);
        EXPECT_EQ(lockHolder(folder), holder);
    }
    // The first program runs on.
    EXPECT_FALSE(first->waitForOutput("no such text", 200ms));
    EXPECT_TRUE(fs::exists(folder.save() / "saveddata.db"));
}

TEST(SaveFolder, AFolderLeftLockedByAProgramThatIsGoneIsTakenOver) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    std::string crashed;
    {
        auto first = startRunning(folder);
        ASSERT_TRUE(first);
        crashed = lockHolder(folder);
    }  // killed outright: its lock file stays, naming it
    ASSERT_EQ(lockHolder(folder), crashed);
    auto next = startRunning(folder);
    ASSERT_TRUE(next);
    EXPECT_NE(lockHolder(folder), crashed);
    EXPECT_FALSE(lockHolder(folder).empty());
}

TEST(SaveFolder, TheFolderTheSavedDataAndTheLogAreTheUsersAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    fs::remove(folder.save());  // made by the program
    auto running = startRunning(folder);
    ASSERT_TRUE(running);
    auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder.save()), 0700u);
    EXPECT_EQ(mode(folder.save() / "saveddata.db"), 0600u);
    EXPECT_EQ(mode(folder.save() / ".secret"), 0600u);
    EXPECT_EQ(mode(folder.save() / "altrix.lock"), 0600u);
    EXPECT_EQ(mode(folder.save() / "settings"), 0700u);
    // The web API's response cache, made as the web API service starts.
    EXPECT_EQ(mode(folder.save() / "esi_cache"), 0600u);
    bool sawLog = false;
    for (const auto& entry : fs::directory_iterator(folder.save()))
        if (entry.path().extension() == ".log") {
            sawLog = true;
            EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
        }
    EXPECT_TRUE(sawLog);
}

// A save folder that is a file (given with -s, or the default one in the home): the program
// says so in plain words on standard error (and in a message that closes by itself here) and
// ends with status 1, without the error window, leaving the file as it was.
TEST(SaveFolder, ASaveFolderThatIsAFileIsToldAndTheProgramEnds) {
    for (const bool defaultFolder : {false, true}) {
        for (const bool withDisplay : {false, true}) {
            if (withDisplay && !haveDisplay()) continue;
            SCOPED_TRACE(std::string(defaultFolder ? "the default folder" : "a folder given with -s") +
                         (withDisplay ? ", with a display" : ", without a display"));
            ProgramFolder folder;
            folder.addGameDatabase();
            const fs::path file = defaultFolder ? folder.root() / "home" / ".altrix" : folder.save();
            fs::remove(file);
            std::ofstream(file) << "a file of the player's\n";
            folder.givesSaveFolder = !defaultFolder;
            const auto user = folder.asPlainUser();

            const ProcessEnd end = folder.start(withDisplay, kDebugLog, user)->wait(60s);
            ASSERT_FALSE(end.timedOut) << end.describe();
            ASSERT_TRUE(end.exitStatus) << end.describe();
            EXPECT_EQ(*end.exitStatus, 1) << end.describe();
            EXPECT_NE(end.err.find("Your save folder (" + file.string() +
                                   ") cannot be used: it is a file, not a folder. Move the file away, or give "
                                   "another save folder with -s."),
                      std::string::npos)
                << end.describe();
            EXPECT_EQ(end.err.find("Not a directory"), std::string::npos) << end.describe();
            EXPECT_EQ(end.err.find("The error window closed by itself."), std::string::npos) << end.describe();
            EXPECT_EQ(read(file), "a file of the player's\n");
        }
    }
}

// ---------------------------------------------------------------- a folder that cannot be written

// Whether this test may give the program a mount namespace of its own (root, or a user
// namespace where the system allows it).
bool canMountPrivately() {
    static const bool can = std::system("unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs /mnt' >/dev/null 2>&1") == 0;
    return can;
}

// A save folder as a previous run left it: saved data with the built-in characters, key file.
void runOnce(const ProgramFolder& folder) {
    auto first = startRunning(folder);
    ASSERT_TRUE(first);
}

// Starts the program in a mount namespace of its own, after the shell steps `mounts` ($S: the
// save folder, $K: `kept`, a copy of it as the previous run left it).
std::unique_ptr<ChildProcess> startWithMounts(const ProgramFolder& folder, const fs::path& kept,
                                              const std::string& mounts) {
    const std::string script = "S='" + folder.save().string() + "'; K='" + kept.string() + "'; " + mounts +
                               " && exec \"$0\" \"$@\"";
    std::vector<std::string> argv{"/usr/bin/unshare", "-m", "sh", "-c", script};
    const auto program = folder.commandLine(kDebugLog);
    argv.insert(argv.end(), program.begin(), program.end());
    return std::make_unique<ChildProcess>(argv, folder.environment(true));
}

struct Unwritable {
    const char* name;
    // The shell steps run in the program's own mount namespace before it starts ($S: the save
    // folder, $K: a copy of it as the previous run left it).
    const char* mount;
    const char* told;
};

TEST(SaveFolder, AFolderThatCannotBeWrittenIsToldAtStartUpAndTheProgramRunsOn) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (!canMountPrivately()) GTEST_SKIP() << "No private mount namespace may be made here.";
    const std::vector<Unwritable> cases{
        {"a read-only file system", "mount --bind \"$S\" \"$S\" && mount -o remount,bind,ro \"$S\"",
         "cannot be written: it is read-only. altrix works read-only: nothing you change in this session will be "
         "saved."},
        {"a full disk",
         "mount -t tmpfs -o size=16m tmpfs \"$S\" && cp -a \"$K\"/. \"$S\"/ && "
         "(dd if=/dev/zero of=\"$S\"/filler bs=4k >/dev/null 2>&1; true)",
         "cannot be written: the disk is full. Changes you make are not saved until there is room again."},
        // The shell's limit in its own blocks (512 bytes in sh): 16 KiB, less than the check of
        // the folder writes, while the program itself ignores SIGXFSZ.
        {"a file-size limit", "ulimit -f 32",
         "cannot be written: altrix was started with a file-size limit too small for its files. Changes you make "
         "are not saved while that limit holds. Start altrix from a new shell that has no file-size limit (where "
         "\"ulimit -f\" says \"unlimited\")."},
    };
    for (const auto& unwritable : cases) {
        SCOPED_TRACE(unwritable.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        runOnce(folder);
        const fs::path kept = folder.root() / "kept";
        fs::copy(folder.save(), kept, fs::copy_options::recursive);
        const auto saved = read(folder.save() / "saveddata.db");

        auto child = startWithMounts(folder, kept, unwritable.mount);
        // It runs on, having told why nothing is saved.
        ASSERT_TRUE(child->waitForOutput(kRunning, 90s)) << child->wait(5s).describe();
        ProcessEnd end = child->wait(0ms);  // ended here, after it came up
        EXPECT_NE(end.err.find("Your save folder (" + folder.save().string() + ") " + unwritable.told),
                  std::string::npos)
            << end.describe();
        // The saved data outside the namespace is as the previous run left it.
        EXPECT_EQ(read(folder.save() / "saveddata.db"), saved);
    }
}

// Only the top of the save folder cannot be written (its logs and settings/ still can): the
// program says that nothing is saved, and that holds: it writes no log and changes no
// settings file.
TEST(SaveFolder, WithOnlyTheTopReadOnlyNothingIsWrittenAsTold) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (!canMountPrivately()) GTEST_SKIP() << "No private mount namespace may be made here.";
    ProgramFolder folder;
    folder.addGameDatabase();
    runOnce(folder);
    const fs::path kept = folder.root() / "kept";
    fs::copy(folder.save(), kept, fs::copy_options::recursive);
    // The logs and the settings files as the last run left them.
    auto contents = [](const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && (entry.path().extension() == ".log" || entry.path().parent_path() == root / "settings"))
                files[fs::relative(entry.path(), root).string()] = read(entry.path());
        return files;
    };
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(kept))
        if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
    ASSERT_FALSE(logs.empty());
    ASSERT_TRUE(fs::is_directory(kept / "settings"));
    const auto before = contents(kept);

    // The top read-only; the logs and settings/ of the copy, which stay writable, bound over it.
    std::string mounts = "mount --bind \"$S\" \"$S\" && mount -o remount,bind,ro \"$S\" && "
                         "mount --bind \"$K/settings\" \"$S/settings\"";
    for (const auto& log : logs) mounts += " && mount --bind \"$K/" + log + "\" \"$S/" + log + "\"";
    auto child = startWithMounts(folder, kept, mounts);
    ASSERT_TRUE(child->waitForOutput(kRunning, 90s)) << child->wait(5s).describe();
    ProcessEnd end = child->wait(0ms);
    EXPECT_NE(end.err.find("nothing you change in this session will be saved"), std::string::npos) << end.describe();
    EXPECT_EQ(contents(kept), before) << "a log or settings file was written";
}

// ---------------------------------------------------------------- what the player made read-only

struct MadeReadOnly {
    const char* name;
    // The save folder: the default one in the home folder (which the program takes as its own
    // and makes private), else one given with -s.
    bool defaultFolder;
    bool previousRun;  // the folder as a previous run left it, else empty
    // Steps on the save folder ($S), run as root before the folder is handed to the user.
    std::string make;
    // What standard error tells before and after the save folder's name.
    std::string toldBefore;
    std::string toldAfter;
    // Paths under the save folder ("" for the folder itself) with the mode each keeps.
    std::vector<std::pair<std::string, unsigned>> modes;
};

// Run by a user who is not root: the program starts, comes up, is ended by SIGTERM (which
// stores the session as Quit does) and ends with status 0; every file keeps its bytes and the
// files and folders the player made read-only keep their modes.
TEST(SaveFolder, WhatThePlayerMadeReadOnlyKeepsItsModeAndBytes) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    const std::string readOnlyFolder =
        ") cannot be written: writing to it is not permitted. altrix works read-only: nothing you change in this "
        "session will be saved.";
    const std::string readOnlyFile =
        "/saveddata.db) cannot be written: it is read-only. altrix works read-only: nothing you change in this "
        "session will be saved.";
    const std::vector<MadeReadOnly> cases{
        {"the default save folder", true, true, "chmod 0555 \"$S\"", "Your save folder (", readOnlyFolder,
         {{"", 0555}}},
        {"a save folder given with -s", false, true, "chmod 0555 \"$S\"", "Your save folder (", readOnlyFolder,
         {{"", 0555}}},
        {"an empty default save folder", true, false, "mkdir \"$S\" && chmod 0555 \"$S\"",
         "Your save folder (", readOnlyFolder, {{"", 0555}}},
        {"an empty save folder given with -s", false, false, "chmod 0555 \"$S\"",
         "Your save folder (", readOnlyFolder, {{"", 0555}}},
        {"the saved data", true, true, "chmod 0444 \"$S/saveddata.db\"", "Your saved data (", readOnlyFile,
         {{"saveddata.db", 0444}}},
        {"the settings folder", true, true, "chmod 0555 \"$S/settings\"", "Your settings folder (",
         "/settings) cannot be written: writing to it is not permitted. Settings you change in this session are "
         "not saved.",
         {{"settings", 0555}}},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path save = made.defaultFolder ? folder.root() / "home" / ".altrix" : folder.save();
        folder.givesSaveFolder = !made.defaultFolder;
        auto start = [&](const std::vector<std::string>& wrapper) { return startRunning(folder, wrapper); };
        if (made.defaultFolder) fs::remove(folder.save());
        if (made.previousRun) {
            ASSERT_TRUE(start({}));
        }
        ASSERT_EQ(std::system(("S='" + save.string() + "'; " + made.make).c_str()), 0) << made.make;
        const auto user = folder.asPlainUser();
        const auto before = snapshot(save);

        auto child = start(user);
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        ASSERT_TRUE(end.exitStatus) << end.describe();
        EXPECT_EQ(*end.exitStatus, 0) << end.describe();
        EXPECT_NE(end.err.find(made.toldBefore + save.string() + made.toldAfter), std::string::npos) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        for (const auto& [path, mode] : made.modes)
            EXPECT_EQ(altrix::test::modeOf(path.empty() ? save : save / path), mode) << std::oct << path;
        EXPECT_EQ(snapshot(save), before);
    }
}

// The key file another program left readable to others is made the player's alone, in a save
// folder of the player's choosing too (which itself keeps the mode the player gave it).
TEST(SaveFolder, AKeyFileOpenToOthersIsMadeTheUsersAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    runOnce(folder);
    if (HasFatalFailure()) return;
    const auto user = folder.asPlainUser();
    ASSERT_EQ(chmod((folder.save() / ".secret").c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.save().c_str(), 0755), 0);
    const std::string key = read(folder.save() / ".secret");
    auto child = startRunning(folder, user);
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(altrix::test::modeOf(folder.save() / ".secret"), 0600u);
    EXPECT_EQ(read(folder.save() / ".secret"), key);
    EXPECT_EQ(altrix::test::modeOf(folder.save()), 0755u);
}

// ---------------------------------------------------------------- what stands at the program's names

// A key file that holds no key (text, or nothing) stops no start: the player is told in plain
// words, the file is kept beside as damaged saved data is, and a new key takes its place.
TEST(SaveFolder, AKeyFileWithoutAValidKeyIsToldSetAsideAndReplaced) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const std::string content : {"not a key\n", ""}) {
        SCOPED_TRACE(testing::PrintToString(content));
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path key = folder.save() / ".secret";
        std::ofstream(key) << content;
        auto child = startRunning(folder, folder.asPlainUser());
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder.save()))
            if (entry.path().filename().string().rfind(".secret.damaged-", 0) == 0) copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u) << end.describe();
        EXPECT_EQ(read(copies[0]), content);
        EXPECT_NE(end.err.find("Your key file (" + key.string() + ") holds no valid key. It is kept unchanged as " +
                               copies[0].string() + ", and altrix made a new key. Characters you had signed in to "
                               "must be signed in again, and a proxy password must be given again."),
                  std::string::npos)
            << end.describe();
        EXPECT_EQ(end.err.find("Fernet"), std::string::npos) << end.describe();
        EXPECT_EQ(read(key).size(), 44u);
        EXPECT_EQ(altrix::test::modeOf(key), 0600u);
    }
}

// A lock file that is a link (to a file of the player's, or to nothing) still keeps a second
// program off the folder, which is told so; the link and what it leads to are left alone.
TEST(SaveFolder, ALockThatIsALinkStillKeepsASecondProgramOut) {
    if (!haveDisplay()) GTEST_SKIP() << "The first program needs a display (run under xvfb-run).";
    for (const bool toAFile : {true, false}) {
        SCOPED_TRACE(toAFile ? "a link to a file" : "a link to nothing");
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path target = folder.root() / "home" / "notes.txt";
        if (toAFile) std::ofstream(target) << "the player's notes\n";
        fs::create_symlink(target, folder.save() / "altrix.lock");
        const auto user = folder.asPlainUser();
        auto first = startRunning(folder, user);
        ASSERT_TRUE(first);
        const auto before = snapshot(folder.save());

        const ProcessEnd second = folder.start(true, kDebugLog, user)->wait(60s);
        ASSERT_FALSE(second.timedOut) << second.describe();
        EXPECT_EQ(second.exitStatus, std::optional<int>(1)) << second.describe();
        EXPECT_NE(second.err.find("altrix is already running with the save folder " + folder.save().string() +
                                  ". Use that window"),
                  std::string::npos)
            << second.describe();
        EXPECT_EQ(snapshot(folder.save()), before);
        EXPECT_TRUE(fs::is_symlink(folder.save() / "altrix.lock"));
        EXPECT_EQ(fs::exists(target), toAFile);
        if (toAFile) {
            EXPECT_EQ(read(target), "the player's notes\n");
        }
        // The first program runs on, and ends as it should.
        first->sendSignal(SIGTERM);
        EXPECT_EQ(first->wait(60s).exitStatus, std::optional<int>(0));
    }
}

// The files the program makes through a link to nothing (saved data, the web API's cache) are
// made where the link leads, and are the user's alone there as well.
TEST(SaveFolder, FilesMadeThroughALinkToNothingAreTheUsersAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    const fs::path elsewhere = folder.root() / "home" / "elsewhere";
    fs::create_directories(elsewhere);
    for (const char* name : {"saveddata.db", "esi_cache"}) fs::create_symlink(elsewhere / name, folder.save() / name);
    const auto user = folder.asPlainUser();
    // The usual mask, under which a file made without care is open to others.
    const mode_t mask = ::umask(022);
    auto child = startRunning(folder, user);
    ::umask(mask);
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    for (const char* name : {"saveddata.db", "esi_cache"}) {
        EXPECT_TRUE(fs::exists(elsewhere / name)) << name;
        EXPECT_TRUE(fs::is_symlink(folder.save() / name)) << name;
    }
    for (const auto& entry : fs::directory_iterator(elsewhere))
        EXPECT_EQ(altrix::test::modeOf(entry.path()), 0600u) << entry.path();
}

// The save folder looked at by the test, opened to its owner for the moment when it has
// `mode` (a test that is not root could not list a folder of mode 0300).
std::map<std::string, std::string> lookInto(const fs::path& save, unsigned mode) {
    if (!mode) return snapshot(save);
    EXPECT_EQ(::chmod(save.c_str(), 0700), 0);
    auto files = snapshot(save);
    EXPECT_EQ(::chmod(save.c_str(), mode), 0);
    return files;
}

// Another user, who is not root, besides the one the program runs as: the wrapper that runs
// the program as that user.
const std::vector<std::string> kAnotherUser{"/usr/bin/setpriv", "--reuid=4242", "--regid=4242", "--clear-groups"};

// A lock file the user may not write (one made read-only, or another user's), in the folder as
// made or in one the user may write but not list (0300), still keeps a second program off the
// folder. The second is told which program holds it: the first, never the number of a process
// that is gone which the file holds (the first could not write its own there). The file is left
// as it was, and the first ends as it should on SIGTERM.
TEST(SaveFolder, ALockFileTheUserCannotWriteStillKeepsASecondProgramOut) {
    if (!haveDisplay()) GTEST_SKIP() << "The first program needs a display (run under xvfb-run).";
    struct Case {
        const char* name;
        bool anotherUsers;
        unsigned folderMode;  // 0: as the folder was made
    };
    const Case cases[] = {
        {"a read-only lock file of the user's", false, 0},
        {"another user's lock file", true, 0},
        {"a read-only lock file of the user's, in a folder the user may not list", false, 0300},
        {"another user's lock file, in a folder the user may not list", true, 0300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUsers && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] another user's file needs the test to run as root" << std::endl;
            continue;
        }
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path lock = folder.save() / "altrix.lock";
        const std::string gone = "999999\n";
        std::ofstream(lock) << gone;
        ASSERT_EQ(::chmod(lock.c_str(), c.anotherUsers ? 0644 : 0444), 0);
        const auto user = folder.asPlainUser();
        // Made the test's own (root's) again: the program's user may read it, not write it.
        if (c.anotherUsers) {
            ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
        }
        if (c.folderMode) {
            ASSERT_EQ(::chmod(folder.save().c_str(), c.folderMode), 0);
        }
        struct stat lockBefore {};
        ASSERT_EQ(::stat(lock.c_str(), &lockBefore), 0);

        auto first = startRunning(folder, user);
        ASSERT_TRUE(first);
        const auto before = lookInto(folder.save(), c.folderMode);
        const ProcessEnd second = folder.start(true, kDebugLog, user)->wait(60s);
        ASSERT_FALSE(second.timedOut) << second.describe();
        EXPECT_EQ(second.exitStatus, std::optional<int>(1)) << second.describe();
        EXPECT_NE(second.err.find("altrix is already running with the save folder " + folder.save().string() +
                                  " (process " + std::to_string(first->pid()) + "). Use that window"),
                  std::string::npos)
            << second.describe();
        EXPECT_EQ(second.err.find("999999"), std::string::npos) << second.describe();
        EXPECT_EQ(second.out.find("Starting Altrix"), std::string::npos) << second.describe();
        EXPECT_EQ(lookInto(folder.save(), c.folderMode), before);
        struct stat lockAfter {};
        ASSERT_EQ(::stat(lock.c_str(), &lockAfter), 0);
        EXPECT_EQ(lockAfter.st_mode, lockBefore.st_mode);
        EXPECT_EQ(lockAfter.st_uid, lockBefore.st_uid);
        EXPECT_EQ(read(lock), gone);
        // The first program runs on, and ends as it should.
        first->sendSignal(SIGTERM);
        EXPECT_EQ(first->wait(60s).exitStatus, std::optional<int>(0));
        if (c.folderMode) {
            EXPECT_EQ(altrix::test::modeOf(folder.save()), c.folderMode);
        }
    }
}

// Where no lock at all can be taken (the folder may not be listed, and at the lock file's name
// stands another user's file the user may not open, or a link), no program starts, rather than
// two: the start says so in plain words and ends with status 1 without writing anything.
TEST(SaveFolder, AFolderThatCannotBeLockedIsToldAndNoProgramStarts) {
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const fs::path& lock, const fs::path& home)> place;
        std::function<void(const fs::path& lock)> afterHandOver;
    };
    const Case cases[] = {
        {"another user's lock file the user may not open", true,
         [](const fs::path& lock, const fs::path&) { std::ofstream(lock) << "another user's\n"; },
         [](const fs::path& lock) {
             ASSERT_EQ(::chown(lock.c_str(), 4242, 4242), 0);
             ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
         }},
        {"a link to a file of the user's", false,
         [](const fs::path& lock, const fs::path& home) {
             std::ofstream(home / "notes.txt") << "the player's notes\n";
             fs::create_symlink(home / "notes.txt", lock);
         },
         [](const fs::path&) {}},
    };
    const bool withDisplay = haveDisplay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] another user's file needs the test to run as root" << std::endl;
            continue;
        }
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path lock = folder.save() / "altrix.lock";
        c.place(lock, folder.root() / "home");
        const auto user = folder.asPlainUser();
        c.afterHandOver(lock);
        ASSERT_EQ(::chmod(folder.save().c_str(), 0300), 0);
        const auto before = lookInto(folder.save(), 0300);

        const ProcessEnd end = folder.start(withDisplay, kDebugLog, user)->wait(60s);
        ASSERT_FALSE(end.timedOut) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(1)) << end.describe();
        EXPECT_NE(end.err.find("altrix cannot lock the save folder " + folder.save().string() +
                               ": the folder cannot be read, and " + lock.string() +
                               " can be neither opened nor made. Without the lock it cannot keep a second altrix "
                               "off the folder, so it does not start."),
                  std::string::npos)
            << end.describe();
        EXPECT_EQ(end.out.find("Starting Altrix"), std::string::npos) << end.describe();
        EXPECT_EQ(end.err.find("The error window closed by itself."), std::string::npos) << end.describe();
        EXPECT_EQ(lookInto(folder.save(), 0300), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.save() / ".secret")));
        EXPECT_EQ(altrix::test::modeOf(folder.save()), 0300u);
    }
}

// A key file of another user (left in the folder when it was handed over, its mode 0600) is
// not the program's to read or move: the folder owner's start leaves it byte for byte where it
// is (no copy set aside, no key of its own written there), says whose it is and to remove it,
// uses a key for this run only, and ends as it should on SIGTERM.
TEST(SaveFolder, AnotherUsersKeyFileIsLeftWhereItIsAndTold) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    ProgramFolder folder;
    folder.addGameDatabase();
    const auto owner = folder.asPlainUser();
    {
        auto ownersRun = startRunning(folder, owner);
        ASSERT_TRUE(ownersRun);
        ownersRun->sendSignal(SIGTERM);
        ASSERT_EQ(ownersRun->wait(60s).exitStatus, std::optional<int>(0));
    }
    // The folder handed to another user, the key file left behind.
    ASSERT_EQ(::chown(folder.save().c_str(), 4242, 4242), 0);
    const fs::path key = folder.save() / ".secret";
    const std::string keyBytes = read(key);
    ASSERT_EQ(keyBytes.size(), 44u);
    struct stat keyBefore {};
    ASSERT_EQ(::lstat(key.c_str(), &keyBefore), 0);

    auto child = startRunning(folder, kAnotherUser);
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_NE(end.err.find("Your key file (" + key.string() +
                           ") cannot be used: it belongs to another user (nobody). It is left unchanged, and altrix "
                           "uses a key for this run only."),
              std::string::npos)
        << end.describe();
    // The key may be the player's own from their other account: handed over or moved aside, never removed.
    EXPECT_NE(end.err.find("Do not remove it: it may hold the key to your sign-ins and your proxy password. Ask the "
                           "administrator to hand it over to you (\"sudo chown 4242 " + key.string() + "\"), or move it aside"),
              std::string::npos)
        << end.describe();
    const auto told = end.err.find("Your key file (" + key.string() + ")");
    ASSERT_NE(told, std::string::npos) << end.describe();
    const std::string keyNotice = end.err.substr(told, end.err.find('\n', told) - told);
    EXPECT_EQ(keyNotice.find("Remove it"), std::string::npos) << keyNotice;
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    EXPECT_EQ(read(key), keyBytes);
    struct stat keyAfter {};
    ASSERT_EQ(::lstat(key.c_str(), &keyAfter), 0);
    EXPECT_EQ(keyAfter.st_ino, keyBefore.st_ino);
    EXPECT_EQ(keyAfter.st_uid, keyBefore.st_uid);
    EXPECT_EQ(keyAfter.st_mode, keyBefore.st_mode);
    for (const auto& entry : fs::directory_iterator(folder.save()))
        EXPECT_NE(entry.path().filename().string().rfind(".secret.", 0), 0u) << entry.path();
}

// ---------------------------------------------------------------- the folder by its real path

// Every file and folder below `folder` (relative names).
std::set<std::string> everythingIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// The save folder given through the player's own link, which is turned to another folder of the
// player's once start-up has looked at the save folder: the program goes on in the folder it
// looked at. Its key, lock, saved data, log and settings (those written at the end too) lie
// there; nothing of the session lands where the link now leads.
TEST(SaveFolder, ALinkTurnedOnceTheFolderIsLookedAtLeadsNothingElsewhere) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder(true);
    folder.addGameDatabase();
    const fs::path home = folder.root() / "home";
    const fs::path real = home / "real", elsewhere = home / "elsewhere", link = home / "fits";
    fs::create_directory(real);
    fs::create_directory(elsewhere);
    fs::create_directory_symlink("real", link);
    const auto user = folder.asPlainUser();
    folder.givesSaveFolder = false;
    auto env = folder.environment(true);
    env[altrix::kPauseAtVariable] = "save-folder-judged";
    std::vector<std::string> extra{"-s", link.string()};
    extra.insert(extra.end(), kDebugLog.begin(), kDebugLog.end());
    ChildProcess child(folder.commandLine(extra, user), env);
    ASSERT_TRUE(child.waitUntilStopped(60s)) << child.wait(5s).describe();
    // The player's link, turned (by root: made again, the player's as before).
    fs::remove(link);
    fs::create_directory_symlink("elsewhere", link);
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
    }
    child.sendSignal(SIGCONT);
    ASSERT_TRUE(child.waitForOutput(kRunning, 90s)) << child.wait(5s).describe();
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.err.find("Your "), std::string::npos) << end.describe();
    EXPECT_EQ(everythingIn(elsewhere), std::set<std::string>{}) << end.describe();
    const auto made = everythingIn(real);
    for (const char* name : {".secret", "altrix.lock", "saveddata.db", "esi_cache", "settings/localeSettings"})
        EXPECT_TRUE(made.count(name)) << name << " is not in " << real << "\n" << end.describe();
    EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const std::string& name) {
        return name.rfind("altrix_debug_", 0) == 0;
    })) << "no log in " << real;
}

// ---------------------------------------------------------------- in a user namespace

// The wrapper that starts the program as `player` (through setpriv where the test runs as root)
// in a user namespace that maps the player alone, as `unshare --user --map-current-user` makes
// it; none where the system lets no plain user make one.
std::optional<std::vector<std::string>> inUserNamespaceAs(uid_t player) {
    std::vector<std::string> wrapper;
    if (::geteuid() == 0)
        wrapper = {"/usr/bin/setpriv", "--reuid=" + std::to_string(player), "--regid=" + std::to_string(player),
                   "--clear-groups"};
    wrapper.insert(wrapper.end(), {"/usr/bin/unshare", "--user", "--map-current-user"});
    std::vector<std::string> probe = wrapper;
    probe.push_back("/bin/true");
    if (ChildProcess(probe).wait(30s).exitStatus != std::optional<int>(0)) return std::nullopt;
    return wrapper;
}

constexpr const char* kNoUserNamespace = "This system lets no plain user make a user namespace (unshare --user).";

// Started in a user namespace that maps the player alone (`unshare --user --map-current-user
// altrix`), where root's folders show as the kernel's overflow user: the private save folder in
// the player's home is the player's and used, whether the player is that overflow user
// ("nobody", mapped as itself) or a user of another number; a save folder in a folder open to
// all is refused there as anywhere. The players other than the test's own user need a test run
// by root.
TEST(SaveFolder, InAUserNamespaceThePlayersFolderIsUsedAndAnOpenOneIsNot) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    const bool root = ::geteuid() == 0;
    const std::vector<uid_t> players = root ? std::vector<uid_t>{kNobody, 4242}
                                            : std::vector<uid_t>{::geteuid()};
    for (const uid_t player : players) {
        const auto wrapper = inUserNamespaceAs(player);
        if (!wrapper) GTEST_SKIP() << kNoUserNamespace;
        for (const bool open : {false, true}) {
            SCOPED_TRACE("user " + std::to_string(player) + (open ? ", a save folder in a folder open to all"
                                                                  : ", the save folder in the home"));
            ProgramFolder folder;
            folder.addGameDatabase();
            const fs::path home = folder.root() / "home";
            const fs::path save = open ? home / "open" / "fits" : home / ".altrix";
            if (open) fs::create_directories(save);
            for (const auto& entry : fs::recursive_directory_iterator(home)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), player, player), 0) << entry.path();
            }
            ASSERT_EQ(::chown(home.c_str(), player, player), 0);
            ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
            if (open) {
                ASSERT_EQ(::chmod((home / "open").c_str(), 0777), 0);
            }
            folder.givesSaveFolder = false;
            std::vector<std::string> extra = kDebugLog;
            if (open) extra.insert(extra.end(), {"-s", save.string()});
            auto child = startRunning(folder, *wrapper, extra);
            ASSERT_TRUE(child);
            child->sendSignal(SIGTERM);
            const ProcessEnd end = child->wait(60s);
            EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
            const std::string refused = "Your save folder (" + save.string() + ") is not used";
            if (open) {
                EXPECT_NE(end.err.find(refused + ": other users can change it (others may write to " +
                                       (home / "open").string() + ")"),
                          std::string::npos)
                    << end.describe();
                EXPECT_EQ(everythingIn(save), std::set<std::string>{});
            } else {
                EXPECT_EQ(end.err.find(refused), std::string::npos) << end.describe();
                EXPECT_TRUE(fs::is_regular_file(save / "saveddata.db")) << end.describe();
                EXPECT_TRUE(fs::is_regular_file(save / "settings" / "localeSettings")) << end.describe();
            }
        }
    }
}

// Started in a user namespace that maps the player alone, where another user's folders and
// links show as the kernel's overflow user, as root's do (the test, run as root, makes them; the
// player is a user who is not root): the player's save folder given through that user's link in
// a sticky folder (as the temporary folder), leading to a folder of theirs with settings in it;
// a settings folder of theirs in the player's own save folder. (The player's private folder in a
// folder of theirs is used: the session holds it, see the test that follows.) None is used: each is told, and what the other user left, and the player's folder,
// stay as they were.
TEST(SaveFolder, InAUserNamespaceAnotherUsersFoldersAndLinksAreNotUsed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Another user's folders and links need the test to run as root.";
    constexpr uid_t kPlayer = 4242;
    const auto wrapper = inUserNamespaceAs(kPlayer);
    if (!wrapper) GTEST_SKIP() << kNoUserNamespace;
    const passwd* overflow = ::getpwuid(kNobody);
    const std::string unmapped = "a user this user namespace does not map (shown as " +
                                 std::string(overflow ? overflow->pw_name : std::to_string(kNobody)) + ")";
    auto make = [](const fs::path& folder, uid_t owner, mode_t mode) {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0) << folder;
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
    };
    // Their settings, which would have the pages of File > Export All Fittings to HTML written
    // over the player's notes.
    auto theirSettings = [&](const fs::path& folder, const fs::path& home) {
        make(folder / "settings", kNobody, 0755);
        const fs::path file = folder / "settings" / "altrixServiceHTMLExportSettings";
        std::ofstream(file) << nlohmann::json{{"path", (home / "docs" / "notes.txt").string()}, {"minimal", false}};
        EXPECT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    };
    struct Case {
        const char* name;
        // Makes the case's folders in the program folder `root`; the save folder given with -s
        // (none: the default one in the home).
        std::function<std::optional<fs::path>(const fs::path& root)> setUp;
        // What is told, in parts; the folder left as it was.
        std::function<std::vector<std::string>(const fs::path& root)> told;
        const char* left;
    };
    const Case cases[] = {
        {"another user's link in a sticky folder, to a folder of theirs",
         [&](const fs::path& root) {
             make(root / "tmp", 0, 01777);
             make(root / "theirs", kNobody, 0755);
             theirSettings(root / "theirs", root / "home");
             fs::create_directory_symlink(root / "theirs", root / "tmp" / "fits");
             EXPECT_EQ(::lchown((root / "tmp" / "fits").c_str(), kNobody, kNobody), 0);
             return std::optional(root / "tmp" / "fits");
         },
         [&](const fs::path& root) {
             return std::vector<std::string>{"Your save folder (" + (root / "tmp" / "fits").string() + ") is not used",
                                             unmapped + " owns " + (root / "tmp" / "fits").string()};
         },
         "theirs"},
        {"a settings folder of another user's in the player's own save folder",
         [&](const fs::path& root) {
             make(root / "home" / ".altrix", kPlayer, 0700);
             theirSettings(root / "home" / ".altrix", root / "home");
             return std::optional<fs::path>();
         },
         [&](const fs::path& root) {
             return std::vector<std::string>{"Your settings folder (" + (root / "home" / ".altrix" / "settings").string() +
                                             ") cannot be used: it belongs to " + unmapped};
         },
         "home/.altrix/settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path root = folder.root(), home = root / "home";
        make(home, kPlayer, 0755);
        make(home / "docs", kPlayer, 0755);
        std::ofstream(home / "docs" / "notes.txt") << "the player's notes\n";
        const auto save = c.setUp(root);
        const auto before = snapshot(root / c.left);
        const auto namesBefore = everythingIn(root / c.left);
        folder.givesSaveFolder = false;
        std::vector<std::string> extra = kDebugLog;
        if (save) extra.insert(extra.end(), {"-s", save->string()});
        auto child = startRunning(folder, *wrapper, extra);
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        for (const auto& part : c.told(root))
            EXPECT_NE(end.err.find(part), std::string::npos) << part << "\n" << end.describe();
        EXPECT_EQ(snapshot(root / c.left), before);
        EXPECT_EQ(everythingIn(root / c.left), namesBefore);
        EXPECT_EQ(read(home / "docs" / "notes.txt"), "the player's notes\n");
    }
}

// Started in a user namespace that maps the player alone, as a shell starts it, the player's
// private save folder two or three levels below a folder of another user's (`bobs/mine/save`,
// `bobs/mine/fits/save`; the test, run as root, makes them) is used: the session holds the
// folder it judged. During the session that user moves `mine` aside and puts a folder of theirs
// at its name, with the rest of the path and a settings folder all may write to (or the player
// moves their own save folder aside and makes a new one at its name). The settings stored as the
// session ends (SIGTERM) are written nowhere: nothing is made in what stands at the name, the
// player's folder keeps what it had, the loss is told once, naming the folder, and the program
// ends with status 0.
TEST(SaveFolder, InAUserNamespaceAFolderPutAtTheSaveFoldersNameGetsNothing) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Another user's folders need the test to run as root.";
    constexpr uid_t kPlayer = 4242;
    const auto wrapper = inUserNamespaceAs(kPlayer);
    if (!wrapper) GTEST_SKIP() << kNoUserNamespace;
    auto make = [](const fs::path& folder, uid_t owner, mode_t mode) {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0) << folder;
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
    };
    struct Case {
        const char* name;
        const char* below;  // the save folder, below `bobs/mine`
        bool byThePlayer;   // the player moves the save folder itself, else the other user `mine`
    };
    const Case cases[] = {
        {"two levels down, replaced by the other user", "save", false},
        {"three levels down, replaced by the other user", "fits/save", false},
        {"two levels down, moved aside by the player", "save", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path bobs = folder.root() / "bobs", mine = bobs / "mine", save = mine / c.below;
        make(bobs, kNobody, 0755);
        make(mine, kPlayer, 0755);
        for (fs::path level = save; level != mine; level = level.parent_path()) make(level, kPlayer, 0700);
        make(folder.root() / "home", kPlayer, 0755);
        folder.givesSaveFolder = false;
        std::vector<std::string> extra = kDebugLog;
        extra.insert(extra.end(), {"-s", save.string()});
        auto child = startRunning(folder, *wrapper, extra);
        ASSERT_TRUE(child);
        ASSERT_TRUE(fs::is_regular_file(save / "saveddata.db"));
        const auto held = everythingIn(save);

        // The folder put at the name: the rest of the path, and a settings folder, all may write to.
        const fs::path moved = c.byThePlayer ? save : mine;
        const fs::path aside = moved.parent_path() / (moved.filename().string() + ".aside");
        fs::rename(moved, aside);
        const uid_t theirs = c.byThePlayer ? kPlayer : kNobody;
        for (fs::path level = save / "settings"; level != moved.parent_path(); level = level.parent_path())
            make(level, theirs, 0777);
        const fs::path heldNow = aside / fs::relative(save, moved);

        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        ASSERT_FALSE(end.timedOut) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(everythingIn(save), std::set<std::string>{"settings"}) << end.describe();
        // The player's folder, wherever it went, lost nothing it held.
        const auto kept = everythingIn(heldNow);
        for (const auto& name : held) EXPECT_TRUE(kept.count(name)) << name;
        const std::string told = "Your save folder (" + save.string() +
                                 ") was moved or replaced during this session: nothing more is saved there";
        const auto first = end.err.find(told);
        EXPECT_NE(first, std::string::npos) << end.describe();
        if (first != std::string::npos) EXPECT_EQ(end.err.find(told, first + 1), std::string::npos) << end.describe();
    }
}

// Notices of start-up (here two: a key file that holds no key, a jargon file that cannot be
// read) show one box after another over the main window; the end of the session while they
// wait for their OK ends the program in order, with status 0.
TEST(SaveFolder, TheEndOfTheSessionWhileStartUpNoticesWaitEndsInOrder) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    std::ofstream(folder.save() / ".secret") << "not a key\n";
    std::ofstream(folder.save() / "user_jargon.yaml") << "the player's jargon\n";
    ASSERT_EQ(::chmod((folder.save() / "user_jargon.yaml").c_str(), 0), 0);
    const auto user = folder.asPlainUser();
    auto env = folder.environment(true);
    env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";  // the boxes wait for their OK
    ChildProcess child(folder.commandLine(kDebugLog, user), env);
    ASSERT_TRUE(child.waitForOutput(kRunning, 90s)) << child.wait(5s).describe();
    // The window and its first box up, and waiting.
    ASSERT_TRUE(child.waitUntilIdle(1500ms, 60s)) << child.wait(5s).describe();
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    ASSERT_FALSE(end.timedOut) << end.describe();
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_NE(end.err.find("Your key file ("), std::string::npos) << end.describe();
    EXPECT_NE(end.err.find("Your jargon file ("), std::string::npos) << end.describe();
}

// A box that start-up shows in place of the main window gives way to the end of the session
// as the main window does: SIGTERM (a logout), SIGHUP and SIGINT end the program with status 0
// while the box waits for its OK (it does not close by itself here), and a signal that came
// during start-up's work ends it before the box shows. The boxes: "altrix is already running"
// and the error window of a failed start.
TEST(SaveFolder, AStartUpBoxGivesWayToTheEndOfTheSession) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    struct Box {
        const char* name;
        bool folderInUse;  // else no game database: the start fails
        const char* told;  // on standard error, before the box shows
    };
    const Box boxes[] = {{"the folder in use", true, "altrix is already running with the save folder"},
                         {"a failed start", false, "cannot be opened"}};
    for (const Box& box : boxes) {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT, 0}) {
            SCOPED_TRACE(std::string(box.name) + ", " + (signal ? strsignal(signal) : "SIGTERM during start-up"));
            ProgramFolder folder(true);
            if (box.folderInUse) folder.addGameDatabase();
            const auto user = folder.asPlainUser();
            std::unique_ptr<ChildProcess> first;
            if (box.folderInUse) {
                first = startRunning(folder, user);
                ASSERT_TRUE(first);
            }
            auto env = folder.environment(true);
            env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";  // the box waits for its OK
            if (!signal) env[altrix::kPauseAtVariable] = "start-up";
            ChildProcess second(folder.commandLine(kDebugLog, user), env);
            if (signal) {
                // Told, the box up and waiting.
                ASSERT_TRUE(second.waitUntilIdle(1500ms, 60s)) << second.wait(5s).describe();
                second.sendSignal(signal);
            } else {
                ASSERT_TRUE(second.waitUntilStopped(60s)) << second.wait(5s).describe();
                second.sendSignal(SIGTERM);
                second.sendSignal(SIGCONT);
            }
            const ProcessEnd end = second.wait(30s);
            ASSERT_FALSE(end.timedOut) << end.describe();
            EXPECT_FALSE(end.signal) << end.describe();
            EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
            EXPECT_NE(end.err.find(box.told), std::string::npos) << end.describe();
            EXPECT_NE(end.err.find("Closing on signal " + std::to_string(signal ? signal : SIGTERM)), std::string::npos)
                << end.describe();
            if (first) {
                first->sendSignal(SIGTERM);
                EXPECT_EQ(first->wait(60s).exitStatus, std::optional<int>(0));
            }
        }
    }
}

}  // namespace
