#include "morvast/db/migration.h"

#include <SQLiteCpp/Database.h>

#include <stdexcept>
#include <string>

namespace morvast::db::migration {

int getAppVersion() { return 49; }

void update(SQLite::Database& db, const std::filesystem::path&) {
    int stored = db.execAndGet("PRAGMA user_version").getInt();
    if (stored >= getAppVersion()) return;
    throw std::runtime_error("This saved-data file has schema version " + std::to_string(stored) +
                             "; upgrading it is not supported yet.");
}

}  // namespace morvast::db::migration
