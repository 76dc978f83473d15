// The save folder as the player's programs meet it: a second start on a folder in use says so
// and ends without writing; a folder left locked by a program that is gone is taken over; a
// folder that cannot be written (a read-only file system) or a full disk is told at start-up
// while the program runs on. The last two use a file system of their own in a private mount
// namespace and are skipped where the test may not make one.

#include "morvast/db/db.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

// What the program logs (to standard output, in debug mode) once its main window is up,
// whether or not the web API can be reached.
constexpr const char* kRunning = "ESI token validation";
const std::vector<std::string> kDebugLog{"-d", "-l", "info"};

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the folder but the logs (the running program's own) with its content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".log") continue;
        files[fs::relative(entry.path(), folder).string()] = read(entry.path());
    }
    return files;
}

std::string lockHolder(const ProgramFolder& folder) { return read(folder.save() / "altrix.lock"); }

// Starts the program with a display and waits until its main window is up.
std::unique_ptr<ChildProcess> startRunning(const ProgramFolder& folder, const std::vector<std::string>& wrapper = {}) {
    auto child = folder.start(true, kDebugLog, wrapper);
    if (!child->waitForOutput(kRunning, 90s)) {
        ADD_FAILURE() << "the program did not come up: " << child->wait(5s).describe();
        return nullptr;
    }
    return child;
}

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

}  // namespace
