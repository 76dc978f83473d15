#pragma once
// Start-up preparation of the saved data.

#include <filesystem>

namespace morvast::db {

// Prepares the saved-data file at `savedDataFile` once per run, before anything else uses it.
// The save folder is created when missing (one level). An existing file gets its missing
// tables, is backed up and upgraded to the newest schema version, gets again any table an
// upgrade dropped, and goes through the eight start-up repairs. A missing (or still empty) file
// is created with every table and stamped with the newest version.
// Raises migration::NewerVersionError, before writing anything, for a file of a newer release;
// other failures (table creation, an upgrade step) pass on to the caller.
void prepareSavedData(const std::filesystem::path& savedDataFile, const std::filesystem::path& saveFolder);

}  // namespace morvast::db
