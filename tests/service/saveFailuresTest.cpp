// Failed saves as the player is told of them: the reason in plain words, once per reason
// until a save works again, and what was not saved when the service names it (a fit that was
// not deleted stays, whole, after a reopen).

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/saveFailures.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/support/asUser.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/fileText.h"
#include "tests/support/ownMounts.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"
#include "utils/atomicFile.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using altrix::service::SaveFailureNotices;
using altrix::service::SavingWhat;
using altrix::service::writeFailureReason;
using FitService = altrix::service::Fit;

namespace {

std::exception_ptr sqliteError(int code, const char* text) {
    return std::make_exception_ptr(SQLite::Exception(text, code));
}

// Settings groups that failed with these errors, one a group, as the store answers them.
std::vector<altrix::service::SettingsProvider::NotSaved> failedGroups(const std::vector<std::exception_ptr>& errors) {
    std::vector<altrix::service::SettingsProvider::NotSaved> failed;
    for (std::size_t i = 0; i < errors.size(); ++i) failed.push_back({"group" + std::to_string(i), errors[i]});
    return failed;
}

TEST(SaveFailureReason, NamesTheCauseInPlainWords) {
    struct Case {
        std::exception_ptr error;
        const char* reason;
    };
    const std::vector<Case> cases{
        {sqliteError(SQLITE_READONLY, "attempt to write a readonly database"),
         "the save folder or the saved-data file cannot be written (read-only)"},
        {sqliteError(SQLITE_FULL, "database or disk is full"), "the disk is full"},
        {sqliteError(SQLITE_BUSY, "database is locked"), "another program is using the saved-data file (it is locked)"},
        {sqliteError(SQLITE_LOCKED, "database table is locked"),
         "another program is using the saved-data file (it is locked)"},
        {sqliteError(SQLITE_IOERR, "disk I/O error"), "the disk reported an error while writing (disk I/O error)"},
        {sqliteError(SQLITE_CONSTRAINT, "UNIQUE constraint failed: fits.ID"), "UNIQUE constraint failed: fits.ID"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_space_on_device))),
         "the disk is full"},
        {std::make_exception_ptr(std::runtime_error("something else")), "something else"},
    };
    for (const auto& c : cases) EXPECT_EQ(writeFailureReason(c.error), c.reason);
}

