#include "config.h"

#include "morvast/config.h"
#include "saveFolderError.h"
#include "service/market.h"
#include "service/settings.h"
#include "utils/atomicFile.h"
#include "utils/diskRoom.h"
#include "utils/folderLock.h"
#include "utils/fernet.h"
#include "utils/folderTrust.h"
#include "utils/heldFolder.h"
#include "utils/pausePoint.h"
#include "utils/regularFile.h"

#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <utility>

namespace altrix::config {

bool debug = false;
bool saveInRoot = false;
fs::path altrixPath;
std::string version;
fs::path savePath;
fs::path saveDB;
fs::path gameDB;
fs::path imgsZIP;
fs::path logPath;
fs::path logFile;
spdlog::level::level_enum loggingLevel = spdlog::level::err;
std::shared_ptr<const logging::Setup> logging_setup;
std::shared_ptr<const Fernet> cipher;
std::string clientHash;
bool experimentalFeatures = false;
std::optional<std::string> language;

namespace {

auto configLog() {
    static auto logger = logging::get("config");
    return logger;
}

bool pathsDefined = false;
constexpr const char* kLockFileName = "altrix.lock";

// Takes the access of group and others away from a file or folder of the program's; one that
// cannot be changed (a read-only folder) stays as it is.
void ownerOnly(const fs::path& path) {
    if (!restrictToOwner(path)) configLog()->warn("Cannot make {} private: {}", path.string(), std::strerror(errno));
}
// Dated logs kept besides today's.
constexpr std::uint16_t kKeptLogs = 3;
std::optional<ForcedConfig> forcedOverride;
bool forcedLoaded = false;

const std::optional<ForcedConfig>& forced() {
    if (!forcedLoaded) {
        forcedLoaded = true;
        forcedOverride.reset();
        fs::path file = getAltrixRoot() / "configforced.yml";
        try {
            if (fs::exists(file)) {
                YAML::Node node = YAML::LoadFile(file.string());
                ForcedConfig f;
                if (node["altrixPath"]) f.altrixPath = node["altrixPath"].as<std::string>();
                if (node["savePath"]) f.savePath = node["savePath"].as<std::string>();
                if (node["gameDB"]) f.gameDB = node["gameDB"].as<std::string>();
                if (node["imgsZIP"]) f.imgsZIP = node["imgsZIP"].as<std::string>();
                if (node["experimentalFeatures"]) f.experimentalFeatures = node["experimentalFeatures"].as<bool>();
                forcedOverride = f;
            }
        } catch (const YAML::Exception& e) {
            configLog()->error("Could not read {}: {}", file.string(), e.what());
        }
        if (!forcedOverride) configLog()->warn("Failed to import: configforced");
    }
    return forcedOverride;
}

template <class T>
std::optional<T> forcedValue(std::optional<T> ForcedConfig::*member) {
    const auto& f = forced();
    return f ? (*f).*member : std::nullopt;
}

std::unique_ptr<FolderLock> saveFolderLock;
std::optional<std::string> lockNotice;

// The first file on the way to `folder` (`folder` itself included), if any: where no folder
// can be.
std::optional<fs::path> fileInTheWay(const fs::path& folder) {
    fs::path reached;
    for (const auto& part : folder) {
        reached /= part;
        std::error_code error;
        const auto status = fs::status(reached, error);
        if (fs::exists(status) && !fs::is_directory(status)) return reached;
    }
    return std::nullopt;
}

// The save folder is the user's alone: a folder made here is made owner-only (its parents as
// the user's settings make them); one that exists loses the access of others when it is the
// program's own (`tighten`), and is otherwise left as the user set it up.
void makeOwnFolder(const fs::path& folder, bool tighten) {
    const std::string named = "Your save folder (" + folder.string() + ")";
    if (auto file = fileInTheWay(folder))
        throw UnusableSaveFolder(named + " cannot be used: " +
                                 (*file == folder ? "it is" : file->string() + " is") +
                                 " a file, not a folder. Move the file away, or give another save folder with -s.");
    std::error_code error;
    if (!fs::exists(folder, error)) {
        if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
        if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            error = std::error_code(errno, std::generic_category());
        if (error) {
            // A disk with no room is told by what it lacks (space, or file entries) and what to free,
            // on the disk of the nearest folder that is there.
            fs::path there = folder.parent_path();
            std::error_code missing;
            while (there.has_relative_path() && !fs::exists(there, missing)) there = there.parent_path();
            if (const auto room = error.category() == std::generic_category() || error.category() == std::system_category()
                                      ? noRoom(there.empty() ? fs::path(".") : there, error.value())
                                      : std::nullopt)
                throw UnusableSaveFolder(named + " cannot be created: " + room->what + ". " + room->remedy +
                                         ", or give another save folder with -s.");
            throw UnusableSaveFolder(named + " cannot be created: " + error.message() +
                                     ". Give another save folder with -s.");
        }
        return;
    }
    if (tighten) ownerOnly(folder);
}

// Whether files cannot be made in the folder at all (read-only, or not the user's to write).
bool folderRefusesWrites(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) != 0 && writeRefused(errno);
}

std::optional<std::string> keyNotice;
std::optional<std::string> refusal;

// What the player can do about a save folder another user can change: make it private where
// the folder is the user's own; else have another user's folder given to them, or use a folder
// of their own (root's folder is not theirs to change, and the root folder is nobody's to give).
std::string advice(const Distrust& distrust) {
    const std::string path = distrust.folder.string();
    if (distrust.mendedByChmod())
        return "To use the folder, make it private with \"chmod go-w " + shellWord(path) + "\" and start altrix again.";
    if (distrust.by == Distrust::By::Owner && distrust.folder == distrust.folder.root_path())
        return "Give altrix a folder of your own with -s and start altrix again.";
    if (distrust.by == Distrust::By::Owner)
        return "Give altrix a folder of your own with -s, or have " + path + " given to you, and start altrix again.";
    return "Give altrix a folder of your own with -s and start altrix again: " + path +
           " is not yours to change (only its owner or the administrator can make it private).";
}

// What the player is told of a save folder another user can change.
std::string refusalText(const fs::path& folder, const Distrust& distrust) {
    return "Your save folder (" + folder.string() + ") is not used: other users can change it (" + distrust.who() +
           "), and could have altrix use files of theirs. altrix reads nothing from it and writes nothing to it: "
           "this session starts with the default settings and empty saved data, and nothing you change in it "
           "will be saved. " +
           advice(distrust);
}

// What a damaged key file costs the player: what the old key encrypted cannot be read again.
constexpr const char* kLostSecrets =
    "Characters you had signed in to must be signed in again, and a proxy password must be given again.";

// A key file holds a key of 44 characters: one far larger holds none, and is not read.
constexpr std::size_t kKeyFileLimit = 64 * 1024;

// The settings file that holds the proxy password the key encrypts, when it holds one: what is
// moved aside with a key file that is not the user's, so that the password stays with the key
// that reads it.
std::optional<fs::path> passwordBesideKey() {
    const fs::path network = savePath / "settings" / "altrixServiceNetworkSettings";
    const auto content = readRegularFile(network, kKeyFileLimit);
    if (!content.check.regular()) return std::nullopt;
    const auto stored = nlohmann::json::parse(content.bytes, nullptr, false);
    if (!stored.is_object() || !stored.contains("password") || !stored["password"].is_string()) return std::nullopt;
    return network;
}

// What the player is to do of a key file that is not theirs to use or set aside (another user's,
// root's, or one they may not read), and what comes of it: it is never to be removed, as it may
// be the key to their own sign-ins and proxy password. `found` tells why it was refused.
std::string keyFileAdvice(const fs::path& keyFile, const FileCheck& found) {
    std::vector<fs::path> together{keyFile};
    if (const auto network = passwordBesideKey()) together.push_back(*network);
    const bool movable = std::all_of(together.begin(), together.end(), [](const fs::path& entry) { return movableByUser(entry); });
    return othersDataAdvice(found, keyFile, together, "the key to your sign-ins and your proxy password") +
           ". Handed over, its key is used again at altrix's next start" +
           (movable ? std::string("; moved aside, it is kept") +
                          (together.size() > 1 ? " with the proxy settings whose password it encrypts" : "") +
                          ", and altrix makes a key of your own at its next start."
                    : ".");
}

// Creates the key file when it is missing (owner-only), tightens one that others may read,
// then derives the client hash and cipher. In a folder that cannot be written (start-up tells
// the player so and saves nothing) a missing key file is replaced by a key for this run only.
// A key file that cannot be used (it holds no key, cannot be read, is too large, or is no file
// at all: a folder, a pipe, a device, a loop of links) is set aside as damaged saved data is,
// and a new key takes its place; the player is told (`takeKeyFileNotice`). One that belongs to
// another user, or cannot be moved, is left where it is, and a key for this run only is used;
// so is one that is not the user's alone (another user's file, or one others may write to),
// whatever it holds: its key is not read. Says whether the key is the key file's or for this
// run only.
service::NetworkSettings::KeyLife setUpKeyFile() {
    using KeyLife = service::NetworkSettings::KeyLife;
    KeyLife life = KeyLife::Kept;
    const fs::path keyFile = savePath / ".secret";
    std::string bytes;
    // Why the key file cannot be used, in the player's words; empty when it can.
    std::string problem;
    FileCheck refused;  // a key file that is not the user's alone
    if (examineFile(keyFile).missing()) {
        bytes = Fernet::generateKey();
        if (folderRefusesWrites(savePath)) {
            life = KeyLife::ThisRunOnly;
            configLog()->warn("No key file in {}, which cannot be written: the key holds for this run only",
                              savePath.string());
        } else {
            try {
                writeFileAtomically(keyFile, bytes);
            } catch (const FileWriteError& e) {
                // A disk with no room (no space, or no file entries left) takes no key file: the
                // session goes on with its key for this run only, and the player is told what to
                // free.
                life = KeyLife::ThisRunOnly;
                configLog()->warn("Cannot make the key file {}: {}", keyFile.string(), e.what());
                const auto room = noRoom(savePath, e.code().value());
                keyNotice = "Your key file (" + keyFile.string() + ") cannot be made: " +
                            (room ? room->what : e.code().message()) +
                            ". altrix uses a key for this run only: characters you sign in to and a proxy password "
                            "you give in this session are not kept for the next start. " +
                            (room ? room->remedy : "Make sure that altrix can write to " + savePath.string()) +
                            ", and start altrix again to have a key file made.";
            }
        }
    } else if (auto content = readRegularFile(keyFile, kKeyFileLimit); content.check.regular()) {
        ownerOnly(keyFile);
        bytes = std::move(content.bytes);
    } else {
        problem = "cannot be used: " + content.check.why();
        if (content.check.othersMayChange()) refused = content.check;
    }
    if (problem.empty()) {
        try {
            cipher = std::make_shared<const Fernet>(bytes);
        } catch (const FernetError&) {
            problem = "holds no valid key";
        }
    }
    if (!problem.empty()) {
        const std::string named = "Your key file (" + keyFile.string() + ") " + problem;
        bytes = Fernet::generateKey();
        cipher = std::make_shared<const Fernet>(bytes);
        const std::string runOnly = ", and altrix uses a key for this run only. ";
        life = KeyLife::ThisRunOnly;
        // Another user's key (in a folder open to others) is not ours to move: setting it aside
        // would cost its owner their sign-ins.
        struct stat entry {};
        if (refused.mendedByChmod()) {
            keyNotice = named + ". It is left unchanged" + runOnly + kLostSecrets + " " +
                        othersFileAdvice(refused, keyFile) + ", and altrix uses the key it holds again at its next start.";
        } else if (refused.othersMayChange()) {
            keyNotice = named + ". It is left unchanged" + runOnly + kLostSecrets + " " + keyFileAdvice(keyFile, refused);
        } else if (::lstat(keyFile.c_str(), &entry) == 0 && entry.st_uid != ::geteuid()) {
            keyNotice = named + ". It belongs to another user and is left unchanged" + runOnly + kLostSecrets + " " +
                        keyFileAdvice(keyFile, refused);
        } else {
            std::string kept = "It is left unchanged";
            try {
                const fs::path copy = damagedCopyName(keyFile);
                fs::rename(keyFile, copy);
                kept = "It is kept unchanged as " + copy.string();
                writeFileAtomically(keyFile, bytes);
                keyNotice = named + ". " + kept + ", and altrix made a new key. " + kLostSecrets;
                life = KeyLife::Kept;
            } catch (const std::exception& e) {
                configLog()->warn("Cannot replace the key file {}: {}", keyFile.string(), e.what());
                keyNotice = named + ". " + kept + runOnly + kLostSecrets;
            }
        }
    }
    clientHash = sha3_256Hex(bytes);
    return life;
}

// Holds records back, keeping only the latest `capacity`, until one of error level or above
// arrives; then writes them all and passes every later record straight through.
class BufferUntilErrorSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    BufferUntilErrorSink(std::shared_ptr<spdlog::sinks::sink> target, std::size_t capacity)
        : target_(std::move(target)), capacity_(capacity) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (triggered_) {
            target_->log(msg);
            return;
        }
        if (msg.level < spdlog::level::err) {
            held_.emplace_back(msg);
            if (held_.size() > capacity_) held_.pop_front();
            return;
        }
        triggered_ = true;
        for (const auto& record : held_) target_->log(record);
        held_.clear();
        target_->log(msg);
        target_->flush();
    }
    void flush_() override {
        if (triggered_) target_->flush();
    }

