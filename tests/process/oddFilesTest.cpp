// The real program, run by a user who is not root, with something other than a usable file at
// a name it reads or writes in the save folder: a pipe, a folder, a link that leads round in a
// loop, a file the user may not read, a link to /dev/zero, a file far too large, a link where
// only a file will do (at a journal's name). Whatever stands there, the program comes up (no
// wait on a pipe), says in plain words on standard error (and in the window, from the same
// notices) what is wrong and what it did, never brings the error window, ends in order on
// SIGTERM, and the saved data the player had is kept.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/logDate.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace odd_files_test {

// What is made at the name, and what the program is to say of it.
struct Odd {
    const char* name;
    std::function<void(const fs::path&)> make;  // given the path at the name, where nothing is
    fs::file_type type;                         // what stands there (not following a link)
    std::string why;                            // the reason told, for a file that is read
    std::string whyWritten;                     // for a file that is written (the log)
    std::uintmax_t size = 0;                    // the size of a regular file
};

const std::string kPlayersBytes = "the player's bytes\n";

const Odd kPipe{"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo,
                "it is a pipe, not a file", "it is a pipe, not a file"};
const Odd kFolder{"a folder",
                  [](const fs::path& p) {
                      fs::create_directories(p / "inside");
                      std::ofstream(p / "inside" / "note") << kPlayersBytes;
                  },
                  fs::file_type::directory, "it is a folder, not a file", "it is a folder, not a file"};
const Odd kLoop{"a link loop",
                [](const fs::path& p) {
                    const fs::path other = p.string() + ".other";
                    fs::create_symlink(other.filename(), p);
                    fs::create_symlink(p.filename(), other);
                },
                fs::file_type::symlink, "it is a link that leads round in a loop, not to a file",
                "it is a link that leads round in a loop, not to a file"};
const Odd kLocked{"a file the user may not read",
                  [](const fs::path& p) {
                      std::ofstream(p) << kPlayersBytes;
                      ASSERT_EQ(::chmod(p.c_str(), 0), 0);
                  },
                  fs::file_type::regular, "you have no permission to read it", "you have no permission to write to it",
                  kPlayersBytes.size()};
const Odd kZero{"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                fs::file_type::symlink, "it is a device, not a file", "it is a device, not a file"};
// A gigabyte that takes no room on the disk.
Odd oversized(const std::string& bound) {
    return {"a file of a gigabyte",
            [](const fs::path& p) {
                std::ofstream(p) << "";
                fs::resize_file(p, std::uintmax_t{1} << 30);
            },
            fs::file_type::regular, "it is larger than " + bound, "", std::uintmax_t{1} << 30};
}

fs::file_type typeAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// What `look` finds in a file the user may have been denied: a test not run as root gives
// itself read access to its own file for the look and takes it back (root reads it as it is).
template <class Look>
auto lookInto(const fs::path& path, Look look) {
    struct stat info {};
    const bool lift = ::geteuid() != 0 && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                      (info.st_mode & S_IRUSR) == 0;
    if (lift) EXPECT_EQ(::chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR), 0) << path;
    auto found = look();
    if (lift) EXPECT_EQ(::chmod(path.c_str(), info.st_mode & 07777), 0) << path;
    return found;
}

std::size_t fitsIn(const fs::path& savedData) {
    return lookInto(savedData, [&] {
        SQLite::Database db(savedData.string(), SQLite::OPEN_READONLY);
        return static_cast<std::size_t>(db.execAndGet("SELECT count(*) FROM fits").getInt64());
    });
}

