/*
 * Finds inconsistent saved rows with counting queries and repairs them by deleting rows, zeroing
 * amounts or pointing fits at a fallback record. Every statement goes through ExecuteSQLQuery,
 * which turns a database exception into a log entry and an empty optional, so callers must test
 * the result before using it. Most repairs build one condition and use it for both the count and
 * the fix through countAndFix, while those for fit references use reassignFits.
 */
#include "morvast/db/saveddata/databaseRepairer.h"

#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

namespace morvast::db {
namespace {

auto databaseRepairerLog() {
    static auto logger = altrix::logging::get("morvast.db.saveddata.databaseRepairer");
    return logger;
}

void logCleaned(const DatabaseCleanup::Result& result) {
    databaseRepairerLog()->error("Database corruption found. Cleaning up {0} records.", result.changes);
}

// Counts with `countSql`; when rows are found, runs `fixSql` and logs how many it changed.
// False when the counting statement failed.
bool countAndFix(SQLite::Database& db, const std::string& countSql, const std::string& fixSql) {
    auto count = DatabaseCleanup::ExecuteSQLQuery(db, countSql);
    if (!count) return false;
    // The fix runs only when something was counted, so consistent data is not written to. A failed
    // fix still returns true: ExecuteSQLQuery has logged it, and a caller's loop goes on to its
    // next table or column.
    if (count->scalar() > 0)
        if (auto fixed = DatabaseCleanup::ExecuteSQLQuery(db, fixSql)) logCleaned(*fixed);
    return true;
}

// Points every fit matched by `where` at the one stored row of `table` named `name`. When
// there is no such row, that is an error, unless `unsetIsFine` and every matched fit merely has
// no reference in `column` at all (how fits using a built-in record are stored).
void reassignFits(SQLite::Database& db, const std::string& column, const std::string& where,
                  const std::string& table, const std::string& name, const char* missingMessage,
                  const char* duplicateMessage, bool unsetIsFine = false) {
    // COUNT(*) counts all matched fits, but COUNT(column) skips nulls. Fits holding null, null and
    // 7 give 3 and 1: one of them names a record that is gone, which makes a missing fallback an
    // error even with unsetIsFine.
    auto count = DatabaseCleanup::ExecuteSQLQuery(db, "SELECT COUNT(*), COUNT(" + column + ") FROM fits WHERE " + where);
    if (!count || count->scalar() == 0) return;
    auto found = DatabaseCleanup::ExecuteSQLQuery(db, "SELECT ID FROM " + table + " WHERE name = ?", {name});
    if (!found) return;
    if (found->rows.empty()) {
        // The front row exists because scalar() was not 0 above, and a COUNT is an integer in
        // SQLite, so std::get cannot throw here.
        const bool onlyUnset = std::get<std::int64_t>(count->rows.front()[1]) == 0;
        databaseRepairerLog()->log(unsetIsFine && onlyUnset ? spdlog::level::debug : spdlog::level::err, missingMessage);
        return;
    }
    if (found->rows.size() > 1) {
        databaseRepairerLog()->error(duplicateMessage);
        return;
    }
    // The found ID is bound as the only parameter, so `where` must not contain placeholders of its
    // own.
    if (auto fixed = DatabaseCleanup::ExecuteSQLQuery(db, "UPDATE fits SET " + column + " = ? WHERE " + where,
                                                      {found->rows.front().front()}))
        logCleaned(*fixed);
}

}  // namespace

// Text and null count as 0, and a fraction is cut off, so 2.9 gives 2. Callers compare the result
// with 0 or 1, which makes an empty result read as nothing found.
std::int64_t DatabaseCleanup::Result::scalar() const {
    if (rows.empty() || rows.front().empty()) return 0;
    const auto& v = rows.front().front();
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

std::optional<DatabaseCleanup::Result> DatabaseCleanup::ExecuteSQLQuery(SQLite::Database& db, const std::string& sql,
                                                                        const std::vector<Value>& params) {
    try {
        SQLite::Statement statement(db, sql);
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, the vector from 0.
            const int index = static_cast<int>(i) + 1;
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    // monostate stands for SQL null, and bind with only an index binds null.
                    if constexpr (std::is_same_v<T, std::monostate>)
                        statement.bind(index);
                    else
                        statement.bind(index, value);
                },
                params[i]);
        }
        Result result;
        const int columns = statement.getColumnCount();
        while (statement.executeStep()) {
            std::vector<Value> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                auto column = statement.getColumn(c);
                // The stored type of each value decides the variant member, not the column's
                // declaration. Anything that is not an integer, float or null, blobs included, is
                // read as a string.
                if (column.isInteger())
                    row.emplace_back(column.getInt64());
                else if (column.isFloat())
                    row.emplace_back(column.getDouble());
                else if (column.isNull())
                    row.emplace_back(std::monostate{});
                else
                    row.emplace_back(column.getString());
            }
            result.rows.push_back(std::move(row));
        }
        // A statement without result columns is a writing one here. For a SELECT, getChanges would
        // still report the count of an earlier write, so 0 is stored instead.
        result.changes = columns == 0 ? db.getChanges() : 0;
        return result;
    } catch (const SQLite::Exception&) {
        databaseRepairerLog()->error("Failed to connect to database or error executing query:\n{0}", sql);
        return std::nullopt;
    }
}

