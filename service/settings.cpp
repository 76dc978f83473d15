#include "service/settings.h"

#include "morvast/config.h"
#include "service/const.h"
#include "service/httpClient.h"
#include "utils/atomicFile.h"
#include "utils/diskRoom.h"
#include "utils/fernet.h"
#include "utils/folderTrust.h"
#include "utils/heldFolder.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/regularFile.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace altrix::service {
namespace fs = std::filesystem;

namespace {

auto settingsLog() {
    static auto logger = logging::get("service.settings");
    return logger;
}

std::mutex providerMutex;
std::unique_ptr<SettingsProvider> provider;
std::optional<fs::path> pendingSaveFolder;

// A group file's mapping, or why it cannot be used (in plain words, for the player).
struct GroupFile {
    std::optional<nlohmann::json> mapping;
    std::string problem;
    // Not the user's alone (another user's file, or one others may write to), root's that the user
    // may not read, or what is no file and another user's: neither read nor to be moved or replaced.
    std::optional<FileCheck> othersFile{};
};

// Who owns what stands at `path` (no link followed) when that is another user: their folder,
// pipe or socket at a group's name is theirs to remove, not the program's to move.
std::optional<Distrust> anotherUsers(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
    auto distrust = othersCanChange(path, info);
    if (!distrust || distrust->by != Distrust::By::Owner) return std::nullopt;
    return distrust;
}

// Whether root owns what stands at `path` (no link followed) while the program runs as another
// user: what a run of altrix under sudo leaves in the player's save folder.
bool rootsOwn(const fs::path& path) {
    struct stat info {};
    return ::geteuid() != 0 && ::lstat(path.c_str(), &info) == 0 && info.st_uid == 0;
}

// Why root's file or folder cannot be used as the player's own, in the player's words.
std::string rootsRefused(const FileCheck& found) { return "it belongs to root, and " + found.why(); }

// A settings group is a few kilobytes: one past this is no group file of the program's.
constexpr std::size_t kGroupFileLimit = 16 * 1024 * 1024;

GroupFile readGroupFile(const fs::path& path) {
    // Only a file is opened (a pipe would hold the start up for good), and read to a bound.
    auto content = readRegularFile(path, kGroupFileLimit);
    if (content.check.othersMayChange()) return {std::nullopt, content.check.why(), content.check};
    // Root's file the player may not read may hold their own settings all the same: it is left
    // as it is for the administrator to hand over, never set aside unread.
    if (content.check.kind == FileCheck::Kind::Denied && rootsOwn(path))
        return {std::nullopt, rootsRefused(content.check), content.check};
    if (content.check.unusable())
        if (const auto owner = anotherUsers(path)) {
            const FileCheck theirs = othersMayChange(*owner);
            return {std::nullopt, content.check.why() + "; " + theirs.why(), theirs};
        }
    if (content.check.kind == FileCheck::Kind::Folder) return {std::nullopt, "it is a folder"};
    if (content.check.missing()) return {std::nullopt, "it is a link that leads to nothing"};
    if (!content.check.regular()) return {std::nullopt, content.check.why()};
    try {
        auto parsed = readJson(content.bytes);
        if (!parsed.is_object()) return {std::nullopt, "it holds no settings"};
        return {std::move(parsed), {}};
    } catch (const nlohmann::json::parse_error& e) {
        return {std::nullopt, e.id == kJsonTooDeepError ? "its values are nested deeper than " +
                                                              std::to_string(kMaxJsonDepth) + " levels"
                                                        : std::string("it is not JSON")};
    }
}

// Moves an unusable group file out of the way so the next write cannot destroy it unseen, and
// says so to the player (the text returned) and in the log.
std::string keepAside(const fs::path& path, const std::string& problem) {
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string name = path.filename().string() + ".unreadable-" + std::to_string(stamp);
    fs::path aside = path.parent_path() / name;
    // An earlier copy of the same second is kept too.
    std::error_code ec;
    for (int n = 2; fs::symlink_status(aside, ec).type() != fs::file_type::not_found && !ec; ++n)
        aside = path.parent_path() / (name + "-" + std::to_string(n));
    fs::rename(path, aside, ec);
    // Groups are read before start-up binds its logging: the record waits for it. At error
    // level, so that the held-back log of a normal run is written with it.
    const std::string told = "Your settings file (" + path.string() + ") cannot be read: " + problem + ".";
    if (ec) {
        logging::logOnceBound("service.settings", spdlog::level::err,
                              "Settings file " + path.string() + " is unreadable (" + problem +
                                  ") and could not be kept aside: " + ec.message());
        return told + " It could not be set aside (" + ec.message() +
               "); altrix goes on with the default settings in its place, and changes to them are not saved.";
    }
    logging::logOnceBound("service.settings", spdlog::level::err,
                          "Settings file " + path.string() + " is unreadable; kept it as " + aside.string() +
                              " and used the defaults (" + problem + ")");
    return told + " It is kept unchanged as " + aside.string() +
           ", and altrix goes on with the default settings in its place.";
}

// What the player is told of another user's link at a group file's name, which is left as it
// is (the group is kept in memory).
std::string foreignGroupLink(const fs::path& path) {
    logging::logOnceBound("service.settings", spdlog::level::err,
                          "Settings file " + path.string() +
                              " is a link another user put there; left it and used the defaults, not saved");
    return "Your settings file (" + path.string() + ") cannot be used: " +
           FileCheck{FileCheck::Kind::ForeignLink}.why() +
           ". It is left unchanged; altrix goes on with the default settings in its place, and changes to them "
           "are not saved.";
}

// What the player is told of a group file that is not the user's alone (`file.othersFile`), which
// is left as it is (the group is kept in memory).
std::string othersGroupFile(const fs::path& path, const GroupFile& file) {
    std::error_code examined;
    logging::logOnceBound("service.settings", spdlog::level::err,
                          "Settings file " + path.string() + " cannot be used: " + file.problem +
                              "; left it and used the defaults, not saved");
    return "Your settings file (" + path.string() + ") cannot be used: " + file.problem +
           ". It is left unchanged; altrix goes on with the default settings in its place, and changes to them "
           "are not saved. " +
           // A settings file may hold the player's own settings, whoever owns it: it is never to
           // be removed. What is no file at all (a pipe, a socket, a folder) holds none.
           (fs::is_regular_file(fs::symlink_status(path, examined))
                ? othersDataAdvice(*file.othersFile, path, {path}, "your settings")
                : othersFileAdvice(*file.othersFile, path)) +
           " to have them saved again.";
}

// Whether a name in the settings folder is a group's: groups are named by their area, made of
// letters, digits and underscores; the copies kept aside and the files being written carry a dot.
bool isGroupName(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

Settings::Settings(fs::path location, nlohmann::json info)
    : location_(std::move(location)), info_(std::make_shared<nlohmann::json>(std::move(info))) {}

nlohmann::json Settings::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = info_->find(key);
    if (it == info_->end()) {
        settingsLog()->warn("Failed to get setting for '{0}'. Exception: '{0}'", key);
        return nullptr;
    }
    return *it;
}

void Settings::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    (*info_)[key] = std::move(value);
}

