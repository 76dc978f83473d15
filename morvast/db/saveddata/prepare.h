#pragma once
// Start-up preparation of the saved data.

#include <filesystem>
#include <optional>
#include <string>

namespace morvast::db {

// Prepares the saved-data file at `savedDataFile` once per run, before anything else uses it.
// The save folder is created when missing (one level). An existing file gets its missing
// tables, is backed up and upgraded to the newest schema version, gets again any table an
// upgrade dropped, and goes through the eight start-up repairs. A missing (or still empty) file
// is created with every table and stamped with the newest version.
// Raises migration::NewerVersionError, before writing anything, for a file of a newer release;
// other failures (table creation, an upgrade step) pass on to the caller.
void prepareSavedData(const std::filesystem::path& savedDataFile, const std::filesystem::path& saveFolder);

// Saved data that is kept for this run only: the open saved-data session (opened on
// ":memory:") gets a copy of `source`, when given, read without writing to it, and is
// prepared as `prepareSavedData` prepares a file, with no backup. Fits can be made and changed;
// nothing reaches the disk. Raises migration::NewerVersionError as `prepareSavedData` does.
void prepareSavedDataInMemory(const std::optional<std::filesystem::path>& source);

// What a look at a saved-data file found, reading it only.
struct SavedDataCheck {
    enum class Condition {
        Sound,         // usable (a missing or empty file too)
        Damaged,       // a database whose pages do not hold together
        NotADatabase,  // not an SQLite database at all
    };
    Condition condition = Condition::Sound;
    // What is wrong, in SQLite's words (the first problems it reports).
    std::string detail;
};

// Checks the structure of the file (SQLite's quick check: every page of every table and index
// read once, without comparing index contents with their tables).
SavedDataCheck checkSavedData(const std::filesystem::path& savedDataFile);

}  // namespace morvast::db
