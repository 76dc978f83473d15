// The real program, started as a shell starts it by a player who is not root, on the player's
// own private save folder where files that may hold the player's data belong to someone else: to
// root (altrix once run under sudo), to another user (a second account, or a copy), or, inside a
// user namespace that maps the player alone (`unshare --user --map-current-user`, as sandboxes
// start programs), to an owner the namespace does not map (root or another user alike). The saved
// data (with the journal of a save that was cut short), the key file (with the proxy password it
// encrypts), a settings file, the proxy settings that hold that password, the whole settings
// folder and the jargon file, with root's lock,
// log and web cache beside them now and then. The player follows every notice word for word: the
// command a notice gives runs with /bin/sh as the player (in the namespace where the program ran
// there), the administrator's `sudo chown` as root outside it, a notice of a file that holds
// nothing of the player's that says to remove it has it removed; and starts again until nothing
// is told. No notice says to remove a file that may hold the player's data, a notice that moves
// files aside says where they then stay, and afterwards every fit is still on disk with its name
// (back in use, or in the folder it was moved aside to), the key still reads the proxy password
// stored under it, and the settings and the jargon are kept; handed over, the settings and the
// password are back where altrix reads them.

#include "tests/process/anotherUsersFiles.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/logDate.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/fernet.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace others_data_advice_test {

using altrix::test::another_user::fitNames;
using altrix::test::another_user::kValidKey;
using altrix::test::another_user::toldToRemove;
using altrix::test::another_user::writeText;
using altrix::test::another_user::writtenNames;

constexpr uid_t kRoot = 0;
constexpr uid_t kPlayer = 4242;
constexpr uid_t kSecondAccount = 4243;
constexpr uid_t kNobody = 65534;
const std::string kJargon = "ishtar: [gila]\n";
const std::string kProxyPassword = "the player's proxy password";
constexpr const char* kNoUserNamespace = "This system lets no plain user make a user namespace (unshare --user).";

// Where the program runs, and the player's shell with it.
struct Place {
    uid_t player;
    bool inNamespace;

    // What starts a program as the player there.
    std::vector<std::string> wrapper() const {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + std::to_string(player),
                                      "--regid=" + std::to_string(player), "--clear-groups"};
        if (inNamespace) argv.insert(argv.end(), {"/usr/bin/unshare", "--user", "--map-current-user"});
        return argv;
    }
};

bool userNamespacesAllowed() {
    std::vector<std::string> probe = Place{kPlayer, true}.wrapper();
    probe.push_back("/bin/true");
    return ChildProcess(probe).wait(30s).exitStatus == std::optional<int>(0);
}

// Runs `command` with /bin/sh behind `wrapper` (none: as root, the administrator), with `path`
// as PATH; its status.
int runShell(const std::vector<std::string>& wrapper, const std::string& command, const std::string& path) {
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {"/usr/bin/env", "PATH=" + path, "/bin/sh", "-c", command});
    const ProcessEnd end = ChildProcess(argv).wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << command << "\n" << end.describe();
    return end.exitStatus.value_or(-1);
}

// The lines of the program's standard error that tell of a file or folder that cannot be used.
std::vector<std::string> noticesIn(const std::string& text) {
    std::vector<std::string> notices;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(") cannot be used: ") != std::string::npos || line.find(") cannot be read: ") != std::string::npos ||
            line.find(") is not used: ") != std::string::npos || line.find(") cannot be written: ") != std::string::npos)
            notices.push_back(line);
    return notices;
}

// The commands a notice gives in double quotes, as the player copies them.
std::vector<std::string> quotedIn(const std::string& notice) {
    std::vector<std::string> quoted;
    for (auto open = notice.find('"'); open != std::string::npos;) {
        const auto close = notice.find('"', open + 1);
        if (close == std::string::npos) break;
        quoted.push_back(notice.substr(open + 1, close - open - 1));
        open = notice.find('"', close + 1);
    }
    return quoted;
}

// The file a notice names, in the parentheses after its opening words.
fs::path namedIn(const std::string& notice) {
    const auto open = notice.find(" (");
    const auto close = notice.find(") cannot be ");
    return open == std::string::npos || close == std::string::npos ? fs::path()
                                                                     : fs::path(notice.substr(open + 2, close - open - 2));
}