bool Settings::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return info_->contains(key);
}

std::vector<std::string> Settings::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& item : info_->items()) out.push_back(item.key());
    return out;
}

std::vector<nlohmann::json> Settings::values() const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& item : info_->items()) out.push_back(item.value());
    return out;
}

std::vector<std::pair<std::string, nlohmann::json>> Settings::items() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& item : info_->items()) out.emplace_back(item.key(), item.value());
    return out;
}

void Settings::keepFileUnlessChanged() {
    std::lock_guard lock(mutex_);
    asRead_ = *info_;
}

namespace {
std::atomic<bool> keepFiles{false};
}  // namespace

void SettingsProvider::setKeepFiles(bool keep) { keepFiles = keep; }
bool SettingsProvider::keepsFiles() { return keepFiles; }

bool Settings::save() const {
    if (location_.empty() || keepFiles) return false;
    // A save folder moved or replaced during the session: the group stays in memory (the player
    // is told of the folder once, not of each group).
    if (!heldFolder::admits(location_)) return false;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (asRead_ && *asRead_ == *info_) {
            // Left as its file holds it; a group never written has no file that holds it.
            std::error_code error;
            return fs::is_regular_file(fs::symlink_status(location_, error));
        }
        text = info_->dump(2);
    }
    // A store cut short (the program killed while it wrote) left its temporary file behind.
    for (const auto& leftover : removeLeftoverTemporaries(location_))
        settingsLog()->info("Removed {}, left by an earlier store of the settings that was cut short", leftover.string());
    writeFileAtomically(location_, text);
    return true;
}

