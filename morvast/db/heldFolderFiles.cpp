/*
 * Puts a copy of SQLite's default file layer in front of it, whose open, delete and access calls
 * first check the file name. Refused names fail or count as absent; admitted ones go on to the
 * system layer, kept in pAppData. The remaining calls are the system layer's own, copied with the
 * record.
 */
#include "morvast/db/heldFolderFiles.h"

#include "utils/heldFolder.h"

#include <sqlite3.h>

#include <mutex>
#include <string_view>

namespace morvast::db {
namespace {

sqlite3_vfs guarded{};

sqlite3_vfs* base(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// SQLite passes a null name for a temporary file, which leaves nothing to check.
bool admitted(const char* name) { return !name || altrix::heldFolder::admits(std::string_view(name)); }

int guardedOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    if (!admitted(name)) {
        // SQLite calls xClose even after a failed open unless pMethods is null.
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return base(vfs)->xOpen(base(vfs), name, file, flags, outFlags);
}

int guardedDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    if (!admitted(name)) return SQLITE_IOERR_DELETE;
    return base(vfs)->xDelete(base(vfs), name, syncDir);
}

int guardedAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    // Nothing there counts: a journal another folder holds at that name is never rolled back
    // into the saved data.
    if (!admitted(name)) {
        *result = 0;
        return SQLITE_OK;
    }
    return base(vfs)->xAccess(base(vfs), name, flags, result);
}

}  // namespace

void guardHeldFolderFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (!system) return;
        guarded = *system;
        guarded.pNext = nullptr;
        guarded.zName = "altrix-held-folder";
        guarded.pAppData = system;
        guarded.xOpen = guardedOpen;
        guarded.xDelete = guardedDelete;
        guarded.xAccess = guardedAccess;
        // The 1 makes this layer the default, so connections that name no layer use it.
        sqlite3_vfs_register(&guarded, 1);
    });
}

}  // namespace morvast::db