// Files that hold nothing of the player's, which a notice may tell to remove.
bool holdsNothingOfThePlayers(const fs::path& file) {
    const std::string name = file.filename().string();
    return name == "altrix.lock" || name.rfind("esi_cache", 0) == 0 || file.extension() == ".log";
}

// Every file of that name below `folder`, wherever it was moved (with `setAside`, also under the
// names altrix sets a file aside with: the name, a dot and a mark).
std::vector<fs::path> everyFileNamed(const fs::path& folder, const std::string& name, bool setAside = false) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && (file == name || (setAside && file.rfind(name + ".", 0) == 0)))
            found.push_back(entry.path());
    }
    return found;
}

// What a case hands to the other owner.
enum class Handed { SavedData, CutShort, Key, SettingsFile, ProxySettings, SettingsFolder, Jargon, Lock, Log, WebCache };
const std::map<Handed, const char*> kHandedNames{
    {Handed::SavedData, "saved data"},     {Handed::CutShort, "saved data cut short with its journal"},
    {Handed::Key, "key file"},             {Handed::SettingsFile, "a settings file"},
    {Handed::ProxySettings, "the proxy settings with the password under the key"},
    {Handed::SettingsFolder, "the settings folder"}, {Handed::Jargon, "jargon file"},
    {Handed::Lock, "lock"},                {Handed::Log, "today's log"},
    {Handed::WebCache, "web cache"}};

struct Case {
    Place place;
    uid_t owner;       // whose the handed files are
    mode_t mode;       // their mode (a folder's with the search bits)
    std::vector<Handed> handed;
    bool handOver;     // the route the player takes: the administrator's chown, else moving aside
    int fits;

    std::string describe(std::uint32_t seed, int number) const {
        std::ostringstream text;
        text << "seed " << seed << ", case " << number << ": player " << place.player
             << (place.inNamespace ? " in a user namespace" : "") << ", files of " << owner << " mode " << std::oct
             << mode << std::dec << ", " << fits << " fits, " << (handOver ? "handed over" : "moved aside") << ":";
        for (const Handed h : handed) text << " " << kHandedNames.at(h) << ";";
        return text.str();
    }
};

// The player's save folder: the default one in their home (a save folder whose parent another
// user owns, as the test's own folder is, is not used in a user namespace).
fs::path saveFolder(const ProgramFolder& folder) { return folder.root() / "home" / ".altrix"; }

