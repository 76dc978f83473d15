/*
 * Holds process-wide configuration in plain globals, and the engine settings in a shared JSON
 * mapping whose pointer is copied and swapped under a mutex.
 */
#include "morvast/config.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace morvast::config {

std::string gamedata_connectionstring;
std::string saveddata_connectionstring;
bool gamedataCache = true;
bool saveddataCache = true;
std::string gamedata_version;
std::string gamedata_date;
std::string lang;

namespace {
std::mutex settingsMutex;
std::shared_ptr<nlohmann::json>& settingsSlot() {
    // Starts as a copy, so edits through the shared mapping leave the defaults unchanged.
    static auto slot = std::make_shared<nlohmann::json>(defaultSettings());
    return slot;
}
}  // namespace

void set_lang(const std::string& code) {
    // Cleared first because an unmatched code assigns nothing below; "fr" gives "_fr".
    lang.clear();
    for (const auto& [language, suffix] : translation_mapping)
        if (code == language) lang = suffix;
}

const nlohmann::json& defaultSettings() {
    static const nlohmann::json defaults = {
        {"useStaticAdaptiveArmorHardener", false},
        {"strictSkillLevels", true},
        {"globalDefaultSpoolupPercentage", 1.0},
    };
    return defaults;
}

std::shared_ptr<nlohmann::json> settings() {
    std::lock_guard lock(settingsMutex);
    // The returned pointer keeps its mapping alive after setSettings() swaps in another; the lock
    // does not cover the contents.
    return settingsSlot();
}

void setSettings(std::shared_ptr<nlohmann::json> mapping) {
    std::lock_guard lock(settingsMutex);
    settingsSlot() = std::move(mapping);
}

}  // namespace morvast::config
