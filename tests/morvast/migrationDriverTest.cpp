// The upgrade driver: from every older version to the current layout, backups, log lines,
// failures and files of newer releases.

#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/morvast/migrationFixture.h"
#include "tests/support/asUser.h"
#include "tests/support/ownMounts.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

namespace {

using altrix::test::filesIn;
using altrix::test::layoutOf;
using altrix::test::ownMounts;
using altrix::test::TempDir;
namespace migration = morvast::db::migration;

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

altrix::test::Layout freshLayout() {
    TempDir dir;
    morvast::db::prepareSavedData(dir / "saveddata.db", dir.path());
    SQLite::Database db((dir / "saveddata.db").string());
    return layoutOf(db);
}

// Where an upgraded file may differ from a new one: older layouts keep their indexes, so a
// column that an upgrade adds (booster, step 2) or a table it rebuilds (boosters, step 9)
// has no index, and the two character columns of step 2 stay although nothing reads them;
// everything else matches.
altrix::test::Layout expectedAfterUpgradeFrom(int version) {
    auto layout = freshLayout();
    if (version < 2) layout["characters"].insert({"column defaultChar INTEGER pk0", "column chars VARCHAR pk0"});
    if (version < 2) layout["fits"].erase("index ix_fits_booster(booster)");
    if (version < 9) layout["boosters"].erase("index ix_boosters_fitID(fitID)");
    return layout;
}

// A few rows every old layout can hold, some of them with retired items.
void fillOldRows(SQLite::Database& db) {
    using altrix::test::insertRow;
    insertRow(db, "characters", {{"ID", "1"}, {"name", "'All 5'"}, {"alphaCloneID", "3"}});
    insertRow(db, "fits", {{"ID", "1"}, {"shipID", "4005"}, {"name", "'old'"}, {"timestamp", "0"},
                           {"characterID", "1"}, {"implantLocation", "0"}});
    insertRow(db, "fits", {{"ID", "2"}, {"shipID", "587"}, {"name", "'other'"}, {"timestamp", "0"},
                           {"characterID", "1"}, {"implantLocation", "0"}});
    insertRow(db, "modules", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "6133"}, {"state", "1"}, {"projected", "0"},
                              {"position", "0"}});
    insertRow(db, "cargo", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "18066"}, {"amount", "4"}});
    insertRow(db, "drones", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", "2488"}, {"amount", "5"},
                             {"amountActive", "2"}});
    insertRow(db, "boosters", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "10151"}, {"active", "1"}});
    insertRow(db, "damagePatterns", {{"ID", "5"}, {"name", "'Mine'"}, {"emAmount", "1"}, {"thermalAmount", "2"},
                                     {"kineticAmount", "3"}, {"explosiveAmount", "4"}});
    insertRow(db, "commandFits", {{"boosterID", "2"}, {"boostedID", "1"}, {"active", "1"}});
    insertRow(db, "commandFits", {{"boosterID", "9"}, {"boostedID", "1"}, {"active", "1"}});
}

class UpgradeFromEveryVersion : public ::testing::TestWithParam<int> {};