// The player's save folder with everything in it, the handed files given to the case's owner.
void makeSaveFolder(const ProgramFolder& folder, const Case& c, const fs::path& scratch) {
    const fs::path save = saveFolder(folder);
    fs::create_directories(save);
    const auto handed = [&](Handed h) { return std::count(c.handed.begin(), c.handed.end(), h) > 0; };
    if (handed(Handed::CutShort))
        altrix::test::leaveMidWrite(save / "saveddata.db", c.fits, scratch, altrix::test::kRenameAllFits);
    else
        altrix::test::writeSavedDataWithFits(save / "saveddata.db", c.fits);
    writeText(save / ".secret", kValidKey);
    fs::create_directory(save / "settings");
    writeText(save / "settings" / "altrixServiceUpdateSettings",
              nlohmann::json{{"prerelease", false}, {"version", "1.2.3"}}.dump());
    writeText(save / "settings" / "altrixServiceNetworkSettings",
              nlohmann::json{{"mode", 2}, {"address", "proxy.example"}, {"port", "3128"}, {"login", "pilot"},
                             {"password", altrix::Fernet(kValidKey).encrypt(kProxyPassword)}}
                  .dump());
    writeText(save / "user_jargon.yaml", kJargon);
    if (handed(Handed::Lock)) writeText(save / "altrix.lock", "");
    if (handed(Handed::Log)) writeText(save / ("altrix_debug_" + altrix::test::todaysLogDate() + ".log"), "a log\n");
    if (handed(Handed::WebCache)) {
        SQLite::Database cache((save / "esi_cache").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        cache.exec("CREATE TABLE responses (url TEXT PRIMARY KEY, status INTEGER NOT NULL, body BLOB NOT NULL, "
                   "expires REAL NOT NULL)");
    }
    for (const fs::path& mine : {folder.root() / "home"}) {
        ASSERT_EQ(::lchown(mine.c_str(), c.place.player, c.place.player), 0);
        for (const auto& entry : fs::recursive_directory_iterator(mine)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), c.place.player, c.place.player), 0) << entry.path();
            ASSERT_EQ(::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600), 0) << entry.path();
        }
    }
    ASSERT_EQ(::chmod(save.c_str(), 0700), 0);
    ASSERT_EQ(::chmod((folder.root() / "home").c_str(), 0755), 0);
    auto give = [&](const fs::path& at) {
        ASSERT_EQ(::lchown(at.c_str(), c.owner, c.owner), 0) << at;
        ASSERT_EQ(::chmod(at.c_str(), fs::is_directory(at) ? (c.mode | ((c.mode & 0444) >> 2)) : c.mode), 0) << at;
    };
    for (const Handed h : c.handed) switch (h) {
            case Handed::SavedData: give(save / "saveddata.db"); break;
            case Handed::CutShort:
                give(save / "saveddata.db");
                give(save / "saveddata.db-journal");
                break;
            case Handed::Key: give(save / ".secret"); break;
            case Handed::SettingsFile: give(save / "settings" / "altrixServiceUpdateSettings"); break;
            case Handed::ProxySettings: give(save / "settings" / "altrixServiceNetworkSettings"); break;
            case Handed::SettingsFolder:
                for (const auto& entry : fs::directory_iterator(save / "settings")) give(entry.path());
                give(save / "settings");
                break;
            case Handed::Jargon: give(save / "user_jargon.yaml"); break;
            case Handed::Lock: give(save / "altrix.lock"); break;
            case Handed::Log: give(save / ("altrix_debug_" + altrix::test::todaysLogDate() + ".log")); break;
            case Handed::WebCache: give(save / "esi_cache"); break;
        }
}

// Runs the program once as the player until its window is up, ends it, and answers its notices.
std::optional<std::vector<std::string>> runOnce(const ProgramFolder& folder, const Place& place) {
    const auto err = altrix::test::runUntilUpThenEnd(folder, place.wrapper());
    if (!err) return std::nullopt;
    return noticesIn(*err);
}

// Follows one notice word for word; false (and the test failed) when it cannot be followed.
bool follow(const std::string& notice, const Case& c, const fs::path& sudoFolder) {
    SCOPED_TRACE(notice);
    std::cerr << "following: " << notice << "\n";
    const fs::path file = namedIn(notice);
    const std::string playersPath = "/usr/bin:/bin";
    if (toldToRemove(notice)) {
        EXPECT_TRUE(holdsNothingOfThePlayers(file)) << "the player is told to remove a file that may hold their data";
        if (!holdsNothingOfThePlayers(file)) return false;
        return runShell(c.place.wrapper(), "rm -- '" + file.string() + "'", playersPath) == 0;
    }
    // What altrix set aside itself, under a name of its own beside it, asks nothing of the player.
    if (notice.find(". It is kept unchanged as ") != std::string::npos) return true;
    std::optional<std::string> chmod, handOver, moveAside;
    for (const std::string& command : quotedIn(notice)) {
        if (command.rfind("chmod go-w ", 0) == 0) chmod = command;
        else if (command.rfind("sudo chown ", 0) == 0) handOver = command;
        else if (command.rfind("mkdir ", 0) == 0 || command.rfind("mv ", 0) == 0) moveAside = command;
    }
    // The player's own file that others may write to (a handed-over one keeps its mode) is made private.
    if (chmod) return runShell(c.place.wrapper(), *chmod, playersPath) == 0;
    EXPECT_TRUE(handOver) << "no command with which the administrator hands the file over";
    EXPECT_NE(notice.find("Do not remove it"), std::string::npos);
    if (!handOver) return false;
    const std::string player = c.place.player == kNobody ? "nobody" : "4242";
    EXPECT_TRUE(handOver->rfind("sudo chown " + player + " ", 0) == 0 || handOver->rfind("sudo chown -R " + player + " ", 0) == 0)
        << "the player is not named: " << *handOver;
    EXPECT_EQ(notice.find("outside this user namespace") != std::string::npos, c.place.inNamespace);
    if (c.handOver || !moveAside)
        // The administrator's command, outside any namespace (through a stand-in for sudo where
        // the system has none).
        return runShell({}, *handOver, sudoFolder.string() + ":/usr/bin:/bin") == 0;
    // Moved aside, it is still the other owner's: the notice says where it then stays, and that
    // it needs handing over before altrix can read it.
    const std::string stays = " (it then stays as it is in ";
    const auto at = notice.find(stays);
    const auto end = notice.find(", and needs handing over to you before altrix can read it)");
    EXPECT_TRUE(at != std::string::npos && end != std::string::npos && end > at)
        << "not told where the moved files stay, nor that they need handing over";
    if (runShell(c.place.wrapper(), *moveAside, playersPath) != 0) return false;
    if (at == std::string::npos || end == std::string::npos || end < at) return false;
    const fs::path place = notice.substr(at + stays.size(), end - at - stays.size());
    EXPECT_TRUE(fs::is_directory(place)) << place << " is not where the files were moved";
    EXPECT_FALSE(fs::exists(file)) << file << " was not moved";
    return fs::is_directory(place);
}

