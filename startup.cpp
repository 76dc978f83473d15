#include "startup.h"

#include "config.h"
#include "db_update.h"
#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/db/writeFailures.h"
#include "morvast/config.h"
#include "morvast/saveddata/changeStamping.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/esi.h"
#include "service/esiCache.h"
#include "service/jargon/jargon.h"
#include "service/precheck.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "service/update.h"
#include "utils/atomicFile.h"
#include "utils/countdownTimer.h"
#include "utils/diskRoom.h"
#include "utils/heldFolder.h"
#include "utils/regularFile.h"
#include "utils/workers.h"

#include <SQLiteCpp/Database.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace altrix {
namespace {

struct OptionSpec {
    char shortName;
    const char* longName;
    bool takesValue;
    const char* metavar;
    const char* help;
};

constexpr std::array<OptionSpec, 7> kOptions{{
    {'r', "root", false, nullptr, "if you want altrix to store its data in root folder, use this option"},
    {'d', "debug", false, nullptr, "Set logger to debug level."},
    {'t', "title", true, "TITLE", "Set Window Title"},
    {'s', "savepath", true, "SAVEPATH", "Set the folder for savedata"},
    {'l', "logginglevel", true, "LOGGINGLEVEL", "Set desired logging level [Critical|Error|Warning|Info|Debug]"},
    {'p', "profile", true, "PROFILE_PATH", "Set location to save profileing."},
    {'i', "language", true, "LANGUAGE",
     "Sets the language for altrix. Overrides user's saved settings. Format: xx_YY (eg: en_US). If translation "
     "doesn't exist, defaults to en_US"},
}};

void assign(Options& o, char option, const std::string& value) {
    switch (option) {
        case 'r': o.rootsavedata = true; break;
        case 'd': o.debug = true; break;
        case 't': o.title = value; break;
        case 's': o.savepath = value; break;
        case 'l': o.logginglevel = value; break;
        case 'p': o.profile_path = value; break;
        case 'i': o.language = value; break;
        default: break;
    }
}

const OptionSpec* findShort(char c) {
    for (const auto& spec : kOptions)
        if (spec.shortName == c) return &spec;
    return nullptr;
}

// The long option named exactly, or the only one the abbreviation fits.
const OptionSpec* findLong(const std::string& name) {
    const OptionSpec* match = nullptr;
    int count = 0;
    for (const auto& spec : kOptions) {
        std::string full = spec.longName;
        if (full == name) return &spec;
        if (!name.empty() && full.compare(0, name.size(), name) == 0) {
            match = &spec;
            ++count;
        }
    }
    return count == 1 ? match : nullptr;
}

std::vector<std::string> notices;

struct WriteProblem {
    bool readOnly = false;
    // The file-size limit altrix was started with is what refused the write.
    bool sizeLimit = false;
    std::string reason;
    // What the player can free, as a sentence without its full stop; empty when that is not room.
    std::string remedy;
    // How long changes go unsaved, as the end of a sentence.
    std::string lasting = "until there is room again";
};

// What keeps files from being written into `folder`, for the system's error `error` of a write
// there.
WriteProblem writeProblemOf(const std::filesystem::path& folder, int error) {
    if (const auto room = noRoom(folder, error)) return WriteProblem{false, false, room->what, room->remedy};
    switch (error) {
        case EROFS: return WriteProblem{true, false, "it is read-only", {}};
        case EFBIG:
            return WriteProblem{false, true, "altrix was started with a file-size limit too small for its files",
                                fileSizeLimitRemedy(std::nullopt), "while that limit holds"};
        default:
            if (writeRefused(error)) return WriteProblem{true, false, "writing to it is not permitted", {}};
            return WriteProblem{false, false, std::strerror(error), {}, "while that lasts"};
    }
}

// Whether files can be written into a folder: a small file is written, flushed to the
// disk and removed again.
std::optional<WriteProblem> writeProblem(const std::filesystem::path& folder) {
    std::string name = (folder / ".altrix-write-check-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    auto problem = [&](int error) -> std::optional<WriteProblem> { return writeProblemOf(folder, error); };
    if (fd < 0) return problem(errno);
    // Room for what a save needs at the least: a page of the file and its journal.
    const std::string block(64 * 1024, '\0');
    int error = 0;
    // A short write (the disk filled up, or the file-size limit reached) is followed by one
    // that fails with the reason.
    for (std::size_t written = 0; !error && written < block.size();) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        else written += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    return error ? problem(error) : std::nullopt;
}

// Whether there is no saved data at `file` yet: nothing, or an empty file (as the start makes
// one before its tables).
bool noSavedDataYet(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && info.st_size == 0;
}

// The size of the saved data at `file`: none when it is no file, or holds nothing yet.
std::optional<std::uintmax_t> savedDataSize(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
    return static_cast<std::uintmax_t>(info.st_size);
}

// Whether the saved data at `file` is of an older version, read without writing to it (false when
// it cannot be read so).
bool olderSavedData(const std::filesystem::path& file) {
    try {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        return morvast::db::migration::getVersion(db) < morvast::db::migration::getAppVersion();
    } catch (const std::exception&) {
        return false;
    }
}

// What the player is told of saved data left in the middle of a write that could not be read
// without that write (`e`).
std::string unfinishedWriteNotice(const morvast::db::UnfinishedWriteNotRead& e) {
    std::string reason = std::strerror(e.error());
    std::string remedy = "Make sure that altrix can write to " + e.folder().string();
    if (e.error() == EFBIG) {
        reason = "it is larger than the file-size limit altrix was started with";
        remedy = fileSizeLimitRemedy(savedDataSize(config::saveDB));
    } else if (const auto room = noRoom(e.folder(), e.error())) {
        reason = room->what;
        remedy = room->remedy;
    }
    return "Your saved data (" + config::saveDB.string() + ") was left in the middle of a write, and altrix cannot "
           "read it without that write: the copy in which the write is taken back could not be made in " +
           e.folder().string() + " (" + reason + "). It is left as it was, and altrix works with empty saved data "
           "kept in memory: nothing you change in this session will be saved. " + remedy +
           ", and start altrix again: the write is then taken back and your saved data used as before.";
}

// What the player is told of new saved data that cannot be made, for `why`.
std::string newSavedDataNotice(const WriteProblem& why) {
    return "Your saved data (" + config::saveDB.string() + ") cannot be made: " + why.reason +
           ". altrix works with empty saved data kept in memory: nothing you change in this session will be saved. " +
           (why.remedy.empty() ? "Make sure that altrix can write to " + config::savePath.string() : why.remedy) +
           ", and start altrix again to have your saved data made.";
}

// Read-only saved data still needs the built-in characters: without them nothing can be shown.
void requireBuiltinCharacters(const std::string& why) {
    std::lock_guard lock(morvast::db::sd_lock());
    for (const char* name : {"All 0", "All 5"})
        if (!morvast::db::getCharacter(std::string_view(name)))
            throw std::runtime_error(why + ", and it lacks the built-in character \"" + name +
                                     "\", which cannot be added read-only. Nothing was changed.");
}

}  // namespace

const std::vector<std::string>& startupNotices() { return notices; }

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            o.positional.insert(o.positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (word == "-h" || word == "--help") {
            o.help = true;
        } else if (word.rfind("--", 0) == 0) {
            auto eq = word.find('=');
            std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionSpec* spec = findLong(name);
            if (!spec) {
                o.positional.push_back(word);
            } else if (!spec->takesValue) {
                if (eq == std::string::npos) assign(o, spec->shortName, "");
                else o.positional.push_back(word);
            } else if (eq != std::string::npos) {
                assign(o, spec->shortName, word.substr(eq + 1));
            } else if (i + 1 < args.size()) {
                assign(o, spec->shortName, args[++i]);
            } else {
                o.positional.push_back(word);
            }
        } else if (word.size() > 1 && word[0] == '-') {
            // A cluster of short options; one that takes a value takes the rest of the word or the next word.
            for (std::size_t k = 1; k < word.size(); ++k) {
                const OptionSpec* spec = findShort(word[k]);
                if (!spec) {
                    o.positional.push_back(std::string("-") + word[k]);
                } else if (!spec->takesValue) {
                    assign(o, spec->shortName, "");
                } else {
                    if (k + 1 < word.size()) assign(o, spec->shortName, word.substr(k + 1));
                    else if (i + 1 < args.size()) assign(o, spec->shortName, args[++i]);
                    else o.positional.push_back(word);
                    break;
                }
            }
        } else {
            o.positional.push_back(word);
        }
    }
    return o;
}

