#pragma once
// The numbered upgrades of the saved-data schema.
//
// The schema version lives in the file's `user_version`. `update` copies the file aside byte
// for byte, then runs every missing step in ascending order, each in a
// transaction of its own that also records the step's number as the new version: a step that
// fails leaves the file exactly as the previous step left it, and the next start resumes there.

#include <filesystem>
#include <stdexcept>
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
// and renamed once complete. A copy that cannot be written (a full disk, a folder that may not
// be written) raises std::runtime_error saying why, and leaves no file behind; the saved data
// is not changed.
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
