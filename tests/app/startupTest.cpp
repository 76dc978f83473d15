#include "startup.h"

#include "utils/logging.h"

#include <gtest/gtest.h>

using namespace altrix;

namespace {

Options parse(std::initializer_list<const char*> words) {
    return parseOptions(std::vector<std::string>(words.begin(), words.end()));
}

TEST(Options, Defaults) {
    Options o = parse({});
    EXPECT_FALSE(o.rootsavedata);
    EXPECT_FALSE(o.debug);
    EXPECT_EQ(o.logginglevel, "Error");
    EXPECT_FALSE(o.title || o.savepath || o.profile_path || o.language);
    EXPECT_TRUE(o.positional.empty());
}

TEST(Options, EachOptionInShortAndLongForm) {
    Options a = parse({"-r", "-d", "-t", "T", "-s", "/save", "-l", "info", "-p", "/prof", "-i", "fr_FR"});
    Options b = parse({"--root", "--debug", "--title=T", "--savepath", "/save", "--logginglevel=info", "--profile",
                       "/prof", "--language", "fr_FR"});
    for (const Options* o : {&a, &b}) {
        EXPECT_TRUE(o->rootsavedata);
        EXPECT_TRUE(o->debug);
        EXPECT_EQ(o->title, "T");
        EXPECT_EQ(o->savepath, "/save");
        EXPECT_EQ(o->logginglevel, "info");
        EXPECT_EQ(o->profile_path, "/prof");
        EXPECT_EQ(o->language, "fr_FR");
        EXPECT_TRUE(o->positional.empty());
    }
}

TEST(Options, ClustersAndAttachedValues) {
    Options o = parse({"-rd", "-sDIR"});
    EXPECT_TRUE(o.rootsavedata);
    EXPECT_TRUE(o.debug);
    EXPECT_EQ(o.savepath, "DIR");
}

TEST(Options, UnknownAndAmbiguousOptionsPassThrough) {
    Options o = parse({"-x", "--foo", "-psn_0_12345", "--l=5", "--deb", "file.txt", "-s", "/save"});
    EXPECT_TRUE(o.debug) << "an unambiguous abbreviation is accepted";
    EXPECT_EQ(o.savepath, "/save");
    EXPECT_EQ(o.positional, (std::vector<std::string>{"-x", "--foo", "--l=5", "file.txt"}));
    EXPECT_EQ(o.profile_path, "sn_0_12345") << "-p takes the rest of its word as its value";
}

TEST(Options, Help) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    std::string usage = usageText("altrix");
    EXPECT_EQ(usage.rfind("usage: altrix [--root]", 0), 0u);
    for (const char* text : {"--root", "--debug", "--title", "--savepath", "--logginglevel", "--profile", "--language",
                             "Set desired logging level [Critical|Error|Warning|Info|Debug]"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST(Options, LoggingLevelNames) {
    struct Case {
        const char* name;
        spdlog::level::level_enum level;
    };
    for (const Case& c : {Case{"DEBUG", spdlog::level::debug}, Case{"debug", spdlog::level::debug},
                          Case{"Debug", spdlog::level::debug}, Case{"Critical", spdlog::level::critical},
                          Case{"warning", spdlog::level::warn}, Case{"Info", spdlog::level::info},
                          Case{"Error", spdlog::level::err}, Case{"verbose", spdlog::level::err},
                          Case{"", spdlog::level::err}})
        EXPECT_EQ(logging::levelFromName(c.name), c.level) << c.name;
}

}  // namespace

// Start-up against a saved-data file written by a newer release.
#include "config.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "saveFolderError.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "tests/support/asUser.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/folderEntries.h"
#include "tests/support/logCapture.h"
#include "tests/support/oldSavedData.h"
#include "tests/support/ownMounts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waits.h"
#include "utils/fernet.h"
#include "utils/workers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <iterator>

namespace {

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program folder with version.yml and an empty game database, made the program's folder.
void useProgramFolder(const std::filesystem::path& program) {
    std::ofstream(program / "version.yml") << "version: 1.0.0\n";
    {
        SQLite::Database game((program / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
    }
    config::ForcedConfig forced;
    forced.altrixPath = program;
    config::setConfigForced(forced);
    service::SettingsProvider::resetForTests();
}

// Undoes what a start-up set up in this process.
void endStartUp() {
    morvast::db::closeForTests();
    logging::bind(nullptr);
    config::logging_setup.reset();
    config::debug = false;
    config::setConfigForced(std::nullopt);
    service::SettingsProvider::resetForTests();
}

// Starts with the command line `args`; a start that throws fails the test and is undone (false).
bool startsOn(const std::vector<std::string>& args) {
    try {
        startUp(parseOptions(args));
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the start failed: " << e.what();
        endStartUp();
        return false;
    }
}

TEST(StartUp, NewerSavedDataIsOpenedReadOnlyAndLeftUntouched) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    const int newer = morvast::db::migration::getAppVersion() + 1;
    // Saved data as a newer release left it, the built-in characters included.
    morvast::db::prepareSavedData(save.path() / "saveddata.db", save.path());
    {
        SQLite::Database saved((save.path() / "saveddata.db").string(), SQLite::OPEN_READWRITE);
        saved.exec("INSERT INTO characters (ID, name) VALUES (1, 'All 5'), (2, 'All 0')");
        saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (1, 587, 'from the future', 0, 0)");
        saved.exec("PRAGMA user_version = " + std::to_string(newer));
    }
    const std::string before = fileBytes(save.path() / "saveddata.db");

    startUp(parseOptions({"-s", save.path().string()}));

    ASSERT_EQ(startupNotices().size(), 1u);
    EXPECT_NE(startupNotices()[0].find("read-only"), std::string::npos);
    EXPECT_TRUE(morvast::db::saveddata_session().readOnly());
    {
        std::lock_guard lock(morvast::db::sd_lock());
        EXPECT_THROW(morvast::db::saveddata_session().db().exec("INSERT INTO fits VALUES (2, 'x')"), SQLite::Exception);
    }
    endStartUp();
    EXPECT_EQ(fileBytes(save.path() / "saveddata.db"), before);
}

TEST(StartUp, NewerSavedDataWithoutTheBuiltInCharactersEndsTheStartAndIsLeftUntouched) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    const auto file = save.path() / "saveddata.db";
    morvast::db::prepareSavedData(file, save.path());
    {
        SQLite::Database saved(file.string(), SQLite::OPEN_READWRITE);
        saved.exec("DELETE FROM characters");
        saved.exec("PRAGMA user_version = " + std::to_string(morvast::db::migration::getAppVersion() + 1));
    }
    const std::string before = fileBytes(file);

    try {
        startUp(parseOptions({"-s", save.path().string()}));
        ADD_FAILURE() << "the start went on without the built-in characters";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("lacks the built-in character \"All 0\""), std::string::npos) << e.what();
    }
    endStartUp();
    EXPECT_EQ(fileBytes(file), before);
}

// A saved-data file that is damaged, or no database at all, is never used: start-up says so
// naming the file, sets it aside byte for byte beside it, and goes on with new saved data that
// takes fits.
TEST(StartUp, DamagedSavedDataIsToldSetAsideUnchangedAndReplaced) {
    for (const auto& damage : test::savedDataDamages()) {
        SCOPED_TRACE(damage.name);
        test::TempDir program{"altrix-program"};
        test::TempDir save{"altrix-save"};
        useProgramFolder(program.path());
        const auto file = save.path() / "saveddata.db";
        test::writeSavedDataWithFits(file, 200);
        damage.apply(file);
        const std::string before = fileBytes(file);

        if (!startsOn({"-s", save.path().string()})) continue;
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(save.path()))
            if (entry.path().filename().string().rfind("saveddata.db.damaged-", 0) == 0) copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        ASSERT_EQ(startupNotices().size(), 1u);
        const std::string& notice = startupNotices()[0];
        EXPECT_NE(notice.find("Your saved data (" + file.string() + ") " + damage.told), std::string::npos)
            << notice;
        EXPECT_NE(notice.find("It is kept unchanged as " + copies[0].string()), std::string::npos) << notice;
        EXPECT_FALSE(morvast::db::saveddata_session().readOnly());
        {
            std::lock_guard lock(morvast::db::sd_lock());
            auto& saved = morvast::db::saveddata_session().db();
            EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM fits").getInt(), 0);
            saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (1, 587, 'new', 0, 0)");
        }
        endStartUp();
        EXPECT_EQ(fileBytes(copies[0]), before);
        EXPECT_EQ(morvast::db::checkSavedData(file).condition, morvast::db::SavedDataCheck::Condition::Sound);
    }
}

// A sound file is used as it is: no notice, nothing set aside.
TEST(StartUp, SoundSavedDataIsUsedAsItIs) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    test::writeSavedDataWithFits(save.path() / "saveddata.db", 200);
    startUp(parseOptions({"-s", save.path().string()}));
    EXPECT_TRUE(startupNotices().empty());
    {
        std::lock_guard lock(morvast::db::sd_lock());
        EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT count(*) FROM fits").getInt(), 200);
    }
    endStartUp();
    for (const auto& entry : std::filesystem::directory_iterator(save.path()))
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
}

