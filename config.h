#pragma once
// The program's process-wide configuration: folders and files, version, debug and language
// choices, the installation's key file with its cipher and client hash, the game servers,
// shared constants and the logging set-up. Filled once at start-up, read afterwards.

#include "morvast/const.h"
#include "service/appInfo.h"
#include "utils/folderTrust.h"
#include "utils/logging.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix {
class Fernet;
}

namespace altrix::config {

namespace fs = std::filesystem;

extern bool debug;
extern bool saveInRoot;
extern fs::path altrixPath;
extern std::string version;
extern fs::path savePath;
extern fs::path saveDB;
extern fs::path gameDB;
extern fs::path imgsZIP;
extern fs::path logPath;
// The file the log goes to today: `logPath` with the date in its name (set by `defLogging`).
extern fs::path logFile;
extern spdlog::level::level_enum loggingLevel;
extern std::shared_ptr<const logging::Setup> logging_setup;
extern std::shared_ptr<const Fernet> cipher;
extern std::string clientHash;
extern bool experimentalFeatures;
extern std::optional<std::string> language;

inline constexpr const char* evemonMinVersion = "4081";
inline constexpr const char* ESI_CACHE = "esi_cache";
inline constexpr const char* CATALOG = "lang";
inline constexpr const char* SSO_LOGOFF_SERENITY = service::SSO_LOGOFF_SERENITY;

using ApiServer = service::ApiServer;
// "Tranquility" then "Serenity".
const std::vector<ApiServer>& supported_servers();

// What the override file `configforced.yml` beside the program may supply; it wins over
// every other rule, `-s` included.
struct ForcedConfig {
    std::optional<fs::path> altrixPath;
    std::optional<fs::path> savePath;
    std::optional<fs::path> gameDB;
    std::optional<fs::path> imgsZIP;
    std::optional<bool> experimentalFeatures;
};
// Replaces the override source (tests); nullopt means "look for the file again".
void setConfigForced(std::optional<ForcedConfig> forced);

// Row colours of the fitting view and the market list by slot kind, for light and dark
// appearance; kinds with no colour of their own (rigs, subsystems) map to none, other kinds
// are absent. The error colour marks rows that break a fitting rule.
struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
using SlotColourMap = std::map<morvast::FittingSlot, std::optional<Rgb>>;
const SlotColourMap& get_slotColourMap();
const SlotColourMap& get_slotColourMapDark();
Rgb get_errColor();
Rgb get_errColorDark();
// The colour of a slot kind in the light or dark map; none where the map gives none.
std::optional<Rgb> slotColour(morvast::FittingSlot slot, bool dark);

// Fills the configuration and the engine configuration; `customSavePath` is the `-s` value.
void defPaths(const std::optional<std::string>& customSavePath);
// Why the save folder is not used, for the player: another user can change it, or a folder on
// the way to it. `defPaths` then leaves the folder as it is, reading and writing nothing there
// (no lock, key file or saved data; settings in memory, a key for this run only), and start-up
// keeps the session in memory. None when the folder is the user's.
const std::optional<std::string>& saveFolderRefusal();
// What the player is to be told of the key file `defPaths` found holding no key (and replaced
// or, in a folder that cannot be written, made up for the run), once; none when it was sound.
std::optional<std::string> takeKeyFileNotice();
// What the player is to be told of a link another user put at the name of the save folder's
// lock file, or of a lock file that is not the user's alone (another user's, or one others may
// write to), which is left as it is, the folder being locked all the same; once.
std::optional<std::string> takeLockFileNotice();
// What the player is to be told of today's log file that `defLogging` found unusable (no file,
// one that cannot be written, or one that is not the user's alone) and so wrote no log file,
// once; none when it was usable.
std::optional<std::string> takeLogFileNotice();
// What the player is to be told of the old dated logs that `defLogging` found not the user's
// alone (another user's, or ones others may write to) and so left, once each.
std::vector<std::string> takeOldLogNotices();
// Lets the save folder go for another program (at the end, once the databases are closed).
void releaseSaveFolder();
// Builds `logging_setup` (not bound to any thread). Dated logs of `logPath` older than the
// newest three (today's aside) are removed first, and again as each new day's log is opened.
// Without `toFile` (a save folder that cannot
// be written) nothing goes to a file: the records go to standard output, in debug mode at the
// chosen level, else errors only; so it is too when today's log file cannot be used (a pipe, a
// folder, a file that cannot be written, a link another user put there: see
// `takeLogFileNotice`).
void defLogging(bool toFile = true);
// A dated log that is not the user's alone, and who else can change it.
struct OthersLog {
    fs::path file;
    Distrust distrust;
};
// Removes the dated logs of `base` (`<stem>_YYYY-MM-DD<extension>` beside it) of days before
// today, keeping the newest `keep`. Only the user's own regular files that the user may read,
// whose names carry a real date, are counted and removed: a link (of whatever user), a folder,
// another user's or root's file, a name dated later than today or with no such day is left.
// The logs of past days left for not being the user's alone (another user's, or ones others may
// write to) are named back, in the order of their names.
std::vector<OthersLog> pruneDatedLogs(const fs::path& base, std::size_t keep);

std::optional<std::string> getVersion();
std::optional<std::string> getClientSecret();
bool isFrozen();
fs::path getAltrixRoot();
fs::path getDefaultSave();

}  // namespace altrix::config
