#include "morvast/db/saveddata/prepare.h"

#include "morvast/db/db.h"
#include "morvast/db/migration.h"
#include "morvast/db/saveddata/databaseRepairer.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <spdlog/spdlog.h>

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

}  // namespace

void prepareSavedData(const std::filesystem::path& savedDataFile, const std::filesystem::path& saveFolder) {
    if (!saveFolder.empty() && !std::filesystem::exists(saveFolder)) std::filesystem::create_directory(saveFolder);

    const bool fileExists = std::filesystem::exists(savedDataFile);
    SQLite::Database db(savedDataFile.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.setBusyTimeout(5000);

    if (fileExists && holdsData(db)) {
        const int stored = migration::getVersion(db);
        if (stored > migration::getAppVersion()) throw migration::NewerVersionError(stored, migration::getAppVersion());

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

}  // namespace morvast::db