TEST_P(UpgradeFromEveryVersion, ReachesTheCurrentLayoutOnceAndOnlyOnce) {
    const int version = GetParam();
    TempDir dir;
    auto file = dir / "saveddata.db";
    altrix::test::makeSavedDataAtVersion(file, version);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        fillOldRows(db);
    }
    const std::string original = bytesOf(file);
    morvast::db::prepareSavedData(file, dir.path());

    SQLite::Database db(file.string());
    EXPECT_EQ(migration::getVersion(db), 50);
    EXPECT_EQ(layoutOf(db), expectedAfterUpgradeFrom(version));
    // The rows came through, changed only by the steps that ran: retired items converted, the
    // stack wholly active, the orphaned command link gone.
    auto ran = [&](int step) { return version < step; };
    EXPECT_EQ(db.execAndGet("SELECT itemID FROM modules WHERE ID = 1").getInt(), ran(1) ? 6135 : 6133);
    EXPECT_EQ(db.execAndGet("SELECT itemID FROM cargo WHERE ID = 1").getInt(), ran(46) ? 60276 : 18066);
    EXPECT_EQ(db.execAndGet("SELECT shipID FROM fits WHERE ID = 1").getInt(), ran(7) ? 640 : 4005);
    EXPECT_EQ(db.execAndGet("SELECT amountActive FROM drones").getInt(), ran(21) ? 5 : 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM commandFits").getInt(), ran(26) ? 1 : 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM boosters").getInt(), 1);
    EXPECT_EQ(db.execAndGet("SELECT emAmount + kineticAmount FROM damagePatterns WHERE ID = 5").getDouble(), 4.0);

    auto backups = filesIn(dir.path(), "saveddata_migration_");
    ASSERT_EQ(backups.size(), 1u);
    // The file as it was before anything was written to it, byte for byte.
    EXPECT_EQ(bytesOf(backups[0]), original);
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex("saveddata_migration_" + std::to_string(version) +
                                            "-50_[0-9]{8}_[0-9]{6}\\.db")));
    {
        SQLite::Database copy(backups[0].string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(migration::getVersion(copy), version);
        EXPECT_EQ(copy.execAndGet("SELECT name FROM fits WHERE ID = 1").getString(), "old");
    }

    // A second start changes nothing and makes no further copy.
    const std::string before = altrix::test::dumpOf(db);
    morvast::db::prepareSavedData(file, dir.path());
    EXPECT_EQ(altrix::test::dumpOf(db), before);
    EXPECT_EQ(filesIn(dir.path(), "saveddata_migration_").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, UpgradeFromEveryVersion, ::testing::Range(0, 50));

TEST(MigrationDriver, LogsEachStepInOrder) {
    struct Case {
        int from;
        int firstStep;
    };
    for (const Case c : {Case{0, 1}, Case{47, 48}}) {
        TempDir dir;
        auto file = dir / "saveddata.db";
        altrix::test::makeSavedDataAtVersion(file, c.from);
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::LogCapture log;
        migration::update(db, dir.path());
        std::vector<std::string> expected;
        for (int n = c.firstStep; n <= 50; ++n) expected.push_back("Applying database update: " + std::to_string(n));
        EXPECT_EQ(log.texts(spdlog::level::info), expected) << "from " << c.from;
        EXPECT_EQ(migration::getVersion(db), 50);
    }
}

TEST(MigrationDriver, CurrentFileIsLeftUntouched) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    morvast::db::prepareSavedData(file, dir.path());
    const std::string bytes = bytesOf(file);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::LogCapture log;
        migration::update(db, dir.path());
        EXPECT_TRUE(log.records().empty());
    }
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_TRUE(filesIn(dir.path(), "saveddata_migration_").empty());
}

TEST(MigrationDriver, NewerFileIsNotWritten) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    morvast::db::prepareSavedData(file, dir.path());
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 51");
        db.exec("DROP TABLE miscdata");  // something the preparation would otherwise create
        db.exec("INSERT INTO characterSkills (characterID, itemID) VALUES (77, 3300)");  // and repair
    }
    const std::string bytes = bytesOf(file);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        try {
            migration::update(db, dir.path());
            FAIL() << "no error for a newer file";
        } catch (const migration::NewerVersionError& e) {
            EXPECT_EQ(e.storedVersion(), 51);
            EXPECT_EQ(e.appVersion(), 50);
        }
    }
    EXPECT_THROW(morvast::db::prepareSavedData(file, dir.path()), migration::NewerVersionError);
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_TRUE(filesIn(dir.path(), "saveddata_migration_").empty());
}