std::string usageText(const std::string& programName) {
    std::ostringstream out;
    out << "usage: " << programName << " [--root]\n\noptions:\n  -h, --help            show this help message and exit\n";
    for (const auto& spec : kOptions) {
        std::string names = std::string("-") + spec.shortName;
        if (spec.takesValue) names += std::string(" ") + spec.metavar;
        names += std::string(", --") + spec.longName;
        if (spec.takesValue) names += std::string("=") + spec.metavar;
        out << "  " << names;
        if (names.size() < 22) out << std::string(22 - names.size(), ' ');
        else out << "\n" << std::string(24, ' ');
        out << spec.help << "\n";
    }
    return out.str();
}

namespace {

// What is wrong with a saved-data file, for the player.
std::string damageText(const std::filesystem::path& file, const morvast::db::SavedDataCheck& check) {
    using Condition = morvast::db::SavedDataCheck::Condition;
    const char* what = "is damaged";
    if (check.condition == Condition::NotADatabase) what = "is not a database";
    if (check.condition == Condition::Foreign) what = "is another program's database, not saved data of altrix";
    return "Your saved data (" + file.string() + ") " + what + " (" + check.detail + ").";
}

// Sets the saved-data file aside as `copy`, with the files SQLite keeps beside it (a journal
// left by a write that was cut off), so that the copy keeps all it held.
void setAside(const std::filesystem::path& file, const std::filesystem::path& copy) {
    std::filesystem::rename(file, copy);
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        const std::filesystem::path beside = file.string() + companion;
        std::error_code missing;
        if (std::filesystem::exists(beside, missing)) std::filesystem::rename(beside, copy.string() + companion);
    }
}