// Starts the program again and again, following every notice, until it tells nothing; the
// notices followed, none when one could not be followed.
std::optional<std::vector<std::string>> followEveryNotice(const ProgramFolder& folder, const Case& c,
                                                          const fs::path& sudoFolder) {
    constexpr int kMostStarts = 10;
    std::vector<std::string> followed;
    for (int start = 1; start <= kMostStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const auto notices = runOnce(folder, c.place);
        if (!notices) return std::nullopt;
        if (notices->empty()) return followed;
        for (const std::string& notice : *notices) {
            if (!follow(notice, c, sudoFolder)) return std::nullopt;
            followed.push_back(notice);
        }
    }
    ADD_FAILURE() << "still told after " << kMostStarts << " starts";
    return std::nullopt;
}

// Whether the program refuses a file of `owner`'s of that mode where the player runs it: in a
// user namespace every owner it does not map; outside, another user's, and root's that the
// player may not read (root's that they may read are used as their own).
bool refused(const Case& c, Handed handed) {
    if (c.place.inNamespace || c.owner != kRoot) return true;
    const bool readable = (c.mode & 0004) != 0;
    switch (handed) {
        // Saved data is written as well as read; a log and the lock only written.
        case Handed::SavedData:
        case Handed::CutShort:
        case Handed::Log: return true;
        // Root's settings folder is written as well as read.
        case Handed::SettingsFolder: return true;
        // The lock holds beside it; the cache is told otherwise, if at all.
        case Handed::Lock:
        case Handed::WebCache: return false;
        default: return !readable;
    }
}

// The name of a handed file as a notice names it.
std::string toldName(Handed handed) {
    switch (handed) {
        case Handed::SavedData:
        case Handed::CutShort: return "/saveddata.db) cannot be";
        case Handed::Key: return "/.secret) cannot be";
        case Handed::SettingsFile: return "/settings/altrixServiceUpdateSettings) cannot be";
        case Handed::ProxySettings: return "/settings/altrixServiceNetworkSettings) cannot be";
        case Handed::SettingsFolder: return "/settings) cannot be";
        case Handed::Jargon: return "/user_jargon.yaml) cannot be";
        case Handed::Log: return ".log) cannot be";
        default: return {};
    }
}