TEST(MigrationDriver, FailingStepKeepsItsPredecessorsAndTheBackup) {
    TempDir dir;
    auto file = dir / "saveddata.db";
    altrix::test::makeSavedDataAtVersion(file, 30);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        altrix::test::insertRow(db, "damagePatterns", {{"ID", "5"}, {"name", "'Mine'"}, {"emAmount", "1"}});
        // A temporary table left behind by some earlier program makes step 33 fail.
        db.exec("CREATE TABLE damagePatternsTemp (x INTEGER)");
    }
    EXPECT_THROW(morvast::db::prepareSavedData(file, dir.path()), SQLite::Exception);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        // Steps 31 and 32 are applied and recorded; step 33 left nothing behind.
        EXPECT_EQ(migration::getVersion(db), 32);
        EXPECT_TRUE(altrix::test::layoutOf(db)["targetResists"].count("column radius FLOAT pk0"));
        EXPECT_TRUE(layoutOf(db)["damagePatterns"].count("column emAmount INTEGER pk0"));
        EXPECT_EQ(db.execAndGet("SELECT name FROM damagePatterns WHERE ID = 5").getString(), "Mine");
        EXPECT_EQ(filesIn(dir.path(), "saveddata_migration_30-50_").size(), 1u);
        db.exec("DROP TABLE damagePatternsTemp");
    }
    // The next start resumes at step 33.
    altrix::test::LogCapture log;
    morvast::db::prepareSavedData(file, dir.path());
    EXPECT_EQ(log.texts(spdlog::level::info).front(), "Applying database update: 33");
    SQLite::Database db(file.string());
    EXPECT_EQ(migration::getVersion(db), 50);
    EXPECT_EQ(layoutOf(db), expectedAfterUpgradeFrom(30));
}

// In a save folder once open to others, what another user left at the backup's name is left as
// it is: their link (leading to a file of the user's), their file, or a file all may write to.
// The copy is made beside it under a numbered name, and what stood there keeps its bytes (the
// file a link leads to too). Needs root to make the link or file another user's.
TEST(MigrationDriver, WhatAnotherUserLeftAtTheBackupsNameIsLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& at, const std::filesystem::path& notes)> leave;
    };
    const Case cases[] = {
        {"another user's link",
         [](const std::filesystem::path& at, const std::filesystem::path& notes) {
             std::filesystem::create_symlink(notes, at);
             ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
         }},
        {"another user's file",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::ofstream(at) << "their file\n";
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
         }},
        {"a file all may write to",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::ofstream(at) << "their file\n";
             ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto file = dir / "saveddata.db";
        altrix::test::makeSavedDataAtVersion(file, 47);
        const std::string original = bytesOf(file);
        const auto notes = dir / "notes.txt";
        std::ofstream(notes) << "the user's notes\n";
        // At the names of every second the upgrade may run in.
        std::vector<std::filesystem::path> left;
        const std::time_t now = std::time(nullptr);
        for (std::time_t when = now - 1; when <= now + 30; ++when) {
            const auto at = dir / ("saveddata_migration_47-50_" + altrix::localTimeText(when, "%Y%m%d_%H%M%S") + ".db");
            c.leave(at, notes);
            left.push_back(at);
        }
        {
            SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
            migration::update(db, dir.path());
            EXPECT_EQ(migration::getVersion(db), 50);
        }
        EXPECT_EQ(bytesOf(notes), "the user's notes\n");
        for (const auto& at : left) {
            if (std::filesystem::is_symlink(at)) continue;
            EXPECT_TRUE(bytesOf(at) == "their file\n") << at;
        }
        std::vector<std::filesystem::path> copies;
        for (const auto& found : filesIn(dir.path(), "saveddata_migration_"))
            if (std::find(left.begin(), left.end(), found) == left.end()) copies.push_back(found);
        EXPECT_EQ(copies.size(), 1u);
        if (copies.size() != 1u) continue;
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                     std::regex("saveddata_migration_47-50_[0-9]{8}_[0-9]{6}-2\\.db")))
            << copies[0];
        EXPECT_TRUE(bytesOf(copies[0]) == original);
    }
}

// ---------------------------------------------------------------- the copy's own writing

