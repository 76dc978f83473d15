// Saved-data upgrade steps 1 to 24 (step 25 has a file of its own).

#include "morvast/db/migrations/steps.h"
#include "morvast/db/savedRow.h"

#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <optional>

namespace morvast::db::migrations {
namespace {

auto upgrades01to24Log() {
    static auto logger = altrix::logging::get("morvast.db.migrations");
    return logger;
}


}  // namespace

void upgrade1(SQLite::Database& db) {
    addColumn(db, "fits", "targetResistsID", "INTEGER");
    convertItems(db, conversions(1), modulesAndCargo);
}

void upgrade2(SQLite::Database& db) {
    // The two character columns are probed together; each is added only when missing, so a
    // file that somehow holds just one of them still upgrades.
    if (!columnsExist(db, "characters", {"defaultChar", "chars"})) {
        addColumn(db, "characters", "defaultChar", "INTEGER");
        addColumn(db, "characters", "chars", "VARCHAR");
    }
    // No UPDATE follows, so fits saved earlier hold NULL here, unlike the columns of steps 13 and
    // 24.
    addColumn(db, "fits", "booster", "BOOLEAN");
}

void upgrade3(SQLite::Database& db) { addColumn(db, "fits", "modeID", "INTEGER"); }

// Steps 8, 11, 12 and 18 work the same way and differ only in the conversion table they pass.
void upgrade4(SQLite::Database& db) { convertItems(db, conversions(4), modulesAndCargo); }

// A pattern whose name is NULL stays, because LIKE on NULL is not true.
void upgrade5(SQLite::Database& db) { db.exec("DELETE FROM damagePatterns WHERE name LIKE ''"); }

void upgrade6(SQLite::Database& db) {
    // LIKE ignores the case of ASCII letters, so 'uniform' goes too. Whatever pattern holds ID 1
    // is deleted under any name, which frees that ID for the insert below.
    db.exec("DELETE FROM damagePatterns WHERE name LIKE 'Uniform' OR ID = 1");
    db.exec("INSERT INTO damagePatterns (ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, ownerID) "
            "VALUES (1, 'Uniform', 25, 25, 25, 25, NULL)");
}

// This table holds hulls, so it is applied to the fits' ship column and not to modules or cargo.
void upgrade7(SQLite::Database& db) { convertItems(db, conversions(7), {{"fits", "shipID"}}); }

void upgrade8(SQLite::Database& db) { convertItems(db, conversions(8), modulesAndCargo); }

void upgrade9(SQLite::Database& db) {
    // Rebuilt without its old unique constraint; columns beyond these four are not kept.
    db.exec("CREATE TABLE boostersTemp (\n"
            "  ID INTEGER NOT NULL,\n"
            "  itemID INTEGER,\n"
            "  fitID INTEGER NOT NULL,\n"
            "  active BOOLEAN,\n"
            "  PRIMARY KEY (ID),\n"
            "  FOREIGN KEY (fitID) REFERENCES fits (ID)\n"
            ")");
    // The IDs are carried over unchanged. The copy must come before the drop, and the drop before
    // the rename, which needs the name `boosters` to be free.
    db.exec("INSERT INTO boostersTemp (ID, itemID, fitID, active) SELECT ID, itemID, fitID, active FROM boosters");
    db.exec("DROP TABLE boosters");
    db.exec("ALTER TABLE boostersTemp RENAME TO boosters");
}

void upgrade10(SQLite::Database& db) {
    // The values are set only when the column was really added; a file that already has it keeps
    // its own active flags and amounts. Otherwise each projected fit becomes active with an amount
    // of 1, whatever amount it had.
    if (addColumn(db, "projectedFits", "active", "BOOLEAN")) {
        db.exec("UPDATE projectedFits SET active = 1");
        db.exec("UPDATE projectedFits SET amount = 1");
    }
}

void upgrade11(SQLite::Database& db) { convertItems(db, conversions(11), modulesAndCargo); }

void upgrade12(SQLite::Database& db) { convertItems(db, conversions(12), modulesAndCargo); }

void upgrade13(SQLite::Database& db) {
    // Fills the NULLs that the new column starts with; a file that already had the column keeps
    // its stored choices.
    if (addColumn(db, "fits", "implantLocation", "INTEGER")) db.exec("UPDATE fits SET implantLocation = 0");
}

// The missing `active` column marks the first layout. The table check comes first because the
// column probe also fails when there is no table. After the drop, later steps that add columns to
// fighters pass it over through addColumn.
void upgrade14(SQLite::Database& db) {
    // Fighters of the first layout cannot be read any more: both tables go and come back
    // empty with the current layout.
    if (tableExists(db, "fighters") && !columnExists(db, "fighters", "active")) {
        db.exec("DROP TABLE fighters");
        db.exec("DROP TABLE IF EXISTS fightersAbilities");
    }
}

void upgrade15(SQLite::Database& db) {
    // Structures cannot receive projected modules.
    db.exec("DELETE FROM modules WHERE projected = 1 AND fitID IN "
            "(SELECT ID FROM fits WHERE shipID IN (35832, 35833, 35834, 40340))");
}

void upgrade16(SQLite::Database& db) { addColumn(db, "fits", "notes", "VARCHAR"); }

// Each row read is the member followed by its squad, wing and gang leaders. For member 7 with
// squad leader 4, no wing leader and gang leader 2, the links 4 -> 7 and 2 -> 7 are written. The
// joins are inner, so a member whose squad has no wing, or whose wing has no gang, yields no row.
void upgrade17(SQLite::Database& db) {
    // Fleet boosts become command-fit links: every squad, wing and gang leader boosts the member.
    std::vector<std::array<std::optional<std::int64_t>, 4>> rows;
    // All rows are gathered before anything is written, so the reading statement is finished by
    // the time the inserts start.
    try {
        SQLite::Statement q(db,
                            "SELECT sm.memberID, s.leaderID, w.leaderID, g.leaderID FROM squadmembers sm "
                            "JOIN squads s ON sm.squadID = s.ID "
                            "JOIN wings w ON s.wingID = w.ID "
                            "JOIN gangs g ON w.gangID = g.ID");
        while (q.executeStep()) {
            std::array<std::optional<std::int64_t>, 4> row;
            // A leader may be NULL; it stays an empty optional, so that it is not mistaken for fit
            // 0.
            for (int i = 0; i < 4; ++i)
                if (!q.getColumn(i).isNull()) row[i] = q.getColumn(i).getInt64();
            rows.push_back(row);
        }
    } catch (const SQLite::Exception& e) {
        upgrades01to24Log()->debug("No fleet boosts to convert: {0}", e.what());
        // A file without the fleet tables fails when the query is compiled. Returning normally
        // lets the step count as done instead of stopping the upgrade.
        return;
    }
    // A commandFits table of an older layout has no created column yet; the link still goes in.
    bool stamped = columnExists(db, "commandFits", "created");
    const std::string sql = stamped ? "INSERT INTO commandFits (boosterID, boostedID, active, created) VALUES (?, ?, 1, ?)"
                                    : "INSERT INTO commandFits (boosterID, boostedID, active) VALUES (?, ?, 1)";
    for (const auto& row : rows) {
        if (!row[0]) continue;
        for (int leader = 1; leader <= 3; ++leader) {
            if (!row[leader]) continue;
            // Each insert has its own handler, so a link the table refuses is skipped while the
            // others still go in.
            try {
                SQLite::Statement insert(db, sql);
                insert.bind(1, *row[leader]);
                insert.bind(2, *row[0]);
                // Only the longer statement has a third placeholder; binding it on the shorter one
                // would raise.
                if (stamped) insert.bind(3, db::timestampNow());
                insert.exec();
            } catch (const SQLite::Exception& e) {
                upgrades01to24Log()->debug("Command link {0} -> {1} passed over: {2}", *row[leader], *row[0], e.what());
            }
        }
    }
}

void upgrade18(SQLite::Database& db) { convertItems(db, conversions(18), modulesAndCargo); }

void upgrade19(SQLite::Database& db) {
    // A link goes when either of its ends names no existing fit. Step 17 copies the leader and
    // member IDs without checking them against fits, so this has to run after it.
    db.exec("DELETE FROM commandFits WHERE boosterID NOT IN (SELECT ID FROM fits) "
            "OR boostedID NOT IN (SELECT ID FROM fits)");
}

void upgrade20(SQLite::Database& db) { addColumn(db, "characters", "alphaCloneID", "INTEGER"); }

void upgrade21(SQLite::Database& db) {
    // A partly active stack becomes fully active: 2 active of 5 turns into 5 of 5. Stacks with 0
    // active stay inactive.
    db.exec("UPDATE drones SET amountActive = amount WHERE amountActive > 0 AND amountActive != amount");
}

void upgrade22(SQLite::Database& db) {
    static const char* const tables[] = {"boosters",      "cargo",   "characters",  "damagePatterns", "drones",
                                         "fighters",      "fits",    "projectedFits", "commandFits",  "implants",
                                         "implantSets",   "modules", "overrides",   "characterSkills", "targetResists"};
    // A listed table that is absent, such as fighters after step 14 dropped it, is passed over by
    // addColumn. Existing rows keep NULL in both columns, as their real times are not known.
    for (const char* table : tables) {
        addColumn(db, table, "created", "DATETIME");
        addColumn(db, table, "modified", "DATETIME");
    }
}

void upgrade23(SQLite::Database& db) { addColumn(db, "characters", "secStatus", "FLOAT"); }

void upgrade24(SQLite::Database& db) {
    // Only a newly added column is filled with 0, so a choice already stored in the file survives.
    if (addColumn(db, "fits", "ignoreRestrictions", "BOOLEAN")) db.exec("UPDATE fits SET ignoreRestrictions = 0");
}

}  // namespace morvast::db::migrations
