#pragma once
// The settings store: named groups of preferences, one JSON file per group in the
// `settings` folder of the save folder. Each group is read once per run and shared;
// all groups in use are written together when the main window closes.

#include "service/uiBridge.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix {
class Fernet;
}

namespace altrix::service {

// One group: a mapping from key to value, with the file it lives in (empty: memory only).
class Settings {
public:
    Settings(std::filesystem::path location, nlohmann::json info);

    // The value of `key`; null with a warning when the group has no such key.
    nlohmann::json get(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    bool contains(const std::string& key) const;
    // Snapshots taken at the call, in key order.
    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> items() const;

    // Replaces the group's file with its mapping (atomically); nothing when memory only, while
    // the store keeps the files as they are (`SettingsProvider::setKeepFiles`), or once the save
    // folder was moved or replaced during the session (utils/heldFolder.h). True when the group's
    // file then holds the group: it was written, or it holds it unchanged since it was read.
    bool save() const;
    // From now on the group's file is written only when the mapping differs from what it holds
    // at this call: a group the session has no right to record (it is about saved data that
    // this session does not keep) stays as it was read, byte for byte.
    void keepFileUnlessChanged();

    const std::filesystem::path& location() const { return location_; }
    // The shared mapping itself, for the engine, which reads its settings from it.
    std::shared_ptr<nlohmann::json> mapping() const { return info_; }

private:
    std::filesystem::path location_;
    std::shared_ptr<nlohmann::json> info_;
    std::optional<nlohmann::json> asRead_;
    mutable std::mutex mutex_;
};

class SettingsProvider {
public:
    // The store, set up on first use under `setSaveFolder`'s folder (memory only before).
    static SettingsProvider& getInstance();
    // Fixes the save folder whose `settings` folder holds the group files; start-up calls it
    // before the first group is requested.
    static void setSaveFolder(std::optional<std::filesystem::path> saveFolder);
    // Forgets every group and the save folder, so tests can start afresh.
    static void resetForTests();
    // With `keep`, no group file is written in this run (the save folder is read-only: the
    // player was told that nothing is saved); changes live in memory only.
    static void setKeepFiles(bool keep);
    static bool keepsFiles();

    // The group `area`, loaded on first request with `defaults` filled in for missing keys.
    std::shared_ptr<Settings> getSettings(const std::string& area, const nlohmann::json& defaults = nlohmann::json::object());
    // A group whose file could not be written, and why.
    struct NotSaved {
        std::string area;
        std::exception_ptr error;
        // Whether the group's file was there: what it holds stays. Without one, the group was
        // never saved, and the next start gives it its defaults.
        bool hadFile = true;
    };
    // Writes every group requested in this run; answers those that could not be written (each
    // is logged too), the others being written all the same.
    std::vector<NotSaved> saveAll();
    // How many of the groups requested in this run have a file of their own (those `saveAll`
    // writes, unless the files are kept).
    std::size_t groupsWithFiles();
    // How many groups the last `saveAll` left in files that hold them (written, or unchanged since
    // they were read from their file): those the player may be told were saved.
    std::size_t groupsSavedLast();

    // The save folder the store was set up under, if any.
    const std::optional<std::filesystem::path>& saveFolder() const { return saveFolder_; }
    // The folder of the group files, if the groups have one.
    const std::optional<std::filesystem::path>& settingsFolder() const { return baseFolder_; }

    // What the player is to be told of the settings found when the store was set up (a group
    // file that could not be read and was kept aside, a settings folder that is none), once.
    std::vector<std::string> takeNotices();

private:
    // Sets up `folder` as the settings folder, keeping aside every group file in it that
    // cannot be read; a settings "folder" that is no folder, or a link another user put there,
    // leaves the groups in memory, as another user's link at a group file's name leaves that
    // group (both are left as they are). So do a folder, or a group file, of another user's or
    // of root's that the user may not use (left by a run under sudo), told with how to have it
    // handed over or moved aside.
    void examineFolder(const std::filesystem::path& folder);

    std::optional<std::filesystem::path> saveFolder_;
    std::optional<std::filesystem::path> baseFolder_;
    std::map<std::string, std::shared_ptr<Settings>> registry_;
    std::vector<std::string> notices_;
    std::size_t savedLast_ = 0;
    std::mutex mutex_;
};

// Common part of the group wrappers: each is a singleton that names its area and defaults and
// holds no state of its own, so every call reaches the store's shared group.
class SettingsWrapper {
public:
    nlohmann::json get(const std::string& key) const { return group()->get(key); }
    void set(const std::string& key, nlohmann::json value) { group()->set(key, std::move(value)); }
    // The group, requested with the wrapper's defaults (only the first request's count).
    std::shared_ptr<Settings> group() const;

protected:
    SettingsWrapper(const char* area, const nlohmann::json& (*defaults)()) : area_(area), defaults_(defaults) {}
    ~SettingsWrapper() = default;

private:
    const char* area_;
    const nlohmann::json& (*defaults_)();
};

// The engine's settings, area "altrixMORVASTSettings"; its defaults are the engine's.
class MORVASTSettings : public SettingsWrapper {
public:
    static MORVASTSettings& getInstance();

private:
    MORVASTSettings();
};

// Interface and game-data languages, area "localeSettings", with the translation progress
// table read from `locale/progress.json` in the program folder.
class LocaleSettings : public SettingsWrapper {
public:
    static constexpr const char* DEFAULT = "en_US";
    static const nlohmann::json& defaults();

