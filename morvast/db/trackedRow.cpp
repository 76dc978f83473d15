/*
 * Skips writing a saved row when its values equal those last read or written. The check goes to an
 * in-memory copy first and to the database row when that copy is absent or predates a rollback.
 * Row values and relation members live in the saved-data session's state, and writeTrackedRow
 * refreshes the row copy after each write. Changes made through setRow or setStoredMembers inside
 * a transaction register a callback that puts the earlier state back on rollback.
 */
#include "morvast/db/trackedRow.h"

#include "morvast/db/db.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <map>
#include <unordered_map>

namespace morvast::db {
namespace {

struct Remembered {
    std::vector<SqlValue> values;
    // An entry counts only while this equals the session's current count; after that the row is
    // compared with the database again.
    std::uint64_t rollbacks = 0;  // the session's rollback count when remembered
};

// Per saved-data session, used under sd_lock().
struct RowMemory {
    // Keyed by rowName, so key 7 of a table t is found under "t#7". Remembered texts share this
    // map.
    std::unordered_map<std::string, Remembered> rows;
    std::map<std::pair<std::string, int>, std::set<int>, std::less<>> members;
};

RowMemory& memory() { return saveddata_session().state<RowMemory>(); }

std::string rowName(Column table, int key) { return std::string(table.name()) + "#" + std::to_string(key); }

// Sets (or, with none, forgets) a remembered row; restored if the transaction rolls back.
void setRow(const std::string& name, std::optional<Remembered> value) {
    auto& rows = memory().rows;
    auto& session = saveddata_session();
    // This path registers no rollback callback: a missing entry only costs a read of the stored
    // row at the next write.
    if (!session.keepsWrittenMemory()) {
        // Nothing remembered is trusted for the row: a later write compares with the stored row.
        rows.erase(name);
        return;
    }
    if (session.inTransaction()) {
        std::optional<Remembered> before;
        // The old entry is copied before it is overwritten; if there was none, rollback erases the
        // new one.
        if (auto it = rows.find(name); it != rows.end()) before = it->second;
        session.onRollback([&rows, name, before = std::move(before)] {
            if (before) rows[name] = *before;
            else rows.erase(name);
        });
    }
    if (value) rows[name] = std::move(*value);
    else rows.erase(name);
}

// A stored column as the value a writer binds (integers as integers, reals as reals).
SqlValue columnValue(const SQLite::Column& c) {
    // The type matters to the comparison: variants holding integer 1 and real 1.0 are unequal, so
    // a writer must bind the type the column stores.
    if (c.isNull()) return nullptr;
    if (c.isInteger()) return static_cast<std::int64_t>(c.getInt64());
    if (c.isFloat()) return c.getDouble();
    return c.getString();
}

}  // namespace

// Tries three steps in turn: return false if nothing changed, update the row under its id, or
// insert it. The values must match columns in number and order, since both are paired by position.
// A successful write also sets the new stamps and remembers the values.
bool writeTrackedRow(SQLite::Database& db, Column table, Column key, std::span<const Column> columns,
                     const std::vector<SqlValue>& values, RowStamps stamps, bool force) {
    stamps.keepUntilCommit();
    auto& rows = memory().rows;
    const std::uint64_t rollbacks = saveddata_session().rollbackCount();
    const std::string tableName(table.name());
    const std::string keyName(key.name());
    const std::string stamp = timestampNow();
    // A row without an id has nothing to compare with, and force skips both the memory and the
    // database check.
    if (stamps.id && !force) {
        auto it = rows.find(rowName(table, *stamps.id));
        if (it != rows.end() && it->second.rollbacks == rollbacks && it->second.values == values) return false;
        // A valid entry that differs already proves a change, so the database is read only when
        // there is no usable entry.
        if (it == rows.end() || it->second.rollbacks != rollbacks) {
            // Nothing trustworthy remembered: compare with the stored row itself.
            std::string sql = "SELECT ";
            for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::string(columns[i].name());
            auto select = reusedStatement(db, sql + " FROM " + tableName + " WHERE " + keyName + " = ?");
            select->bind(1, *stamps.id);
            if (select->executeStep()) {
                bool same = true;
                for (std::size_t i = 0; same && i < values.size(); ++i) same = columnValue(select->getColumn(static_cast<int>(i))) == values[i];
                if (same) {
                    // Remembering the match lets the next call decide without a query.
                    setRow(rowName(table, *stamps.id), Remembered{values, rollbacks});
                    return false;
                }
            }
        }
    }
    if (stamps.id) {
        std::string sql = "UPDATE " + tableName + " SET ";
        for (const Column& c : columns) sql += std::string(c.name()) + " = ?, ";
        sql += "modified = ? WHERE " + keyName + " = ?";
        auto update = reusedStatement(db, sql);
        // With three columns, the values take parameters 1 to 3, the stamp 4 and the key 5.
        int index = 1;
        for (const auto& value : values) bindValue(*update, index++, value);
        update->bind(index++, stamp);
        update->bind(index, *stamps.id);
        // Zero changed rows means that no row has this id, and control falls through to the
        // insert, which reuses the id.
        if (update->exec() > 0) {
            stamps.modified = stamp;
            setRow(rowName(table, *stamps.id), Remembered{values, rollbacks});
            return true;
        }
    }
    std::string names, marks;
    for (const Column& c : columns) {
        names += std::string(c.name()) + ", ";
        marks += "?, ";
    }
    auto insert = reusedStatement(db, "INSERT INTO " + tableName + " (" + names + "created, modified, " + keyName +
                                          ") VALUES (" + marks + "?, ?, ?)");
    int index = 1;
    for (const auto& value : values) bindValue(*insert, index++, value);
    insert->bind(index++, stamp);
    // An insert keeps the modified stamp passed in, if there is one; only created gets the current
    // time.
    bindValue(*insert, index++, optionalValue(stamps.modified));
    // A null key lets SQLite choose the id, which is read back below. This relies on the key
    // column being the table's integer primary key.
    bindValue(*insert, index, optionalValue(stamps.id));
    insert->exec();
    stamps.id = static_cast<int>(db.getLastInsertRowid());
    stamps.created = stamp;
    setRow(rowName(table, *stamps.id), Remembered{values, rollbacks});
    return true;
}

void rememberRow(Column table, int key, std::vector<SqlValue> values) {
    setRow(rowName(table, key), Remembered{std::move(values), saveddata_session().rollbackCount()});
}

void forgetRow(Column table, int key) { setRow(rowName(table, key), std::nullopt); }

// Stored as a row with one value in the same map, so a name equal to a table's name would
// overwrite that table's entry for the key.
void rememberText(Column name, int key, std::string text) {
    setRow(rowName(name, key), Remembered{{std::move(text)}, saveddata_session().rollbackCount()});
}

bool rememberedText(Column name, int key, std::string& text) {
    auto& rows = memory().rows;
    auto it = rows.find(rowName(name, key));
    // The size test rejects entries that hold a full row rather than a single text.
    if (it == rows.end() || it->second.rollbacks != saveddata_session().rollbackCount() || it->second.values.size() != 1)
        return false;
    text = std::get<std::string>(it->second.values[0]);
    return true;
}

// Looks only in memory, so false can also mean that the row is unknown.
bool rowMatches(Column table, int key, const std::vector<SqlValue>& values) {
    auto& rows = memory().rows;
    auto it = rows.find(rowName(table, key));
    return it != rows.end() && it->second.rollbacks == saveddata_session().rollbackCount() &&
           it->second.values == values;
}

// An unknown owner gets a shared empty set. Otherwise the reference points into the session's map,
// and a later write for that owner changes what it shows, so copy it first if the old keys are
// still needed.
const std::set<int>& storedMembers(std::string_view relation, int ownerKey) {
    static const std::set<int> none;
    const auto& members = memory().members;
    const auto it = members.find(std::pair(std::string(relation), ownerKey));
    return it == members.end() ? none : it->second;
}

void loadedMembers(std::string_view relation, int ownerKey, std::set<int> keys) {
    memory().members[{std::string(relation), ownerKey}] = std::move(keys);
}

void setStoredMembers(std::string_view relation, int ownerKey, std::set<int> keys) {
    auto& session = saveddata_session();
    if (!session.keepsWrittenMemory()) {
        // The owner's members are read again by its load.
        memory().members.erase(std::pair(std::string(relation), ownerKey));
        return;
    }
    auto& stored = memory().members[{std::string(relation), ownerKey}];
    // The capture copies the old set before the assignment below replaces it; for an owner not
    // seen before, that is the empty set just created.
    if (session.inTransaction()) session.onRollback([&stored, before = stored] { stored = before; });
    stored = std::move(keys);
}

}  // namespace morvast::db
