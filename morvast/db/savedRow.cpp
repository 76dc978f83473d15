/*
 * Writes and deletes single rows by ID. writeStampedRow registers the record's ID and stamps for
 * restoring, tries an update when there is an ID, and inserts when no row was changed; the
 * caller's fields are reached through the references in RowStamps.
 */
#include "morvast/db/savedRow.h"

#include "morvast/db/db.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvast::db {

std::string timestampNow() {
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    // Keeps only the part below one second: a count of 1700000000123456 leaves 123456, printed as
    // ".123456".
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros));
    return text;
}

void RowStamps::keepUntilCommit() const {
    db::keepUntilCommit(owner, id);
    db::keepUntilCommit(owner, created);
    db::keepUntilCommit(owner, modified);
}

void writeStampedRow(SQLite::Database& db, Column table, std::span<const Column> columns,
                     const std::vector<SqlValue>& values, RowStamps stamps) {
    // Must come before the assignments below, or a rollback would restore the new values.
    stamps.keepUntilCommit();
    const std::string tableName(table.name());
    const std::string stamp = timestampNow();
    if (stamps.id) {
        std::string sql = "UPDATE " + tableName + " SET ";
        for (const Column& c : columns) sql += std::string(c.name()) + " = ?, ";
        sql += "modified = ? WHERE ID = ?";
        auto update = reusedStatement(db, sql);
        int index = 1;
        for (const auto& value : values) bindValue(*update, index++, value);
        update->bind(index++, stamp);
        update->bind(index, *stamps.id);
        // Zero changed rows means the ID has no row, so control falls through to the insert, which
        // reuses that ID.
        if (update->exec() > 0) {
            stamps.modified = stamp;
            return;
        }
    }
    std::string names, marks;
    for (const Column& c : columns) {
        names += std::string(c.name()) + ", ";
        marks += "?, ";
    }
    // Both lists end in ", ", so the fixed columns follow directly; two columns give five marks,
    // with ID last.
    auto insert = reusedStatement(db, "INSERT INTO " + tableName + " (" + names + "created, modified, ID) VALUES (" +
                                          marks + "?, ?, ?)");
    int index = 1;
    for (const auto& value : values) bindValue(*insert, index++, value);
    insert->bind(index++, stamp);
    bindValue(*insert, index++, optionalValue(stamps.modified));
    bindValue(*insert, index, optionalValue(stamps.id));
    insert->exec();
    // With a null ID SQLite picks one, and the record learns it here.
    stamps.id = static_cast<int>(db.getLastInsertRowid());
    stamps.created = stamp;
}

// The caller's ID is left set; only the row goes.
void deleteRow(SQLite::Database& db, Column table, const std::optional<int>& id) {
    if (!id) return;
    auto remove = reusedStatement(db, "DELETE FROM " + std::string(table.name()) + " WHERE ID = ?");
    remove->bind(1, *id);
    remove->exec();
}

}  // namespace morvast::db
