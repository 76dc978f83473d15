#include "service/saveFailures.h"

#include "morvast/config.h"
#include "morvast/db/writeFailures.h"
#include "service/uiBridge.h"
#include "utils/atomicFile.h"
#include "utils/diskRoom.h"
#include "utils/heldFolder.h"
#include "utils/logging.h"
#include "utils/regularFile.h"

#include <SQLiteCpp/Exception.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

namespace altrix::service {
namespace {

auto saveFailuresLog() {
    static auto logger = logging::get("service.saveFailures");
    return logger;
}

thread_local std::optional<std::string> savingWhat;

// Space on a disk that SQLite's write cannot have found full: a few of its pages.
constexpr std::uintmax_t kRoomForAWrite = 1024 * 1024;

// What keeps SQLite from opening a file it keeps beside the saved data (its journals, never
// through a link): what stands at one of their names, with the file and what to do; none when
// each is a file, or missing.
std::optional<std::string> unusableJournal() {
    const std::string& file = morvast::config::saveddata_connectionstring;
    if (file.empty() || file == ":memory:") return std::nullopt;
    const struct {
        const char* suffix;
        const char* named;
    } journals[] = {{"-journal", "the journal"}, {"-wal", "the journal"}, {"-shm", "the shared-memory file"}};
    for (const auto& [suffix, named] : journals) {
        const std::filesystem::path path = file + suffix;
        // Not opened: closing a file of the saved data would drop the locks SQLite holds on it.
        // What is no file is moved away, and the player's own file made private; a journal of
        // another's, or one that cannot be read, may hold what undoes a save that was cut short and
        // is never removed: start-up tells how to keep it with the saved data.
        if (const FileCheck found = examineUnfollowed(path); found.unusable()) {
            std::string advice = "close altrix and start it again, which tells how to keep your saved data whole";
            if (found.notAFile()) {
                advice = "move it away, then try again";
            } else if (found.mendedByChmod()) {
                advice = othersFileAdvice(found, path, Begins::Clause) + ", then try again";
            }
            return std::string("altrix cannot use ") + named + " of your saved data (" + path.string() +
                   "): " + found.why() + "; " + advice;
        }
    }
    return std::nullopt;
}

// The folder of the saved-data file (none when the saved data is kept in memory).
std::optional<std::filesystem::path> savedDataFolder() {
    const std::string& file = morvast::config::saveddata_connectionstring;
    if (file.empty() || file == ":memory:") return std::nullopt;
    return std::filesystem::path(file).parent_path();
}

// A write refused past the file-size limit altrix was started with, in the player's words.
std::string pastFileSizeLimit() {
    const auto limit = fileSizeLimit();
    return "the saved data would grow past the file-size limit altrix was started with" +
           (limit ? " (" + std::to_string(limit->soft / 1024) + " KiB)" : std::string());
}

// What the disk of the saved data lacks for the system's error `systemError` (ENOSPC, EDQUOT).
std::optional<std::string> noRoomWords(int systemError) {
    const auto folder = savedDataFolder();
    if (!folder) return std::nullopt;
    if (const auto room = noRoom(*folder, systemError)) return room->what;
    return std::nullopt;
}

std::string reasonOfCode(int code, int systemError, const std::string& text) {
    switch (code & 0xff) {
        case SQLITE_READONLY: return "the save folder or the saved-data file cannot be written (read-only)";
        case SQLITE_FULL:
            // SQLite tells a short write as a full disk: a write that reached the file-size limit
            // is cut short there. A disk out of file entries has no room for the journal either.
            if (const auto folder = savedDataFolder()) {
                if (noFileEntriesLeft(*folder)) return *noRoomWords(ENOSPC);
                const auto free = bytesFreeOn(*folder);
                if (fileSizeLimit() && free && *free >= kRoomForAWrite) return pastFileSizeLimit();
            }
            return "the disk is full";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "another program is using the saved-data file (it is locked)";
        // Writing needs a journal file beside the saved data: a folder that cannot be written
        // fails here too, and so does a disk with no room for a new file.
        case SQLITE_CANTOPEN:
            if (systemError == ENOSPC || systemError == EDQUOT)
                if (auto words = noRoomWords(systemError)) return *words;
            // The error SQLite kept may be a later call's: a disk without file entries takes no
            // journal, whatever it says.
            if (const auto folder = savedDataFolder(); folder && noFileEntriesLeft(*folder))
                return *noRoomWords(ENOSPC);
            return unusableJournal().value_or("the save folder or the saved-data file cannot be opened for writing");
        case SQLITE_PERM:
        case SQLITE_AUTH: return "writing to the saved-data file is not permitted";
        case SQLITE_IOERR:
            if (systemError == EFBIG) return pastFileSizeLimit();
            if (systemError == ENOSPC || systemError == EDQUOT) return noRoomWords(systemError).value_or("the disk is full");
            if (systemError == EROFS) return "the save folder cannot be written (read-only)";
            if (systemError == EACCES || systemError == EPERM) return "writing to the save folder is not permitted";
            return "the disk reported an error while writing (" + text + ")";
        default: return text;
    }
}

// Why a settings file could not be written, without the file's own name: files that failed
// for the same reason in the same folder are told once.
struct SettingsFailure {
    enum class Kind {
        FolderRefused,
        ReadOnlyDisk,
        DiskFull,
        NoEntries,
        QuotaUsed,
        SizeLimit,
        FolderGone,
        NameTaken,
        FileReadOnly,
        ForeignLink,
        OthersFile,
        OthersMayChange,
        FolderReplaced,
        FolderUnreachable,
        System,
        Other
    };
    Kind kind = Kind::Other;
    std::string folder;
    std::string detail;  // the system's words for System, the error's text for Other

