#include "morvast/db/saveddata/prepare.h"

#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/databaseRepairer.h"
#include "utils/logging.h"
#include "utils/regularFile.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace morvast::db {
namespace {

auto prepareLog() {
    static auto logger = altrix::logging::get("morvast.db.saveddata.prepare");
    return logger;
}

// Saved data opened for reading without ever writing to it. A write that was cut off leaves its
// journal beside the file, and SQLite must roll it back (a write) before anything can be read;
// then the file and its journal are copied into a private scratch folder and the copy is
// opened there, so that the rollback happens in the copy only.
class SavedDataReader {
public:
    explicit SavedDataReader(const std::filesystem::path& file) {
        db_ = open(file, SQLite::OPEN_READONLY);
        try {
            readSchema();
            return;
        } catch (const SQLite::Exception& e) {
            if (e.getExtendedErrorCode() != SQLITE_READONLY_ROLLBACK) throw;
        }
        db_.reset();
        std::error_code noTemp;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
        auto notCopied = [&](int error) {
            return UnfinishedWriteNotRead(file.string() + " was left in the middle of a write, and the copy in which "
                                          "that write is taken back could not be made in " + temp.string() + ": " +
                                              std::strerror(error),
                                          error, temp);
        };
        if (noTemp) throw notCopied(noTemp.value());
        std::string folder = (temp / "altrix-saveddata-XXXXXX").string();
        if (!::mkdtemp(folder.data())) throw notCopied(errno);
        scratch_.folder = folder;
        const auto copy = scratch_.folder / "saveddata.db";
        // The copies are written by the rollback: they are the user's alone to write, whatever
        // mode the player gave the file (a read-only one keeps its mode in a copy).
        for (const auto& [from, to] : {std::pair{file, copy}, std::pair{journalOf(file), journalOf(copy)}})
            if (const int error = copyFile(from, to)) throw notCopied(error);
        prepareLog()->info("{} was left in the middle of a write: it is read without that write", file.string());
        db_ = open(copy, SQLite::OPEN_READWRITE);
        readSchema();
    }

    SQLite::Database& db() { return *db_; }

private:
    // Removed with everything in it; outlives the connection on the copy.
    struct Scratch {
        std::filesystem::path folder;
        Scratch() = default;
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        ~Scratch() {
            std::error_code ignored;
            if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        }
    };

    // Copies `from` to the new file `to` (the user's alone); the system's error when that failed.
    static int copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
        // Whatever stands at the name now: only a regular file is read, never waiting on a pipe.
        altrix::FileCheck found;
        const int in = altrix::openRegularFile(from, O_RDONLY, found, altrix::Owners::Anyone);
        if (in < 0) return found.error ? found.error : EINVAL;
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            return error;
        }
        std::vector<char> buffer(1 << 16);
        int error = 0;
        while (!error) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            // A short write (the disk filled up, the file-size limit reached) is followed by one
            // that fails with the reason.
            for (ssize_t done = 0; !error && done < got;) {
                const ssize_t n = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) error = errno;
                else if (n == 0) error = ENOSPC;
                else done += n;
            }
        }
        ::close(in);
        if (::close(out) != 0 && !error) error = errno;
        return error;
    }
    static std::filesystem::path journalOf(const std::filesystem::path& file) { return file.string() + "-journal"; }
    static std::unique_ptr<SQLite::Database> open(const std::filesystem::path& file, int flags) {
        auto db = std::make_unique<SQLite::Database>(file.string(), flags);
        db->setBusyTimeout(5000);
        return db;
    }
    // The first read, at which SQLite meets a journal left behind.
    void readSchema() { db_->execAndGet("SELECT count(*) FROM sqlite_master"); }

    Scratch scratch_;
    std::unique_ptr<SQLite::Database> db_;
};

// The tables of a database that holds none of the saved-data tables but is not empty (another
// program's), named for the player; none for saved data of ours, or an empty database.
std::optional<std::string> foreignTables(SQLite::Database& db) {
    const auto ours = saveddata_meta().tableNames();
    // SQLite's own objects (sqlite_sequence, sqlite_stat1, ...) belong to no program.
    SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_' "
                                  "ORDER BY name");
    std::vector<std::string> tables;
    bool anything = false;
    while (objects.executeStep()) {
        anything = true;
        const std::string name = objects.getColumn(1).getString();
        if (std::find(ours.begin(), ours.end(), name) != ours.end()) return std::nullopt;
        if (objects.getColumn(0).getString() == "table") tables.push_back(name);
    }
    if (!anything) return std::nullopt;
    constexpr std::size_t kNamed = 5;
    std::string named;
    for (std::size_t i = 0; i < tables.size() && i < kNamed; ++i) named += (i ? ", " : "") + tables[i];
    if (tables.size() > kNamed) named += " and " + std::to_string(tables.size() - kNamed) + " more";
    return tables.empty() ? std::string("it holds no tables") : "it holds the tables " + named;
}

// A file that exists but holds nothing yet (opening a connection creates an empty file) is new.
bool holdsData(SQLite::Database& db) {
    if (migration::getVersion(db) != 0) return true;
    return db.execAndGet("SELECT COUNT(*) FROM sqlite_master").getInt() > 0;
}