SettingsProvider& SettingsProvider::getInstance() {
    std::lock_guard lock(providerMutex);
    if (!provider) {
        provider.reset(new SettingsProvider());
        if (pendingSaveFolder) {
            provider->saveFolder_ = *pendingSaveFolder;
            provider->examineFolder(*pendingSaveFolder / "settings");
        }
    }
    return *provider;
}

void SettingsProvider::examineFolder(const fs::path& folder) {
    if (linkOfAnotherUser(folder)) {
        // Where it leads is not the program's: nothing is read, made or written there.
        notices_.push_back("Your settings folder (" + folder.string() + ") cannot be used: " +
                           FileCheck{FileCheck::Kind::ForeignLink}.why() +
                           ". It is left unchanged; altrix goes on with its default settings, and settings you "
                           "change in this session are not saved.");
        logging::logOnceBound("service.settings", spdlog::level::err,
                              "The settings folder " + folder.string() +
                                  " is a link another user put there; settings are not saved");
        return;
    }
    std::error_code error;
    const auto type = fs::status(folder, error).type();
    if (type != fs::file_type::not_found && type != fs::file_type::directory) {
        // Not the program's to move: the groups stay in memory for this run.
        notices_.push_back("Your settings folder (" + folder.string() +
                           ") is not a folder. altrix goes on with its default settings, and settings you change "
                           "in this session are not saved.");
        logging::logOnceBound("service.settings", spdlog::level::err,
                              "The settings folder " + folder.string() + " is not a folder; settings are not saved");
        return;
    }
    // A folder another user owns, or others may write to, is not the player's: what it holds
    // may be anyone's, and what is written there is read by others.
    struct stat info {};
    if (type == fs::file_type::directory && ::stat(folder.c_str(), &info) == 0)
        if (const auto distrust = othersCanChange(folder, info)) {
            const FileCheck found = othersMayChange(*distrust);
            const std::string why = found.why();
            notices_.push_back("Your settings folder (" + folder.string() + ") cannot be used: " + why +
                               ". It is left unchanged; altrix goes on with its default settings, and settings you "
                               "change in this session are not saved. " +
                               othersDataAdvice(found, folder, {folder}, "your settings") +
                               " to have them saved again.");
            logging::logOnceBound("service.settings", spdlog::level::err,
                                  "The settings folder " + folder.string() + " is not yours alone: " + why +
                                      "; settings are not saved");
            return;
        }
    // Root's folder that the player may not read, search or write (left by a run under sudo) may
    // hold their settings: it is neither used nor changed, and told with how to have it back.
    if (type == fs::file_type::directory && rootsOwn(folder) &&
        ::faccessat(AT_FDCWD, folder.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
        FileCheck found;
        found.kind = FileCheck::Kind::Denied;
        found.error = errno;
        found.writing = ::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) == 0;
        const std::string why = rootsRefused(found);
        notices_.push_back("Your settings folder (" + folder.string() + ") cannot be used: " + why +
                           ". It is left unchanged; altrix goes on with its default settings, and settings you "
                           "change in this session are not saved. " +
                           othersDataAdvice(found, folder, {folder}, "your settings") + " to have them saved again.");
        logging::logOnceBound("service.settings", spdlog::level::err,
                              "The settings folder " + folder.string() + " is root's: " + why + "; settings are not saved");
        return;
    }
    // The player's alone, as everything the program keeps in the save folder. A disk with no
    // room for it keeps the groups in memory for this run, as a folder that cannot be used does.
    if (!createOwnFolder(folder) && type == fs::file_type::not_found)
        if (const auto room = noRoom(folder.parent_path(), errno)) {
            notices_.push_back("Your settings folder (" + folder.string() + ") cannot be made: " + room->what +
                               ". altrix goes on with its default settings, and settings you change in this "
                               "session are not saved. " +
                               room->remedy + ", and start altrix again to have it made.");
            logging::logOnceBound("service.settings", spdlog::level::err,
                                  "The settings folder " + folder.string() + " cannot be made: " + room->what +
                                      "; settings are not saved");
            return;
        }
    baseFolder_ = folder;
    // Every group file is looked at before the first group is read, so that one that cannot be
    // read is told at start-up, whenever its group is first used.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto& path = entry->path();
        if (!isGroupName(path.filename().string())) continue;
        if (linkOfAnotherUser(path)) {
            notices_.push_back(foreignGroupLink(path));
            continue;
        }
        if (auto file = readGroupFile(path); file.othersFile)
            notices_.push_back(othersGroupFile(path, file));
        else if (!file.mapping)
            notices_.push_back(keepAside(path, file.problem));
    }
}