// The files SQLite keeps beside the saved data, and how the player is told of each.
struct Companion {
    const char* suffix;
    const char* named;
    bool journal;  // holds what undoes a save that was cut short (or what was saved, not yet in the file)
};
constexpr Companion kCompanions[] = {{"-journal", "The journal of your saved data (", true},
                                     {"-wal", "The journal of your saved data (", true},
                                     {"-shm", "The shared-memory file of your saved data (", false}};

// The saved-data file and the files SQLite keeps beside it, in the order they are named.
std::vector<std::filesystem::path> savedDataFiles(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> files{file};
    for (const auto& companion : kCompanions) files.emplace_back(file.string() + companion.suffix);
    return files;
}

// Whether `found` refused a file that is not the user's to use, whose owner alone, or the
// administrator, can change that: another user's (or root's) or one they may not read.
bool notTheUsersToMend(const std::filesystem::path& path, const FileCheck& found) {
    return (found.othersMayChange() && !found.mendedByChmod()) ||
           (found.kind == FileCheck::Kind::Denied && !ownedByUser(path));
}

// What the player is to do of a journal of the saved data `file` that `found` says cannot be
// used, as the start of a sentence that ends in "and start altrix again". A journal may hold what
// undoes a save that was cut short, or saves not yet written into the file: the saved data
// without it is left half written. So it is never to be removed, nor moved away alone; what is no
// file at all holds no journal.
std::string journalAdvice(const std::filesystem::path& file, const std::filesystem::path& journal,
                          const FileCheck& found) {
    if (found.notAFile()) return "Move it away";
    if (found.mendedByChmod()) return othersFileAdvice(found, journal);
    std::string advice = "Do not remove it, nor move it away alone: it may hold what your saved data needs to be "
                         "whole (a save not yet written into it, or what undoes one that was cut short). ";
    const bool others = notTheUsersToMend(journal, found);
    if (others)
        advice += std::string("Ask the administrator to hand it over to you") +
                  (found.distrust && found.distrust->unmapped ? " outside this user namespace" : "") + " (\"" +
                  handOverCommand(savedDataFiles(file)) + "\"), or move";
    else if (found.kind == FileCheck::Kind::Denied) advice += "Give yourself permission to read and write it, or move";
    else advice += "Move";
    // Another owner's journal moved aside is theirs still: SQLite cannot roll it back for the player.
    const MoveAside move = moveAside(savedDataFiles(file));
    return advice + " your saved data and the files beside it aside together with \"" + move.command + "\"" +
           (others ? movedAsideStays(move.stays) : std::string()) + ",";
}

