#pragma once
// Start-up repairs of the saved data: rows left inconsistent by older releases or interrupted
// writes are found and fixed with plain SQL on the saved-data connection, outside the
// saved-data session. Findings go to the log only; a failing statement is logged and ends the
// current repair, never the start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace SQLite { class Database; }

namespace morvast::db {

class DatabaseCleanup {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

    struct Result {
        std::vector<std::vector<Value>> rows;
        int changes = 0;  // rows deleted or changed by a writing statement
        // The first column of the first row as a whole number (0 when there is none).
        std::int64_t scalar() const;
    };

    // Runs one statement with its bound parameters. When the database reports an error, logs
    // "Failed to connect to database or error executing query:\n<statement>" and answers none.
    static std::optional<Result> ExecuteSQLQuery(SQLite::Database& db, const std::string& sql,
                                                 const std::vector<Value>& params = {});

    // The eight repairs, in the order start-up runs them.
    static void OrphanedCharacterSkills(SQLite::Database& db);
    static void OrphanedFitCharacterIDs(SQLite::Database& db);
    // Fits with no stored pattern use a built-in one; with no stored "Uniform" pattern they
    // stay so and the repair logs that at debug level. Only a fit naming a pattern that is
    // gone makes the missing "Uniform" an error.
    static void OrphanedFitDamagePatterns(SQLite::Database& db);
    static void NullDamagePatternNames(SQLite::Database& db);
    static void NullTargetResistNames(SQLite::Database& db);
    static void OrphanedFitIDItemID(SQLite::Database& db);
    static void NullDamageTargetPatternValues(SQLite::Database& db);
    static void DuplicateSelectedAmmoName(SQLite::Database& db);
};

}  // namespace morvast::db