void DatabaseCleanup::OrphanedCharacterSkills(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for character skills.");
    const std::string where = "characterID NOT IN (SELECT ID FROM characters)";
    countAndFix(db, "SELECT COUNT(*) FROM characterSkills WHERE " + where, "DELETE FROM characterSkills WHERE " + where);
}

void DatabaseCleanup::OrphanedFitCharacterIDs(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for orphaned characters attached to fits.");
    // IS NULL has to be spelled out: in SQL, null NOT IN a list with entries is not true, so fits
    // without a character would be passed over.
    reassignFits(db, "characterID", "characterID IS NULL OR characterID NOT IN (SELECT ID FROM characters)",
                 "characters", "All 5", "Missing 'All 5' character.", "More than one 'All 5' character found.");
}

void DatabaseCleanup::OrphanedFitDamagePatterns(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for orphaned damage patterns attached to fits.");
    reassignFits(db, "damagePatternID",
                 "damagePatternID IS NULL OR damagePatternID NOT IN (SELECT ID FROM damagePatterns)", "damagePatterns",
                 "Uniform", "Missing uniform damage pattern.", "More than one uniform damage pattern found.",
                 true);  // fits without a stored pattern use a built-in one: nothing is wrong with them
}

// The row is deleted rather than renamed, and an empty name is treated like a null one.
void DatabaseCleanup::NullDamagePatternNames(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for missing damage pattern names.");
    const std::string where = "name IS NULL OR name = ''";
    countAndFix(db, "SELECT COUNT(*) FROM damagePatterns WHERE " + where, "DELETE FROM damagePatterns WHERE " + where);
}

void DatabaseCleanup::NullTargetResistNames(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for missing target resist names.");
    const std::string where = "name IS NULL OR name = ''";
    countAndFix(db, "SELECT COUNT(*) FROM targetResists WHERE " + where, "DELETE FROM targetResists WHERE " + where);
}

// A row is removed when it lacks its fit, or, outside modules, its item. If counting fails for one
// table, the remaining tables are skipped, modules included.
void DatabaseCleanup::OrphanedFitIDItemID(SQLite::Database& db) {
    const std::string noFit = "fitID IS NULL OR fitID = '' OR fitID = '0'";
    for (const char* table : {"drones", "cargo", "fighters"}) {
        databaseRepairerLog()->debug("Running database cleanup for orphaned {0} items.", table);
        const std::string where = "itemID IS NULL OR itemID = '' OR itemID = '0' OR " + noFit;
        if (!countAndFix(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + where,
                         std::string("DELETE FROM ") + table + " WHERE " + where))
            return;
    }
    // A module without an item is an empty slot and stays.
    databaseRepairerLog()->debug("Running database cleanup for orphaned {0} items.", "modules");
    // A null itemID does not satisfy this comparison, so an empty slot is matched only when its
    // fit reference is missing.
    const std::string where = "itemID = '0' OR " + noFit;
    countAndFix(db, "SELECT COUNT(*) FROM modules WHERE " + where, "DELETE FROM modules WHERE " + where);
}

// Goes through four columns in each of two tables, building names such as "thermalAmount" from
// "thermal". The rows are kept and only the missing amount becomes 0.
void DatabaseCleanup::NullDamageTargetPatternValues(SQLite::Database& db) {
    for (const char* table : {"damagePatterns", "targetResists"})
        for (const char* type : {"em", "thermal", "kinetic", "explosive"}) {
            databaseRepairerLog()->debug("Running database cleanup for null {0} values. ({1})", table, type);
            const std::string column = std::string(type) + "Amount";
            const std::string where = column + " IS NULL OR " + column + " = ''";
            if (!countAndFix(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + where,
                             std::string("UPDATE ") + table + " SET " + column + " = 0 WHERE " + where))
                return;
        }
}

void DatabaseCleanup::DuplicateSelectedAmmoName(SQLite::Database& db) {
    databaseRepairerLog()->debug("Running database cleanup for duplicated selected ammo profiles.");
    auto count = ExecuteSQLQuery(db, "SELECT COUNT(*) FROM damagePatterns WHERE name = 'Selected Ammo'");
    // A single row is normal and stays. From two on, all of them are deleted, not just the
    // surplus.
    if (!count || count->scalar() <= 1) return;
    if (auto fixed = ExecuteSQLQuery(db, "DELETE FROM damagePatterns WHERE name = 'Selected Ammo'")) logCleaned(*fixed);
}

}  // namespace morvast::db