// Why the saved-data file, or a file SQLite keeps beside it, cannot be used as it stands (SQLite
// would fail on it, or wait for good on a pipe), for the player with what to do; none when every
// one is a file that can be read, or missing. A link another user put at any of the names is
// not followed, nor is any link at a journal's name; a file that is not the user's alone
// (another user's, or one others may write to) is neither read nor written. Such saved data is
// left as it is.
std::optional<std::string> unusableSavedData(const std::filesystem::path& file) {
    auto unusable = [&](const std::filesystem::path& path, const char* named, const FileCheck& found,
                        const std::string& advice) {
        return named + path.string() + ") cannot be used: " + found.why() +
               ". It is left unchanged, and altrix works with empty saved data kept in memory: nothing you "
               "change in this session will be saved. " +
               advice;
    };
    auto opened = [](const std::filesystem::path& path, FileCheck found) {
        if (!found.unusable()) {
            const int fd = openRegularFile(path, O_RDONLY, found);
            if (fd >= 0) ::close(fd);
        }
        // SQLite writes to each of them (a journal that undoes a save cut short is played back
        // into the saved data first): another user's, or root's, that the user may only read
        // cannot be used either. The user's own made read-only is opened read-only.
        if (found.regular() && !ownedByUser(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            found.kind = FileCheck::Kind::Denied;
            found.error = errno;
            found.writing = true;
        }
        return found;
    };
    // What to do of the saved data itself or its shared-memory file: the player's own that others
    // may write to is made private; what else stands there is to go (a new file takes its place).
    // Another user's (or root's), which may hold the player's fits all the same, is never to be
    // removed: it is handed over, or moved aside whole with what stands beside it.
    auto fileAdvice = [&](const std::filesystem::path& path, const FileCheck& found) -> std::string {
        if (notTheUsersToMend(path, found))
            return othersDataAdvice(found, path, savedDataFiles(file),
                                    path == file ? "your fits" : "what your saved data needs to be read");
        return found.othersMayChange() ? othersFileAdvice(found, path)
               : found.notAFile()      ? "Move it away"
                                       : "Give yourself permission to read and write it, or move it away,";
    };
    if (const FileCheck found = opened(file, FileCheck{}); found.unusable())
        return unusable(file, "Your saved data (", found,
                        fileAdvice(file, found) + " and start altrix again" +
                            (found.mendedByChmod()              ? "."
                             : notTheUsersToMend(file, found) ? " (handed over, it is used again; moved aside, "
                                                                "altrix makes new saved data)."
                                                              : " (without the file, altrix makes new saved data)."));
    for (const auto& [suffix, named, journal] : kCompanions) {
        const std::filesystem::path path = file.string() + suffix;
        // SQLite keeps its journals beside the file, never through a link.
        if (const FileCheck found = opened(path, examineUnfollowed(path)); found.unusable())
            return unusable(path, named, found,
                            (journal ? journalAdvice(file, path, found) : fileAdvice(path, found)) +
                                " and start altrix again.");
    }
    return std::nullopt;
}

}  // namespace