    bool operator==(const SettingsFailure&) const = default;

    // In plain words, for `files` files that failed so.
    std::string words(int files) const {
        switch (kind) {
            case Kind::FolderRefused: return "the folder " + folder + " may not be written";
            case Kind::ReadOnlyDisk: return "the folder " + folder + " is on a disk that cannot be written (read-only)";
            case Kind::DiskFull: return "the disk is full";
            case Kind::NoEntries: return "the disk has no file entries (inodes) left, so no file can be made on it";
            case Kind::QuotaUsed: return "your disk quota is used up";
            case Kind::SizeLimit: return "the file-size limit altrix was started with is too small for a settings file";
            case Kind::FolderGone: return "the folder " + folder + " is no longer there";
            case Kind::NameTaken:
                return files == 1 ? "a folder in " + folder + " has taken the name of a settings file"
                                  : "folders in " + folder + " have taken the names of " + std::to_string(files) +
                                        " settings files";
            case Kind::FileReadOnly:
                return files == 1 ? "a settings file in the folder " + folder + " is read-only"
                                  : std::to_string(files) + " settings files in the folder " + folder +
                                        " are read-only";
            case Kind::ForeignLink:
                return files == 1 ? "a settings file in the folder " + folder +
                                        " is a link that another user put there, which altrix does not follow"
                                  : std::to_string(files) + " settings files in the folder " + folder +
                                        " are links that another user put there, which altrix does not follow";
            case Kind::OthersFile:
                return files == 1 ? "a settings file in the folder " + folder +
                                        " belongs to another user, and the folder lets only its owner replace it"
                                  : std::to_string(files) + " settings files in the folder " + folder +
                                        " belong to another user, and the folder lets only their owner replace them";
            case Kind::OthersMayChange:
                return files == 1 ? "a settings file in the folder " + folder +
                                        " is another user's, or one others may write to, which altrix leaves "
                                        "unchanged"
                                  : std::to_string(files) + " settings files in the folder " + folder +
                                        " are another user's, or ones others may write to, which altrix leaves "
                                        "unchanged";
            case Kind::FolderReplaced:
                return "the save folder it is in was moved or replaced during this session, and nothing more is "
                       "saved there";
            case Kind::FolderUnreachable: return detail;
            case Kind::System: return "writing in the folder " + folder + " failed (" + detail + ")";
            case Kind::Other: return detail;
        }
        return detail;
    }
};

SettingsFailure settingsFailure(const std::exception_ptr& error, const std::filesystem::path& settingsFolder) {
    using Kind = SettingsFailure::Kind;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        std::filesystem::path folder = settingsFolder;
        const auto* write = dynamic_cast<const FileWriteError*>(&e);
        if (write && !write->file().parent_path().empty()) folder = write->file().parent_path();
        SettingsFailure failure{Kind::System, folder.string(), e.code().message()};
        using Refusal = FileWriteError::Refusal;
        const Refusal refusal = write ? write->refusal() : Refusal::None;
        if (refusal == Refusal::FileReadOnly) {
            failure.kind = Kind::FileReadOnly;
        } else if (refusal == Refusal::ForeignLink) {
            failure.kind = Kind::ForeignLink;
        } else if (refusal == Refusal::OthersFile) {
            failure.kind = Kind::OthersFile;
        } else if (refusal == Refusal::OthersMayChange) {
            failure.kind = Kind::OthersMayChange;
        } else if (refusal == Refusal::FolderReplaced) {
            failure.kind = Kind::FolderReplaced;
        } else if (refusal == Refusal::FolderUnreachable) {
            failure.kind = Kind::FolderUnreachable;
            failure.folder.clear();
            if (const auto failed = heldFolder::lookFailure()) failure.detail = heldFolder::describe(*failed);
            else failure.detail = "your save folder could not be looked at (" + e.code().message() + ")";
        } else if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
            // EPERM is no folder's write permission (that is EACCES): the system's own words tell
            // it (a file made immutable, say).
            switch (e.code().value()) {
                case EACCES: failure.kind = Kind::FolderRefused; break;
                case EROFS: failure.kind = Kind::ReadOnlyDisk; break;
                case ENOSPC: failure.kind = noFileEntriesLeft(folder) ? Kind::NoEntries : Kind::DiskFull; break;
                case EDQUOT: failure.kind = Kind::QuotaUsed; break;
                case EFBIG: failure.kind = Kind::SizeLimit; break;
                case ENOENT:
                case ENOTDIR: failure.kind = Kind::FolderGone; break;
                case EISDIR: failure.kind = Kind::NameTaken; break;
                default: break;
            }
        }
        if (failure.kind != Kind::System && failure.kind != Kind::FolderUnreachable) failure.detail.clear();
        // A full disk is told once, whichever folder met it.
        if (failure.kind == Kind::DiskFull || failure.kind == Kind::NoEntries || failure.kind == Kind::QuotaUsed ||
            failure.kind == Kind::SizeLimit)
            failure.folder.clear();
        return failure;
    } catch (...) {
        return {Kind::Other, {}, writeFailureReason(error)};
    }
}

}  // namespace

