/*
 * Rebuilds a fit from its stored row and the rows of its modules, drones, fighters, cargo,
 * boosters and implants. loadStoredFit makes the fit first, then runs one reader per table on the
 * same connection. Each reader turns rows into objects, adds them to the fit and notes the IDs of
 * those that got in. That set goes to db::loadedMembers and is emptied before the next reader
 * starts, so a skipped row is simply absent from it. The readers need the fit's ID to be set, as
 * they bind it into their queries.
 */
#include "morvast/saveddata/fitLoader.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/trackedRow.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <set>
#include <stdexcept>
#include <utility>

namespace morvast {
namespace {

auto fitLoaderLog() { return altrix::logging::get("morvast.saveddata.fitLoader"); }

// Keeps a stored NULL apart from a real 0, which getInt alone would not do, since SQLite reads
// NULL as 0.
std::optional<int> optInt(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getInt();
}
std::optional<double> optReal(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getDouble();
}
std::optional<std::string> optText(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

// The game item of a content row, or none (logged) when the game data lacks it.
std::shared_ptr<const gamedata::Item> itemOf(int typeID) {
    auto item = db::getItem(typeID);
    if (!item) fitLoaderLog()->error("Item (id: {0}) does not exist", typeID);
    return item;
}

// Each reader's statements are prepared once per saved-data connection and used again at every
// later load (db::reusedStatement): preparing them costs more than reading a small fit's rows.
void loadModules(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    // Own modules sort before projected ones, rows without a position come after those with one,
    // and the ID settles ties, so the load order is the same each time.
    auto q = db::reusedStatement(db,
                                 "SELECT ID, itemID, dummySlot, chargeID, state, projected, position, spoolType, "
                                 "spoolAmount, projectionRange, created, modified, baseItemID, mutaplasmidID FROM modules "
                                 "WHERE fitID = ? ORDER BY projected, position IS NULL, position, ID");
    // One statement serves all modules of the fit; it is bound anew for each mutated one.
    auto mutators = db::reusedStatement(db,
                                        "SELECT attrID, value, created, modified FROM mutators WHERE moduleID = ? "
                                        "ORDER BY attrID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        const int id = q->getColumn(0).getInt();
        const bool projected = q->getColumn(5).getInt() != 0;
        std::shared_ptr<Module> module;
        if (q->getColumn(1).isNull()) {
            // A row without an item stands for an empty slot. A missing dummySlot is tried as -1,
            // and the row is skipped when the number maps to no slot or the row is projected.
            auto slot = fromInt<FittingSlot>(q->getColumn(2).isNull() ? -1 : q->getColumn(2).getInt());
            if (!slot || projected) continue;
            module = Module::buildEmpty(*slot);
        } else {
            auto item = itemOf(q->getColumn(1).getInt());
            if (!item) continue;
            std::vector<MutatorRow> rows;
            const auto baseItemID = optInt(q->getColumn(12));
            // Only a row with a base item has its mutators read; for others fromStored gets an
            // empty list.
            if (baseItemID) {
                mutators->bind(1, id);
                while (mutators->executeStep())
                    rows.push_back({mutators->getColumn(0).getInt(), mutators->getColumn(1).getDouble(),
                                    optText(mutators->getColumn(2)), optText(mutators->getColumn(3))});
                // SQLite refuses to bind a statement that has been stepped and not reset, so
                // without this the next mutated module would fail at its bind.
                mutators->reset();
            }
            // The assignment inside the condition is intended: a null result skips the row, and
            // its ID never reaches the set.
            if (!(module = Module::fromStored(item, baseItemID, optInt(q->getColumn(13)), rows))) continue;
            if (!q->getColumn(3).isNull()) {
                const int chargeID = q->getColumn(3).getInt();
                auto charge = itemOf(chargeID);
                // This flag hides the set of the same name until the charge block ends; the insert
                // at the foot of the loop uses the set again.
                bool loaded = false;
                // setCharge can refuse by returning false or by throwing invalid_argument. Both
                // leave the flag false, so a bad charge costs the module its charge but not its
                // place in the fit.
                try {
                    loaded = charge && module->setCharge(charge);
                } catch (const std::invalid_argument&) {
                }
                // A charge missing from the game data was already logged by itemOf, so only one
                // that exists but was refused is reported here.
                if (charge && !loaded) fitLoaderLog()->error("Item (id: {0}) is not a Charge", chargeID);
                // The stored charge stays in the row for a game data that has it again.
                if (!loaded) module->keepUnloadedCharge(chargeID);
            }
            // A stored number that matches no state is ignored and the module keeps the state it
            // has.
            if (auto state = fromInt<FittingModuleState>(q->getColumn(4).getInt())) module->setState(*state);
        }
        // From here on empty slots and fitted modules are treated alike.
        module->ID = id;
        if (auto spool = optInt(q->getColumn(7))) module->spoolType = fromInt<SpoolType>(*spool);
        module->spoolAmount = optReal(q->getColumn(8));
        module->projectionRange = optReal(q->getColumn(9));
        module->created = optText(q->getColumn(10));
        module->modified = optText(q->getColumn(11));
        module->setOwner(&fit);
        if (projected) {
            module->setProjected(true);
            fit.projectedModules.append(module);
        } else {
            // The position is set after the append so that the stored number is the one that
            // stays. With rows at 0, 1 and 2 where row 1 fails to load, the last module is second
            // in the list but still has position 2.
            fit.modules.appendIgnoreEmpty(module);
            // The stored place, kept also where a row before it did not load.
            module->setPosition(optInt(q->getColumn(6)));
        }
        // Reached only by rows that went into one of the two lists; each skip above leaves the
        // loop body earlier.
        loaded.insert(id);
    }
}

// Puts a stack into the fit's own or projected list; false (logged, row kept) when the list
// would refuse it.
template <class Record, class Own, class Projected>
bool place(Fit& fit, const std::shared_ptr<Record>& record, bool projected, Own&& own, Projected&& proj) {
    // The callers pass the add calls as lambdas because the fit's methods are named differently
    // for drones and fighters. Own records are added without any test.
    if (!projected) {
        own(record);
        return true;
    }
    // The flag is raised before the effect test and lowered again on refusal, so a refused record
    // is not left marked as projected. The false result keeps its ID out of the caller's set.
    record->setProjected(true);
    if (!record->hasProjectedEffect()) {
        record->setProjected(false);
        fitLoaderLog()->warn("{0} has no projected effect and is left out of {1}", record->repr(), fit.repr());
        return false;
    }
    proj(record);
    return true;
}

// NULL counts as false and any non-zero number as true.
bool flag(const SQLite::Column& c) { return !c.isNull() && c.getInt() != 0; }

void loadDrones(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    // Own and projected drones come mixed in position order, unlike modules; place() sends each to
    // its list.
    auto q = db::reusedStatement(db,
                                 "SELECT groupID, itemID, baseItemID, mutaplasmidID, amount, amountActive, projected, "
                                 "projectionRange, created, modified FROM drones WHERE fitID = ? "
                                 "ORDER BY position IS NULL, position, groupID");
    auto mutators = db::reusedStatement(db,
                                        "SELECT attrID, value, created, modified FROM mutatorsDrones WHERE groupID = ? "
                                        "ORDER BY attrID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        DroneRow row;
        row.ID = q->getColumn(0).getInt();
        row.itemID = q->getColumn(1).getInt();
        row.baseItemID = optInt(q->getColumn(2));
        row.mutaplasmidID = optInt(q->getColumn(3));
        row.amount = q->getColumn(4).getInt();
        row.amountActive = q->getColumn(5).getInt();
        row.projected = flag(q->getColumn(6));
        row.projectionRange = optReal(q->getColumn(7));
        row.created = optText(q->getColumn(8));
        row.modified = optText(q->getColumn(9));
        std::vector<MutatorRow> rows;
        // Resetting before the bind ends the previous drone's run, and on the first row also
        // whatever state an earlier load left in this reused statement.
        mutators->reset();
        mutators->bind(1, row.ID);
        while (mutators->executeStep())
            rows.push_back({mutators->getColumn(0).getInt(), mutators->getColumn(1).getDouble(),
                            optText(mutators->getColumn(2)), optText(mutators->getColumn(3))});
        auto drone = Drone::fromStored(row, rows);  // a missing or wrong item is logged
        if (!drone) continue;
        // The ID is noted only if place() accepted the drone, so a projected one without a
        // projected effect is reported as not loaded.
        if (place(
                fit, drone, row.projected, [&](auto d) { fit.addDrone(d); }, [&](auto d) { fit.addProjectedDrone(d); }))
            loaded.insert(row.ID);
    }
}

void loadFighters(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    auto q = db::reusedStatement(db,
                                 "SELECT groupID, itemID, active, amount, projected, projectionRange, created, modified "
                                 "FROM fighters WHERE fitID = ? ORDER BY position IS NULL, position, groupID");
    // Ability rows hold just an effect ID and an on/off flag; they are matched to the fighter by
    // its groupID.
    auto abilities = db::reusedStatement(db,
                                         "SELECT effectID, active FROM fightersAbilities WHERE groupID = ? "
                                         "ORDER BY effectID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        FighterRow row;
        row.ID = q->getColumn(0).getInt();
        row.itemID = q->getColumn(1).getInt();
        row.active = flag(q->getColumn(2));
        row.amount = q->getColumn(3).getInt();
        row.projected = flag(q->getColumn(4));
        row.projectionRange = optReal(q->getColumn(5));
        row.created = optText(q->getColumn(6));
        row.modified = optText(q->getColumn(7));
        // The abilities are gathered before fromStored runs, because it takes the row as a whole
        // and builds the fighter from it.
        abilities->reset();
        abilities->bind(1, row.ID);
        while (abilities->executeStep())
            row.abilities.emplace_back(abilities->getColumn(0).getInt(), flag(abilities->getColumn(1)));
        auto fighter = Fighter::fromStored(row);
        if (!fighter) continue;
        if (place(
                fit, fighter, row.projected, [&](auto f) { fit.addFighter(f); },
                [&](auto f) { fit.addProjectedFighter(f); }))
            loaded.insert(row.ID);
    }
}

void loadCargo(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    // No position is read for cargo, so the ID alone gives a stable order.
    auto q = db::reusedStatement(db, "SELECT ID, itemID, amount, created, modified FROM cargo WHERE fitID = ? ORDER BY ID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        auto item = itemOf(q->getColumn(1).getInt());
        if (!item) continue;
        // The amount is read as 64 bits, so a quantity above 2,147,483,647 is not cut short at
        // this point.
        auto entry = std::make_shared<Cargo>(item, q->getColumn(2).getInt64());
        entry->ID = q->getColumn(0).getInt();
        entry->created = optText(q->getColumn(3));
        entry->modified = optText(q->getColumn(4));
        fit.addCargo(entry);
        // Comes after the ID and both time stamps are set, so that storedValues() describes the
        // entry as it was loaded. The ID is dereferenced here and must be present.
        db::rememberRow("cargo", *entry->ID, entry->storedValues());
        loaded.insert(*entry->ID);
    }
}

void loadBoosters(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    // Rows without an item are left out in the query itself, since getInt would turn their NULL
    // into item 0.
    auto q = db::reusedStatement(db,
                                 "SELECT ID, itemID, active, created, modified FROM boosters WHERE fitID = ? "
                                 "AND itemID IS NOT NULL ORDER BY ID");
    auto sides = db::reusedStatement(db,
                                     "SELECT effectID, active FROM boosterSideEffects WHERE boosterID = ? "
                                     "ORDER BY effectID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        const int id = q->getColumn(0).getInt();
        // Declared inside the loop so that each booster starts with an empty list and takes no
        // side effects from the one before.
        std::vector<std::pair<int, bool>> sideRows;
        sides->reset();
        sides->bind(1, id);
        while (sides->executeStep()) sideRows.emplace_back(sides->getColumn(0).getInt(), flag(sides->getColumn(1)));
        auto booster = Booster::fromStored(id, q->getColumn(1).getInt(), flag(q->getColumn(2)), sideRows,
                                           optText(q->getColumn(3)), optText(q->getColumn(4)));
        if (!booster || booster->isInvalid()) continue;
        // Whether the fit took the booster is judged by the list growing: with two before and two
        // after, the row counts as not loaded.
        const auto before = fit.boosters.size();
        fit.addBooster(booster);
        if (fit.boosters.size() > before) loaded.insert(id);
    }
}

void loadImplants(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    // Implants are tied to a fit through the link table fitImplants, so the fit's ID is matched
    // there and not on the implant row.
    auto q = db::reusedStatement(db,
                                 "SELECT i.ID, i.itemID, i.active, i.created, i.modified FROM implants i "
                                 "JOIN fitImplants l ON l.implantID = i.ID WHERE l.fitID = ? AND i.itemID IS NOT NULL "
                                 "ORDER BY i.ID");
    q->bind(1, *fit.ID);
    while (q->executeStep()) {
        const int id = q->getColumn(0).getInt();
        auto implant = Implant::fromStored(id, q->getColumn(1).getInt(), flag(q->getColumn(2)), optText(q->getColumn(3)),
                                           optText(q->getColumn(4)));
        if (!implant || implant->isInvalid()) continue;
        // Same test as for boosters: an ID is noted only when the list has grown.
        const auto before = fit.implants.size();
        fit.addImplant(implant);
        if (fit.implants.size() > before) loaded.insert(id);
    }
}

}  // namespace

// readFitRow picks values by place, not by name, so a column put in or moved here shifts each
// index after it and both must change together.
const char* const kFitRowColumns =
    "ID, ownerID, shipID, name, timestamp, characterID, damagePatternID, builtinDamagePatternID, booster, "
    "targetResistsID, builtinTargetResistsID, modeID, implantLocation, notes, ignoreRestrictions, created, "
    "modified, systemSecurity, pilotSecurity";

// The offset lets a query select other columns first: with 2, the ID is read from column 2 and
// shipID from column 4. Columns that may be NULL become empty optionals, while booster and
// ignoreRestrictions fall back to false and implantLocation to 0.
FitRow readFitRow(SQLite::Statement& q, int c) {
    FitRow row;
    row.ID = q.getColumn(c + 0).getInt();
    row.ownerID = optInt(q.getColumn(c + 1));
    row.shipID = q.getColumn(c + 2).getInt();
    row.name = q.getColumn(c + 3).getString();
    row.timestamp = q.getColumn(c + 4).getInt64();
    row.characterID = optInt(q.getColumn(c + 5));
    row.damagePatternID = optInt(q.getColumn(c + 6));
    row.builtinDamagePatternID = optInt(q.getColumn(c + 7));
    row.booster = !q.getColumn(c + 8).isNull() && q.getColumn(c + 8).getInt() != 0;
    row.targetResistsID = optInt(q.getColumn(c + 9));
    row.builtinTargetResistsID = optInt(q.getColumn(c + 10));
    row.modeID = optInt(q.getColumn(c + 11));
    row.implantLocation = q.getColumn(c + 12).isNull() ? 0 : q.getColumn(c + 12).getInt();
    row.notes = optText(q.getColumn(c + 13));
    row.ignoreRestrictions = !q.getColumn(c + 14).isNull() && q.getColumn(c + 14).getInt() != 0;
    row.created = optText(q.getColumn(c + 15));
    row.modified = optText(q.getColumn(c + 16));
    row.systemSecurity = optInt(q.getColumn(c + 17));
    row.pilotSecurity = optReal(q.getColumn(c + 18));
    return row;
}

}  // namespace morvast

namespace morvast {

std::shared_ptr<Fit> loadStoredFit(SQLite::Database& db, const FitRow& row) {
    // The result is used without a null test; a hull that cannot be found has to show through
    // isInvalid().
    auto fit = Fit::fromRow(row);
    // An invalid fit loads nothing: its rows are kept for a game data that has its hull again.
    if (fit->isInvalid()) {
        // This path reports no loaded members for any table, so nothing claims that the fit's
        // content was read.
        rememberFitRow(*fit);
        return fit;
    }
    std::set<int> loaded;
    loadModules(db, *fit, loaded);
    // std::exchange hands the IDs over and leaves an empty set behind. Without it a module with ID
    // 7 would also be reported as drone group 7, since each table numbers its rows on its own.
    db::loadedMembers("modules", row.ID, std::exchange(loaded, {}));
    loadDrones(db, *fit, loaded);
    db::loadedMembers("drones", row.ID, std::exchange(loaded, {}));
    loadFighters(db, *fit, loaded);
    db::loadedMembers("fighters", row.ID, std::exchange(loaded, {}));
    loadCargo(db, *fit, loaded);
    db::loadedMembers("cargo", row.ID, std::exchange(loaded, {}));
    loadBoosters(db, *fit, loaded);
    db::loadedMembers("boosters", row.ID, std::exchange(loaded, {}));
    loadImplants(db, *fit, loaded);
    db::loadedMembers("implants", row.ID, std::exchange(loaded, {}));
    // Both ways out remember the fit's row; here it happens once all content is in.
    rememberFitRow(*fit);
    return fit;
}

}  // namespace morvast