// A write cut off mid-transaction leaves its journal beside the file: start-up rolls it back
// and goes on with the last committed fits, telling nothing and setting nothing aside.
TEST(StartUp, SavedDataLeftMidWriteIsRolledBackQuietly) {
    test::TempDir program{"altrix-program"};
    test::TempDir writer{"altrix-writer"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    test::leaveMidWrite(save.path() / "saveddata.db", 200, writer.path());
    ASSERT_NE(fileBytes(save.path() / "saveddata.db"), fileBytes(writer.path() / "saveddata.db"))
        << "nothing of the transaction reached the file";

    try {
        startUp(parseOptions({"-s", save.path().string()}));
    } catch (const std::exception& e) {
        endStartUp();
        FAIL() << "the start failed: " << e.what();
    }
    EXPECT_TRUE(startupNotices().empty());
    {
        std::lock_guard lock(morvast::db::sd_lock());
        auto& saved = morvast::db::saveddata_session().db();
        EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM fits").getInt(), 200);
        EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM modules").getInt(), 1600);
    }
    endStartUp();
    for (const auto& entry : std::filesystem::directory_iterator(save.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
        EXPECT_NE(entry.path().filename(), "saveddata.db-journal");
    }
}

// Saved data the player made read-only (no write bit for its owner, which holds for any user)
// is used from memory for the run and keeps its bytes, sound, damaged, of a newer release or
// left in the middle of a write.
TEST(StartUp, SavedDataMadeReadOnlyIsUsedFromMemoryAndKeepsItsBytes) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        int fits;             // the fits the session starts with
        bool readOnlySession;  // the file itself is read, read-only (a newer release wrote it)
        const char* told;     // in the notice besides the file being read-only
    };
    const auto& damage = test::savedDataDamages().front();
    const std::vector<Case> cases{
        {"sound", [](const std::filesystem::path&) {}, 20, false, ""},
        {"damaged", damage.apply, 0, false, "It is left unchanged."},
        {"newer",
         [](const std::filesystem::path& file) {
             SQLite::Database saved(file.string(), SQLite::OPEN_READWRITE);
             saved.exec("INSERT INTO characters (ID, name) VALUES (1, 'All 5'), (2, 'All 0')");
             saved.exec("PRAGMA user_version = " + std::to_string(morvast::db::migration::getAppVersion() + 1));
         },
         20, true, ""},
        // The unfinished write is left out of the session; its journal stays for a later
        // start that may write.
        {"left mid-write",
         [](const std::filesystem::path& file) {
             test::TempDir writer{"altrix-writer"};
             test::leaveMidWrite(file, 20, writer.path());
         },
         20, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir program{"altrix-program"};
        test::TempDir save{"altrix-save"};
        useProgramFolder(program.path());
        const auto file = save.path() / "saveddata.db";
        test::writeSavedDataWithFits(file, 20);
        c.prepare(file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        const std::string before = fileBytes(file);

        if (!startsOn({"-s", save.path().string()})) continue;
        std::string told;
        for (const auto& notice : startupNotices()) told += notice + "\n";
        EXPECT_NE(told.find("Your saved data (" + file.string() + ") cannot be written: it is read-only"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_EQ(morvast::db::saveddata_session().readOnly(), c.readOnlySession);
        {
            std::lock_guard lock(morvast::db::sd_lock());
            auto& saved = morvast::db::saveddata_session().db();
            EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM fits").getInt(), c.fits);
            if (!c.readOnlySession)
                saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (99, 587, 'x', 0, 0)");
        }
        endStartUp();
        EXPECT_EQ(fileBytes(file), before);
        for (const auto& entry : std::filesystem::directory_iterator(save.path()))
            EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
}

// Saved data of an older version whose copy cannot be kept before its upgrade is never upgraded
// in place nor told as a failed start: the start goes on with it upgraded in memory (its fits
// there, new ones taken, nothing saved), tells once why and what to do, and keeps why nothing
// is saved for the window; the file keeps its bytes and nothing stands at a copy's name. The
// start runs in a process of its own, after `setUp` ran there with the save folder and the old
// saved data's bytes (false: it could not set the case up, and the test is skipped saying
// `lacking`). `remedy` answers what the player is told to do, from the save folder, the saved
// data's size and the bytes free on the save folder's disk after the start.
void expectAnUnkeptCopyToldAndTheFileLeft(
    const std::function<bool(const std::filesystem::path& save, const std::string& savedData)>& setUp,
    const char* lacking, const std::string& reason,
    const std::function<std::string(const std::filesystem::path& save, std::uintmax_t size, std::uintmax_t free)>&
        remedy) {
    test::TempDir program{"altrix-program"};
    test::TempDir scratch{"altrix-save"};
    // Inside a folder of the test's own: in a user namespace (where a test that is not root makes
    // its own mounts) a save folder in a folder of an owner the namespace does not map is refused.
    const std::filesystem::path save = scratch.path() / "save";
    std::filesystem::create_directory(save);
    useProgramFolder(program.path());
    const auto file = save / "saveddata.db";
    const std::string original = test::writeLargeOldSavedData(file);
    bool setUpFailed = false;
    const auto answer = test::answerInChild(
        [&] {
            setUpFailed = !setUp(save, original);
            return true;
        },
        [&]() -> std::string {
            if (setUpFailed) return "not set up";
            startUp(parseOptions({"-s", save.string()}));
            struct statvfs disk {};
            ::statvfs(save.c_str(), &disk);
            std::string told = std::to_string(disk.f_bavail * disk.f_frsize) + " free\nnotices:\n";
            for (const auto& notice : startupNotices()) told += notice + "\n";
            told += "not saved: " + service::sessionNotSavedReason().value_or("(saved)") + "\n";
            told += std::string("saves to a file: ") + (morvast::db::savedDataSavesToFile() ? "yes" : "no") + "\n";
            {
                std::lock_guard lock(morvast::db::sd_lock());
                auto& saved = morvast::db::saveddata_session().db();
                told += "fits: " + std::to_string(saved.execAndGet("SELECT count(*) FROM fits").getInt()) +
                        ", version " + std::to_string(morvast::db::migration::getVersion(saved)) + "\n";
                saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) "
                           "VALUES (99, 587, 'new', 0, 0)");
            }
            endStartUp();
            told += std::string("saved data: ") + (fileBytes(file) == original ? "unchanged" : "changed") + "\n";
            for (const auto& entry : std::filesystem::directory_iterator(save))
                if (entry.path().filename().string().rfind("saveddata_migration", 0) == 0)
                    told += "left: " + entry.path().filename().string() + "\n";
            return told;
        });
    ASSERT_TRUE(answer) << "the start failed";
    if (*answer == "not set up") GTEST_SKIP() << "Not set up here: " << lacking << ".";
    const std::size_t freeEnds = answer->find(" free\n");
    ASSERT_NE(freeEnds, std::string::npos) << *answer;
    const std::string notice = "Your saved data (" + file.string() + ") could not be copied before its upgrade to "
                               "this version of altrix: " + reason + ". It is left unchanged, and altrix works with "
                               "it upgraded in memory: nothing you change in this session will be saved. " +
                               remedy(save, original.size(), std::stoull(answer->substr(0, freeEnds))) +
                               ", and start altrix again to have it upgraded.";
    EXPECT_EQ(answer->substr(freeEnds + 6),
              "notices:\n" + notice + "\nnot saved: your saved data could not be copied before its upgrade\n"
              "saves to a file: no\nfits: 12, version " + std::to_string(morvast::db::migration::getAppVersion()) +
                  "\nsaved data: unchanged\n");
    EXPECT_EQ(fileBytes(file), original);
}

// Whole megabytes, rounded up.
std::string megabytesText(std::uintmax_t bytes) { return std::to_string((bytes + 999'999) / 1'000'000) + " MB"; }

// A disk with room for the saved data and the start's small files, not for the copy: a small
// file system of the start's own over the save folder, holding the saved data. The room to free
// is that of the copy and of the upgrade's journal (the file's size twice) less what is free.
TEST(StartUp, SavedDataWhoseCopyDoesNotFitOnTheDiskIsUpgradedInMemoryOnly) {
    constexpr std::size_t kRoomLeft = 160 * 1024;
    expectAnUnkeptCopyToldAndTheFileLeft(
        [&](const std::filesystem::path& folder, const std::string& savedData) {
            const std::string size =
                "size=" + std::to_string((savedData.size() + kRoomLeft) / 1024) + "k,mode=0700";
            if (!test::ownMounts() || ::mount("altrix-small", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
                return false;
            std::ofstream(folder / "saveddata.db", std::ios::binary) << savedData;
            return true;
        },
        "no mounts of the test's own", "the disk is full",
        [](const std::filesystem::path& save, std::uintmax_t size, std::uintmax_t free) {
            return "Free at least " + megabytesText(2 * size - free) + " on the disk of " + save.string();
        });
}

// A file-size limit that lets the start write its small files, not the copy (its signal
// ignored: a write past the limit then fails instead of ending the process).
TEST(StartUp, SavedDataWhoseCopyExceedsTheFileSizeLimitIsUpgradedInMemoryOnly) {
    expectAnUnkeptCopyToldAndTheFileLeft(
        [](const std::filesystem::path&, const std::string&) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 * 1024, 256 * 1024};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        "no file-size limit could be set", "it is larger than the file-size limit altrix was started with",
        [](const std::filesystem::path&, std::uintmax_t, std::uintmax_t) {
            return std::string("Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says "
                               "\"unlimited\")");
        });
}

// A program folder made the program's, and a home made HOME; HOME is given back at the end, as
// it was (or unset).
class ProgramAndHome {
public:
    ProgramAndHome() {
        useProgramFolder(program_.path());
        if (const char* home = std::getenv("HOME")) kept_ = home;
        ::setenv("HOME", home_.path().c_str(), 1);
    }
    ~ProgramAndHome() {
        if (kept_) ::setenv("HOME", kept_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    ProgramAndHome(const ProgramAndHome&) = delete;
    ProgramAndHome& operator=(const ProgramAndHome&) = delete;
    const std::filesystem::path& program() const { return program_.path(); }
    const std::filesystem::path& home() const { return home_.path(); }

private:
    test::TempDir program_{"altrix-program"};
    test::TempDir home_{"altrix-home"};
    std::optional<std::string> kept_;
};

// A save folder that is a file, or lies under one, ends the start with a plain message and
// nothing made or changed; the default folder in the home too.
TEST(StartUp, ASaveFolderThatIsAFileEndsTheStartInPlainWords) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(const std::filesystem::path& file)> savepath;  // none: the default
        std::function<std::string(const std::filesystem::path& file)> told;
    };
    const std::vector<Case> cases{
        {"-s names a file", [](const auto& file) { return file.string(); },
         [](const auto& file) {
             return "Your save folder (" + file.string() + ") cannot be used: it is a file, not a folder.";
         }},
        {"-s names a folder under a file", [](const auto& file) { return (file / "save").string(); },
         [](const auto& file) {
             return "Your save folder (" + (file / "save").string() + ") cannot be used: " + file.string() +
                    " is a file, not a folder.";
         }},
        {"the default folder is a file", [](const auto&) { return std::nullopt; },
         [](const auto& file) {
             return "Your save folder (" + file.string() + ") cannot be used: it is a file, not a folder.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramAndHome place;
        const auto file = place.home() / ".altrix";
        std::ofstream(file) << "not a folder\n";
        const auto before = fileBytes(file);

        std::vector<std::string> args;
        if (auto path = c.savepath(file)) args = {"-s", *path};
        try {
            startUp(parseOptions(args));
            ADD_FAILURE() << "the start went on";
        } catch (const UnusableSaveFolder& e) {
            EXPECT_NE(std::string(e.what()).find(c.told(file)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("give another save folder with -s"), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not told in plain words: " << e.what();
        }
        endStartUp();
        EXPECT_EQ(fileBytes(file), before);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(place.home())) ++entries;
        EXPECT_EQ(entries, 1u) << "something was made beside the file";
    }
}

// A save folder another user can change (here: one all may write to, or a folder on the way
// to it) is not used: the start tells so once, naming the folder, who can change it and how
// to make it private, and goes on with the default settings, a key for this run and empty
// saved data in memory; nothing in the folder is read, made, changed or has its mode changed,
// the default save folder and the one in the program's folder (-r) included.
TEST(StartUp, ASaveFolderOthersCanChangeIsNeitherReadNorWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "SAVE" stands for the save folder's path
        // Where the save folder is, in the home and the program folder; opens what others may
        // write to, answering that folder.
        std::function<std::filesystem::path(const std::filesystem::path& save)> open;
        const char* folderName = ".altrix";  // of the save folder, in the home
    };
    auto openItself = [](const std::filesystem::path& save) {
        std::filesystem::permissions(save, std::filesystem::perms::all);
        return save;
    };
    const std::vector<Case> cases{
        {"-s, open to all (0777)", {"-s", "SAVE"}, openItself},
        {"-s, open to all but sticky (1777)", {"-s", "SAVE"},
         [](const std::filesystem::path& save) {
             EXPECT_EQ(::chmod(save.c_str(), 01777), 0);
             return save;
         }},
        {"-s, private in a folder open to all", {"-s", "SAVE"},
         [](const std::filesystem::path& save) {
             EXPECT_EQ(::chmod(save.c_str(), 0700), 0);
             EXPECT_EQ(::chmod(save.parent_path().c_str(), 0777), 0);
             return save.parent_path();
         }},
        {"-s, open to all, named with a blank and quotes", {"-s", "SAVE"}, openItself, "fits of 'mine' \"2\""},
        {"the default save folder, open to all", {}, openItself},
        {"-r, the program's folder open to all", {"-r"},
         [](const std::filesystem::path& save) {
             EXPECT_EQ(::chmod(save.parent_path().c_str(), 0777), 0);
             return save.parent_path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramAndHome place;
        const bool inProgram = !c.args.empty() && c.args[0] == "-r";
        const std::filesystem::path save = inProgram ? place.program() / "saveddata" : place.home() / c.folderName;
        std::filesystem::create_directory(save);
        // What the folder holds: fits, a key, settings and jargon, all of which would be used.
        test::writeSavedDataWithFits(save / "saveddata.db", 5);
        const std::string key = Fernet::generateKey();
        std::ofstream(save / ".secret") << key;
        std::filesystem::create_directory(save / "settings");
        std::ofstream(save / "settings" / "localeSettings") << R"({"locale": "de_DE", "morvast_locale": "de"})";
        std::ofstream(save / "user_jargon.yaml") << "mwd: [microwarpdrive]\n";
        for (const char* name : {"saveddata.db", ".secret", "settings/localeSettings", "user_jargon.yaml"})
            std::filesystem::permissions(save / name, std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_write |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_write);
        const std::filesystem::path open = c.open(save);
        const auto before = test::entriesOf(save);
        const auto openBefore = test::entriesOf(open).at(".");
        std::vector<std::string> args = c.args;
        for (auto& arg : args)
            if (arg == "SAVE") arg = save.string();

        if (!startsOn(args)) continue;
        EXPECT_EQ(test::entriesOf(save), before) << "changed at the start";
        ASSERT_EQ(startupNotices().size(), 1u);
        // The command given, as the player copies it: run by the shell at the end, it makes
        // the folder private, whatever its name holds.
        const std::string& notice = startupNotices()[0];
        const std::string lead = "make it private with \"", tail = "\" and start altrix again.";
        const auto from = notice.find(lead), to = notice.rfind(tail);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from) << notice;
        const std::string command = notice.substr(from + lead.size(), to - from - lead.size());
        EXPECT_EQ(notice,
                  "Your save folder (" + save.string() + ") is not used: other users can change it (others may "
                  "write to " + open.string() + "), and could have altrix use files of theirs. altrix reads nothing "
                  "from it and writes nothing to it: this session starts with the default settings and empty saved "
                  "data, and nothing you change in it will be saved. To use the folder, make it private with "
                  "\"" + command + "\" and start altrix again.");
        EXPECT_EQ(command.rfind("chmod go-w ", 0), 0u) << command;
        EXPECT_EQ(morvast::config::saveddata_connectionstring, ":memory:");
        {
            std::lock_guard lock(morvast::db::sd_lock());
            auto& saved = morvast::db::saveddata_session().db();
            EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM fits").getInt(), 0);
            saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (1, 587, 'new', 0, 0)");
        }
        EXPECT_NE(config::clientHash, sha3_256Hex(key)) << "the key file was read";
        EXPECT_TRUE(config::logFile.empty());
        auto& settings = service::SettingsProvider::getInstance();
        EXPECT_FALSE(settings.saveFolder());
        EXPECT_FALSE(settings.settingsFolder());
        EXPECT_EQ(service::LocaleSettings::getInstance().get("locale"), "en_US");
        service::LocaleSettings::getInstance().set("locale", "fr_FR");
        EXPECT_TRUE(settings.saveAll().empty());
        shutDown();
        endStartUp();
        EXPECT_EQ(test::entriesOf(save), before) << "changed in the session or at its end";
        EXPECT_EQ(test::entriesOf(open).at("."), openBefore);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(std::filesystem::status(open).permissions() &
                      (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
                  std::filesystem::perms::none)
            << command;
    }
}

// What keeps the web API's cache from being used is told at start-up with the other notices
// (what the window shows), outside debug mode too: what is no file at its name, a link at its
// journal's name (the player's own, to a file or to nothing), a link another user put at its
// name. What stands there is left as it was, and nothing is made where a link leads.
TEST(StartUp, AWebCacheThatCannotBeUsedIsToldAtStartUp) {
    constexpr uid_t kOther = 4242;
    struct Case {
        const char* what;
        const char* name;
        bool needsRoot;
        std::function<void(const std::filesystem::path& at, const std::filesystem::path& notes)> make;
        std::string why;
    };
    const std::vector<Case> cases{
        {"a folder", "esi_cache", false,
         [](const auto& at, const auto&) { std::filesystem::create_directory(at); }, "it is a folder, not a file"},
        {"a pipe", "esi_cache", false, [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "it is a pipe, not a file"},
        {"the player's link at the journal's name, to a file", "esi_cache-journal", false,
         [](const auto& at, const auto& notes) {
             std::ofstream(notes) << "the player's notes";
             std::filesystem::create_symlink(notes, at);
         },
         "it is a link, not a file"},
        {"the player's link at the journal's name, to nothing", "esi_cache-journal", false,
         [](const auto& at, const auto& notes) { std::filesystem::create_symlink(notes, at); },
         "it is a link, not a file"},
        {"another user's link", "esi_cache", true,
         [](const auto& at, const auto& notes) {
             std::ofstream(notes) << "the player's notes";
             std::filesystem::create_symlink(notes, at);
             ASSERT_EQ(::lchown(at.c_str(), kOther, kOther), 0);
         },
         "it is a link that another user put there, which altrix does not follow"},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.what);
        test::TempDir program{"altrix-program"};
        test::TempDir save{"altrix-save"};
        test::TempDir elsewhere{"altrix-elsewhere"};
        useProgramFolder(program.path());
        const std::filesystem::path at = save.path() / c.name;
        const std::filesystem::path notes = elsewhere.path() / "notes.txt";
        c.make(at, notes);
        const auto before = std::filesystem::symlink_status(at).type();
        const bool notesBefore = std::filesystem::exists(notes);
        if (!startsOn({"-s", save.path().string()})) continue;
        const auto notices = startupNotices();
        endStartUp();
        const std::string told = "The web API cache (" + at.string() + ") cannot be used: " + c.why +
                                 ". It is left unchanged, and altrix keeps the web API's answers in memory for "
                                 "this session; move it away to have them kept again.";
        EXPECT_EQ(std::count(notices.begin(), notices.end(), told), 1) << "expected once: " << told;
        EXPECT_EQ(std::filesystem::symlink_status(at).type(), before);
        EXPECT_EQ(std::filesystem::exists(notes), notesBefore);
        if (notesBefore) {
            EXPECT_EQ(fileBytes(notes), "the player's notes");
        }
    }
}

TEST(StartUp, TheStartUpLineNamesTheFileTheLogIsWrittenTo) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());

    // Debug mode writes every record at once.
    startUp(parseOptions({"-d", "-l", "critical", "-s", save.path().string()}));
    logging::get("altrix")->flush();
    const std::filesystem::path file = config::logFile;
    const std::string text = fileBytes(file);
    endStartUp();

    EXPECT_EQ(file.parent_path(), save.path());
    EXPECT_NE(file.filename(), "altrix_debug.log");
    EXPECT_NE(text.find("Writing log file to: " + file.string()), std::string::npos) << text;
}

// A session that saves nothing keeps why, in a few words, for what the window tells of the
// fits made in it: the reason start-up met, whatever the save folder held; a session that saves
// keeps none. A save folder made read-only binds a user who is not root: as root the start runs
// in a process of its own as the "nobody" user.
TEST(StartUp, ASessionThatSavesNothingKeepsWhy) {
    struct Case {
        const char* name;
        // Prepares the save folder (holding saved data with fits) before the start.
        std::function<void(const std::filesystem::path& save)> prepare;
        std::optional<std::string> why;
        bool asPlainUser = false;
    };
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                          std::filesystem::perms::others_read;
    const std::vector<Case> cases{
        {"a save folder of the user's", [](const std::filesystem::path&) {}, std::nullopt},
        {"a save folder open to all",
         [](const std::filesystem::path& save) { std::filesystem::permissions(save, std::filesystem::perms::all); },
         "other users can change your save folder"},
        {"saved data made read-only",
         [&](const std::filesystem::path& save) { std::filesystem::permissions(save / "saveddata.db", readOnly); },
         "your saved data is read-only"},
        {"a folder at the saved data's name",
         [](const std::filesystem::path& save) {
             std::filesystem::remove(save / "saveddata.db");
             std::filesystem::create_directory(save / "saveddata.db");
         },
         "your saved data cannot be used"},
        {"saved data of a newer release",
         [](const std::filesystem::path& save) {
             SQLite::Database saved((save / "saveddata.db").string(), SQLite::OPEN_READWRITE);
             saved.exec("INSERT INTO characters (ID, name) VALUES (1, 'All 5'), (2, 'All 0')");
             saved.exec("PRAGMA user_version = " + std::to_string(morvast::db::migration::getAppVersion() + 1));
         },
         "your saved data is from a newer version of altrix"},
        {"a save folder made read-only",
         [](const std::filesystem::path& save) {
             std::filesystem::permissions(save, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         "your save folder cannot be written", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir program{"altrix-program"};
        test::TempDir save{"altrix-save"};
        useProgramFolder(program.path());
        test::writeSavedDataWithFits(save.path() / "saveddata.db", 3);
        service::setSessionNotSavedReason("left from another session");
        const bool asOther = c.asPlainUser && ::geteuid() == 0;
        if (asOther) {
            // The program's folder readable, the save folder and its files the user's.
            std::filesystem::permissions(program.path(), std::filesystem::perms::owner_all |
                                                             std::filesystem::perms::others_read |
                                                             std::filesystem::perms::others_exec);
            for (const auto& entry : std::filesystem::directory_iterator(program.path()))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::others_read,
                                             std::filesystem::perm_options::add);
            for (const auto& path : {save.path(), save.path() / "saveddata.db"})
                ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0) << path;
        }
        c.prepare(save.path());
        std::optional<std::string> why;
        if (asOther) {
            const auto answer = test::answerAsUser(test::kNobody, [&] {
                startUp(parseOptions({"-s", save.path().string()}));
                return service::sessionNotSavedReason().value_or("none");
            });
            ASSERT_TRUE(answer) << "the start as another user gave no answer";
            if (*answer != "none") why = *answer;
        } else {
            if (!startsOn({"-s", save.path().string()})) continue;
            why = service::sessionNotSavedReason();
            EXPECT_EQ(morvast::db::savedDataSavesToFile(), !c.why.has_value());
            endStartUp();
        }
        std::filesystem::permissions(save.path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(why, c.why);
    }
    service::setSessionNotSavedReason(std::nullopt);
}

// A worker that ignores its stop request and keeps querying: shut-down still ends within about
// a second and leaves the databases open under it instead of closing them under a statement.
TEST(StartUp, ShutDownLeavesTheDatabasesOpenUnderAWorkerThatDidNotStop) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    startUp(parseOptions({"-s", save.path().string()}));
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto queries = std::make_shared<std::atomic<int>>(0);
    startWorker("stubborn", [release, queries](std::stop_token) {
        while (!*release) {
            try {
                morvast::db::get_gamedata_session().db().execAndGet("SELECT count(*) FROM invtypes");
            } catch (const std::exception&) {
                // interrupted, or the data layer let go of: keep going regardless
            }
            ++*queries;
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return *queries > 0; })) << "the worker never ran";

    test::LogCapture logs;
    const auto started = std::chrono::steady_clock::now();
    shutDown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::kWaitLimit) << "the stubborn worker was waited for";
    EXPECT_NE(logs.text().find("1 worker(s) did not stop in time"), std::string::npos) << logs.text();
    EXPECT_FALSE(morvast::db::isOpen());
    // The worker goes on without harm (its queries now fail) until it ends by itself.
    const int before = *queries;
    EXPECT_TRUE(test::waitUntil([&] { return *queries > before; })) << "the worker stopped at " << before;
    *release = true;
    endStartUp();
}

}  // namespace

// Start-up step of the web API service: token validation started, or a warning and nothing more.
#include "service/appInfo.h"
#include "service/esi.h"
#include "service/httpClient.h"
#include "tests/service/ssoStubs.h"

#include <httplib.h>

namespace {

TEST(StartUp, TokenValidationStartsOrOnlyWarns) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    useProgramFolder(program.path());
    startUp(parseOptions({"-s", save.path().string()}));

    // A sign-on server on this machine, over TLS with the test's own certificate.
    test::TlsIdentity tls(save.path());
    service::setTrustedCaFile(tls.certFile);
    httplib::SSLServer sso(tls.certFile.c_str(), tls.keyFile.c_str());
    const int port = sso.bind_to_any_port("127.0.0.1");
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    sso.Get("/.well-known/oauth-authorization-server", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"authorization_endpoint", base + "/a"}, {"token_endpoint", base + "/t"},
                                       {"jwks_uri", base + "/jwks"}}
                            .dump(),
                        "application/json");
    });
    sso.Get("/jwks", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"keys": []})", "application/json"); });
    std::thread serving([&] { sso.listen_after_bind(); });
    auto info = service::appInfo();
    for (auto& server : info.servers) server.sso = server.esi = "127.0.0.1:" + std::to_string(port);
    service::setAppInfo(info);

    {
        // With network access switched off nothing is sent, and start-up goes on: the web API
        // service is made without its server (a warning), which it reads when a call needs it.
        service::NetworkSettings::getInstance().setAccess(14);
        test::LogCapture logs;
        startTokenValidation();
        EXPECT_NE(logs.text().find("cannot be read now: Access not enabled"), std::string::npos) << logs.text();
        EXPECT_EQ(logs.text().find("[error]"), std::string::npos) << logs.text();
        service::Esi::resetForTests();
    }
    {
        service::NetworkSettings::getInstance().setAccess(15);
        service::NetworkSettings::getInstance().setMode(service::NetworkSettings::PROXY_MODE_NONE);
        test::LogCapture logs;
        startTokenValidation();
        EXPECT_NE(logs.text().find("ESI token validation started"), std::string::npos) << logs.text();
    }
    service::Esi::resetForTests();
    sso.stop();
    serving.join();
    service::setTrustedCaFile(std::nullopt);
    endStartUp();
}

}  // namespace