private:
    std::shared_ptr<spdlog::sinks::sink> target_;
    std::size_t capacity_;
    std::deque<spdlog::details::log_msg_buffer> held_;
    bool triggered_ = false;
};

}  // namespace

const std::vector<ApiServer>& supported_servers() {
    static const std::vector<ApiServer> servers{
        {"Tranquility", "login.eveonline.com", "esi.evetech.net", "7e2f4a9c1d3b5e8f0a6c2d4e9b1f3a57",
         "https://altrix.github.io/callback/", true},
        {"Serenity", "login.evepc.163.com", "esi.evepc.163.com", "3f6a8e1c5d7b9a2e4c6f8d0b1e3a5c79",
         "https://esi.evepc.163.com/ui/oauth2-redirect.html", false},
    };
    return servers;
}

void setConfigForced(std::optional<ForcedConfig> f) {
    forcedOverride = std::move(f);
    forcedLoaded = forcedOverride.has_value();
}

std::optional<std::string> getVersion() { return pathsDefined ? std::optional(version) : std::nullopt; }

std::optional<std::string> getClientSecret() { return pathsDefined ? std::optional(clientHash) : std::nullopt; }

bool isFrozen() { return false; }

fs::path getAltrixRoot() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return fs::weakly_canonical(exe.parent_path());
}