// What the player keeps, wherever the notices had it moved.
void expectEverythingKept(const ProgramFolder& folder, const Case& c) {
    const fs::path save = saveFolder(folder);
    const auto savedData = everyFileNamed(save, "saveddata.db");
    EXPECT_TRUE(std::any_of(savedData.begin(), savedData.end(),
                            [&](const fs::path& file) { return fitNames(file) == writtenNames(c.fits); }))
        << "no saved data holds every fit: " << ::testing::PrintToString(savedData);
    // The key, and the proxy password it reads (in use, or moved aside: with the key, or with the
    // settings folder that holds it).
    const auto keys = everyFileNamed(save, ".secret");
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const fs::path& key) { return fileBytes(key) == kValidKey; }))
        << "the key is lost";
    const auto network = everyFileNamed(save, "altrixServiceNetworkSettings", true);
    const bool keyWithPassword = std::any_of(network.begin(), network.end(), [](const fs::path& file) {
        const auto stored = nlohmann::json::parse(fileBytes(file), nullptr, false);
        return stored.is_object() && stored.contains("password") && stored["password"].is_string() &&
               altrix::Fernet(kValidKey).decrypt(stored["password"].get<std::string>()) == kProxyPassword;
    });
    EXPECT_TRUE(keyWithPassword) << "the proxy password stored under the key is lost";
    const auto jargon = everyFileNamed(save, "user_jargon.yaml");
    EXPECT_TRUE(std::any_of(jargon.begin(), jargon.end(), [](const fs::path& file) { return fileBytes(file) == kJargon; }))
        << "the jargon is lost";
    const auto update = everyFileNamed(save, "altrixServiceUpdateSettings", true);
    EXPECT_TRUE(std::any_of(update.begin(), update.end(), [](const fs::path& file) {
        const auto stored = nlohmann::json::parse(fileBytes(file), nullptr, false);
        return stored.is_object() && stored.value("version", "") == "1.2.3";
    })) << "the settings are lost";
}

// Handed over, the settings are the player's to read again, where altrix reads them: the update
// settings, and the proxy password under the key at its own name.
void expectSettingsBackInPlace(const ProgramFolder& folder, const Case& c) {
    const fs::path save = saveFolder(folder);
    const fs::path update = save / "settings" / "altrixServiceUpdateSettings";
    const fs::path network = save / "settings" / "altrixServiceNetworkSettings";
    // The player may read them (root's that others may read are used as the player's own).
    runShell(c.place.wrapper(),
             "test -r '" + update.string() + "' && test -r '" + network.string() + "' && test -r '" +
                 (save / ".secret").string() + "'",
             "/usr/bin:/bin");
    const auto updates = nlohmann::json::parse(fileBytes(update), nullptr, false);
    EXPECT_TRUE(updates.is_object() && updates.value("version", "") == "1.2.3") << fileBytes(update);
    const auto proxy = nlohmann::json::parse(fileBytes(network), nullptr, false);
    const std::string key = fileBytes(save / ".secret");
    EXPECT_TRUE(proxy.is_object() && proxy.contains("password") && proxy["password"].is_string() &&
                key == kValidKey &&
                altrix::Fernet(key).decrypt(proxy["password"].get<std::string>()) == kProxyPassword)
        << "the proxy password is not read by the key in use: " << fileBytes(network);
}

// A stand-in for sudo where the system has none: the administrator runs the command as root.
fs::path sudoStandIn(const fs::path& folder) {
    if (fs::exists("/usr/bin/sudo")) return "/usr/bin";
    fs::create_directories(folder);
    writeText(folder / "sudo", "#!/bin/sh\nexec \"$@\"\n");
    EXPECT_EQ(::chmod((folder / "sudo").c_str(), 0755), 0);
    return folder;
}

