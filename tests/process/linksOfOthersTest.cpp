// The real program, run by a user who is not root, on a save folder another user can change
// (its owner opened it to all), in which that user left files of theirs at the names the program
// reads and writes, and a link at the log's name: the program uses nothing of the folder. It
// tells so once, leaves every entry as it was (bytes, owners and modes, the folder's own
// included), writes nothing where the link leads, and ends in order on SIGTERM.
//
// The same folder made private again (mode 0755) by its owner after the other user put links
// at those names, leading to the owner's own files (a file of notes, a folder of documents, a
// name where nothing is yet): the program follows none of them. The owner's files keep their
// bytes and modes, nothing is made where a link leads, and the links stay where they are. Each
// is told once in plain words; the program comes up, goes on as for any file it cannot use, and
// ends in order on SIGTERM. The owner's own links (a settings folder kept elsewhere on purpose)
// are followed as ever.

#include "tests/process/anotherUsersFiles.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/folderEntries.h"
#include "tests/support/logDate.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace links_of_others_process_test {

using namespace altrix::test::another_user;

const std::string kLinkTold = "it is a link that another user put there, which altrix does not follow";

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The owner's own things a link may lead to.
struct OwnersThings {
    fs::path docs;     // a folder (mode 0755) holding the notes
    fs::path notes;    // a file (mode 0644)
    fs::path nothing;  // a name in the folder where nothing is
};

enum class Leads { ToNotes, ToDocs, ToNothing };

const char* named(Leads leads) {
    switch (leads) {
        case Leads::ToNotes: return "a link to the owner's notes";
        case Leads::ToDocs: return "a link to the owner's folder";
        case Leads::ToNothing: return "a link to nothing";
    }
    return "";
}

// A name the program uses in the save folder, what the other user's links there lead to, and
// what the program says of such a link (none: it says nothing, as for the old logs it removes).
struct Name {
    std::string name;  // in the save folder
    std::vector<Leads> leads;
    std::function<std::string(const fs::path& at)> told;
    std::function<void(const fs::path& save)> prepare = [](const fs::path&) {};
};

std::string savedDataTold(const char* named, const fs::path& at) {
    return named + at.string() + ") cannot be used: " + kLinkTold +
           ". It is left unchanged, and altrix works with empty saved data kept in memory: nothing you change in "
           "this session will be saved.";
}

std::string webCacheTold(const fs::path& at) {
    return "The web API cache (" + at.string() + ") cannot be used: " + kLinkTold +
           ". It is left unchanged, and altrix keeps the web API's answers in memory for this session; move it "
           "away to have them kept again.";
}