std::string writeFailureReason(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception& e) {
        // A save folder that cannot be looked at now refuses SQLite its files: that is the reason.
        if (const auto failure = heldFolder::lookFailure()) return heldFolder::describe(*failure);
        return reasonOfCode(e.getErrorCode(), morvast::db::systemErrorOf(error), e.what());
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::no_space_on_device) return "the disk is full";
        if (e.code() == std::errc::read_only_file_system) return "the save folder cannot be written (read-only)";
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::optional<std::string> savedDataFailureMessage(const std::string& what, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception&) {
        return what + ": " + writeFailureReason(error) + ".";
    } catch (...) {
        return std::nullopt;
    }
}

std::string notSavedMessage(const std::string& what, const std::string& reason,
                            const std::filesystem::path& savedDataFile) {
    return what + " was not saved: " + reason + ".\n\nYour fits and settings are saved in " +
           savedDataFile.string() + ". Changes you make while this lasts are not kept.";
}

std::string settingsGroupWords(const std::string& area) {
    // The groups by what they hold, named as the preferences pages and the window show them.
    static const std::map<std::string, std::string, std::less<>> words{
        {"altrixMainWindowAttribs", "the window's place and size"},
        {"altrixPrevOpenFits", "the open fits"},
        {"altrixServiceFittingOptions", "the General preferences"},
        {"localeSettings", "the languages"},
        {"altrixServiceNetworkSettings", "the Network preferences"},
        {"altrixServiceHTMLExportSettings", "the HTML Export preferences"},
        {"altrixServiceEsiSettings", "the EVE SSO preferences"},
        {"altrixPriceMenuSettings", "the Market & Prices preferences"},
        {"altrixPriceSourceSettings", "the price sources"},
        {"altrixServiceUpdateSettings", "the Updates preferences"},
        {"altrixMORVASTSettings", "the Fitting Engine preferences"},
        {"altrixContextMenuSettings", "the Context Menus preferences"},
        {"altrixServiceStatViewSettings", "the Statistics Panel preferences"},
        {"graphSettings", "the graph options"},
        {"altrixExport", "the export format and its options"},
        {"altrixMarketRecentlyUsedModules", "the recently used items of the market"},
    };
    if (auto found = words.find(area); found != words.end()) return found->second;
    return "the settings kept in the file " + area;
}