void followEachNoticeOfManyCases(bool inNamespace) {
    const auto seed = altrix::test::testSeed();
    std::mt19937 random(seed);
    // The first cases hand root what altrix under sudo leaves, as sudo leaves it (files only root
    // may read, a folder only root may enter): every kind of the player's data, each way out of
    // them; whatever the seed. The key goes with the proxy settings whose password it encrypts
    // where the player may read them, alone where they are root's too. Random cases follow.
    const std::vector<std::vector<Handed>> underSudo{
        {Handed::CutShort, Handed::Key, Handed::SettingsFile, Handed::Jargon, Handed::Lock, Handed::Log},
        {Handed::SavedData, Handed::Key, Handed::SettingsFolder, Handed::WebCache},
        {Handed::SavedData, Handed::Key, Handed::SettingsFile, Handed::ProxySettings}};
    const int fixed = static_cast<int>(underSudo.size()) * 2;
    constexpr int kRandomCases = 6;
    const std::vector<Handed> data{Handed::SavedData,     Handed::CutShort,       Handed::Key,
                                   Handed::SettingsFile,  Handed::ProxySettings, Handed::SettingsFolder,
                                   Handed::Jargon};
    const std::vector<Handed> nothingOfThePlayers{Handed::Lock, Handed::Log, Handed::WebCache};
    for (int number = 0; number < fixed + kRandomCases; ++number) {
        Case c{};
        // In a namespace that maps the player alone every other owner shows as the same
        // overflow user; the player is then a user of another number.
        c.place = Place{inNamespace || number < fixed || random() % 2 ? kPlayer : kNobody, inNamespace};
        const std::vector<uid_t> owners =
            c.place.player == kNobody ? std::vector<uid_t>{kRoot, kSecondAccount}
                                      : std::vector<uid_t>{kRoot, kSecondAccount, kNobody};
        c.owner = number < fixed ? kRoot : owners[random() % owners.size()];
        const mode_t modes[] = {0600, 0644};
        c.mode = number < fixed ? 0600 : modes[random() % 2];
        if (number < fixed) {
            c.handed = underSudo[static_cast<std::size_t>(number / 2)];
        } else {
            for (const Handed h : data)
                if (random() % 2) c.handed.push_back(h);
            for (const Handed h : nothingOfThePlayers)
                if (random() % 3 == 0) c.handed.push_back(h);
            // Either form of saved data, not both; settings files alone or the whole folder.
            if (std::count(c.handed.begin(), c.handed.end(), Handed::CutShort))
                c.handed.erase(std::remove(c.handed.begin(), c.handed.end(), Handed::SavedData), c.handed.end());
            if (std::count(c.handed.begin(), c.handed.end(), Handed::SettingsFolder))
                for (const Handed file : {Handed::SettingsFile, Handed::ProxySettings})
                    c.handed.erase(std::remove(c.handed.begin(), c.handed.end(), file), c.handed.end());
            if (c.handed.empty()) c.handed.push_back(data[random() % data.size()]);
        }
        c.handOver = number < fixed ? number % 2 == 0 : random() % 2 == 0;
        c.fits = std::uniform_int_distribution<int>(200, 600)(random);
        SCOPED_TRACE(c.describe(seed, number));

        ProgramFolder folder;
        folder.addGameDatabase();
        folder.givesSaveFolder = false;
        altrix::test::TempDir scratch{"altrix-others-data"};
        makeSaveFolder(folder, c, scratch.path());
        if (::testing::Test::HasFatalFailure()) return;
        const fs::path sudoFolder = sudoStandIn(scratch.path() / "administrator");
        const auto followed = followEveryNotice(folder, c, sudoFolder);
        if (!followed) continue;
        // Each file that is refused was told of on the way.
        for (const Handed h : c.handed) {
            if (!refused(c, h) || toldName(h).empty()) continue;
            EXPECT_TRUE(std::any_of(followed->begin(), followed->end(),
                                    [&](const std::string& notice) { return notice.find(toldName(h)) != std::string::npos; }))
                << kHandedNames.at(h) << " was never told: " << ::testing::PrintToString(*followed);
        }
        expectEverythingKept(folder, c);
        if (c.handOver) expectSettingsBackInPlace(folder, c);
    }
}

// Outside a user namespace: files of root's and of other users.
TEST(PlayersDataOfOthers, FollowingEachNoticeWordForWordKeepsEveryFit) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Files of root's and of other users need the test to run as root.";
    followEachNoticeOfManyCases(false);
}

// Inside a user namespace that maps the player alone: files of owners it does not map.
TEST(PlayersDataOfOthers, InAUserNamespaceFollowingEachNoticeWordForWordKeepsEveryFit) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    if (::geteuid() != 0) GTEST_SKIP() << "Files of root's and of other users need the test to run as root.";
    if (!userNamespacesAllowed()) GTEST_SKIP() << kNoUserNamespace;
    followEachNoticeOfManyCases(true);
}

}  // namespace others_data_advice_test
