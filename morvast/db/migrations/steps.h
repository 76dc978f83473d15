#pragma once
// The saved-data upgrade steps and the helpers they share. Only the migration driver and the
// tests include this header.

#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace morvast::db::migrations {

// One upgrade step: turns a file of version N-1 into a file of version N.
using Step = void (*)(SQLite::Database&);

struct RegisteredStep {
    int number;
    Step upgrade;
};

// Every step, in ascending number order.
const std::vector<RegisteredStep>& registry();

// One row of an item conversion table: the replacement and the identifiers it replaces.
struct ConversionRow {
    int replacement;
    std::vector<int> retired;
};
using ConversionTable = std::vector<ConversionRow>;

// A column that a conversion updates.
struct ItemColumn {
    const char* table;
    const char* column;
};

// The item columns most conversions rewrite: fitted modules and cargo.
inline const std::vector<ItemColumn> modulesAndCargo{{"modules", "itemID"}, {"cargo", "itemID"}};

// The conversion tables of the steps that hold one.
const ConversionTable& conversions(int step);

// Sets each row's replacement in place of its retired identifiers, one update per retired
// identifier and column, in table order and then column order.
void convertItems(SQLite::Database& db, const ConversionTable& table, const std::vector<ItemColumn>& columns);

bool tableExists(SQLite::Database& db, const std::string& table);

// The column probe: selects the column from the table, one row at most; true when that works.
bool columnExists(SQLite::Database& db, const std::string& table, const std::string& column);
// The same probe over several columns at once.
bool columnsExist(SQLite::Database& db, const std::string& table, const std::vector<std::string>& columns);

// Adds `column` with the declared `type` when the probe fails. A table that does not exist
// (dropped by an earlier step of the same run; it comes back with the current layout once the
// run is over) is passed over. True only when the column was added.
bool addColumn(SQLite::Database& db, const std::string& table, const std::string& column, const std::string& type);


// Step 25's tables: old subsystem (or retired item) to its one replacement, in table order,
// and the configuration look-up by the five old subsystems of one fit (empty when the set is
// not a configuration).
struct SingleConversion {
    int from;
    int to;
};
const std::vector<SingleConversion>& subsystemSingleConversions();
std::vector<int> subsystemConfiguration(std::vector<int> oldSubsystems);

// The names of the formerly stored built-in profiles that step 35 deletes.
const std::vector<const char*>& builtinDamagePatternNames();
const std::vector<const char*>& builtinTargetProfileNames();

#define ALTRIX_DECLARE_STEP(n) void upgrade##n(SQLite::Database& db);
ALTRIX_DECLARE_STEP(1) ALTRIX_DECLARE_STEP(2) ALTRIX_DECLARE_STEP(3) ALTRIX_DECLARE_STEP(4)
ALTRIX_DECLARE_STEP(5) ALTRIX_DECLARE_STEP(6) ALTRIX_DECLARE_STEP(7) ALTRIX_DECLARE_STEP(8)
ALTRIX_DECLARE_STEP(9) ALTRIX_DECLARE_STEP(10) ALTRIX_DECLARE_STEP(11) ALTRIX_DECLARE_STEP(12)
ALTRIX_DECLARE_STEP(13) ALTRIX_DECLARE_STEP(14) ALTRIX_DECLARE_STEP(15) ALTRIX_DECLARE_STEP(16)
ALTRIX_DECLARE_STEP(17) ALTRIX_DECLARE_STEP(18) ALTRIX_DECLARE_STEP(19) ALTRIX_DECLARE_STEP(20)
ALTRIX_DECLARE_STEP(21) ALTRIX_DECLARE_STEP(22) ALTRIX_DECLARE_STEP(23) ALTRIX_DECLARE_STEP(24)
ALTRIX_DECLARE_STEP(25) ALTRIX_DECLARE_STEP(26) ALTRIX_DECLARE_STEP(27) ALTRIX_DECLARE_STEP(28)
ALTRIX_DECLARE_STEP(29) ALTRIX_DECLARE_STEP(30) ALTRIX_DECLARE_STEP(31) ALTRIX_DECLARE_STEP(32)
ALTRIX_DECLARE_STEP(33) ALTRIX_DECLARE_STEP(34) ALTRIX_DECLARE_STEP(35) ALTRIX_DECLARE_STEP(36)
ALTRIX_DECLARE_STEP(37) ALTRIX_DECLARE_STEP(38) ALTRIX_DECLARE_STEP(39) ALTRIX_DECLARE_STEP(40)
ALTRIX_DECLARE_STEP(41) ALTRIX_DECLARE_STEP(42) ALTRIX_DECLARE_STEP(43) ALTRIX_DECLARE_STEP(44)
ALTRIX_DECLARE_STEP(45) ALTRIX_DECLARE_STEP(46) ALTRIX_DECLARE_STEP(47) ALTRIX_DECLARE_STEP(48)
ALTRIX_DECLARE_STEP(49) ALTRIX_DECLARE_STEP(50)
#undef ALTRIX_DECLARE_STEP

}  // namespace morvast::db::migrations
