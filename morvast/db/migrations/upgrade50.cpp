// Saved-data upgrade step 50: drone stacks and fighter squadrons keep their place in the fit's
// lists, as modules do. Rows written before have none and load after the placed ones, in the
// order they were added.

#include "morvast/db/migrations/steps.h"

namespace morvast::db::migrations {

void upgrade50(SQLite::Database& db) {
    addColumn(db, "drones", "position", "INTEGER");
    addColumn(db, "fighters", "position", "INTEGER");
}

}  // namespace morvast::db::migrations