void startUp(const Options& options) {
    config::saveInRoot = options.rootsavedata;
    config::debug = options.debug;
    config::loggingLevel = logging::levelFromName(options.logginglevel);
    config::language = options.language;

    service::setSessionNotSavedReason(std::nullopt);
    // Once the save folder the session holds is found moved or replaced, the session goes on in
    // memory: nothing more is saved, and the fits made from then on are told so.
    static std::once_flag heldFolderWatched;
    std::call_once(heldFolderWatched, [] {
        heldFolder::onLost([] {
            service::setSessionNotSavedReason("your save folder was moved or replaced during this session");
            service::SettingsProvider::setKeepFiles(true);
        });
    });
    config::defPaths(options.savepath);
    // A save folder another user can change is neither read nor written: the session is kept
    // in memory, settings and saved data included.
    const auto& refusal = config::saveFolderRefusal();
    // A save folder that cannot be written gets nothing written: no log, no settings (the
    // player is told that nothing is saved, and that holds for every file of the folder).
    const auto problem = refusal ? std::optional<WriteProblem>() : writeProblem(config::savePath);
    const bool readOnlyFolder = problem && problem->readOnly;
    // Saved data that cannot be used as it stands is left alone: the session's is kept in memory.
    auto unusable = refusal ? std::optional<std::string>() : unusableSavedData(config::saveDB);
    // Saved data the player made read-only: nothing of the session is written either.
    const bool readOnlyFile = !refusal && !readOnlyFolder && !unusable && ownerMadeReadOnly(config::saveDB);
    // A disk with no room, or a file-size limit smaller than what the start writes, takes no
    // new saved data (its tables could be neither made nor written): a start there without saved
    // data of its own keeps the session's in memory.
    const bool noRoomForSavedData = problem && !problem->readOnly && !problem->remedy.empty() && !unusable &&
                                    !readOnlyFile && noSavedDataYet(config::saveDB);
    // Saved data as large as the file-size limit altrix was started with, or larger, cannot be
    // written where it ends (nor its journal as large): nothing is written into it, and the
    // session works on it in memory. So too under a limit too small for the check of the folder.
    // Saved data of an older version is told by the copy kept before its upgrade, which the
    // limit refuses before anything is written.
    const auto sizeOfSavedData = savedDataSize(config::saveDB);
    const auto sizeLimit = fileSizeLimit();
    const bool pastSizeLimit = !refusal && !readOnlyFolder && !unusable && !readOnlyFile && sizeLimit &&
                               sizeOfSavedData &&
                               (*sizeOfSavedData >= sizeLimit->soft || (problem && problem->sizeLimit)) &&
                               !olderSavedData(config::saveDB);
    config::defLogging(!refusal && !readOnlyFolder);
    service::SettingsProvider::setKeepFiles(readOnlyFolder || readOnlyFile);
    logging::bind(config::logging_setup);

    auto log = logging::get("altrix");
    notices.clear();
    auto tell = [&](const std::string& message) {
        log->warn(message);
        std::cerr << message << std::endl;
        notices.push_back(message);
    };
    log->info("Starting Altrix");
    log->info(service::version_block());
    if (refusal) tell(*refusal);
    else if (readOnlyFolder) log->info("Writing no log file: the save folder cannot be written");
    else if (const auto notice = config::takeLogFileNotice()) tell(*notice);
    else log->info("Writing log file to: {0}", (config::logFile.empty() ? config::logPath : config::logFile).string());
    for (const auto& notice : config::takeOldLogNotices()) tell(notice);
    log->info(config::isFrozen() ? "Running in a frozen state." : "Running in a thawed state.");

    // Settings files that could not be read were kept aside when the settings were set up.
    for (const auto& notice : service::SettingsProvider::getInstance().takeNotices()) tell(notice);
    if (auto notice = config::takeKeyFileNotice()) tell(*notice);
    if (auto notice = config::takeLockFileNotice()) tell(*notice);
    // The player's jargon is read now, so that a file that cannot be read is told with the rest.
    if (auto notice = service::jargon::JargonLoader::instance().takeNotice()) tell(*notice);
    // The web API's cache is opened later, once the window shows: what keeps it from being used
    // is told now with the rest. Without a save folder, or in one whose files are kept as they
    // are, it is not opened.
    if (const auto folder = service::SettingsProvider::getInstance().saveFolder();
        folder && !service::SettingsProvider::keepsFiles())
        if (auto notice = service::EsiResponseCache::unusable(*folder / service::ESI_CACHE_NAME)) tell(*notice);

    if (db_needs_update().value_or(false)) update_db();
    // The saved data is looked at before anything is written to it. A damaged file, one that
    // is no database, or another program's database is never used: its bytes are kept beside
    // it, and the program goes on with new saved data.
    const auto checkStarted = std::chrono::steady_clock::now();
    // Saved data left in the middle of a write is checked without that write, in a copy: one that
    // cannot be made leaves the file alone, and the session starts on empty saved data.
    bool unfinishedNotRead = false;
    morvast::db::SavedDataCheck check;
    if (!refusal && !unusable) try {
            check = morvast::db::checkSavedData(config::saveDB);
        } catch (const morvast::db::UnfinishedWriteNotRead& e) {
            log->warn("{}", e.what());
            unusable = unfinishedWriteNotice(e);
            unfinishedNotRead = true;
        }
    log->info("Checked the saved data in {} ms",
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - checkStarted)
                  .count());
    const bool damaged = check.condition != morvast::db::SavedDataCheck::Condition::Sound;
    const bool inMemory = refusal || readOnlyFolder || readOnlyFile || unusable || noRoomForSavedData || pastSizeLimit;
    // Why nothing of the session reaches the saved-data file, for what the window tells of the
    // fits made in it.
    service::setSessionNotSavedReason([&]() -> std::optional<std::string> {
        if (refusal) return "other users can change your save folder";
        if (readOnlyFolder) return "your save folder cannot be written";
        if (unfinishedNotRead) return "your saved data was left in the middle of a write and cannot be read";
        if (unusable) return "your saved data cannot be used";
        if (readOnlyFile) return "your saved data is read-only";
        if (noRoomForSavedData) return "your saved data cannot be made";
        if (pastSizeLimit)
            return problem && problem->sizeLimit
                       ? "altrix was started with a file-size limit too small for its files"
                       : "your saved data is larger than the file-size limit altrix was started with";
        return std::nullopt;
    }());
    std::optional<std::string> damageNotice;
    if (damaged && !inMemory) {
        const auto copy = damagedCopyName(config::saveDB);
        try {
            setAside(config::saveDB, copy);
        } catch (const std::filesystem::filesystem_error& error) {
            throw std::runtime_error(damageText(config::saveDB, check) + " It could not be set aside as " +
                                     copy.string() + " (" + error.code().message() + "); it was left unchanged.");
        }
        // The new saved data is the user's alone, as the set-aside file was.
        createOwnFile(config::saveDB);
        damageNotice = damageText(config::saveDB, check) + " It is kept unchanged as " + copy.string() +
                       ". altrix goes on with new, empty saved data.";
    } else if (damaged) {
        damageNotice = damageText(config::saveDB, check) + " It is left unchanged.";
    }
    // Saved data that cannot be written is kept in memory for this run: fits can be planned,
    // none is kept.
    if (inMemory) morvast::config::saveddata_connectionstring = ":memory:";

    morvast::db::open();
    // An empty, foreign or damaged game database ends the start here, before the saved data
    // is touched.
    morvast::db::checkGameDatabase();
    morvast::registerEffectsOnce();
    morvast::installChangeStamping();
    morvast::SsoCharacter::setTokenCipher(config::cipher);

    if (damageNotice) tell(*damageNotice);
    // The saved data read into memory; when a write cut off in it cannot be left out, the
    // session starts on empty saved data instead, and the player is told.
    auto readIntoMemory = [&](const std::optional<std::filesystem::path>& source) {
        try {
            morvast::db::prepareSavedDataInMemory(source);
        } catch (const morvast::db::UnfinishedWriteNotRead& e) {
            log->warn("{}", e.what());
            morvast::db::prepareSavedDataInMemory(std::nullopt);
            service::setSessionNotSavedReason("your saved data was left in the middle of a write and cannot be read");
            tell(unfinishedWriteNotice(e));
        }
    };
    if (refusal) {
        morvast::db::prepareSavedDataInMemory(std::nullopt);
        return;
    }
    if (unusable) {
        // What stands there is not the program's to move: it stays, and the session starts on
        // empty saved data.
        morvast::db::prepareSavedDataInMemory(std::nullopt);
        tell(*unusable);
    }
    if (noRoomForSavedData) {
        morvast::db::prepareSavedDataInMemory(std::nullopt);
        tell(newSavedDataNotice(*problem));
        return;
    }
    if (pastSizeLimit && !unusable) {
        try {
            readIntoMemory(damaged ? std::nullopt : std::optional(config::saveDB));
        } catch (const morvast::db::migration::NewerVersionError& e) {
            // A newer release's layout is unknown here: the file itself is read, read-only.
            morvast::db::reopenSavedDataReadOnly(config::saveDB.string());
            requireBuiltinCharacters("Your saved data (" + config::saveDB.string() +
                                     ") was written by a newer version of altrix (schema " +
                                     std::to_string(e.storedVersion()) + ")");
        }
        // A limit too small for the check of the folder is told with the folder, below.
        if (!problem || !problem->sizeLimit)
            tell("Your saved data (" + config::saveDB.string() + ", " + std::to_string(*sizeOfSavedData / 1024) +
                 " KiB) cannot be written: it is larger than the file-size limit altrix was started with (" +
                 std::to_string(sizeLimit->soft / 1024) + " KiB). It is left as it was, and altrix works with it in "
                 "memory: nothing you change in this session will be saved. " +
                 // Room for it to grow, and for the journal of a change beside it.
                 fileSizeLimitRemedy(*sizeLimit, 2 * *sizeOfSavedData) + ", and start altrix again.");
    }
    if (inMemory && !pastSizeLimit && (readOnlyFolder || !unusable)) {
        const std::string what = readOnlyFolder ? "Your save folder (" + config::savePath.string() +
                                                      ") cannot be written: " + problem->reason
                                                : "Your saved data (" + config::saveDB.string() +
                                                      ") cannot be written: it is read-only";
        try {
            if (!unusable)
                readIntoMemory(damaged || !std::filesystem::exists(config::saveDB) ? std::nullopt
                                                                                   : std::optional(config::saveDB));
        } catch (const morvast::db::migration::NewerVersionError&) {
            // A newer release's layout is unknown here: the file itself is read, read-only.
            morvast::db::reopenSavedDataReadOnly(config::saveDB.string());
            requireBuiltinCharacters(what);
        }
        tell(what + ". altrix works read-only: nothing you change in this session will be saved.");
        return;
    }
    if (!unusable && !pastSizeLimit) {
        const bool firstStart = noSavedDataYet(config::saveDB);
        try {
            morvast::db::prepareSavedData(config::saveDB, config::savePath);
        } catch (const morvast::db::SavedDataNotWritten& e) {
            // Saved data that could not be made or prepared for want of room, or past the
            // file-size limit: the session works on it in memory (empty, when there was none).
            // What a first start wrote of it holds nothing yet: it is taken back, so that the
            // next start makes the saved data anew.
            const WriteProblem why = writeProblemOf(config::savePath, e.error());
            if (firstStart)
                if (const int fd = ::open(config::saveDB.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                    fd >= 0) {
                    if (::ftruncate(fd, 0) != 0) log->warn("Cannot empty {} again", config::saveDB.string());
                    ::close(fd);
                }
            morvast::db::reopenSavedDataInMemory();
            readIntoMemory(firstStart ? std::nullopt : std::optional(config::saveDB));
            if (firstStart) {
                service::setSessionNotSavedReason("your saved data cannot be made");
                tell(newSavedDataNotice(why));
            } else {
                service::setSessionNotSavedReason("your saved data cannot be written");
                tell("Your saved data (" + config::saveDB.string() + ") cannot be written: " + why.reason +
                     ". It is left as it was, and altrix works with it in memory: nothing you change in this "
                     "session will be saved. " +
                     (why.remedy.empty() ? "Make sure that altrix can write to " + config::savePath.string()
                                         : why.remedy) +
                     ", and start altrix again.");
            }
        } catch (const morvast::db::migration::NewerVersionError& e) {
            // A newer release wrote this file: keep it exactly as it is and work read-only.
            morvast::db::reopenSavedDataReadOnly(config::saveDB.string());
            service::setSessionNotSavedReason("your saved data is from a newer version of altrix");
            requireBuiltinCharacters("Your saved data (" + config::saveDB.string() +
                                     ") was written by a newer version of altrix (schema " +
                                     std::to_string(e.storedVersion()) + ")");
            tell("Your saved data (" + config::saveDB.string() + ") was written by a newer version of altrix "
                 "(schema " + std::to_string(e.storedVersion()) + ", this version knows " +
                 std::to_string(e.appVersion()) + "). It is opened read-only: nothing you change "
                 "in this session will be saved. Update altrix to keep working with it.");
        } catch (const morvast::db::migration::CopyFailed& e) {
            // Not upgraded without its copy: the file stays as it is, and the session works on
            // it upgraded in memory.
            morvast::db::reopenSavedDataInMemory();
            readIntoMemory(config::saveDB);
            service::setSessionNotSavedReason("your saved data could not be copied before its upgrade");
            tell("Your saved data (" + config::saveDB.string() + ") could not be copied before its upgrade to this "
                 "version of altrix: " + e.reason() + ". It is left unchanged, and altrix works with it upgraded in "
                 "memory: nothing you change in this session will be saved. " + e.remedy() +
                 ", and start altrix again to have it upgraded.");
        }
    }
    if (problem)
        tell("Your save folder (" + config::savePath.string() + ") cannot be written: " + problem->reason +
             ". Changes you make are not saved " + problem->lasting + "." +
             (problem->remedy.empty() ? std::string() : " " + problem->remedy + "."));
    // The settings folder the player made read-only keeps the settings it holds. One the store
    // does not use (another user's link) is not written to.
    const auto settingsFolder = service::SettingsProvider::getInstance().settingsFolder();
    if (std::error_code error; !problem && settingsFolder && std::filesystem::is_directory(*settingsFolder, error))
        if (const auto settingsProblem = writeProblem(*settingsFolder))
            tell("Your settings folder (" + settingsFolder->string() + ") cannot be written: " +
                 settingsProblem->reason + ". Settings you change in this session are not saved." +
                 (settingsProblem->remedy.empty() ? std::string() : " " + settingsProblem->remedy + "."));
}

std::string windowTitle(const Options& options) {
    if (options.title) return *options.title;
    return "altrix " + config::version + " - Veltrane";
}

void startTokenValidation() {
    auto log = logging::get("altrix");
    try {
        service::Esi::getInstance().startTokenValidation();
        log->info("ESI token validation started");
    } catch (const std::exception& e) {
        log->warn("failed to start ESI token validation thread:\n{}", e.what());
    }
}

void shutDown() {
    // The update check is waited for: each of its two requests times out.
    service::Update::waitForChecks(2 * service::Update::kTimeout + 1.0);
    CountdownTimer countdown(1.0);
    // Once every worker knows it is to stop, the queries in progress are interrupted so that
    // the workers running them end in time.
    const int late = stopAll(countdown, [] { morvast::db::interrupt(); });
    if (late > 0) {
        // A worker still running may yet reach for its connection: the databases stay open.
        logging::get("altrix")->warn("{} worker(s) did not stop in time; the databases are left open.", late);
        morvast::db::leaveOpenAtExit();
        return;
    }
    morvast::db::close(std::chrono::milliseconds(static_cast<long>(countdown.remainder() * 1000)));
    config::releaseSaveFolder();
}

}  // namespace altrix
