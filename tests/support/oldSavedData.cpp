/*
 * Makes saved-data files of old schema versions by creating the current layout and undoing the
 * upgrades above the wanted version, newest first. An upgrade is undone either by dropColumns,
 * which edits the table's stored CREATE text and runs it again, or by replaceTable, which puts a
 * given definition in its place. Both drop the table with its rows, so they must run before
 * insertRow adds any. insertRow fits a row to whatever columns are left, and
 * writeLargeOldSavedData uses it to fill a version 47 file.
 */
#include "tests/support/oldSavedData.h"

#include "morvast/db/db.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace altrix::test {
namespace {

std::vector<std::string> columnsOf(SQLite::Database& db, const std::string& table) {
    std::vector<std::string> out;
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, table);
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
}

// Re-creates an empty table without some of its columns, with the indexes that survive.
// The saved-data definitions put one column per line, which this relies on.
void dropColumns(SQLite::Database& db, const std::string& table, const std::vector<std::string>& columns) {
    std::string sql;
    {
        // The block ends this query before the table is dropped; DROP TABLE fails while a read is
        // still pending on the connection.
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        q.bind(1, table);
        if (!q.executeStep()) throw std::runtime_error("no table " + table);
        sql = q.getColumn(0).getString();
    }
    std::vector<std::string> indexes;
    {
        // Indexes SQLite makes itself for UNIQUE and PRIMARY KEY have no sql text and come back
        // with the table.
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        q.bind(1, table);
        while (q.executeStep()) indexes.push_back(q.getColumn(0).getString());
    }
    std::vector<std::string> lines;
    std::istringstream in(sql);
    for (std::string line; std::getline(in, line);) {
        auto start = line.find_first_not_of(' ');
        bool dropped = false;
        // The space after the name makes the whole name match: dropping "booster" leaves a column
        // whose name only begins that way.
        for (const auto& c : columns)
            if (start != std::string::npos && line.compare(start, c.size() + 1, c + " ") == 0) dropped = true;
        if (!dropped) lines.push_back(line);
    }
    // The line before the closing parenthesis must not end in a comma.
    if (lines.size() >= 2) {
        // Needed when the last column went: "a INTEGER," and "b INTEGER" before ")" leave "a
        // INTEGER," once b is dropped, and its comma would be a syntax error.
        auto& last = lines[lines.size() - 2];
        if (!last.empty() && last.back() == ',') last.pop_back();
    }
    std::string rebuilt;
    for (const auto& line : lines) rebuilt += line + "\n";
    db.exec("DROP TABLE \"" + table + "\"");
    db.exec(rebuilt);
    for (const auto& index : indexes) {
        // Dropping the table took its indexes along. One on a dropped column alone, such as
        // "(position)", is not made again.
        bool keep = true;
        for (const auto& c : columns)
            if (index.find("(" + c + ")") != std::string::npos) keep = false;
        if (keep) db.exec(index);
    }
}

// Indexes of the old table go with it; only what `ddl` itself declares comes back.
void replaceTable(SQLite::Database& db, const std::string& table, const std::string& ddl) {
    db.exec("DROP TABLE \"" + table + "\"");
    db.exec(ddl);
}

}  // namespace