namespace fs = std::filesystem;

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How a copy made in a process of its own went: how the process ended (status 1 for a
// CopyFailed, 2 for any other error), what the copy's error told and what it advised (empty
// when none), and the names in the save folder as the process saw them at its end (none when it
// was killed).
struct CopyInAProcess {
    std::optional<int> exitStatus;
    std::optional<int> signal;
    std::string told;
    std::string remedy;
    std::vector<std::string> left;
};

// Runs `keepCopy` of the saved data `file` into `folder` in a forked process, after `setUp` ran
// there (limits, mounts, another user; a false from it ends the process with status 97).
CopyInAProcess copyInAProcess(const fs::path& file, const fs::path& folder, const std::function<bool()>& setUp) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (!setUp()) ::_exit(97);
        int status = 0;
        std::string answer;
        try {
            SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
            migration::keepCopy(db, folder);
        } catch (const migration::CopyFailed& e) {
            answer = e.what() + std::string(1, '\0') + e.remedy();
            status = 1;
        } catch (const std::exception& e) {
            answer = e.what() + std::string(1, '\0');
            status = 2;
        }
        answer += '\0';
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
            answer += entry->path().filename().string() + "\n";
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::write(out[1], answer.data() + sent, answer.size() - sent);
            if (n <= 0) ::_exit(98);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(out[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    CopyInAProcess run;
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (const auto told = answer.find('\0'), end = answer.find('\0', told + 1); end != std::string::npos) {
        run.told = answer.substr(0, told);
        run.remedy = answer.substr(told + 1, end - told - 1);
        std::istringstream names(answer.substr(end + 1));
        for (std::string name; std::getline(names, name);) run.left.push_back(name);
        std::sort(run.left.begin(), run.left.end());
    }
    return run;
}

// The partial copy's temporary name: "saveddata_migration.db.tmp-" and six letters or digits.
bool partialCopyName(const std::string& name) {
    return std::regex_match(name, std::regex("saveddata_migration\\.db\\.tmp-[A-Za-z0-9]{6}"));
}

// A start killed while it copies the saved data (here by the kernel, at the file-size limit
// the process was given, wherever in the file that falls): no file stands under a copy's name,
// only the partial file under its temporary name; the next start removes it and makes one
// whole copy before it upgrades.
TEST(MigrationCopy, ACopyCutShortLeavesNoFileUnderACopysNameAndTheNextStartMakesOneWholeCopy) {
    TempDir dir;
    const auto file = dir / "saveddata.db";
    const std::string original = altrix::test::writeLargeOldSavedData(file);
    ASSERT_GT(original.size(), 600'000u);
    std::mt19937 random(altrix::test::testSeed());
    std::vector<std::size_t> cuts{0, 1, original.size() / 2, original.size() - 1};
    for (int i = 0; i < 8; ++i)
        cuts.push_back(std::uniform_int_distribution<std::size_t>(1, original.size() - 1)(random));
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const fs::path folder = dir / ("save-" + std::to_string(cut));
        fs::create_directory(folder);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
        const auto run = copyInAProcess(file, folder, [cut] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{static_cast<rlim_t>(cut), static_cast<rlim_t>(cut)};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        });
        ASSERT_EQ(run.signal, std::optional<int>(SIGXFSZ)) << "the copy was not cut short: " << run.told;
        const auto left = namesIn(folder);
        ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
        EXPECT_TRUE(partialCopyName(left[0])) << left[0];
        EXPECT_EQ(fs::file_size(folder / left[0]), cut);
        EXPECT_EQ(static_cast<int>(fs::status(folder / left[0]).permissions() & fs::perms::all), 0600)
            << "the partial file is the user's alone";
        EXPECT_EQ(bytesOf(file), original) << "the saved data is untouched";

        altrix::test::LogCapture log;
        morvast::db::prepareSavedData(file, folder);
        EXPECT_TRUE(log.has(spdlog::level::info, "Removed " + (folder / left[0]).string() +
                                                     ", a copy of the saved data that an earlier start left "
                                                     "unfinished"));
        const auto after = namesIn(folder);
        ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
        EXPECT_TRUE(std::regex_match(after[0], std::regex("saveddata_migration_47-50_[0-9]{8}_[0-9]{6}\\.db")))
            << after[0];
        EXPECT_EQ(bytesOf(folder / after[0]), original);
        SQLite::Database db(file.string());
        EXPECT_EQ(migration::getVersion(db), 50);
    }
}

// A copy that cannot be written is refused with why and what to do about it, leaves nothing in
// the save folder, and leaves the saved data as it was.
class MigrationCopyRefused : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        original = altrix::test::writeLargeOldSavedData(file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
        fs::create_directory(folder);
    }

    // Copies the saved data into the save folder in a process of its own, after `setUp` ran
    // there; the folder's mode lets only reading it when `folderReadOnly`. Skips the test when
    // `setUp` could not set the case up (`lacking` says what for).
    void copyAfter(const std::function<bool()>& setUp, bool folderReadOnly, const char* lacking) {
        if (folderReadOnly)
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        run = copyInAProcess(file, folder, setUp);
        fs::permissions(folder, fs::perms::owner_all);
        if (run.exitStatus == std::optional<int>(97)) GTEST_SKIP() << "Not set up here: " << lacking << ".";
    }

    // The copy was refused for `reason`, and left nothing.
    void expectRefused(const std::string& reason) {
        EXPECT_EQ(run.exitStatus, std::optional<int>(1)) << "refused as a failed copy: " << run.told;
        const std::string start = "Your saved data (" + file.string() + ") could not be copied to " +
                                  (folder / "saveddata_migration_47-50_").string();
        const std::string end = ".db before its upgrade: " + reason + ". It was left unchanged.";
        EXPECT_TRUE(run.told.starts_with(start) && run.told.ends_with(end) &&
                    run.told.size() == start.size() + 15 + end.size())
            << run.told;
        EXPECT_TRUE(run.left.empty()) << "left in the folder: " << ::testing::PrintToString(run.left);
        EXPECT_TRUE(namesIn(folder).empty());
        EXPECT_EQ(bytesOf(file), original);
    }

    // Whole megabytes, rounded up.
    static std::uintmax_t megabytes(std::uintmax_t bytes) { return (bytes + 999'999) / 1'000'000; }

    TempDir dir;
    const fs::path file = dir / "saveddata.db";
    const fs::path folder = dir / "save";
    std::string original;
    CopyInAProcess run;
};

// On a full disk (a small file system of the process's own, smaller than the file): the room
// to free is that of the copy and of the upgrade's journal (the file's size twice) less what
// the disk has free.
TEST_F(MigrationCopyRefused, OnAFullDiskTellsTheRoomToFree) {
    constexpr std::uintmax_t kDisk = 64 * 1024;
    copyAfter(
        [&] { return ownMounts() && ::mount("altrix-small", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0; },
        false, "no mounts of the test's own");
    if (IsSkipped()) return;
    expectRefused("the disk is full");
    const std::string lead = "Free at least ", tail = " MB on the disk of " + folder.string();
    ASSERT_TRUE(run.remedy.starts_with(lead) && run.remedy.ends_with(tail)) << run.remedy;
    const std::uintmax_t told =
        std::stoull(run.remedy.substr(lead.size(), run.remedy.size() - lead.size() - tail.size()));
    const std::uintmax_t twice = 2 * original.size();
    EXPECT_GE(told, megabytes(twice - kDisk)) << run.remedy;
    EXPECT_LE(told, megabytes(twice)) << run.remedy;
}

TEST_F(MigrationCopyRefused, OnAReadOnlyFileSystemTellsToMakeItWritable) {
    copyAfter(
        [&] {
            return ownMounts() && ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        false, "no mounts of the test's own");
    if (IsSkipped()) return;
    expectRefused("the folder is on a disk that cannot be written (read-only)");
    EXPECT_EQ(run.remedy, "Make the disk of " + folder.string() +
                              " writable, or give altrix a save folder on another disk (-s)");
}

// In a folder whose mode lets the user read but not write it, as a user who is not root.
TEST_F(MigrationCopyRefused, InAFolderItsModeKeepsFromWritingTellsToGivePermission) {
    const bool root = ::geteuid() == 0;
    copyAfter([root] { return !root || altrix::test::becomeUser(altrix::test::kNobody); }, true,
              "root could not become another user");
    if (IsSkipped()) return;
    expectRefused("the folder may not be written");
    EXPECT_EQ(run.remedy, "Give yourself permission to write to " + folder.string());
}

// Under a file-size limit smaller than the file, its signal ignored (a write past the limit
// then fails instead of ending the process).
TEST_F(MigrationCopyRefused, UnderAFileSizeLimitTellsTheLimitNeeded) {
    copyAfter(
        [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        false, "no file-size limit could be set");
    if (IsSkipped()) return;
    expectRefused("it is larger than the file-size limit altrix was started with");
    // Set as a plain `ulimit -f` sets it, hard limit too: no raise the user could not make.
    EXPECT_EQ(run.remedy, "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says "
                          "\"unlimited\")");
}

// On a disk with space to spare but no file entries (inodes) left: the copy's file cannot be
// made, and what is missing is said, not megabytes.
TEST_F(MigrationCopyRefused, OnADiskWithoutFileEntriesTellsToFreeEntriesNotMegabytes) {
    copyAfter(
        [&] {
            return ownMounts() &&
                   ::mount("altrix-small", folder.c_str(), "tmpfs", 0, "size=300m,nr_inodes=1,mode=0700") == 0;
        },
        false, "no mounts of the test's own");
    if (IsSkipped()) return;
    expectRefused("the disk has no file entries (inodes) left, so no file can be made on it");
    EXPECT_EQ(run.remedy, "Remove files you do not need from the disk of " + folder.string() + " to free file entries");
}

// What a copy that could not be written is told with, for the disk's state: room in megabytes
// of 1,000,000 bytes (a size whose megabytes of 1,048,576 bytes round to fewer tells them
// apart), rounded up; file entries when none is left; the file-size limit as a command typed
// as shown in any shell.
TEST(MigrationCopyFailure, TellsWhatIsLackingInThePlayersUnits) {
    using morvast::db::migration::CopyDisk;
    const fs::path from = "/home/ann/.altrix/saveddata.db";
    const fs::path to = "/home/ann/.altrix/saveddata_migration_47-50_20250101_120000.db";
    struct Case {
        const char* name;
        int error;
        std::uintmax_t size;
        std::optional<CopyDisk> disk;
        std::string reason;
        std::string remedy;
    };
    const std::string disk = "the disk of /home/ann/.altrix";
    const std::vector<Case> cases{
        {"twice the size lacking, 2,050,000 bytes: 3 MB, not 2 MiB", ENOSPC, 1'025'000, CopyDisk{0, false},
         "the disk is full", "Free at least 3 MB on " + disk},
        {"what is free counts: 2,000,000 bytes lacking is 2 MB", ENOSPC, 1'500'000, CopyDisk{1'000'000, false},
         "the disk is full", "Free at least 2 MB on " + disk},
        {"one byte more is a megabyte more", ENOSPC, 1'500'000, CopyDisk{999'999, false}, "the disk is full",
         "Free at least 3 MB on " + disk},
        {"a tiny lack is one megabyte", ENOSPC, 10, CopyDisk{19, false}, "the disk is full",
         "Free at least 1 MB on " + disk},
        {"free space unknown: the copy's size", ENOSPC, 5'000'001, std::nullopt, "the disk is full",
         "Free at least 6 MB on " + disk},
        {"a quota counts as a full disk", EDQUOT, 1'025'000, CopyDisk{0, false}, "the disk is full",
         "Free at least 3 MB on " + disk},
        {"no file entries, room enough: no megabytes", ENOSPC, 1'025'000, CopyDisk{300'000'000, true},
         "the disk has no file entries (inodes) left, so no file can be made on it",
         "Remove files you do not need from " + disk + " to free file entries"},
        {"no file entries and short of room: both", ENOSPC, 1'025'000, CopyDisk{50'000, true},
         "the disk has no file entries (inodes) left, so no file can be made on it",
         "Remove files you do not need from " + disk + " to free file entries and at least 2 MB"},
        // The test runs with no hard limit: lifting it works as typed.
        {"a file-size limit: the size in megabytes and a command any shell takes", EFBIG, 1'025'000, std::nullopt,
         "it is larger than the file-size limit altrix was started with",
         "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says \"unlimited\"), or "
         "lift the limit in the shell that starts altrix (\"ulimit -f unlimited\") or raise it to at least 2 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = morvast::db::migration::copyFailure(from, to, c.error, false, c.size, c.disk);
        EXPECT_EQ(failure.error(), c.error);
        EXPECT_EQ(failure.reason(), c.reason);
        EXPECT_EQ(failure.remedy(), c.remedy);
        EXPECT_EQ(std::string(failure.what()), "Your saved data (" + from.string() + ") could not be copied to " +
                                                   to.string() + " before its upgrade: " + c.reason +
                                                   ". It was left unchanged.");
    }
}

// What stands under the partial copy's name and is not the user's own regular file stays as it
// is: a link (and what it leads to), a folder, another user's file (when the test can make
// one, as root); so do names that only look alike. The user's own partial files go.
TEST(MigrationCopy, OnlyTheUsersOwnPartialCopiesAreRemoved) {
    TempDir dir;
    const auto notes = dir / "notes.txt";
    std::ofstream(notes) << "the user's notes";
    auto put = [&](const std::string& name, const std::string& bytes = "partial") {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    put("saveddata_migration.db.tmp-Ab12Cd");
    put("saveddata_migration.db.tmp-000000", "");
    put("saveddata_migration.db.tmp-Ab12C");     // five letters
    put("saveddata_migration.db.tmp-Ab12Cde");   // seven
    put("saveddata_migration.db.tmp-Ab1-Cd");    // not letters or digits
    put("saveddata.db.tmp-Ab12Cd");              // another file's temporary
    put("saveddata_migration_47-50_20261217_101010.db");  // a copy
    fs::create_symlink(notes, dir / "saveddata_migration.db.tmp-Link01");
    fs::create_directory(dir / "saveddata_migration.db.tmp-Fold01");
    std::vector<std::string> kept{"notes.txt",
                                  "saveddata.db.tmp-Ab12Cd",
                                  "saveddata_migration.db.tmp-Ab12C",
                                  "saveddata_migration.db.tmp-Ab12Cde",
                                  "saveddata_migration.db.tmp-Ab1-Cd",
                                  "saveddata_migration.db.tmp-Fold01",
                                  "saveddata_migration.db.tmp-Link01",
                                  "saveddata_migration_47-50_20261217_101010.db"};
    if (::geteuid() == 0) {
        put("saveddata_migration.db.tmp-Other1");
        ASSERT_EQ(::chown((dir / "saveddata_migration.db.tmp-Other1").c_str(), altrix::test::kNobody,
                          altrix::test::kNobody), 0);
        kept.push_back("saveddata_migration.db.tmp-Other1");
    }
    std::sort(kept.begin(), kept.end());

    auto removed = migration::removePartialCopies(dir.path());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{dir / "saveddata_migration.db.tmp-000000",
                                              dir / "saveddata_migration.db.tmp-Ab12Cd"}));
    EXPECT_EQ(namesIn(dir.path()), kept);
    EXPECT_EQ(bytesOf(notes), "the user's notes");
    EXPECT_TRUE(migration::removePartialCopies(dir / "missing").empty()) << "a missing folder holds none";
}

TEST(MigrationDriver, BackupNameFollowsTheVersionsAndTime) {
    auto name = migration::backupPath("/save", 45, 49).string();
    EXPECT_TRUE(std::regex_match(name, std::regex("/save/saveddata_migration_45-49_20[0-9]{6}_[0-9]{6}\\.db"))) << name;
}

}  // namespace
