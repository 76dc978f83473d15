#include "morvast/db/saveddata/prepare.h"

#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/databaseRepairer.h"
#include "utils/logging.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <sstream>
#include <string>

namespace morvast::db {
namespace {

auto prepareLog() {
    static auto logger = altrix::logging::get("morvast.db.saveddata.prepare");
    return logger;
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
        saveddata_meta().createAll(db);
        migration::update(db, saveFolder);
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

    const bool fileExists = std::filesystem::exists(savedDataFile);
    SQLite::Database db(savedDataFile.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.setBusyTimeout(5000);
    prepareOpen(db, fileExists, saveFolder);
}

void prepareSavedDataInMemory(const std::optional<std::filesystem::path>& source) {
    std::lock_guard lock(sd_lock());
    SQLite::Database& db = saveddata_session().db();
    if (source) {
        SQLite::Database file(source->string(), SQLite::OPEN_READONLY);
        file.setBusyTimeout(5000);
        // Refused before any of it is copied.
        refuseNewer(file);
        SQLite::Backup copy(db, file);
        copy.executeStep(-1);
    }
    prepareOpen(db, source.has_value(), {});
}

SavedDataCheck checkSavedData(const std::filesystem::path& savedDataFile) {
    std::error_code error;
    if (!std::filesystem::exists(savedDataFile, error) || std::filesystem::file_size(savedDataFile, error) == 0)
        return {};
    try {
        SQLite::Database db(savedDataFile.string(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(5000);
        SQLite::Statement check(db, "PRAGMA quick_check(5)");
        // Each problem on a line of its own; the heading lines ("*** in database main ***") are left out.
        std::string problems;
        while (check.executeStep()) {
            std::istringstream rows(check.getColumn(0).getString());
            for (std::string line; std::getline(rows, line);)
                if (!line.empty() && line != "ok" && line.rfind("***", 0) != 0)
                    problems += (problems.empty() ? "" : "; ") + line;
        }
        if (problems.empty()) return {};
        return {SavedDataCheck::Condition::Damaged, problems};
    } catch (const SQLite::Exception& e) {
        switch (e.getErrorCode() & 0xff) {
            case SQLITE_NOTADB: return {SavedDataCheck::Condition::NotADatabase, e.what()};
            case SQLITE_CORRUPT: return {SavedDataCheck::Condition::Damaged, e.what()};
            // A write was cut off and its journal lies beside the file: nothing is damaged, the
            // read-write open that follows rolls the journal back.
            case SQLITE_READONLY: return {};
            default: throw;
        }
    }
}

}  // namespace morvast::db