std::vector<std::string> SettingsProvider::takeNotices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

void SettingsProvider::setSaveFolder(std::optional<fs::path> saveFolder) {
    std::lock_guard lock(providerMutex);
    pendingSaveFolder = std::move(saveFolder);
}

void SettingsProvider::resetForTests() {
    std::lock_guard lock(providerMutex);
    keepFiles = false;
    provider.reset();
    pendingSaveFolder.reset();
}

std::shared_ptr<Settings> SettingsProvider::getSettings(const std::string& area, const nlohmann::json& defaults) {
    std::lock_guard lock(mutex_);
    if (auto it = registry_.find(area); it != registry_.end()) return it->second;

    fs::path path = baseFolder_ ? *baseFolder_ / area : fs::path();
    // Nor is a group read (or kept aside) in a save folder that was moved or replaced: it starts
    // from its defaults, in memory.
    if (!path.empty() && !heldFolder::admits(path)) path.clear();
    // Another user's link at the group's name is neither read, moved nor replaced: the group
    // lives in memory (the player was told when the folder was examined).
    if (!path.empty() && linkOfAnotherUser(path)) {
        settingsLog()->warn("Settings file {} is a link another user put there: the group is not saved",
                            path.string());
        path.clear();
    }
    nlohmann::json info = defaults.is_object() ? defaults : nlohmann::json::object();
    // A file that cannot even be examined (a link loop, a folder without permission) counts as
    // unreadable like one that does not parse.
    std::error_code examined;
    const bool present = !path.empty() && fs::symlink_status(path, examined).type() != fs::file_type::not_found;
    if (present) {
        if (auto file = readGroupFile(path); file.mapping) {
            auto& stored = *file.mapping;
            for (const auto& item : info.items())
                if (!stored.contains(item.key())) stored[item.key()] = item.value();
            info = std::move(stored);
        } else if (file.othersFile) {
            // Put there after the folder was examined (or told then): neither read nor replaced;
            // the group lives in memory.
            settingsLog()->warn("Settings file {} cannot be used: {}; left unchanged, the group is not saved",
                                path.string(), file.problem);
            path.clear();
        } else {
            keepAside(path, file.problem);
        }
    }
    auto group = std::make_shared<Settings>(path, std::move(info));
    registry_.emplace(area, group);
    return group;
}

std::vector<SettingsProvider::NotSaved> SettingsProvider::saveAll() {
    std::lock_guard lock(mutex_);
    std::vector<NotSaved> failed;
    savedLast_ = 0;
    for (const auto& [area, group] : registry_) {
        try {
            if (group->save()) ++savedLast_;
        } catch (const std::exception& e) {
            settingsLog()->error("Could not save settings group {}: {}", area, e.what());
            std::error_code error;
            failed.push_back({area, std::current_exception(),
                              fs::is_regular_file(fs::symlink_status(group->location(), error))});
        }
    }
    return failed;
}

std::size_t SettingsProvider::groupsSavedLast() {
    std::lock_guard lock(mutex_);
    return savedLast_;
}

std::size_t SettingsProvider::groupsWithFiles() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(registry_.begin(), registry_.end(),
                                                  [](const auto& entry) { return !entry.second->location().empty(); }));
}