const std::vector<Name>& names() {
    static const std::vector<Name> table{
        {"altrix_debug_" + altrix::test::todaysLogDate() + ".log",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) {
             return "Your log file (" + at.string() + ") cannot be used: " + kLinkTold +
                    ". altrix writes no log file in this session.";
         }},
        {"saveddata.db",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) { return savedDataTold("Your saved data (", at); }},
        {"saveddata.db-journal",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) { return savedDataTold("The journal of your saved data (", at); }},
        {"saveddata.db-wal",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) { return savedDataTold("The journal of your saved data (", at); }},
        {"saveddata.db-shm",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) { return savedDataTold("The shared-memory file of your saved data (", at); }},
        {".secret",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) {
             return "Your key file (" + at.string() + ") cannot be used: " + kLinkTold +
                    ". It belongs to another user and is left unchanged, and altrix uses a key for this run only.";
         }},
        {"altrix.lock",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) {
             return "The lock file of your save folder (" + at.string() + ") cannot be used: " + kLinkTold +
                    ". It is left unchanged, and altrix keeps a second altrix off the folder all the same.";
         }},
        {"settings",
         {Leads::ToDocs, Leads::ToNothing},
         [](const fs::path& at) {
             return "Your settings folder (" + at.string() + ") cannot be used: " + kLinkTold +
                    ". It is left unchanged; altrix goes on with its default settings, and settings you change in "
                    "this session are not saved.";
         }},
        // In the owner's settings folder, made private again after the other user put the link
        // there (a settings folder of the other user's is not used at all).
        {"settings/localeSettings",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) {
             return "Your settings file (" + at.string() + ") cannot be used: " + kLinkTold +
                    ". It is left unchanged; altrix goes on with the default settings in its place, and changes "
                    "to them are not saved.";
         },
         [](const fs::path& save) {
             fs::create_directory(save / "settings");
             handTo(save / "settings", kOwner);
             ASSERT_EQ(::chmod((save / "settings").c_str(), 0755), 0);
         }},
        {"user_jargon.yaml",
         {Leads::ToNotes, Leads::ToNothing},
         [](const fs::path& at) {
             return "Your jargon file (" + at.string() + ") cannot be read: " + kLinkTold +
                    ". altrix goes on without it";
         }},
        {"esi_cache", {Leads::ToNotes, Leads::ToNothing}, webCacheTold},
        {"esi_cache-journal", {Leads::ToNotes, Leads::ToNothing}, webCacheTold},
        // An old log among more than the program keeps: the others are removed, the link stays.
        {"altrix_debug_2001-01-01.log",
         {Leads::ToNotes},
         nullptr,
         [](const fs::path& save) {
             for (const char* day : {"02", "03", "04", "05"})
                 std::ofstream(save / ("altrix_debug_2001-01-" + std::string(day) + ".log")) << "an old log\n";
         }},
    };
    return table;
}

