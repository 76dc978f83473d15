#pragma once
// The engine's own configuration: how the two databases are opened, the game-data
// language and the engine settings. Filled once at start-up, read afterwards.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace morvast::config {

// SQLite file paths of the game database and the saved-data database.
extern std::string gamedata_connectionstring;
extern std::string saveddata_connectionstring;

extern bool gamedataCache;
extern bool saveddataCache;

// Client build and dump time of the open game database (empty until the data layer opens,
// null texts when they could not be read).
extern std::string gamedata_version;
extern std::string gamedata_date;

// Game-data language code to column-name suffix, in this order.
inline constexpr std::array<std::pair<const char*, const char*>, 6> translation_mapping{{
    {"en", ""}, {"fr", "_fr"}, {"ja", "_ja"}, {"ko", "_ko"}, {"ru", "_ru"}, {"zh", "_zh"},
}};

// The chosen column suffix ("" is English).
// The shortest search texts the item and ship searches run: in characters, and in
// characters when the text holds CJK script.
inline constexpr std::size_t minItemSearchLength = 3;
inline constexpr std::size_t minItemSearchLengthCjk = 1;

extern std::string lang;

// Sets `lang` to the suffix of `code`, or to English for a code not in the table.
void set_lang(const std::string& code);

// The engine settings mapping; start-up replaces it with the engine settings group.
std::shared_ptr<nlohmann::json> settings();
void setSettings(std::shared_ptr<nlohmann::json> mapping);
// The three engine settings and their defaults.
const nlohmann::json& defaultSettings();

}  // namespace morvast::config
