#pragma once
// The settings store: named groups of preferences, one JSON file per group in the
// `settings` folder of the save folder. Each group is read once per run and shared;
// all groups in use are written together when the main window closes.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace altrix::service {

// One group: a mapping from key to value, with the file it lives in (empty: memory only).
class Settings {
public:
    Settings(std::filesystem::path location, nlohmann::json info);

    // The value of `key`; null with a warning when the group has no such key.
    nlohmann::json get(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Replaces the group's file with its mapping (atomically); nothing when memory only.
    void save() const;

    const std::filesystem::path& location() const { return location_; }
    // The shared mapping itself, for the engine, which reads its settings from it.
    std::shared_ptr<nlohmann::json> mapping() const { return info_; }

private:
    std::filesystem::path location_;
    std::shared_ptr<nlohmann::json> info_;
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

    // The group `area`, loaded on first request with `defaults` filled in for missing keys.
    std::shared_ptr<Settings> getSettings(const std::string& area, const nlohmann::json& defaults = nlohmann::json::object());
    // Writes every group requested in this run.
    void saveAll();

private:
    std::optional<std::filesystem::path> baseFolder_;
    std::map<std::string, std::shared_ptr<Settings>> registry_;
    std::mutex mutex_;
};

// The engine's settings, area "altrixMORVASTSettings".
// The wrappers hold no state of their own: each call reaches the store's shared group.
class MORVASTSettings {
public:
    static MORVASTSettings& getInstance();
    nlohmann::json get(const std::string& key) const { return group()->get(key); }
    void set(const std::string& key, nlohmann::json value) { group()->set(key, std::move(value)); }
    std::shared_ptr<Settings> group() const;
};

// Interface and game-data languages, area "localeSettings".
class LocaleSettings {
public:
    static constexpr const char* DEFAULT = "en_US";
    static const nlohmann::json& defaults();

    static LocaleSettings& getInstance();
    nlohmann::json get(const std::string& key) const { return group()->get(key); }
    void set(const std::string& key, nlohmann::json value) { group()->set(key, std::move(value)); }
    // The game-data language: `morvast_locale`, or for "Auto" the part of `locale` before "_".
    std::string get_morvast_locale() const;
    std::shared_ptr<Settings> group() const;
};

}  // namespace altrix::service