std::string settingsNotSavedMessage(const std::vector<SettingsProvider::NotSaved>& failed, bool othersSaved,
                                    const std::filesystem::path& settingsFolder) {
    // The files that failed alike are told together: by why and where, in the order first met.
    struct Told {
        SettingsFailure failure;
        int files = 0;
    };
    std::vector<Told> told;
    for (const auto& group : failed) {
        SettingsFailure failure = settingsFailure(group.error, settingsFolder);
        auto same = std::find_if(told.begin(), told.end(), [&](const Told& t) { return t.failure == failure; });
        if (same == told.end()) same = told.insert(told.end(), Told{std::move(failure)});
        ++same->files;
    }
    std::string why;
    for (const auto& t : told) why += (why.empty() ? "" : "; ") + t.failure.words(t.files);
    // What a group that failed keeps: what its file holds; one never saved has none, and the
    // next start gives it its defaults.
    const auto neverSaved = static_cast<std::size_t>(
        std::count_if(failed.begin(), failed.end(), [](const auto& group) { return !group.hadFile; }));
    const std::string kept =
        neverSaved == failed.size()
            ? "were never saved, and altrix starts with their defaults next time"
            : "stay as they were last saved in " + settingsFolder.string() +
                  (neverSaved > 0 ? " (those never saved there start from their defaults next time)" : "");
    if (!othersSaved)
        return "The settings of this session were not saved: " + why +
               ".\n\nThe window's place and size, the open fits and your other settings " + kept + ".";
    // Only some failed: those are named, each once, and the rest told as saved.
    std::vector<std::string> names;
    for (const auto& group : failed)
        if (auto name = settingsGroupWords(group.area); std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "Some settings of this session were not saved: " + why + ".\n\nThese " + kept + ": " + list +
           ". Your other settings were saved.";
}

namespace {
std::mutex sessionReasonMutex;
std::optional<std::string> sessionReason;
}  // namespace

void setSessionNotSavedReason(std::optional<std::string> why) {
    std::lock_guard lock(sessionReasonMutex);
    sessionReason = std::move(why);
}

std::optional<std::string> sessionNotSavedReason() {
    std::lock_guard lock(sessionReasonMutex);
    return sessionReason;
}

SavingWhat::SavingWhat(std::string notSavedText) : previous_(std::exchange(savingWhat, std::move(notSavedText))) {}

SavingWhat::~SavingWhat() { savingWhat = std::move(previous_); }

std::optional<std::string> SavingWhat::current() { return savingWhat; }

std::optional<std::string> SaveFailureNotices::failed(const std::exception_ptr& error,
                                                      const std::filesystem::path& savedDataFile) {
    if (auto what = SavingWhat::current(); what && what->empty()) return std::nullopt;
    const std::string reason = writeFailureReason(error);
    if (std::find(told_.begin(), told_.end(), reason) != told_.end()) return std::nullopt;
    told_.push_back(reason);
    if (auto what = SavingWhat::current()) return *what + ": " + reason + ".";
    return notSavedMessage("Your last change", reason, savedDataFile);
}

void installSaveFailureReporting(std::filesystem::path savedDataFile) {
    static std::once_flag once;
    std::call_once(once, [file = std::move(savedDataFile)] {
        auto notices = std::make_shared<SaveFailureNotices>();
        morvast::db::onWriteFailure([notices, file](std::exception_ptr error) {
            if (!error) {
                notices->succeeded();
                return;
            }
            auto message = notices->failed(error, file);
            if (!message) {
                const auto what = SavingWhat::current();
                if (what && what->empty())
                    saveFailuresLog()->warn("Not saved, told by the work that failed: {}", writeFailureReason(error));
                else
                    saveFailuresLog()->warn("Again not saved: {}", writeFailureReason(error));
                return;
            }
            saveFailuresLog()->error("{}", *message);
            uiBridge()->callAfter([text = *message] { uiBridge()->showError("Not saved", text); });
        });
    });
}

}  // namespace altrix::service
