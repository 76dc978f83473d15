#pragma once
// What the saved data holds for one fit, as sorted text lines: its own row and every row of
// its modules, drones, fighters, cargo, implants, boosters, projected and command links (with
// their mutated values, abilities and side effects folded in). Row identifiers and time stamps
// are left out, so a row deleted and written again compares equal when its content is.

#include "morvast/db/db.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace altrix::test {

namespace savedrows_detail {
inline std::string columns(SQLite::Statement& query, int from) {
    std::string out;
    for (int i = from; i < query.getColumnCount(); ++i) {
        if (i > from) out += "|";
        auto column = query.getColumn(i);
        out += column.isNull() ? std::string("NULL") : column.getString();
    }
    return out;
}

// Each row's columns after the first, with " {children}" when `children` is given: the first
// column is the parent identifier the child query is bound to.
inline void collect(std::vector<std::string>& out, SQLite::Database& db, const std::string& table,
                    const std::string& sql, int fitID, const char* children = nullptr) {
    SQLite::Statement query(db, sql);
    query.bind(1, fitID);
    while (query.executeStep()) {
        std::string line = table + ": " + columns(query, 1);
        if (children) {
            SQLite::Statement child(db, children);
            child.bind(1, query.getColumn(0).getInt64());
            std::string sub;
            while (child.executeStep()) sub += (sub.empty() ? "" : ", ") + columns(child, 0);
            line += " {" + sub + "}";
        }
        out.push_back(std::move(line));
    }
}
}  // namespace savedrows_detail

// The committed and flushed rows of the fit, sorted.
inline std::vector<std::string> savedRows(int fitID) {
    using savedrows_detail::collect;
    std::lock_guard lock(morvast::db::sd_lock());
    auto& db = morvast::db::saveddata_session().db();
    std::vector<std::string> out;
    collect(out, db, "fit",
            "SELECT ID, shipID, name, characterID, damagePatternID, builtinDamagePatternID, booster, targetResistsID, "
            "builtinTargetResistsID, modeID, implantLocation, notes, ignoreRestrictions, systemSecurity, pilotSecurity "
            "FROM fits WHERE ID = ?",
            fitID);
    collect(out, db, "module",
            "SELECT ID, itemID, baseItemID, mutaplasmidID, dummySlot, chargeID, state, projected, position, spoolType, "
            "spoolAmount, projectionRange FROM modules WHERE fitID = ?",
            fitID, "SELECT attrID, value FROM mutators WHERE moduleID = ? ORDER BY attrID");
    collect(out, db, "drone",
            "SELECT groupID, itemID, baseItemID, mutaplasmidID, amount, amountActive, projected, projectionRange "
            "FROM drones WHERE fitID = ?",
            fitID, "SELECT attrID, value FROM mutatorsDrones WHERE groupID = ? ORDER BY attrID");
    collect(out, db, "fighter",
            "SELECT groupID, itemID, active, amount, projected, projectionRange FROM fighters WHERE fitID = ?", fitID,
            "SELECT effectID, active FROM fightersAbilities WHERE groupID = ? ORDER BY effectID");
    collect(out, db, "cargo", "SELECT ID, itemID, amount FROM cargo WHERE fitID = ?", fitID);
    collect(out, db, "booster", "SELECT ID, itemID, active FROM boosters WHERE fitID = ?", fitID,
            "SELECT effectID, active FROM boosterSideEffects WHERE boosterID = ? ORDER BY effectID");
    collect(out, db, "implant",
            "SELECT i.ID, i.itemID, i.active FROM implants i JOIN fitImplants f ON f.implantID = i.ID "
            "WHERE f.fitID = ?",
            fitID);
    collect(out, db, "projected",
            "SELECT sourceID, sourceID, amount, active, projectionRange FROM projectedFits WHERE victimID = ?", fitID);
    collect(out, db, "command", "SELECT boosterID, boosterID, active FROM commandFits WHERE boostedID = ?", fitID);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace altrix::test