TEST(LinksOfOthers, NoLinkAnotherUserPutInTheSaveFolderIsFollowed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    for (const Name& name : names()) {
        for (const Leads leads : name.leads) {
            SCOPED_TRACE(name.name + ", " + named(leads));
            ProgramFolder folder;
            folder.addGameDatabase();
            const fs::path save = folder.save();
            const OwnersThings owners{folder.root() / "home" / "docs", folder.root() / "home" / "docs" / "notes.txt",
                                      folder.root() / "home" / "docs" / "new.txt"};
            fs::create_directories(owners.docs);
            std::ofstream(owners.notes) << kNotes;
            const fs::path savedData = save / "saveddata.db";
            const bool atSavedData = name.name == "saveddata.db";
            if (!atSavedData) altrix::test::writeSavedDataWithFits(savedData, kFits);
            // The owner's, the save folder open to all while the other user leaves the link.
            handAllTo(save, kOwner);
            handAllTo(folder.root() / "home", kOwner);
            ASSERT_EQ(::chmod(save.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(owners.docs.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(owners.notes.c_str(), 0644), 0);
            name.prepare(save);
            for (const auto& entry : fs::directory_iterator(save))
                if (entry.path().filename().string().rfind("altrix_debug_2001", 0) == 0) handTo(entry.path(), kOwner);
            // The other user's link.
            const fs::path at = save / name.name;
            const fs::path target = leads == Leads::ToNotes ? owners.notes
                                    : leads == Leads::ToDocs ? owners.docs
                                                             : owners.nothing;
            fs::create_symlink(target, at);
            handTo(at, kNobody);
            // The owner makes the folder private again: others may only read it.
            ASSERT_EQ(::chmod(save.c_str(), 0755), 0);

            auto child = altrix::test::startRunning(folder, kAsOwner);
            if (!child) continue;  // failed: it never came up
            child->sendSignal(SIGTERM);
            const ProcessEnd end = child->wait(60s);
            EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
            // Nothing reached the error window: it logs every failure as critical.
            EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
            if (name.told) {
                const std::string told = name.told(at);
                EXPECT_EQ(occurrences(end.err, told), 1u)
                    << "expected once: " << told << "\n" << end.describe();
            }

            // The owner's things as they were; nothing made where the link leads.
            EXPECT_TRUE(fileBytes(owners.notes) == kNotes) << fileBytes(owners.notes).size() << " bytes";
            EXPECT_EQ(altrix::test::modeOf(owners.notes), 0644u);
            EXPECT_EQ(altrix::test::modeOf(owners.docs), 0755u);
            EXPECT_EQ(namesIn(owners.docs), std::set<std::string>{"notes.txt"});
            // The link where it was, the other user's, leading where it led.
            struct stat link {};
            if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
                ADD_FAILURE() << "the link is gone from " << at;
            } else {
                EXPECT_EQ(link.st_uid, kNobody);
                EXPECT_EQ(fs::read_symlink(at), target);
            }
            // The owner's saved data kept.
            if (!atSavedData) {
                EXPECT_EQ(fitsIn(savedData), static_cast<std::size_t>(kFits));
            }
        }
    }
}

// A save folder another user can change is not used: not a name in it is read or written (the
// other user's saved data, key, settings and log link stay as they are), the owner is told once
// how to make it private, and the session ends in order.
TEST(LinksOfOthers, ASaveFolderAnotherUserCanChangeIsNotUsed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    struct Case {
        const char* name;
        mode_t saveMode;
        mode_t parentMode;  // of the folder holding the save folder, the owner's
        bool parentTold;    // the folder told is the one holding the save folder
    };
    const Case cases[] = {
        {"a save folder open to all (0777)", 0777, 0755, false},
        {"a save folder open to all but sticky (1777)", 01777, 0755, false},
        {"a private save folder in a folder open to all", 0700, 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path parent = folder.root() / "home" / "games";
        const fs::path save = parent / "altrix";
        fs::create_directories(save);
        const fs::path notes = folder.root() / "home" / "notes.txt";
        std::ofstream(notes) << kNotes;
        handAllTo(folder.root() / "home", kOwner);
        ASSERT_EQ(::chmod(notes.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(save.c_str(), c.saveMode), 0);
        ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
        // The other user's: empty files all may write, a settings folder, a link at the log's name.
        for (const char* name : {"saveddata.db", ".secret"}) std::ofstream(save / name);
        fs::create_directory(save / "settings");
        std::ofstream(save / "settings" / "localeSettings") << R"({"locale": "de_DE"})";
        const fs::path logLink = save / ("altrix_debug_" + altrix::test::todaysLogDate() + ".log");
        fs::create_symlink(notes, logLink);
        for (const char* name : {"saveddata.db", ".secret", "settings", "settings/localeSettings"}) {
            handTo(save / name, kNobody);
            ASSERT_EQ(::chmod((save / name).c_str(), std::string(name) == "settings" ? 0777 : 0666), 0);
        }
        handTo(logLink, kNobody);
        const auto before = altrix::test::entriesOf(save);
        const auto parentBefore = altrix::test::entriesOf(parent).at(".");

        // The folder in the home, given with -s.
        folder.givesSaveFolder = false;
        std::vector<std::string> extra{"-s", save.string()};
        extra.insert(extra.end(), altrix::test::kDebugLog.begin(), altrix::test::kDebugLog.end());
        auto running = folder.start(true, extra, kAsOwner);
        ASSERT_TRUE(running->waitForOutput(altrix::test::kRunning, 90s)) << running->wait(5s).describe();
        EXPECT_EQ(altrix::test::entriesOf(save), before) << "changed at the start";
        running->sendSignal(SIGTERM);
        const ProcessEnd end = running->wait(60s);
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        const fs::path told = c.parentTold ? parent : save;
        const std::string notice = "Your save folder (" + save.string() + ") is not used: other users can change it "
                                   "(others may write to " + told.string() + ")";
        EXPECT_EQ(occurrences(end.err, notice), 1u) << end.describe();
        EXPECT_EQ(occurrences(end.err, "make it private with \"chmod go-w " + told.string() + "\""), 1u)
            << end.describe();
        // Nothing else of the folder told: none of its files was looked at.
        EXPECT_EQ(occurrences(end.err, "Your "), 1u) << end.describe();
        EXPECT_EQ(altrix::test::entriesOf(save), before) << "changed in the session or at its end";
        EXPECT_EQ(altrix::test::entriesOf(parent).at("."), parentBefore);
        EXPECT_TRUE(fileBytes(notes) == kNotes) << fileBytes(notes).size() << " bytes";
        EXPECT_EQ(altrix::test::modeOf(notes), 0644u);
    }
}

// A save folder given through another user's link in a sticky folder open to all (as the
// temporary folder), leading to the owner's private folder: not used, since that user may turn
// the link to lead anywhere. The owner is told so once, with advice that does not ask for a chmod
// of a link the owner cannot change; the owner's folder is left as it was; and when the other
// user turns the link to a folder of theirs during the session, nothing lands there at its end.
TEST(LinksOfOthers, ASaveFolderThroughAnotherUsersLinkIsNotUsed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    ProgramFolder folder;
    folder.addGameDatabase();
    const fs::path shared = folder.root() / "shared";
    const fs::path owners = folder.root() / "home" / "fits";
    const fs::path theirs = folder.root() / "theirs";
    const fs::path link = shared / "fits";
    fs::create_directories(owners);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(theirs);
    altrix::test::writeSavedDataWithFits(owners / "saveddata.db", kFits);
    handAllTo(folder.root() / "home", kOwner);
    ASSERT_EQ(::chmod(owners.c_str(), 0700), 0);
    handTo(theirs, kNobody);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    fs::create_directory_symlink(owners, link);
    handTo(link, kNobody);
    const auto before = altrix::test::entriesOf(owners);

    folder.givesSaveFolder = false;
    std::vector<std::string> extra{"-s", link.string()};
    extra.insert(extra.end(), altrix::test::kDebugLog.begin(), altrix::test::kDebugLog.end());
    auto running = folder.start(true, extra, kAsOwner);
    ASSERT_TRUE(running->waitForOutput(altrix::test::kRunning, 90s)) << running->wait(5s).describe();
    // The other user turns the link to their own folder.
    fs::remove(link);
    fs::create_directory_symlink(theirs, link);
    handTo(link, kNobody);
    running->sendSignal(SIGTERM);
    const ProcessEnd end = running->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    const std::string notice = "Your save folder (" + link.string() + ") is not used: other users can change it "
                               "(user nobody owns " + link.string() + ")";
    EXPECT_EQ(occurrences(end.err, notice), 1u) << end.describe();
    EXPECT_EQ(occurrences(end.err, "Give altrix a folder of your own with -s, or have " + link.string() +
                                       " given to you, and start altrix again."),
              1u)
        << end.describe();
    EXPECT_EQ(end.err.find("chmod"), std::string::npos) << end.describe();
    EXPECT_EQ(altrix::test::entriesOf(owners), before);
    EXPECT_EQ(namesIn(theirs), std::set<std::string>{});
}

// A settings folder the user keeps elsewhere through a link of their own (or one root made for
// them) is the settings folder: the settings are written there, and nothing is told of it.
TEST(LinksOfOthers, TheUsersOwnSettingsLinkIsFollowed) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    for (const bool roots : {false, true}) {
        if (roots && ::geteuid() != 0) continue;
        SCOPED_TRACE(roots ? "root's link" : "the user's own link");
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path kept = folder.root() / "home" / "kept-settings";
        fs::create_directories(kept);
        if (!roots) fs::create_directory_symlink(kept, folder.save() / "settings");
        const auto user = folder.asPlainUser();
        // Made after the folder was handed to the user: root's.
        if (roots) fs::create_directory_symlink(kept, folder.save() / "settings");
        auto child = altrix::test::startRunning(folder, user);
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.err.find("Your settings"), std::string::npos) << end.describe();
        EXPECT_TRUE(fs::is_symlink(folder.save() / "settings"));
        // The groups the program keeps, written where the link leads.
        EXPECT_TRUE(fs::is_regular_file(kept / "localeSettings")) << end.describe();
        EXPECT_TRUE(fs::is_regular_file(kept / "altrixMORVASTSettings")) << end.describe();
        EXPECT_EQ(altrix::test::modeOf(kept / "localeSettings"), 0600u);
    }
}

}  // namespace links_of_others_process_test
