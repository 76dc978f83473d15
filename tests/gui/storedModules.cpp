/*
 * Reads a fit's module rows straight from the saved-data database into plain values that tests can
 * compare and print.
 */
#include "tests/gui/storedModules.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

namespace altrix::test {

std::ostream& operator<<(std::ostream& out, const ModuleRow& row) {
    return out << row.position << " " << row.name << " state " << static_cast<int>(row.state);
}

std::vector<ModuleRow> storedRows(int fitID) {
    // Held until return, so no other holder of this lock can write between the commit and the last
    // row read.
    std::lock_guard lock(morvast::db::sd_lock());
    morvast::db::commit();
    // Empty slots are skipped, so positions can have gaps: with slots 0 and 2 filled, two rows
    // come back, positioned 0 and 2.
    SQLite::Statement query(morvast::db::saveddata_session().db(),
                            "SELECT position, itemID, state FROM modules "
                            "WHERE fitID = ? AND projected = 0 AND itemID IS NOT NULL ORDER BY position");
    query.bind(1, fitID);
    std::vector<ModuleRow> rows;
    while (query.executeStep()) {
        auto item = morvast::db::getItem(query.getColumn(1).getInt());
        // An item the lookup doesn't find keeps its row, named "?".
        rows.push_back({query.getColumn(0).getInt(), item ? item->name : std::string("?"),
                        static_cast<morvast::FittingModuleState>(query.getColumn(2).getInt())});
    }
    return rows;
}

}  // namespace altrix::test
