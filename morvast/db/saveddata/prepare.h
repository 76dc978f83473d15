#pragma once
// Start-up preparation of the saved data.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace morvast::db {

// Raised by `prepareSavedData` when the file could not be written for want of room or under
// the file-size limit the program was started with (ENOSPC, EDQUOT, EFBIG: `error()`).
class SavedDataNotWritten : public std::runtime_error {
public:
    SavedDataNotWritten(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// Raised where saved data left in the middle of a write (its journal lies beside it) is to be
// read without writing to it, and the private copy in which that write is taken back cannot be
// made (a full disk, the file-size limit, a scratch folder that cannot be written): nothing of it
// was read, and the file and its journal are left as they are. `error()` is the system's error,
// `folder()` the folder the copy was to be made in.
class UnfinishedWriteNotRead : public std::runtime_error {
public:
    UnfinishedWriteNotRead(const std::string& what, int error, std::filesystem::path folder)
        : std::runtime_error(what), error_(error), folder_(std::move(folder)) {}
    int error() const { return error_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    int error_;
    std::filesystem::path folder_;
};

// Prepares the saved-data file at `savedDataFile` once per run, before anything else uses it.
// The save folder is created when missing (one level), and unfinished copies that an earlier
// start left in it are removed (migration::removePartialCopies). An existing file gets its missing
// tables, is backed up and upgraded to the newest schema version, gets again any table an
// upgrade dropped, and goes through the eight start-up repairs. A missing (or still empty) file
// is created with every table and stamped with the newest version.
// Raises, before writing anything, migration::NewerVersionError for a file of a newer release
// and migration::CopyFailed for an older file whose copy cannot be kept; other failures (table
// creation, an upgrade step) pass on to the caller, those for want of room or past the
// file-size limit as SavedDataNotWritten.
void prepareSavedData(const std::filesystem::path& savedDataFile, const std::filesystem::path& saveFolder);

// Saved data that is kept for this run only: the open saved-data session (opened on
// ":memory:") gets a copy of `source`, when given, read without writing to it, and is
// prepared as `prepareSavedData` prepares a file, with no backup. A write to `source` that was
// cut off (its journal lies beside it) is left out of the copy, as SQLite's rollback would
// leave it out of the file. Fits can be made and changed;
// nothing reaches the disk. Raises migration::NewerVersionError as `prepareSavedData` does, and
// UnfinishedWriteNotRead before anything is copied when the cut-off write cannot be left out.
void prepareSavedDataInMemory(const std::optional<std::filesystem::path>& source);

// Whether what is saved in the open saved-data session reaches a file: not for saved data kept
// in memory for the run, nor for a file opened read-only.
bool savedDataSavesToFile();

// What a look at a saved-data file found, reading it only.
struct SavedDataCheck {
    enum class Condition {
        Sound,         // usable (a missing or empty file too)
        Damaged,       // a database whose pages do not hold together
        NotADatabase,  // not an SQLite database at all
        Foreign,       // a sound database of another program: it holds none of the saved-data tables
    };
    Condition condition = Condition::Sound;
    // What is wrong: in SQLite's words (the first problems it reports), or the tables a foreign
    // database holds.
    std::string detail;
};

// Checks the structure of the file (SQLite's quick check: every page of every table and index
// read once, without comparing index contents with their tables), then that it holds the
// saved-data tables. The file is never written: a write that was cut off is rolled back in a
// copy of the file and its journal, which is then checked; UnfinishedWriteNotRead when that copy
// cannot be made.
SavedDataCheck checkSavedData(const std::filesystem::path& savedDataFile);

}  // namespace morvast::db