// The user's home: HOME, or when that is unset or empty (a service, `env -i`), the home the
// password database gives the user; the working folder only when neither names one.
fs::path getDefaultSave() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : ".";
    }
    return fs::path(home) / ".altrix";
}

const std::optional<std::string>& saveFolderRefusal() { return refusal; }

std::optional<std::string> takeKeyFileNotice() { return std::exchange(keyNotice, std::nullopt); }

std::optional<std::string> takeLockFileNotice() { return std::exchange(lockNotice, std::nullopt); }

void releaseSaveFolder() { saveFolderLock.reset(); }

void defPaths(const std::optional<std::string>& customSavePath) {
    configLog()->debug("Configuring Altrix");
    altrixPath = forcedValue(&ForcedConfig::altrixPath).value_or(getAltrixRoot());

    fs::path versionFile = altrixPath / "version.yml";
    try {
        version = YAML::LoadFile(versionFile.string())["version"].as<std::string>();
    } catch (const YAML::Exception& e) {
        throw std::runtime_error("Cannot read the program version from " + versionFile.string() + ": " + e.what());
    }

    if (saveInRoot)
        savePath = forcedValue(&ForcedConfig::savePath).value_or(altrixPath / "saveddata");
    else if (auto f = forcedValue(&ForcedConfig::savePath))
        savePath = *f;
    else if (customSavePath)
        savePath = *customSavePath;
    else
        savePath = getDefaultSave();
    savePath = fs::absolute(savePath);
    // Before anything is read from it or made in it: a folder another user can change is not
    // used, nor changed. Made or found, it is looked at again (its parents made open to others
    // under a mask of 0, or the folder made by another user meanwhile); from then on the session
    // uses the folder that look found, by its real path, so that no name on the way, changed
    // later, leads a read or a write elsewhere.
    // The folder judged is held for the session (utils/heldFolder.h): a folder put at its name
    // later (by whoever may rename in a folder above it) is never read nor written.
    heldFolder::release();
    auto look = lookAtFolder(savePath);
    pausePoint("save-folder-looked-at");
    if (!look.distrust) {
        makeOwnFolder(savePath, savePath == fs::absolute(getDefaultSave()) || saveInRoot);
        look = lookAtFolder(savePath);
        if (!look.distrust && look.real.empty())
            throw UnusableSaveFolder("Your save folder (" + savePath.string() +
                                     ") cannot be used: it was gone when altrix looked at it again. Give another "
                                     "save folder with -s.");
        if (!look.distrust) {
            savePath = look.real;
            heldFolder::hold(savePath, look.device, look.inode);
        }
    }
    pausePoint("save-folder-judged");
    refusal = look.distrust ? std::optional(refusalText(savePath, *look.distrust)) : std::nullopt;
    if (refusal) {
        saveFolderLock.reset();
    } else if (!saveFolderLock || saveFolderLock->file().parent_path() != savePath) {
        auto movedWhileStarting = [&] {
            heldFolder::release();
            return UnusableSaveFolder("Your save folder (" + savePath.string() +
                                      ") cannot be used: it was moved or replaced while altrix started. Give "
                                      "another save folder with -s, or start altrix again.");
        };
        // Before anything is written into it: a second program on the same folder stops here.
        saveFolderLock.reset();
        try {
            saveFolderLock = std::make_unique<FolderLock>(savePath, kLockFileName, LockFiles::UsersOwn,
                                                          std::pair(look.device, look.inode));
        } catch (const FolderReplaced&) {
            // Nothing was made in the folder now at the name, which may be another user's.
            throw movedWhileStarting();
        } catch (const FolderNotLockable& e) {
            // Told as a folder that cannot be used: the program does not start on it.
            throw UnusableSaveFolder(e.what());
        }
        // The lock is taken on what the name leads to: that must still be the folder judged.
        if (!heldFolder::stillThere()) {
            saveFolderLock.reset();
            throw movedWhileStarting();
        }
        // The lock never opens a link, nor a file that is not the user's alone; the folder's own
        // lock holds it then. Another user's link or file there is told, as the program's other
        // files are.
        const auto lockFile = saveFolderLock->file();
        const auto& othersFile = saveFolderLock->othersFile();
        if (othersFile || linkOfAnotherUser(lockFile)) {
            const FileCheck found = othersFile ? othersMayChange(*othersFile) : FileCheck{FileCheck::Kind::ForeignLink};
            lockNotice = "The lock file of your save folder (" + lockFile.string() + ") cannot be used: " +
                         found.why() +
                         ". It is left unchanged, and altrix keeps a second altrix off the folder all the same.";
            if (othersFile)
                *lockNotice += " " + othersFileAdvice(found, lockFile) +
                               (found.mendedByChmod() ? " to have it used again." : " to have a lock file of your own again.");
        }
    }

    auto keyLife = service::NetworkSettings::KeyLife::ThisRunOnly;
    if (refusal) {
        const std::string bytes = Fernet::generateKey();
        cipher = std::make_shared<const Fernet>(bytes);
        clientHash = sha3_256Hex(bytes);
    } else {
        keyLife = setUpKeyFile();
    }
    service::NetworkSettings::setCipher(cipher, keyLife);
    service::setAppInfo({version, clientHash, supported_servers()});

    saveDB = savePath / "saveddata.db";
    // The user's alone: made owner-only when missing (an empty file, which the preparation
    // fills), tightened when it exists. SQLite gives its journals the same mode.
    if (!refusal) createOwnFile(saveDB);
    gameDB = forcedValue(&ForcedConfig::gameDB).value_or(altrixPath / "eve.db");
    imgsZIP = forcedValue(&ForcedConfig::imgsZIP).value_or(altrixPath / "imgs.zip");
    logPath = savePath / (debug ? "altrix_debug.log" : "altrix.log");
    experimentalFeatures = forcedValue(&ForcedConfig::experimentalFeatures).value_or(false);

    morvast::config::gamedataCache = false;
    morvast::config::gamedata_connectionstring = gameDB.string();
    morvast::config::saveddata_connectionstring = saveDB.string();

    // Without a save folder the settings are the defaults, kept in memory; so the jargon and
    // the web API's cache keep no file either.
    service::SettingsProvider::setSaveFolder(refusal ? std::nullopt : std::optional(savePath));
    morvast::config::setSettings(service::MORVASTSettings::getInstance().group()->mapping());

    service::LocaleSettings::setProgramFolder(altrixPath);
    service::Market::setDebugMode(debug);
    auto& locale = service::LocaleSettings::getInstance();
    if (!language) {
        auto stored = locale.get("locale");
        language = stored.is_string() ? stored.get<std::string>() : service::LocaleSettings::DEFAULT;
    }
    morvast::config::set_lang(locale.get_morvast_locale());
    pathsDefined = true;
}

