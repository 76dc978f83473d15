#pragma once
// The numbered upgrades of the saved-data schema.

#include <filesystem>

namespace SQLite { class Database; }

namespace morvast::db::migration {

// The newest upgrade number; the current saved-data layout is the layout at this version.
int getAppVersion();

// Upgrades the saved-data file behind `db` (in `saveFolder`) to the newest version.
void update(SQLite::Database& db, const std::filesystem::path& saveFolder);

}  // namespace morvast::db::migration