std::shared_ptr<Settings> SettingsWrapper::group() const {
    return SettingsProvider::getInstance().getSettings(area_, defaults_());
}

// ---------------------------------------------------------------------------------------------

MORVASTSettings::MORVASTSettings() : SettingsWrapper("altrixMORVASTSettings", &morvast::config::defaultSettings) {}

MORVASTSettings& MORVASTSettings::getInstance() {
    static MORVASTSettings instance;
    return instance;
}

// ---------------------------------------------------------------------------------------------

namespace {
std::mutex programFolderMutex;
std::optional<fs::path> programFolder;
}  // namespace

const nlohmann::json& LocaleSettings::defaults() {
    static const nlohmann::json values = {{"locale", DEFAULT}, {"morvast_locale", "Auto"}};
    return values;
}

LocaleSettings::LocaleSettings() : SettingsWrapper("localeSettings", &LocaleSettings::defaults) {}

LocaleSettings& LocaleSettings::getInstance() {
    static LocaleSettings instance;
    return instance;
}

void LocaleSettings::setProgramFolder(std::optional<fs::path> folder) {
    {
        std::lock_guard lock(programFolderMutex);
        programFolder = std::move(folder);
    }
    auto& self = getInstance();
    std::lock_guard lock(self.progressMutex_);
    self.progress_.reset();
}

void LocaleSettings::set(const std::string& key, nlohmann::json value) {
    if (key == "locale") {
        auto languages = supported_languages();
        if (!value.is_string() || !languages.contains(value.get<std::string>())) value = DEFAULT;
    }
    SettingsWrapper::set(key, std::move(value));
}

std::string LocaleSettings::get_morvast_locale() const {
    auto settings = group();
    auto value = settings->get("morvast_locale");
    std::string chosen = value.is_string() ? value.get<std::string>() : "Auto";
    if (chosen != "Auto") return chosen;
    auto locale = settings->get("locale");
    std::string text = locale.is_string() ? locale.get<std::string>() : DEFAULT;
    return text.substr(0, text.find('_'));
}

const nlohmann::json& LocaleSettings::progress() const {
    std::lock_guard lock(progressMutex_);
    if (!progress_) {
        std::optional<fs::path> folder;
        {
            std::lock_guard folderLock(programFolderMutex);
            folder = programFolder;
        }
        nlohmann::json table = nlohmann::json::object();
        if (folder) {
            fs::path file = *folder / "locale" / "progress.json";
            if (fs::exists(file)) {
                std::ifstream in(file, std::ios::binary);
                table = readJson(in, /*allowExceptions=*/false);
                if (table.is_discarded() || !table.is_object())
                    throw std::runtime_error("The translation progress file " + file.string() + " cannot be read");
            }
        }
        progress_ = std::move(table);
    }
    return *progress_;
}

nlohmann::json LocaleSettings::get_progress(const std::string& lang) const {
    const auto& table = progress();
    if (table.empty() || lang == DEFAULT) return nullptr;
    auto it = table.find(lang);
    return it == table.end() ? nlohmann::json(nullptr) : *it;
}

std::map<std::string, LanguageInfo> LocaleSettings::supported_languages() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    settingsLog()->info("using \"{0}\" to fetch languages, relatively base path \"{1}\"", "lang", cwd.string());
    return uiBridge()->availableTranslations("lang");
}

// ---------------------------------------------------------------------------------------------