std::vector<OthersLog> pruneDatedLogs(const fs::path& base, std::size_t keep) {
    const std::string stem = base.stem().string() + "_";
    const std::string extension = base.extension().string();
    // The date between stem and extension when it is a day of the calendar, or empty when the
    // name is not one of these logs.
    auto dateOf = [&](const std::string& name) -> std::string {
        if (name.size() != stem.size() + 10 + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            return {};
        const std::string date = name.substr(stem.size(), 10);
        for (std::size_t i = 0; i < date.size(); ++i)
            if ((i == 4 || i == 7) ? date[i] != '-' : !std::isdigit(static_cast<unsigned char>(date[i]))) return {};
        const std::chrono::year_month_day day{std::chrono::year(std::stoi(date.substr(0, 4))),
                                              std::chrono::month(static_cast<unsigned>(std::stoi(date.substr(5, 2)))),
                                              std::chrono::day(static_cast<unsigned>(std::stoi(date.substr(8, 2))))};
        return day.ok() ? date : std::string();
    };
    const std::string today = dateOf(
        fs::path(spdlog::sinks::daily_filename_calculator::calc_filename(base.string(), spdlog::details::os::localtime()))
            .filename()
            .string());
    // Only the user's own logs of past days are counted and removed: a name dated later than
    // today is no log this program wrote, and what is no regular file the user may read, or is
    // another user's (root's too), is not the program's to remove. Nor is one that is not the
    // user's alone (another user's, or one others may write to): that one is named back.
    std::vector<std::pair<std::string, fs::path>> logs;  // date, file
    std::vector<OthersLog> others;
    std::error_code error;
    for (fs::directory_iterator it(base.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string date = dateOf(it->path().filename().string());
        if (date.empty() || date >= today) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (auto distrust = othersCanChange(it->path(), info)) {
            others.push_back({it->path(), *distrust});
            continue;
        }
        if (info.st_uid != ::geteuid() || (info.st_mode & S_IRUSR) == 0) continue;
        logs.emplace_back(date, it->path());
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    if (logs.size() <= keep) return others;
    std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = keep; i < logs.size(); ++i) ::unlink(logs[i].second.c_str());
    return others;
}

namespace {

std::optional<std::string> logNotice;
// The old logs that were left when today's log was opened at the start, as they are told.
std::vector<std::string> oldLogNotices;
bool loggingStarted = false;

// Why today's log file cannot be written, for the player; none when it can. A missing one is
// made (empty, the user's alone), so that a disk with no room for it is told too.
std::optional<std::string> unusableLog(const fs::path& file) {
    FileCheck found;
    int fd = openRegularFile(file, O_WRONLY | O_APPEND, found);
    if (fd < 0 && found.missing()) {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (const auto room = fd < 0 ? noRoom(file.parent_path(), errno) : std::nullopt)
            return "Your log file (" + file.string() + ") cannot be made: " + room->what +
                   ". altrix writes no log file in this session. " + room->remedy +
                   ", and altrix writes its log again at its next start.";
    }
    if (fd >= 0) ::close(fd);
    if (!found.unusable()) return std::nullopt;
    return "Your log file (" + file.string() + ") cannot be used: " + found.why() +
           ". altrix writes no log file in this session. " +
           // Another user's (or root's) log that the user may not write holds nothing of theirs.
           (found.othersMayChange() || (found.kind == FileCheck::Kind::Denied && !ownedByUser(file))
                ? othersFileAdvice(found, file)
            : found.notAFile() ? "Move it away"
                                    : "Give yourself permission to write to it, or move it away,") +
           " to have a log again.";
}

}  // namespace

std::optional<std::string> takeLogFileNotice() { return std::exchange(logNotice, std::nullopt); }

std::vector<std::string> takeOldLogNotices() { return std::exchange(oldLogNotices, {}); }

void defLogging(bool toFile) {
    if (toFile) {
        // Something at today's name that is no file the log can go to (a pipe would hold the
        // start up for good): the log is not written, and the player is told.
        const fs::path today = spdlog::sinks::daily_filename_calculator::calc_filename(
            logPath.string(), spdlog::details::os::localtime());
        if ((logNotice = unusableLog(today))) toFile = false;
    }
    if (!toFile) {
        logFile.clear();
        auto setup = std::make_shared<logging::Setup>();
        auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        console->set_level(debug ? loggingLevel : spdlog::level::err);
        setup->top = console;
        logging_setup = setup;
        return;
    }
    oldLogNotices.clear();
    loggingStarted = false;
    try {
        // Logs are the user's alone, today's and each new day's.
        spdlog::file_event_handlers ownerOnlyLog;
        // Nor is a later day's log opened through what is no file (the sink's failure is
        // its own: see `logging::guarded`). The old logs are removed as each day's is opened
        // (here rather than by the sink, which would remove another user's link at their names).
        // Nor is it opened when it is not the user's alone (another user's, or one others may
        // write to), nor written when such a file took the name while it was opened.
        ownerOnlyLog.before_open = [](const spdlog::filename_t& name) {
            // Nor in a save folder that was moved or replaced during the session.
            if (!heldFolder::admits(std::string_view(name)))
                throw spdlog::spdlog_ex("The log file " + name + " is not opened: the save folder was moved or replaced");
            if (const FileCheck found = examineFile(name); found.notAFile() || found.othersMayChange())
                throw spdlog::spdlog_ex("The log file " + name + " cannot be used: " + found.why());
            const auto others = pruneDatedLogs(logPath, kKeptLogs);
            // Those found as the session starts are told with its other notices (a later day's
            // open, in the sink, cannot log: they were told at the start).
            if (loggingStarted) return;
            for (const auto& [file, distrust] : others) {
                const FileCheck found = othersMayChange(distrust);
                oldLogNotices.push_back("An old log file in your save folder (" + file.string() +
                                        ") cannot be used: " + found.why() +
                                        ". It is left unchanged, and altrix does not remove it with its own old "
                                        "logs. " + othersFileAdvice(found, file) +
                                        (found.mendedByChmod() ? " to have altrix take it for one of its own." : " yourself."));
            }
        };
        ownerOnlyLog.after_open = [](const spdlog::filename_t& name, std::FILE* file) {
            // Another user's link put at the name while it was opened: what it leads to is
            // neither made private nor written.
            if (linkOfAnotherUser(name))
                throw spdlog::spdlog_ex("The log file " + name + " cannot be used: " +
                                        FileCheck{FileCheck::Kind::ForeignLink}.why());
            // One just made takes the mode the file creation mask allows: the user's own file is
            // made private first (one that was there already, open to others, was refused before
            // it was opened), then what was opened is judged.
            struct stat info {};
            if (!file || ::fstat(::fileno(file), &info) != 0)
                throw spdlog::spdlog_ex("The log file " + name + " cannot be examined");
            if (info.st_uid == ::geteuid() && ::fchmod(::fileno(file), 0600) == 0 && ::fstat(::fileno(file), &info) != 0)
                throw spdlog::spdlog_ex("The log file " + name + " cannot be examined");
            if (auto distrust = othersCanChange(name, info))
                throw spdlog::spdlog_ex("The log file " + name + " cannot be used: " + othersMayChange(*distrust).why());
        };
        auto file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(logPath.string(), 0, 0, false, 0, ownerOnlyLog);
        loggingStarted = true;
        logFile = file->filename();
        // A file that cannot be written (a full disk) costs its own records only: the console
        // still gets every one.
        auto guardedFile = logging::guarded(file, "the log file " + logFile.string());
        auto setup = std::make_shared<logging::Setup>();
        if (debug) {
            auto stack = std::make_shared<spdlog::sinks::dist_sink_mt>();
            auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
            console->set_level(loggingLevel);
            stack->add_sink(guardedFile);
            stack->add_sink(console);
            setup->top = stack;
        } else {
            setup->top = std::make_shared<BufferUntilErrorSink>(guardedFile, 1000);
        }
        logging_setup = setup;
    } catch (const std::exception&) {
        std::cout << "Critical error attempting to setup logging. Falling back to console only." << std::endl;
        auto setup = std::make_shared<logging::Setup>();
        setup->top = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        logging_setup = setup;
    }
}

const SlotColourMap& get_slotColourMap() {
    using S = morvast::FittingSlot;
    static const SlotColourMap map{{S::LOW, Rgb{250, 235, 204}},
                                   {S::MED, Rgb{188, 215, 241}},
                                   {S::HIGH, Rgb{235, 204, 209}},
                                   {S::RIG, std::nullopt},
                                   {S::SUBSYSTEM, std::nullopt}};
    return map;
}

const SlotColourMap& get_slotColourMapDark() {
    using S = morvast::FittingSlot;
    static const SlotColourMap map{{S::LOW, Rgb{44, 36, 19}},
                                   {S::MED, Rgb{28, 39, 51}},
                                   {S::HIGH, Rgb{53, 31, 34}},
                                   {S::RIG, std::nullopt},
                                   {S::SUBSYSTEM, std::nullopt}};
    return map;
}

Rgb get_errColor() { return {204, 51, 51}; }
Rgb get_errColorDark() { return {70, 20, 20}; }

std::optional<Rgb> slotColour(morvast::FittingSlot slot, bool dark) {
    const auto& map = dark ? get_slotColourMapDark() : get_slotColourMap();
    auto it = map.find(slot);
    return it == map.end() ? std::nullopt : it->second;
}

}  // namespace altrix::config
