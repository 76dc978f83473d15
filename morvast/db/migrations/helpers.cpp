/*
 * Shared building blocks of the upgrade steps, together with the list that ties each step's number
 * to its function. The column helpers learn the present layout by running a probe query, so a step
 * adds only what is lacking. No transaction is opened here: the writes belong to whichever one the
 * caller holds.
 */
#include "morvast/db/migrations/steps.h"

#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvast::db::migrations {
namespace {

auto helpersLog() {
    static auto logger = altrix::logging::get("morvast.db.migrations");
    return logger;
}

}  // namespace

// Rows are worked through in order, so an identifier written by one row is converted again if a
// later row retires it. With modulesAndCargo, a row retiring two identifiers runs four updates.
// All statements are compiled first, so a missing table or column raises before any data changes.
void convertItems(SQLite::Database& db, const ConversionTable& table, const std::vector<ItemColumn>& columns) {
    // Table and column names come from the steps' own literals; the identifiers are bound.
    std::vector<SQLite::Statement> updates;
    updates.reserve(columns.size());
    for (const auto& c : columns)
        updates.emplace_back(db, std::string("UPDATE ") + c.table + " SET " + c.column + " = ? WHERE " + c.column +
                                     " = ?");
    for (const auto& row : table)
        for (int retired : row.retired)
            for (auto& update : updates) {
                update.bind(1, row.replacement);
                update.bind(2, retired);
                update.exec();
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                update.reset();
            }
}

bool tableExists(SQLite::Database& db, const std::string& table) {
    SQLite::Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, table);
    return q.executeStep();
}

bool columnExists(SQLite::Database& db, const std::string& table, const std::string& column) {
    return columnsExist(db, table, {column});
}

bool columnsExist(SQLite::Database& db, const std::string& table, const std::vector<std::string>& columns) {
    std::string list;
    // Names stay unquoted: SQLite reads a double-quoted name that matches no column as a
    // text literal, and the probe would then pass for a missing column.
    for (const auto& column : columns) list += (list.empty() ? "" : ", ") + column;
    try {
        SQLite::Statement probe(db, "SELECT " + list + " FROM " + table + " LIMIT 1");
        // The result is ignored on purpose: an empty table passes too, since a missing name
        // already fails when the statement is compiled.
        probe.executeStep();
        return true;
    } catch (const SQLite::Exception&) {
        // A missing table ends here as well, so false does not tell which name is lacking.
        return false;
    }
}

bool addColumn(SQLite::Database& db, const std::string& table, const std::string& column, const std::string& type) {
    if (columnExists(db, table, column)) return false;
    // The probe fails alike for a missing table, on which ALTER TABLE would raise and fail the
    // whole step.
    if (!tableExists(db, table)) {
        helpersLog()->debug("Table {0} does not exist; column {1} is left to the table's creation.", table, column);
        return false;
    }
    // Existing rows read NULL in the new column unless `type` carries a default.
    db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + type);
    return true;
}

const std::vector<RegisteredStep>& registry() {
// Pastes the number into the function name: ALTRIX_STEP(7) becomes {7, &upgrade7}. A new step
// needs its declaration in steps.h and an entry at the end of this list, which keeps the order
// ascending.
#define ALTRIX_STEP(n) RegisteredStep{n, &upgrade##n}
    static const std::vector<RegisteredStep> steps{
        ALTRIX_STEP(1),  ALTRIX_STEP(2),  ALTRIX_STEP(3),  ALTRIX_STEP(4),  ALTRIX_STEP(5),  ALTRIX_STEP(6),
        ALTRIX_STEP(7),  ALTRIX_STEP(8),  ALTRIX_STEP(9),  ALTRIX_STEP(10), ALTRIX_STEP(11), ALTRIX_STEP(12),
        ALTRIX_STEP(13), ALTRIX_STEP(14), ALTRIX_STEP(15), ALTRIX_STEP(16), ALTRIX_STEP(17), ALTRIX_STEP(18),
        ALTRIX_STEP(19), ALTRIX_STEP(20), ALTRIX_STEP(21), ALTRIX_STEP(22), ALTRIX_STEP(23), ALTRIX_STEP(24),
        ALTRIX_STEP(25), ALTRIX_STEP(26), ALTRIX_STEP(27), ALTRIX_STEP(28), ALTRIX_STEP(29), ALTRIX_STEP(30),
        ALTRIX_STEP(31), ALTRIX_STEP(32), ALTRIX_STEP(33), ALTRIX_STEP(34), ALTRIX_STEP(35), ALTRIX_STEP(36),
        ALTRIX_STEP(37), ALTRIX_STEP(38), ALTRIX_STEP(39), ALTRIX_STEP(40), ALTRIX_STEP(41), ALTRIX_STEP(42),
        ALTRIX_STEP(43), ALTRIX_STEP(44), ALTRIX_STEP(45), ALTRIX_STEP(46), ALTRIX_STEP(47), ALTRIX_STEP(48),
        ALTRIX_STEP(49), ALTRIX_STEP(50),
    };
#undef ALTRIX_STEP
    return steps;
}

}  // namespace morvast::db::migrations