namespace {
std::mutex cipherMutex;
std::shared_ptr<const Fernet> networkCipher;
NetworkSettings::KeyLife networkKeyLife = NetworkSettings::KeyLife::Kept;
// The network group whose stored password has been checked, so the check runs once per group.
std::weak_ptr<Settings> checkedNetworkGroup;

std::shared_ptr<const Fernet> currentCipher() {
    std::lock_guard lock(cipherMutex);
    return networkCipher;
}

// "host:port[/...]" after the scheme and user part; none when it holds no usable port.
std::optional<std::pair<std::string, int>> parseProxyEntry(std::string entry) {
    if (auto scheme = entry.find("://"); scheme != std::string::npos) entry.erase(0, scheme + 3);
    if (auto at = entry.rfind('@'); at != std::string::npos) entry.erase(0, at + 1);
    auto colon = entry.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = entry.substr(0, colon);
    std::string port = entry.substr(colon + 1);
    while (!port.empty() && port.back() == '/') port.pop_back();
    if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::make_pair(host, std::stoi(port));
}

std::optional<std::string> environmentProxy(const char* scheme) {
    std::string lower = std::string(scheme) + "_proxy";
    std::string upper;
    for (char c : lower) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& name : {lower, upper})
        if (const char* value = std::getenv(name.c_str()); value && *value) return std::string(value);
    return std::nullopt;
}
}  // namespace

const nlohmann::json& NetworkSettings::defaults() {
    static const nlohmann::json values = {{"mode", PROXY_MODE_AUTODETECT},
                                          {"type", "https"},
                                          {"address", ""},
                                          {"port", ""},
                                          {"access", 15},
                                          {"login", nullptr},
                                          {"password", nullptr}};
    return values;
}

NetworkSettings::NetworkSettings() : SettingsWrapper("altrixServiceNetworkSettings", &NetworkSettings::defaults) {}

NetworkSettings& NetworkSettings::getInstance() {
    static NetworkSettings instance;
    return instance;
}

void NetworkSettings::setCipher(std::shared_ptr<const Fernet> cipher, KeyLife life) {
    std::lock_guard lock(cipherMutex);
    networkCipher = std::move(cipher);
    networkKeyLife = life;
    checkedNetworkGroup.reset();
}

std::shared_ptr<Settings> NetworkSettings::group() const {
    auto settings = SettingsWrapper::group();
    auto cipher = currentCipher();
    if (!cipher) return settings;
    std::lock_guard lock(cipherMutex);
    if (checkedNetworkGroup.lock() == settings) return settings;
    checkedNetworkGroup = settings;
    // A password written in the clear (by hand or by an older release) is taken as the password
    // and kept only as a token from now on. A token of another key (the key file was replaced)
    // is no password: it is dropped, and the proxy is used without one. Under a key for this
    // run only the stored value is neither: it stays as it is, for the key file's own key.
    auto stored = settings->get("password");
    if (networkKeyLife == KeyLife::ThisRunOnly) return settings;
    if (stored.is_string() && !cipher->decrypt(stored.get<std::string>())) {
        if (Fernet::isTokenShaped(stored.get<std::string>())) {
            settings->set("password", nullptr);
            logging::logOnceBound("service.settings", spdlog::level::warn,
                                  "The stored proxy password cannot be decrypted with this installation's key "
                                  "(the key file changed); it is dropped and the proxy is used without it");
        } else {
            settings->set("password", cipher->encrypt(stored.get<std::string>()));
            settingsLog()->info("The proxy password was stored in the clear; it is now kept encrypted");
        }
    }
    return settings;
}

bool NetworkSettings::isEnabled(int flag) const { return (getAccess() & flag) != 0; }

void NetworkSettings::toggleAccess(int flag, bool on) {
    int access = getAccess();
    setAccess(on ? (access | flag) : (access & ~flag));
}

namespace {
int intValue(const nlohmann::json& value, int fallback) {
    if (value.is_number_integer()) return value.get<int>();
    if (value.is_number()) return static_cast<int>(value.get<double>());
    return fallback;
}
std::string textValue(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}
}  // namespace

int NetworkSettings::getMode() const { return intValue(group()->get("mode"), PROXY_MODE_NONE); }
void NetworkSettings::setMode(int mode) { group()->set("mode", mode); }
std::string NetworkSettings::getAddress() const { return textValue(group()->get("address")); }
void NetworkSettings::setAddress(const std::string& address) { group()->set("address", address); }
std::string NetworkSettings::getPort() const { return textValue(group()->get("port")); }
void NetworkSettings::setPort(const std::string& port) { group()->set("port", port); }
std::string NetworkSettings::getType() const { return textValue(group()->get("type")); }
void NetworkSettings::setType(const std::string& type) { group()->set("type", type); }
int NetworkSettings::getAccess() const { return intValue(group()->get("access"), 0); }
void NetworkSettings::setAccess(int access) { group()->set("access", access); }