// A journal of the saved data that SQLite could not open while the program runs: the player's own
// that others may write to is made private with the command given; another user's may hold what
// undoes a save that was cut short, and the player is never told to remove it. Judged as a user
// who is not root (one of its own where the test runs as root).
void expectJournalReason(bool others) {
    constexpr uid_t kUser = 4242;
    const bool root = ::geteuid() == 0;
    altrix::test::TempDir folder{"altrix-journal"};
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const fs::path savedData = folder / "saveddata.db";
    const fs::path journal = savedData.string() + "-journal";
    std::ofstream(journal) << "a journal";
    if (root) {
        const uid_t owner = others ? altrix::test::kNobody : kUser;
        ASSERT_EQ(::chown(journal.c_str(), owner, owner), 0);
        ASSERT_EQ(::chown(folder.path().c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(::chmod(journal.c_str(), others ? 0644 : 0666), 0);
    auto reason = [&] {
        const std::string before = morvast::config::saveddata_connectionstring;
        morvast::config::saveddata_connectionstring = savedData.string();
        const std::string told = writeFailureReason(sqliteError(SQLITE_CANTOPEN, "unable to open database file"));
        morvast::config::saveddata_connectionstring = before;
        return told;
    };
    const auto told = root ? altrix::test::answerAsUser(kUser, reason) : std::optional(reason());
    ASSERT_TRUE(told);
    const std::string lead = "altrix cannot use the journal of your saved data (" + journal.string() + "): ";
    EXPECT_EQ(*told, others ? lead + "it belongs to another user (nobody); close altrix and start it again, "
                                     "which tells how to keep your saved data whole"
                            : lead + "other users may write to it; make it private with \"chmod go-w " +
                                  journal.string() + "\", then try again");
    EXPECT_EQ(altrix::test::readFileBytes(journal), "a journal");
}

TEST(SaveFailureReason, AJournalThatCannotBeOpenedIsNeverToBeRemoved) { expectJournalReason(false); }

// A disk with space but no file entries (inodes) left: the journal a save needs cannot be made,
// and that is told as what the disk lacks, not as a file that cannot be opened. In a process of
// its own, on a small disk of its own that holds the saved data and not one file more.
TEST(SaveFailureReason, NoFileEntriesForTheJournalAreToldSo) {
    altrix::test::TempDir stage("altrix-no-entries-stage");
    {
        SQLite::Database db((stage / "saveddata.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE fits (ID INTEGER PRIMARY KEY, name TEXT)");
    }
    altrix::test::TempDir disk("altrix-no-entries");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        std::string told = "skip";
        // Its top folder and the saved data: no entry left for the journal.
        if (altrix::test::ownMounts() &&
            ::mount("altrix-small", disk.path().c_str(), "tmpfs", 0, "size=8m,nr_inodes=2,mode=0700") == 0) {
            const fs::path file = disk / "saveddata.db";
            std::error_code copied;
            fs::copy_file(stage / "saveddata.db", file, copied);
            morvast::config::saveddata_connectionstring = file.string();
            try {
                SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
                db.exec("INSERT INTO fits (name) VALUES ('Rifter')");
                told = "written";
            } catch (const std::exception&) {
                told = writeFailureReason(std::current_exception());
            }
            if (copied) told = "not copied: " + copied.message();
        }
        (void)!::write(out[1], told.data(), told.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (told == "skip") GTEST_SKIP() << "no mounts of the test's own";
    EXPECT_EQ(told, "the disk has no file entries (inodes) left, so no file can be made on it");
}


TEST(SaveFailureReason, AnotherUsersJournalThatCannotBeOpenedIsNeverToBeRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a journal to another user needs root; this test runs as user "
                                       << ::geteuid();
    expectJournalReason(true);
}

// Settings not written at a session's end: the files that failed alike told once, in plain
// words naming their folder (never each file's own error), each different reason once, and
// where the settings stay as they were.
TEST(SaveFailureReason, SettingsNotSavedAtTheEndTellEachReasonOnce) {
    const fs::path folder = "/home/player/.altrix/settings";
    auto systemError = [](int code) {
        return std::make_exception_ptr(std::system_error(code, std::generic_category(), "Cannot write a"));
    };
    // As the settings store meets them: a failed write of one group's file in the folder.
    using Refusal = altrix::FileWriteError::Refusal;
    auto writeError = [&](int code, const char* group, Refusal refusal = Refusal::None) {
        return std::make_exception_ptr(
            altrix::FileWriteError(code, folder / group, "cannot create a temporary file", refusal));
    };
    std::vector<std::exception_ptr> refusedTen;
    for (int i = 0; i < 10; ++i) refusedTen.push_back(writeError(EACCES, ("group" + std::to_string(i)).c_str()));
    const auto elsewhere = std::make_exception_ptr(
        altrix::FileWriteError(EACCES, "/mnt/other/settings/a", "cannot create a temporary file"));
    struct Case {
        const char* name;
        std::vector<std::exception_ptr> errors;
        std::string why;
    };
    const std::vector<Case> cases{
        {"a full disk", {systemError(ENOSPC)}, "the disk is full"},
        {"a full disk thrice", {systemError(ENOSPC), writeError(ENOSPC, "a"), systemError(ENOSPC)},
         "the disk is full"},
        {"ten files in a folder that may not be written", refusedTen,
         "the folder /home/player/.altrix/settings may not be written"},
        {"refused without the file named", {systemError(EACCES), systemError(EACCES)},
         "the folder /home/player/.altrix/settings may not be written"},
        // EPERM is no folder's permission: what stood at the name, or the system's own words.
        {"not permitted", {writeError(EPERM, "a"), systemError(EPERM), writeError(EACCES, "b")},
         "writing in the folder /home/player/.altrix/settings failed (Operation not permitted); the folder "
         "/home/player/.altrix/settings may not be written"},
        {"a link of another user", {writeError(EPERM, "a", Refusal::ForeignLink)},
         "a settings file in the folder /home/player/.altrix/settings is a link that another user put there, which "
         "altrix does not follow"},
        {"links of another user",
         {writeError(EPERM, "a", Refusal::ForeignLink), writeError(EPERM, "b", Refusal::ForeignLink)},
         "2 settings files in the folder /home/player/.altrix/settings are links that another user put there, which "
         "altrix does not follow"},
        {"another user's file", {writeError(EPERM, "a", Refusal::OthersFile)},
         "a settings file in the folder /home/player/.altrix/settings belongs to another user, and the folder lets "
         "only its owner replace it"},
        {"other users' files and a link",
         {writeError(EPERM, "a", Refusal::OthersFile), writeError(EPERM, "b", Refusal::ForeignLink),
          writeError(EPERM, "c", Refusal::OthersFile)},
         "2 settings files in the folder /home/player/.altrix/settings belong to another user, and the folder lets "
         "only their owner replace them; a settings file in the folder /home/player/.altrix/settings is a link that "
         "another user put there, which altrix does not follow"},
        {"refused in another folder too", {writeError(EACCES, "a"), elsewhere, writeError(EACCES, "b")},
         "the folder /home/player/.altrix/settings may not be written; the folder /mnt/other/settings may not be "
         "written"},
        {"two reasons, each once", {systemError(ENOSPC), writeError(EROFS, "a"), writeError(EROFS, "b")},
         "the disk is full; the folder /home/player/.altrix/settings is on a disk that cannot be written (read-only)"},
        {"a quota", {writeError(EDQUOT, "a")}, "your disk quota is used up"},
        {"the folder removed", {writeError(ENOENT, "a"), writeError(ENOTDIR, "b")},
         "the folder /home/player/.altrix/settings is no longer there"},
        {"a file made read-only", {writeError(EACCES, "a", Refusal::FileReadOnly)},
         "a settings file in the folder /home/player/.altrix/settings is read-only"},
        {"files made read-only and a folder refused",
         {writeError(EACCES, "a", Refusal::FileReadOnly), writeError(EACCES, "b"),
          writeError(EACCES, "c", Refusal::FileReadOnly)},
         "2 settings files in the folder /home/player/.altrix/settings are read-only; the folder "
         "/home/player/.altrix/settings may not be written"},
        {"a folder in a file's place", {writeError(EISDIR, "a")},
         "a folder in /home/player/.altrix/settings has taken the name of a settings file"},
        {"folders in two files' places", {writeError(EISDIR, "a"), writeError(EISDIR, "b")},
         "folders in /home/player/.altrix/settings have taken the names of 2 settings files"},
        {"another system error, once", {writeError(EIO, "a"), writeError(EIO, "b")},
         "writing in the folder /home/player/.altrix/settings failed (Input/output error)"},
        {"no system error", {std::make_exception_ptr(std::runtime_error("invalid UTF-8 byte"))},
         "invalid UTF-8 byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(altrix::service::settingsNotSavedMessage(failedGroups(c.errors), false, folder),
                  "The settings of this session were not saved: " + c.why +
                      ".\n\nThe window's place and size, the open fits and your other settings stay as they were "
                      "last saved in /home/player/.altrix/settings.");
    }
}

// Some settings groups not written at the end while the others were: each group that failed is
// named in the player's words (once, however many reasons it met), the others told as saved;
// why is told as when all failed.
TEST(SaveFailureReason, SettingsPartlyNotSavedNameTheGroupsThatFailed) {
    const fs::path folder = "/home/player/.altrix/settings";
    using Refusal = altrix::FileWriteError::Refusal;
    auto writeError = [&](int code, const std::string& group, Refusal refusal = Refusal::None) {
        return std::make_exception_ptr(
            altrix::FileWriteError(code, folder / group, "cannot create a temporary file", refusal));
    };
    using NotSaved = altrix::service::SettingsProvider::NotSaved;
    auto readOnly = [&](const std::string& group) {
        return NotSaved{group, writeError(EACCES, group, Refusal::FileReadOnly)};
    };
    struct Case {
        const char* name;
        std::vector<NotSaved> failed;
        std::string why;
        std::string named;
    };
    const std::vector<Case> cases{
        {"the HTML export's file made read-only", {readOnly("altrixServiceHTMLExportSettings")},
         "a settings file in the folder /home/player/.altrix/settings is read-only", "the HTML Export preferences"},
        {"the open fits on a full disk",
         {{"altrixPrevOpenFits", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "x"))}},
         "the disk is full", "the open fits"},
        {"two groups, two reasons",
         {readOnly("graphSettings"), {"altrixMainWindowAttribs", writeError(EISDIR, "altrixMainWindowAttribs")}},
         "a settings file in the folder /home/player/.altrix/settings is read-only; a folder in "
         "/home/player/.altrix/settings has taken the name of a settings file",
         "the graph options and the window's place and size"},
        {"three groups, one reason",
         {readOnly("localeSettings"), readOnly("altrixServiceNetworkSettings"), readOnly("altrixMORVASTSettings")},
         "3 settings files in the folder /home/player/.altrix/settings are read-only",
         "the languages, the Network preferences and the Fitting Engine preferences"},
        {"a group of no known name", {readOnly("someOtherGroup")},
         "a settings file in the folder /home/player/.altrix/settings is read-only",
         "the settings kept in the file someOtherGroup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(altrix::service::settingsNotSavedMessage(c.failed, true, folder),
                  "Some settings of this session were not saved: " + c.why +
                      ".\n\nThese stay as they were last saved in /home/player/.altrix/settings: " + c.named +
                      ". Your other settings were saved.");
    }
}

// Groups that failed before they ever had a file (a first start on a full disk): nothing of them
// stays "as last saved", and the next start gives them their defaults; others saved are told so
// only when some were.
TEST(SaveFailureReason, SettingsNeverSavedAreNotToldAsLastSaved) {
    const fs::path folder = "/home/player/.altrix/settings";
    const auto full = std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "x"));
    using NotSaved = altrix::service::SettingsProvider::NotSaved;
    struct Case {
        const char* name;
        std::vector<NotSaved> failed;
        bool othersSaved;
        std::string told;
    };
    const std::string why = "The settings of this session were not saved: the disk is full.\n\n";
    const std::string some = "Some settings of this session were not saved: the disk is full.\n\n";
    const std::vector<Case> cases{
        {"none ever saved, none written",
         {{"altrixMainWindowAttribs", full, false}, {"graphSettings", full, false}},
         false,
         why + "The window's place and size, the open fits and your other settings were never saved, and altrix "
               "starts with their defaults next time."},
        {"one saved before, one never",
         {{"altrixMainWindowAttribs", full, true}, {"graphSettings", full, false}},
         false,
         why + "The window's place and size, the open fits and your other settings stay as they were last saved "
               "in /home/player/.altrix/settings (those never saved there start from their defaults next time)."},
        {"never saved, while others were written",
         {{"graphSettings", full, false}},
         true,
         some + "These were never saved, and altrix starts with their defaults next time: the graph options. Your "
                "other settings were saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(altrix::service::settingsNotSavedMessage(c.failed, c.othersSaved, folder), c.told);
    }
}

// Every group the program keeps is named by what it holds, none by its file, and no two alike.
TEST(SaveFailureReason, EachSettingsGroupHasWordsOfItsOwn) {
    const std::vector<std::string> areas{
        "altrixMainWindowAttribs",       "altrixPrevOpenFits",        "altrixServiceFittingOptions",
        "localeSettings",                "altrixServiceNetworkSettings", "altrixServiceHTMLExportSettings",
        "altrixServiceEsiSettings",      "altrixPriceMenuSettings",   "altrixPriceSourceSettings",
        "altrixServiceUpdateSettings",   "altrixMORVASTSettings",     "altrixContextMenuSettings",
        "altrixServiceStatViewSettings", "graphSettings",             "altrixExport",
        "altrixMarketRecentlyUsedModules"};
    std::set<std::string> seen;
    for (const auto& area : areas) {
        const std::string words = altrix::service::settingsGroupWords(area);
        EXPECT_EQ(words.find(area), std::string::npos) << area << ": " << words;
        EXPECT_EQ(words.rfind("the ", 0), 0u) << area << ": " << words;
        EXPECT_TRUE(seen.insert(words).second) << area << ": " << words;
    }
}

// The same from the writes themselves: files made read-only by their owner, a folder gone and a
// folder in a file's place, each told once however many files met it.
TEST(SaveFailureReason, SettingsNotSavedAtTheEndFromRealWrites) {
    altrix::test::TempDir save("altrix-settings-not-saved");
    const fs::path folder = save / "settings";
    fs::create_directories(folder);
    std::vector<std::exception_ptr> errors;
    auto write = [&](const fs::path& file) {
        try {
            altrix::writeFileAtomically(file, "{}");
            ADD_FAILURE() << file << " was written";
        } catch (const std::exception&) {
            errors.push_back(std::current_exception());
        }
    };
    for (const char* group : {"readOnlyA", "readOnlyB"}) {
        std::ofstream(folder / group) << "{}";
        fs::permissions(folder / group, fs::perms::owner_read);
        write(folder / group);
    }
    for (const char* group : {"takenA", "takenB"}) {
        fs::create_directories(folder / group);
        std::ofstream(folder / group / "kept") << "the player's";
        write(folder / group);
    }
    write(save / "gone" / "group");
    write(save / "gone" / "other");
    EXPECT_EQ(altrix::service::settingsNotSavedMessage(failedGroups(errors), false, folder),
              "The settings of this session were not saved: 2 settings files in the folder " + folder.string() +
                  " are read-only; folders in " + folder.string() +
                  " have taken the names of 2 settings files; the folder " + (save / "gone").string() +
                  " is no longer there.\n\nThe window's place and size, the open fits and your other settings stay "
                  "as they were last saved in " + folder.string() + ".");
}

// Writes the system does not permit (EPERM), as a user who is not root meets them: links that
// another user put at two settings files' names, a file of the user's made immutable, another
// user's settings file (not the user's to replace, wherever it stands), and another user's file
// in a folder that lets only a file's owner replace it (the sticky bit), written as a shared
// file is. Each is told by what stood there, never as a folder that may not be written; what
// stood there is left as it was.
TEST(SaveFailureReason, SettingsTheSystemDoesNotPermitToWriteAreToldWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "Another user's links and files need the test to run as root.";
    constexpr uid_t kOther = 4242;
    altrix::test::TempDir save("altrix-settings-not-permitted");
    const fs::path folder = save / "settings";
    const fs::path shared = save / "shared";
    fs::create_directories(folder);
    fs::create_directories(shared);
    const fs::path notes = save / "notes.txt";
    std::ofstream(notes) << "the player's notes";
    for (const char* group : {"linkA", "linkB"}) {
        fs::create_symlink(notes, folder / group);
        ASSERT_EQ(::lchown((folder / group).c_str(), kOther, kOther), 0);
    }
    std::ofstream(folder / "immutable") << "{}";
    for (const char* name : {"othersGroup", "othersExport"}) {
        std::ofstream(shared / name) << "{}";
        ASSERT_EQ(::chown((shared / name).c_str(), kOther, kOther), 0);
        ASSERT_EQ(::chmod((shared / name).c_str(), 0666), 0);
    }
    for (const fs::path& path : {save.path(), folder, notes, folder / "immutable"})
        ASSERT_EQ(::chown(path.c_str(), altrix::test::kNobody, altrix::test::kNobody), 0) << path;
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Where the file system keeps no such flag, that case is left out.
    auto setImmutable = [&](bool on) {
        const int fd = ::open((folder / "immutable").c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    };
    const bool immutable = setImmutable(true);
    std::vector<fs::path> files{folder / "linkA", folder / "linkB", shared / "othersGroup", shared / "othersExport"};
    if (immutable) files.push_back(folder / "immutable");
    const auto told = altrix::test::answerAsUser(altrix::test::kNobody, [&] {
        std::vector<std::exception_ptr> errors;
        for (const auto& file : files) {
            try {
                altrix::writeFileAtomically(file, "{\"written\": true}",
                                            file.filename() == "othersExport" ? altrix::FileAccess::Shared
                                                                              : altrix::FileAccess::Private);
            } catch (const std::exception&) {
                errors.push_back(std::current_exception());
            }
        }
        return std::to_string(errors.size()) + " failed: " + altrix::service::settingsNotSavedMessage(failedGroups(errors), false, folder);
    });
    if (immutable) {
        EXPECT_TRUE(setImmutable(false));
    }
    std::string why = "2 settings files in the folder " + folder.string() +
                      " are links that another user put there, which altrix does not follow; a settings file in the "
                      "folder " + shared.string() + " is another user's, or one others may write to, which altrix "
                      "leaves unchanged; a settings file in the folder " + shared.string() + " belongs to another "
                      "user, and the folder lets only its owner replace it";
    if (immutable) why += "; writing in the folder " + folder.string() + " failed (Operation not permitted)";
    EXPECT_EQ(told, std::to_string(files.size()) + " failed: The settings of this session were not saved: " + why +
                        ".\n\nThe window's place and size, the open fits and your other settings stay as they were "
                        "last saved in " + folder.string() + ".");
    // What stood there is as it was.
    EXPECT_EQ(altrix::test::readFileBytes(notes), "the player's notes");
    for (const char* group : {"linkA", "linkB"}) {
        EXPECT_TRUE(fs::is_symlink(folder / group)) << group;
    }
    EXPECT_EQ(altrix::test::readFileBytes(folder / "immutable"), "{}");
    for (const char* name : {"othersGroup", "othersExport"}) {
        EXPECT_EQ(altrix::test::readFileBytes(shared / name), "{}") << name;
    }
}

TEST(SaveFailureNotices, TellEachReasonOnceUntilASaveWorksAgain) {
    SaveFailureNotices notices;
    const fs::path file = "/home/player/.altrix/saveddata.db";
    const auto full = sqliteError(SQLITE_FULL, "database or disk is full");
    const auto locked = sqliteError(SQLITE_BUSY, "database is locked");

    auto first = notices.failed(full, file);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first,
              "Your last change was not saved: the disk is full.\n\nYour fits and settings are saved in "
              "/home/player/.altrix/saveddata.db. Changes you make while this lasts are not kept.");
    // The same reason again, edit after edit: not told again.
    EXPECT_FALSE(notices.failed(full, file));
    EXPECT_FALSE(notices.failed(full, file));
    // Another reason is news.
    EXPECT_TRUE(notices.failed(locked, file));
    EXPECT_FALSE(notices.failed(locked, file));
    // Once a save worked, the next failure is told again.
    notices.succeeded();
    EXPECT_TRUE(notices.failed(full, file));
}

TEST(SaveFailureNotices, NameWhatTheServiceWasSaving) {
    SaveFailureNotices notices;
    const auto locked = sqliteError(SQLITE_BUSY, "database is locked");
    {
        SavingWhat outer("The character \"Ann\" was not deleted");
        SavingWhat inner("The fit \"Rifter\" was not deleted");
        EXPECT_EQ(notices.failed(locked, "saveddata.db"),
                  "The fit \"Rifter\" was not deleted: another program is using the saved-data file (it is locked).");
    }
    EXPECT_FALSE(SavingWhat::current());
}

TEST(SaveFailureNotices, WorkThatTellsItsOwnFailureIsNotToldTwice) {
    SaveFailureNotices notices;
    const auto full = sqliteError(SQLITE_FULL, "database or disk is full");
    {
        const auto import = SavingWhat::toldByCaller();
        EXPECT_FALSE(notices.failed(full, "saveddata.db"));
    }
    // The reason was not told, so the next change that fails for it is.
    EXPECT_EQ(notices.failed(full, "saveddata.db"),
              "Your last change was not saved: the disk is full.\n\nYour fits and settings are saved in "
              "saveddata.db. Changes you make while this lasts are not kept.");
}

class FailedFitDelete : public altrix::test::ServiceTest<FitService> {
protected:
    FailedFitDelete()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "fitService.json", "altrix-save-failures") {}
    int fitsWithID(int id) {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement q(morvast::db::saveddata_session().db(), "SELECT count(*) FROM fits WHERE ID = ?");
        q.bind(1, id);
        q.executeStep();
        return q.getColumn(0).getInt();
    }
};

TEST_F(FailedFitDelete, IsToldOnceAndTheFitStaysThroughLaterSavesAndAReopen) {
    altrix::service::installSaveFailureReporting("saveddata.db");
    altrix::test::ScopedFakeUiBridge ui;
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(587, "Doomed");
    const int otherID = service.newFit(587, "Other");
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().db().setBusyTimeout(0);
    }
    {
        // Another program reads the file all through the delete.
        SQLite::Database reader(morvast::config::saveddata_connectionstring, SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        reader.execAndGet("SELECT count(*) FROM fits");
        EXPECT_THROW(service.deleteFit(fitID), SQLite::Exception);
    }
    // The fit is still the service's, and the player was told what failed.
    EXPECT_TRUE(service.getFit(fitID));
    ui->runDeferred();
    ASSERT_EQ(ui->errors.size(), 1u);
    EXPECT_EQ(ui->errors[0].first, "Not saved");
    EXPECT_EQ(ui->errors[0].second,
              "The fit \"Doomed\" was not deleted: another program is using the saved-data file (it is locked).");
    EXPECT_EQ(fitsWithID(fitID), 1);

    // Saving another fit does not carry out the old delete.
    service.editNotes(otherID, std::string("saved later"));
    EXPECT_EQ(fitsWithID(fitID), 1);
    ui->runDeferred();
    EXPECT_EQ(ui->errors.size(), 1u) << "nothing more to tell";

    morvast::db::closeForTests();
    morvast::db::open();
    EXPECT_EQ(fitsWithID(fitID), 1);
    EXPECT_TRUE(morvast::db::getFit(fitID));
}

}  // namespace