void makeSavedDataAtVersion(const std::filesystem::path& file, int version) {
    std::filesystem::remove(file);
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("BEGIN");
    morvast::db::saveddata_meta().createAll(db);
    // Undo the later upgrades, newest first.
    auto below = [&](int step) { return version < step; };
    // Step n is undone for versions under n: version 47 undoes 50, 49 and 48 and keeps 47. The
    // order matters where steps touch the same table.
    if (below(50))
        for (const char* t : {"drones", "fighters"}) dropColumns(db, t, {"position"});
    if (below(49)) dropColumns(db, "targetResists", {"hp"});
    if (below(48)) dropColumns(db, "fits", {"pilotSecurity"});
    if (below(47))
        replaceTable(db, "ssoCharacter",
                     "CREATE TABLE ssoCharacter (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  client VARCHAR NOT NULL,\n"
                     "  characterID INTEGER NOT NULL,\n  characterName VARCHAR NOT NULL,\n"
                     "  refreshToken VARCHAR NOT NULL,\n  accessToken VARCHAR NOT NULL,\n"
                     "  accessTokenExpires DATETIME NOT NULL,\n  created DATETIME,\n  modified DATETIME,\n"
                     "  UNIQUE (client, characterID),\n  UNIQUE (client, characterName)\n)");
    if (below(45)) dropColumns(db, "drones", {"baseItemID", "mutaplasmidID"});
    if (below(35)) dropColumns(db, "fits", {"builtinDamagePatternID", "builtinTargetResistsID"});
    if (below(34))
        for (const char* t : {"projectedFits", "modules", "drones", "fighters"}) dropColumns(db, t, {"projectionRange"});
    // This form still has created and modified, which step 22 below drops, so it must be in place
    // by then. It keeps one column per line because dropColumns reads it again.
    if (below(33))
        replaceTable(db, "damagePatterns",
                     "CREATE TABLE damagePatterns (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  name VARCHAR,\n"
                     "  emAmount INTEGER,\n  thermalAmount INTEGER,\n  kineticAmount INTEGER,\n"
                     "  explosiveAmount INTEGER,\n  ownerID INTEGER REFERENCES users (ID),\n"
                     "  created DATETIME,\n  modified DATETIME\n)");
    if (below(32)) dropColumns(db, "targetResists", {"maxVelocity", "signatureRadius", "radius"});
    if (below(31)) dropColumns(db, "fits", {"systemSecurity"});
    if (below(30))
        replaceTable(db, "prices",
                     "CREATE TABLE prices (\n  typeID INTEGER NOT NULL PRIMARY KEY,\n  price FLOAT,\n  time INTEGER\n)");
    if (below(29)) dropColumns(db, "modules", {"spoolType", "spoolAmount"});
    if (below(28)) dropColumns(db, "modules", {"baseItemID", "mutaplasmidID"});
    if (below(24)) dropColumns(db, "fits", {"ignoreRestrictions"});
    if (below(23)) dropColumns(db, "characters", {"secStatus"});
    if (below(22))
        for (const char* t : {"boosters", "cargo", "characters", "damagePatterns", "drones", "fighters", "fits",
                              "projectedFits", "commandFits", "implants", "implantSets", "modules", "overrides",
                              "characterSkills", "targetResists"})
            dropColumns(db, t, {"created", "modified"});
    if (below(20)) dropColumns(db, "characters", {"alphaCloneID"});
    if (below(16)) dropColumns(db, "fits", {"notes"});
    if (below(14))
        replaceTable(db, "fighters",
                     "CREATE TABLE fighters (\n  groupID INTEGER NOT NULL PRIMARY KEY,\n  fitID INTEGER NOT NULL,\n"
                     "  itemID INTEGER NOT NULL,\n  amount INTEGER NOT NULL\n)");
    if (below(13)) dropColumns(db, "fits", {"implantLocation"});
    if (below(10)) dropColumns(db, "projectedFits", {"active"});
    if (below(9))
        replaceTable(db, "boosters",
                     "CREATE TABLE boosters (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  itemID INTEGER,\n"
                     "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n  active BOOLEAN,\n  UNIQUE (fitID, itemID)\n)");
    if (below(3)) dropColumns(db, "fits", {"modeID"});
    if (below(2)) dropColumns(db, "fits", {"booster"});
    if (below(1)) dropColumns(db, "fits", {"targetResistsID"});
    // Written inside the transaction, so the version and the layout reach the file together.
    db.exec("PRAGMA user_version = " + std::to_string(version));
    db.exec("COMMIT");
}

void insertRow(SQLite::Database& db, const std::string& table,
               const std::vector<std::pair<std::string, std::string>>& sqlValues) {
    auto present = columnsOf(db, table);
    std::string names, values;
    // Values go in as SQL expressions, so text brings its own quotes, as in "'fit'", and a
    // function call works too. At least one named column must exist, since an empty column list is
    // not valid SQL.
    for (const auto& [column, value] : sqlValues) {
        if (std::find(present.begin(), present.end(), column) == present.end()) continue;
        names += (names.empty() ? "" : ", ") + column;
        values += (values.empty() ? "" : ", ") + value;
    }
    db.exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
}

std::string writeLargeOldSavedData(const std::filesystem::path& file) {
    makeSavedDataAtVersion(file, 47);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        // Each note is 25000 zero bytes in hex, 50000 characters, so twelve come to 600000 bytes.
        // The block closes the database before the file is read.
        for (int id = 1; id <= 12; ++id)
            insertRow(db, "fits", {{"ID", std::to_string(id)}, {"shipID", "587"}, {"name", "'fit'"},
                                   {"timestamp", "0"}, {"implantLocation", "0"}, {"notes", "hex(zeroblob(25000))"}});
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace altrix::test