    static LocaleSettings& getInstance();
    // The program folder whose `locale/progress.json` holds the progress table; start-up sets it.
    static void setProgramFolder(std::optional<std::filesystem::path> folder);

    // Stores the value; a `locale` for which no translation catalogue exists stores "en_US".
    void set(const std::string& key, nlohmann::json value);
    // The game-data language: `morvast_locale`, or for "Auto" the part of `locale` before "_".
    std::string get_morvast_locale() const;
    // The progress record of a language; null for "en_US", an unknown language or no table.
    // A progress file that exists but cannot be read is an error (std::runtime_error).
    nlohmann::json get_progress(const std::string& lang) const;
    // The interface languages that have a translation catalogue "lang", by code.
    static std::map<std::string, LanguageInfo> supported_languages();

private:
    LocaleSettings();
    const nlohmann::json& progress() const;

    mutable std::mutex progressMutex_;
    mutable std::optional<nlohmann::json> progress_;
};

// Proxy and network access, area "altrixServiceNetworkSettings". The proxy password is held in
// the group only as a Fernet token of the installation's cipher.
class NetworkSettings : public SettingsWrapper {
public:
    static constexpr int PROXY_MODE_NONE = 0;
    static constexpr int PROXY_MODE_AUTODETECT = 1;
    static constexpr int PROXY_MODE_MANUAL = 2;

    static NetworkSettings& getInstance();
    static const nlohmann::json& defaults();
    // The installation's cipher, which start-up passes in before the group is first used.
    // Without one, the password can be neither stored nor read. A key for this run only (the
    // key file could not be used) leaves a stored password as it is: the key file's own key may
    // read it again at a later start.
    enum class KeyLife { Kept, ThisRunOnly };
    static void setCipher(std::shared_ptr<const Fernet> cipher, KeyLife life = KeyLife::Kept);

    bool isEnabled(int flag) const;
    void toggleAccess(int flag, bool on = true);
    int getMode() const;
    void setMode(int mode);
    std::string getAddress() const;
    void setAddress(const std::string& address);
    std::string getPort() const;
    void setPort(const std::string& port);
    std::string getType() const;
    void setType(const std::string& type);
    int getAccess() const;
    void setAccess(int access);

    // The proxy of the user's environment (http first, then https), or none.
    static std::optional<std::pair<std::string, int>> autodetect();
    // None without a proxy, the environment's in autodetect mode, (address, port) in manual mode
    // (none when the port is not a number).
    std::optional<std::pair<std::string, int>> getProxySettings() const;
    // (login, password) when a proxy is used and both are set (and the password can be read).
    std::optional<std::pair<std::string, std::string>> getProxyAuthDetails() const;
    // Both null when either is missing or the login is empty; the password is stored as a token.
    // Throws std::runtime_error when no cipher has been set and a password would be stored.
    void setProxyAuthDetails(const std::optional<std::string>& login, const std::optional<std::string>& password);
    // "http" and "https" to "http://[login:password@]host:port" (login and password
    // percent-encoded); empty without a proxy.
    std::map<std::string, std::string> getProxySettingsInRequestsFormat() const;

    // The group, with a clear-text password found in it replaced by its token.
    std::shared_ptr<Settings> group() const;

private:
    NetworkSettings();
};

// The HTML export of all fits, area "altrixServiceHTMLExportSettings".
class HTMLExportSettings : public SettingsWrapper {
public:
    static HTMLExportSettings& getInstance();
    static const nlohmann::json& defaults();
    // Where the page is written: by default in the save folder, or without one in the home when
    // that is the user's alone; empty when neither (the export then asks where).
    std::string getPath() const;
    void setPath(const std::string& path);
    bool getMinimalEnabled() const;
    void setMinimalEnabled(bool minimal);

private:
    HTMLExportSettings();
};

// The update check, area "altrixServiceUpdateSettings".
class UpdateSettings : public SettingsWrapper {
public:
    static UpdateSettings& getInstance();
    static const nlohmann::json& defaults();

private:
    UpdateSettings();
};

// The game's web API and sign-on, area "altrixServiceEsiSettings".
class EsiSettings : public SettingsWrapper {
public:
    static EsiSettings& getInstance();
    static const nlohmann::json& defaults();
    // The game servers' names in table order.
    std::vector<std::string> keys() const;

private:
    EsiSettings();
};

// Statistics panels shown full (2), minimal (1) or hidden (0), area "altrixServiceStatViewSettings".
class StatViewSettings : public SettingsWrapper {
public:
    static StatViewSettings& getInstance();
    static const nlohmann::json& defaults();

private:
    StatViewSettings();
};

// Price totals and the market browser's meta buttons, area "altrixPriceMenuSettings".
class MarketPriceSettings : public SettingsWrapper {
public:
    static MarketPriceSettings& getInstance();
    static const nlohmann::json& defaults();

private:
    MarketPriceSettings();
};

// Switches of optional context-menu entries, area "altrixContextMenuSettings".
class ContextMenuSettings : public SettingsWrapper {
public:
    static ContextMenuSettings& getInstance();
    static const nlohmann::json& defaults();

private:
    ContextMenuSettings();
};

// Graph options, area "graphSettings".
class GraphSettings : public SettingsWrapper {
public:
    static GraphSettings& getInstance();
    static const nlohmann::json& defaults();

private:
    GraphSettings();
};

}  // namespace altrix::service
