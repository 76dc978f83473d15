#pragma once
// Saved-data files of older schema versions, as an older release of the program left them.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

// Creates `file` with the saved-data layout of schema version `version` (0 to the newest):
// the current layout with the columns of later upgrades removed and the tables that later
// upgrades rebuild in their older form. The tables are empty; `user_version` is `version`.
void makeSavedDataAtVersion(const std::filesystem::path& file, int version);

// Inserts one row, leaving out the columns that the table does not have (yet).
void insertRow(SQLite::Database& db, const std::string& table,
               const std::vector<std::pair<std::string, std::string>>& sqlValues);

// Saved data at schema version 47 of some 600 KiB (twelve fits of the Rifter with long notes), so
// that a copy of it takes many writes' worth of bytes; its bytes.
std::string writeLargeOldSavedData(const std::filesystem::path& file);

}  // namespace altrix::test
