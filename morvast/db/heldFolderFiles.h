#pragma once
// SQLite's own reads and writes by name in the session's save folder (the saved data, its
// journals, the web API's cache) go through the held folder's check (utils/heldFolder.h): once
// the folder's name no longer leads to the folder the session judged, SQLite opens, removes and
// finds nothing there, so that no journal is made in, read from or removed from a folder that
// took its place. Files opened before stay open (they are the held folder's own).

namespace morvast::db {

// Puts the check in front of the system's default file layer of SQLite, for every connection
// opened from then on; once per process (later calls do nothing).
void guardHeldFolderFiles();

}  // namespace morvast::db