// The save folder's entries whose names begin with `prefix`.
std::vector<fs::path> entriesNamed(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// Today's log in debug mode, named as the program names it.
std::string todaysDebugLog() { return "altrix_debug_" + altrix::test::todaysLogDate() + ".log"; }

constexpr int kFits = 20;

struct Run {
    ProcessEnd end;
    fs::path save;
    fs::path at;                // the path at the name
    std::string savedDataBefore;  // the saved data's bytes before the program ran
};

// Saved data with fits, `odd` made at `name` in the save folder (over what is there), and the
// program run on it as a user who is not root: it comes up, is ended by SIGTERM, ends with
// status 0, never brings the error window, and the saved data is all there. None when it did
// not come up.
std::optional<Run> runWith(const ProgramFolder& folder, const std::string& name, const Odd& odd) {
    folder.addGameDatabase();
    const fs::path savedData = folder.save() / "saveddata.db";
    altrix::test::writeSavedDataWithFits(savedData, kFits);
    const std::string savedDataBefore = fileBytes(savedData);
    const fs::path at = folder.save() / name;
    if (fs::exists(fs::symlink_status(at))) fs::remove(at);
    odd.make(at);
    const auto user = folder.asPlainUser();

    auto child = altrix::test::startRunning(folder, user);
    if (!child) return std::nullopt;
    child->sendSignal(SIGTERM);
    Run run{child->wait(60s), folder.save(), at, savedDataBefore};
    EXPECT_EQ(run.end.exitStatus, std::optional<int>(0)) << run.end.describe();
    // Nothing reached the error window: it logs every failure as critical.
    EXPECT_EQ(run.end.out.find("[critical]"), std::string::npos) << run.end.describe();
    EXPECT_EQ(run.end.out.find("kept the program from closing"), std::string::npos) << run.end.describe();
    if (name.rfind("saveddata.db", 0) != 0) {
        EXPECT_EQ(fitsIn(savedData), static_cast<std::size_t>(kFits));
    }
    return run;
}

void expectTold(const Run& run, const std::string& text) {
    EXPECT_NE(run.end.err.find(text), std::string::npos) << "expected on standard error: " << text << "\n"
                                                         << run.end.describe();
}

// What stands at a path keeps its kind, and a file its bytes (`bytes`, when given).
void expectKept(const fs::path& path, const Odd& odd, const std::optional<std::string>& bytes = kPlayersBytes) {
    EXPECT_EQ(typeAt(path), odd.type) << path;
    if (odd.type == fs::file_type::directory) {
        EXPECT_EQ(fileBytes(path / "inside" / "note"), kPlayersBytes);
    }
    if (odd.type != fs::file_type::regular) return;
    EXPECT_EQ(fs::file_size(path), bytes ? bytes->size() : odd.size);
    if (bytes) {
        EXPECT_EQ(lookInto(path, [&] { return fileBytes(path); }), *bytes);
    }
}

TEST(OddFiles, AKeyFileThatCannotBeUsedIsSetAsideAndANewKeyMade) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const Odd& odd : {kPipe, kFolder, kLoop, kLocked, kZero, oversized("64 KiB")}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, ".secret", odd);
        if (!run) continue;  // failed: it never came up
        const auto copies = entriesNamed(run->save, ".secret.damaged-");
        ASSERT_EQ(copies.size(), 1u) << run->end.describe();
        expectKept(copies[0], odd, odd.size > kPlayersBytes.size() ? std::nullopt : std::optional(kPlayersBytes));
        expectTold(*run, "Your key file (" + run->at.string() + ") cannot be used: " + odd.why +
                             ". It is kept unchanged as " + copies[0].string() +
                             ", and altrix made a new key. Characters you had signed in to must be signed in again");
        // The new key, the user's alone.
        EXPECT_EQ(typeAt(run->at), fs::file_type::regular);
        EXPECT_EQ(fileBytes(run->at).size(), 44u);
        EXPECT_EQ(altrix::test::modeOf(run->at), 0600u);
    }
}

TEST(OddFiles, SavedDataThatCannotBeUsedIsLeftAloneAndTheSessionKeptInMemory) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    // The player's saved data, made unreadable.
    Odd unreadable = kLocked;
    unreadable.make = [](const fs::path& p) {
        altrix::test::writeSavedDataWithFits(p, kFits);
        ASSERT_EQ(::chmod(p.c_str(), 0), 0);
    };
    for (const Odd& odd : {kPipe, kFolder, kLoop, unreadable, kZero}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, "saveddata.db", odd);
        if (!run) continue;  // failed: it never came up
        EXPECT_EQ(typeAt(run->at), odd.type);
        if (odd.type == fs::file_type::regular) {
            EXPECT_EQ(altrix::test::modeOf(run->at), 0u);
            EXPECT_EQ(fitsIn(run->at), static_cast<std::size_t>(kFits));
        } else {
            expectKept(run->at, odd);
        }
        expectTold(*run, "Your saved data (" + run->at.string() + ") cannot be used: " + odd.why +
                             ". It is left unchanged, and altrix works with empty saved data kept in memory: "
                             "nothing you change in this session will be saved.");
        EXPECT_TRUE(entriesNamed(run->save, "saveddata.db.damaged-").empty());
    }
}

TEST(OddFiles, AJournalThatCannotBeUsedLeavesTheSavedDataAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const Odd& odd : {kPipe, kFolder, kLoop, kLocked, kZero}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, "saveddata.db-journal", odd);
        if (!run) continue;  // failed: it never came up
        expectKept(run->at, odd);
        expectTold(*run, "The journal of your saved data (" + run->at.string() + ") cannot be used: " + odd.why +
                             ". It is left unchanged, and altrix works with empty saved data kept in memory");
        EXPECT_EQ(fileBytes(run->save / "saveddata.db"), run->savedDataBefore);
    }
}

