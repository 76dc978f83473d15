#pragma once
// Writing one saved-data row of a record that has an `ID` key and `created`/`modified` stamps.

#include "morvast/db/sqlExpr.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace morvast::db {

class SavedRecord;

// The current local time as saved timestamps store it: "YYYY-MM-DD HH:MM:SS.ffffff".
std::string timestampNow();

// The identity and stamps of a stored record, updated by writeStampedRow; they are restored
// if the transaction does not commit.
struct RowStamps {
    std::optional<int>& id;
    std::optional<std::string>& created;
    std::optional<std::string>& modified;
    const SavedRecord& owner;
    // Registers the present values to be restored on a rollback.
    void keepUntilCommit() const;
};

// Updates the record's row (setting `modified`) when it has an identifier and the row exists;
// otherwise inserts it, under its identifier when it has one (a row lost to a rolled-back
// insert is written again) and setting `created`. `values` are bound in the order of
// `columns`; `table` and `columns` are literals of the program's own.
void writeStampedRow(SQLite::Database& db, Column table, std::span<const Column> columns,
                     const std::vector<SqlValue>& values, RowStamps stamps);

// Deletes the row with the record's identifier (nothing when it has none).
void deleteRow(SQLite::Database& db, Column table, const std::optional<int>& id);

// A value for binding: null when absent.
template <class T>
SqlValue optionalValue(const std::optional<T>& value) {
    if (!value) return nullptr;
    if constexpr (std::is_floating_point_v<T>) return static_cast<double>(*value);
    else if constexpr (std::is_integral_v<T>) return static_cast<std::int64_t>(*value);
    else return std::string(*value);
}

}  // namespace morvast::db
