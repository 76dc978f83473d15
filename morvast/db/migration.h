#pragma once
// The numbered upgrades of the saved-data schema.
//
// The schema version lives in the file's `user_version`. `update` copies the file aside byte
// for byte, then runs every missing step in ascending order, each in a
// transaction of its own that also records the step's number as the new version: a step that
// fails leaves the file exactly as the previous step left it, and the next start resumes there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace morvast::db::migration {

// Raised by `update` (and by the saved-data preparation) for a file written by a newer
// release of the program. Nothing has been written to the file; it may still be opened
// read-only.
class NewerVersionError : public std::runtime_error {
public:
    NewerVersionError(int storedVersion, int appVersion);
    int storedVersion() const { return stored_; }
    int appVersion() const { return app_; }

private:
    int stored_;
    int app_;
};

// Raised by `keepCopy` (and so by `update` and the saved-data preparation) when the copy kept
// before an upgrade cannot be made: it cannot be written (a full disk, a folder that may not be
// written, a file-size limit, an I/O error), or the saved data cannot be read for it. Nothing is
// left at the copy's name, and nothing has been written to the saved data.
class CopyFailed : public std::runtime_error {
public:
    // `error` is the system's error number; `reason` and `remedy` as below.
    CopyFailed(const std::filesystem::path& savedData, const std::filesystem::path& copy, int error,
               std::string reason, std::string remedy);
    int error() const { return error_; }
    const std::filesystem::path& copy() const { return copy_; }
    // Why, in plain words: "the disk is full".
    const std::string& reason() const { return reason_; }
    // What the player can do before the next start, as a sentence without its full stop:
    // "Free at least 2 MB on the disk of /home/ann/.altrix".
    const std::string& remedy() const { return remedy_; }

private:
    std::filesystem::path copy_;
    int error_;
    std::string reason_;
    std::string remedy_;
};

// What the disk of a copy that did not fit has free for this user: its bytes, and whether it
// has file entries (inodes) left.
struct CopyDisk {
    std::uintmax_t bytesFree = 0;
    bool noEntries = false;
};

// Why the copy of the saved data `from` (of `size` bytes) to `to` could not be made, for the
// system's error `error`, and what the player can do about it: `reading` when the saved data
// could not be read, else the copy not written; `disk`, what the copy's disk has free when it
// has no room (none when that cannot be told). A full disk asks for room for the copy and as
// much again for the upgrade's journal, less what is free, in megabytes of 1,000,000 bytes.
CopyFailed copyFailure(const std::filesystem::path& from, const std::filesystem::path& to, int error, bool reading,
                       std::uintmax_t size, const std::optional<CopyDisk>& disk);

// The newest upgrade number; the current saved-data layout is the layout at this version.
int getAppVersion();

// The schema version stored in the file behind `db`.
int getVersion(SQLite::Database& db);

// The backup file name for an upgrade from `stored` to `newest` made now:
// "<saveFolder>/saveddata_migration_<stored>-<newest>_<YYYYmmdd_HHMMSS>.db".
std::filesystem::path backupPath(const std::filesystem::path& saveFolder, int stored, int newest);

// When the saved-data file behind `db` is older than the newest version, copies it byte for
// byte to `backupPath` in `saveFolder`, replacing a file of that name (a link another user put
// at the name is left, and the copy numbered beside it: "..._<YYYYmmdd_HHMMSS>-2.db"). Holds a
// read lock on the database meanwhile, so that the copy is of one consistent state.
// The copy's name only ever names a whole copy: the bytes are written to a private file in
// `saveFolder` ("saveddata_migration.db.tmp-" and six letters or digits), flushed to the disk,
// and renamed once complete. A copy that cannot be made (a full disk, a folder that may not
// be written) raises CopyFailed saying why, and leaves no file behind; the saved data is not
// changed.
void keepCopy(SQLite::Database& db, const std::filesystem::path& saveFolder);

// Removes from `saveFolder` the unfinished copies that a start killed during `keepCopy` left
// under the temporary name: the user's own regular files only (a link, a folder or another
// user's file of that name stays). The names removed.
std::vector<std::filesystem::path> removePartialCopies(const std::filesystem::path& saveFolder);

// Upgrades the saved-data file behind `db` (in `saveFolder`) to the newest version, copying
// it into `saveFolder` first (`keepCopy`; no copy with an empty `saveFolder`: saved data in
// memory, or a copy the caller took before writing anything). A file at
// the newest version is left untouched; a newer one raises NewerVersionError without any write.
// A failing step raises its error; the steps before it stay applied and recorded.
void update(SQLite::Database& db, const std::filesystem::path& saveFolder);

}  // namespace morvast::db::migration