// SQLite keeps the journals beside the saved data, never through a link: the player's own link
// at a journal's name, to a file of theirs or to nothing, is told as a link and left, the file
// it leads to keeps its bytes and mode (nothing is made where it leads), and the session's
// saved data is kept in memory.
TEST(OddFiles, ALinkAtAJournalsNameIsToldAndWhatItLeadsToKept) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const char* name : {"saveddata.db-journal", "saveddata.db-wal"}) {
        for (const bool toAFile : {true, false}) {
            SCOPED_TRACE(std::string(name) + (toAFile ? ", a link to a file" : ", a link to nothing"));
            ProgramFolder folder;
            const fs::path target = folder.root() / "home" / "the-players-file";
            if (toAFile) {
                std::ofstream(target) << kPlayersBytes;
                ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
            }
            const Odd link{"a link", [&](const fs::path& p) { fs::create_symlink(target, p); }, fs::file_type::symlink,
                           "it is a link, not a file", ""};
            const auto run = runWith(folder, name, link);
            if (!run) continue;  // failed: it never came up
            expectKept(run->at, link);
            EXPECT_EQ(fs::read_symlink(run->at), target);
            expectTold(*run, "The journal of your saved data (" + run->at.string() + ") cannot be used: " + link.why +
                                 ". It is left unchanged, and altrix works with empty saved data kept in memory");
            EXPECT_TRUE(fileBytes(run->save / "saveddata.db") == run->savedDataBefore);
            EXPECT_EQ(fs::exists(target), toAFile);
            if (toAFile) {
                EXPECT_EQ(fileBytes(target), kPlayersBytes);
                EXPECT_EQ(altrix::test::modeOf(target), 0644u);
            }
        }
    }
}

TEST(OddFiles, AJargonFileThatCannotBeReadIsToldAndLeftOut) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const Odd& odd : {kPipe, kFolder, kLoop, kLocked, kZero, oversized("4 MiB")}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, "user_jargon.yaml", odd);
        if (!run) continue;  // failed: it never came up
        expectKept(run->at, odd, odd.size > kPlayersBytes.size() ? std::nullopt : std::optional(kPlayersBytes));
        expectTold(*run, "Your jargon file (" + run->at.string() + ") cannot be read: " + odd.why +
                             ". altrix goes on without it");
    }
}

TEST(OddFiles, ALogFileThatCannotBeWrittenIsToldAndNoLogKept) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const Odd& odd : {kPipe, kFolder, kLoop, kLocked, kZero}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, todaysDebugLog(), odd);
        if (!run) continue;  // failed: it never came up
        expectKept(run->at, odd);
        expectTold(*run, "Your log file (" + run->at.string() + ") cannot be used: " + odd.whyWritten +
                             ". altrix writes no log file in this session.");
        // The log went to standard output as ever.
        EXPECT_NE(run->end.out.find("Starting Altrix"), std::string::npos) << run->end.describe();
    }
}

void expectWebCacheTold(const Run& run, const std::string& why) {
    expectTold(run, "The web API cache (" + run.at.string() + ") cannot be used: " + why +
                        ". It is left unchanged, and altrix keeps the web API's answers in memory for this session; "
                        "move it away to have them kept again.");
}

// The web API's response cache is the program's own to make again: what is no file at its name,
// and a link at its journal's name (the player's own, to a file or to nothing), is left alone,
// told at start-up, and the cache is kept in memory for the run.
TEST(OddFiles, TheWebCacheIsKeptInMemoryWhenItsNameHoldsNoFile) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const Odd& odd : {kPipe, kFolder, kLoop, kZero}) {
        SCOPED_TRACE(odd.name);
        ProgramFolder folder;
        const auto run = runWith(folder, "esi_cache", odd);
        if (!run) continue;  // failed: it never came up
        expectKept(run->at, odd);
        expectWebCacheTold(*run, odd.why);
    }
    for (const bool toAFile : {true, false}) {
        SCOPED_TRACE(toAFile ? "a link to a file at the journal's name" : "a link to nothing at the journal's name");
        ProgramFolder folder;
        const fs::path target = folder.root() / "home" / "the-players-file";
        if (toAFile) std::ofstream(target) << kPlayersBytes;
        const Odd link{"a link", [&](const fs::path& p) { fs::create_symlink(target, p); }, fs::file_type::symlink,
                       "it is a link, not a file", ""};
        const auto run = runWith(folder, "esi_cache-journal", link);
        if (!run) continue;  // failed: it never came up
        expectKept(run->at, link);
        expectWebCacheTold(*run, link.why);
        EXPECT_EQ(fs::exists(target), toAFile);
        if (toAFile) {
            EXPECT_EQ(fileBytes(target), kPlayersBytes);
        }
    }
}

}  // namespace odd_files_test