std::optional<std::pair<std::string, int>> NetworkSettings::autodetect() {
    for (const char* scheme : {"http", "https"}) {
        if (auto entry = environmentProxy(scheme)) {
            auto parsed = parseProxyEntry(*entry);
            if (!parsed) settingsLog()->warn("The {} proxy of the environment has no usable host and port", scheme);
            return parsed;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, int>> NetworkSettings::getProxySettings() const {
    switch (getMode()) {
    case PROXY_MODE_NONE:
        return std::nullopt;
    case PROXY_MODE_AUTODETECT:
        return autodetect();
    default: {
        std::string port = getPort();
        bool numeric = !port.empty() && port.size() <= 5 &&
                       std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (!numeric) {
            settingsLog()->warn("The manual proxy port \"{}\" is not a number; no proxy is used", port);
            return std::nullopt;
        }
        return std::make_pair(getAddress(), std::stoi(port));
    }
    }
}

std::optional<std::pair<std::string, std::string>> NetworkSettings::getProxyAuthDetails() const {
    if (getMode() == PROXY_MODE_NONE) return std::nullopt;
    auto settings = group();
    auto login = settings->get("login");
    auto token = settings->get("password");
    if (!login.is_string() || !token.is_string()) return std::nullopt;
    auto cipher = currentCipher();
    std::optional<std::string> password = cipher ? cipher->decrypt(token.get<std::string>()) : std::nullopt;
    if (!password) {
        settingsLog()->error("The stored proxy password cannot be decrypted with this installation's key");
        return std::nullopt;
    }
    return std::make_pair(login.get<std::string>(), *password);
}

void NetworkSettings::setProxyAuthDetails(const std::optional<std::string>& login,
                                          const std::optional<std::string>& password) {
    auto settings = group();
    if (!login || !password || login->empty()) {
        settings->set("login", nullptr);
        settings->set("password", nullptr);
        return;
    }
    auto cipher = currentCipher();
    if (!cipher) throw std::runtime_error("No cipher is set up; the proxy password cannot be stored");
    settings->set("login", *login);
    settings->set("password", cipher->encrypt(*password));
}

std::map<std::string, std::string> NetworkSettings::getProxySettingsInRequestsFormat() const {
    auto proxy = getProxySettings();
    if (!proxy) return {};
    std::string address = "http://";
    // Percent-encoded, so that a "@", ":" or "/" in the login or password stays part of it.
    if (auto auth = getProxyAuthDetails()) address += percentEncode(auth->first) + ":" + percentEncode(auth->second) + "@";
    address += proxy->first + ":" + std::to_string(proxy->second);
    return {{"http", address}, {"https", address}};
}

// ---------------------------------------------------------------------------------------------

const nlohmann::json& HTMLExportSettings::defaults() {
    // The default path depends on the save folder, which the store knows once set up; without
    // one (a folder altrix may not use) the page goes to the home folder, never to wherever
    // altrix happened to be started. A home other users can change (which is why the default
    // save folder in it is not used) is no place for it either: they could replace the page, or
    // put a link at its name. Then there is no default, and the export asks where.
    static thread_local nlohmann::json values;
    std::optional<std::filesystem::path> base = SettingsProvider::getInstance().saveFolder();
    if (!base) {
        const char* home = std::getenv("HOME");
        std::error_code error;
        if (home && *home && std::filesystem::is_directory(home, error) && !whyNotTrusted(home)) base = home;
    }
    values = {{"path", base ? (*base / "altrixFits.html").string() : std::string()}, {"minimal", false}};
    return values;
}

HTMLExportSettings::HTMLExportSettings()
    : SettingsWrapper("altrixServiceHTMLExportSettings", &HTMLExportSettings::defaults) {}

HTMLExportSettings& HTMLExportSettings::getInstance() {
    static HTMLExportSettings instance;
    return instance;
}

std::string HTMLExportSettings::getPath() const { return textValue(get("path")); }
void HTMLExportSettings::setPath(const std::string& path) { set("path", path); }
bool HTMLExportSettings::getMinimalEnabled() const {
    auto value = get("minimal");
    return value.is_boolean() ? value.get<bool>() : intValue(value, 0) != 0;
}
void HTMLExportSettings::setMinimalEnabled(bool minimal) { set("minimal", minimal); }

// ---------------------------------------------------------------------------------------------

const nlohmann::json& UpdateSettings::defaults() {
    static const nlohmann::json values = {{"prerelease", true}, {"version", nullptr}};
    return values;
}
UpdateSettings::UpdateSettings() : SettingsWrapper("altrixServiceUpdateSettings", &UpdateSettings::defaults) {}
UpdateSettings& UpdateSettings::getInstance() {
    static UpdateSettings instance;
    return instance;
}

const nlohmann::json& EsiSettings::defaults() {
    static const nlohmann::json values = {{"ssoMode", 0},
                                          {"loginMode", 0},
                                          {"clientID", ""},
                                          {"clientSecret", ""},
                                          {"timeout", 60},
                                          {"server", "Tranquility"},
                                          {"exportCharges", true},
                                          {"exportImplants", true},
                                          {"exportBoosters", true},
                                          {"enforceJwtExpiration", true}};
    return values;
}
EsiSettings::EsiSettings() : SettingsWrapper("altrixServiceEsiSettings", &EsiSettings::defaults) {}
EsiSettings& EsiSettings::getInstance() {
    static EsiSettings instance;
    return instance;
}
// The names of the configuration's server table, in its order.
std::vector<std::string> EsiSettings::keys() const { return {"Tranquility", "Serenity"}; }

const nlohmann::json& StatViewSettings::defaults() {
    static const nlohmann::json values = {{"resources", 2}, {"resistances", 2}, {"recharge", 2},   {"firepower", 2},
                                          {"capacitor", 2}, {"targetingMisc", 1}, {"price", 2},    {"miningyield", 2},
                                          {"drones", 2},    {"outgoing", 2},      {"bombing", 0}};
    return values;
}
StatViewSettings::StatViewSettings()
    : SettingsWrapper("altrixServiceStatViewSettings", &StatViewSettings::defaults) {}
StatViewSettings& StatViewSettings::getInstance() {
    static StatViewSettings instance;
    return instance;
}

const nlohmann::json& MarketPriceSettings::defaults() {
    static const nlohmann::json values = {{"drones", 1},           {"cargo", 1},
                                          {"character", 0},        {"marketMGJumpMode", 0},
                                          {"marketMGEmptyMode", 1}, {"marketMGSearchMode", 0},
                                          {"marketMGMarketSelectMode", 0}};
    return values;
}
MarketPriceSettings::MarketPriceSettings()
    : SettingsWrapper("altrixPriceMenuSettings", &MarketPriceSettings::defaults) {}
MarketPriceSettings& MarketPriceSettings::getInstance() {
    static MarketPriceSettings instance;
    return instance;
}

const nlohmann::json& ContextMenuSettings::defaults() {
    static const nlohmann::json values = {{"ammoPattern", 1}, {"changeAffectingSkills", 1}, {"metaSwap", 1},
                                          {"project", 1},     {"moduleFill", 1},            {"spoolup", 1},
                                          {"additionsCopyPaste", 1}, {"cargoFill", 1}};
    return values;
}
ContextMenuSettings::ContextMenuSettings()
    : SettingsWrapper("altrixContextMenuSettings", &ContextMenuSettings::defaults) {}
ContextMenuSettings& ContextMenuSettings::getInstance() {
    static ContextMenuSettings instance;
    return instance;
}

const nlohmann::json& GraphSettings::defaults() {
    static const nlohmann::json values = {{"mobileDroneMode", value(GraphDpsDroneMode::auto_)},
                                          {"ignoreDCR", false},
                                          {"ignoreResists", true},
                                          {"ignoreLockRange", true},
                                          {"applyProjected", true}};
    return values;
}
GraphSettings::GraphSettings() : SettingsWrapper("graphSettings", &GraphSettings::defaults) {}
GraphSettings& GraphSettings::getInstance() {
    static GraphSettings instance;
    return instance;
}

}  // namespace altrix::service