// Raises NewerVersionError for saved data a newer release wrote, whose layout is unknown here.
void refuseNewer(SQLite::Database& db) {
    const int stored = migration::getVersion(db);
    if (stored > migration::getAppVersion()) throw migration::NewerVersionError(stored, migration::getAppVersion());
}

// Brings an open saved-data database to the current layout: an existing one (`existing`,
// holding data) is upgraded (backed up into `saveFolder` when given) and repaired, a new one is
// created with every table.
void prepareOpen(SQLite::Database& db, bool existing, const std::filesystem::path& saveFolder) {
    if (existing && holdsData(db)) {
        refuseNewer(db);

        prepareLog()->debug("Run database migration.");
        // The copy of an older file is taken before anything is written to it.
        if (!saveFolder.empty()) migration::keepCopy(db, saveFolder);
        saveddata_meta().createAll(db);
        migration::update(db, {});
        // Tables that an upgrade dropped come back empty with the current layout, so the
        // repairs below find every table.
        saveddata_meta().createAll(db);

        prepareLog()->debug("Starting database validation.");
        DatabaseCleanup::OrphanedCharacterSkills(db);
        DatabaseCleanup::OrphanedFitCharacterIDs(db);
        DatabaseCleanup::OrphanedFitDamagePatterns(db);
        DatabaseCleanup::NullDamagePatternNames(db);
        DatabaseCleanup::NullTargetResistNames(db);
        DatabaseCleanup::OrphanedFitIDItemID(db);
        DatabaseCleanup::NullDamageTargetPatternValues(db);
        DatabaseCleanup::DuplicateSelectedAmmoName(db);
        prepareLog()->debug("Completed database validation.");
    } else {
        prepareLog()->debug("Existing database not found, creating new database.");
        saveddata_meta().createAll(db);
        db.exec("PRAGMA user_version = " + std::to_string(migration::getAppVersion()));
    }
}

}  // namespace

void prepareSavedData(const std::filesystem::path& savedDataFile, const std::filesystem::path& saveFolder) {
    if (!saveFolder.empty() && !std::filesystem::exists(saveFolder)) std::filesystem::create_directory(saveFolder);
    // A copy that an upgrade cut short left behind is of no use: the upgrade had not begun.
    if (!saveFolder.empty()) migration::removePartialCopies(saveFolder);

    const bool fileExists = std::filesystem::exists(savedDataFile);
    SQLite::Database db(savedDataFile.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.setBusyTimeout(5000);
    try {
        prepareOpen(db, fileExists, saveFolder);
    } catch (const SQLite::Exception& e) {
        // SQLite tells a full disk as such; a write refused past the file-size limit only as a
        // write that failed, which the limit, when there is one, explains.
        int error = sqlite3_system_errno(db.getHandle());
        if (error == 0 && (e.getErrorCode() & 0xff) == SQLITE_FULL) error = ENOSPC;
        if (rlimit limit{}; error == 0 && e.getExtendedErrorCode() == SQLITE_IOERR_WRITE &&
                            ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            error = EFBIG;
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) throw SavedDataNotWritten(e.what(), error);
        throw;
    }
}

void prepareSavedDataInMemory(const std::optional<std::filesystem::path>& source) {
    std::lock_guard lock(sd_lock());
    SQLite::Database& db = saveddata_session().db();
    if (source) {
        SavedDataReader file(*source);
        // Refused before any of it is copied.
        refuseNewer(file.db());
        SQLite::Backup copy(db, file.db());
        copy.executeStep(-1);
    }
    prepareOpen(db, source.has_value(), {});
}

bool savedDataSavesToFile() {
    std::lock_guard lock(sd_lock());
    // A connection taken into memory still names a file (SQLite's own for the copy): the
    // session knows where its saved data is.
    return saveddata_session().savesToFile();
}

SavedDataCheck checkSavedData(const std::filesystem::path& savedDataFile) {
    std::error_code error;
    if (!std::filesystem::exists(savedDataFile, error) || std::filesystem::file_size(savedDataFile, error) == 0)
        return {};
    try {
        SavedDataReader reader(savedDataFile);
        SQLite::Statement check(reader.db(), "PRAGMA quick_check(5)");
        // Each problem on a line of its own; the heading lines ("*** in database main ***") are left out.
        std::string problems;
        while (check.executeStep()) {
            std::istringstream rows(check.getColumn(0).getString());
            for (std::string line; std::getline(rows, line);)
                if (!line.empty() && line != "ok" && line.rfind("***", 0) != 0)
                    problems += (problems.empty() ? "" : "; ") + line;
        }
        if (!problems.empty()) return {SavedDataCheck::Condition::Damaged, problems};
        if (auto tables = foreignTables(reader.db())) return {SavedDataCheck::Condition::Foreign, *tables};
        return {};
    } catch (const SQLite::Exception& e) {
        switch (e.getErrorCode() & 0xff) {
            case SQLITE_NOTADB: return {SavedDataCheck::Condition::NotADatabase, e.what()};
            case SQLITE_CORRUPT: return {SavedDataCheck::Condition::Damaged, e.what()};
            default: throw;
        }
    }
}

}  // namespace morvast::db
