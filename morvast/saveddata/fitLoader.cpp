#include "morvast/saveddata/fitLoader.h"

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

auto log() { return altrix::logging::get("morvast.saveddata.fitLoader"); }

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
    if (!item) log()->error("Item (id: {0}) does not exist", typeID);
    return item;
}

// Builds a record of the item, or none (logged) when the item is of the wrong kind.
template <class Record>
std::shared_ptr<Record> build(const std::shared_ptr<const gamedata::Item>& item, const char* kind) {
    try {
        auto record = std::make_shared<Record>(item);
        if (!record->isInvalid()) return record;
    } catch (const std::invalid_argument&) {
    }
    log()->error("Item (id: {0}) is not a {1}", item->ID, kind);
    return nullptr;
}

void loadModules(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db,
                        "SELECT ID, itemID, dummySlot, chargeID, state, projected, position, spoolType, spoolAmount, "
                        "projectionRange, created, modified FROM modules WHERE fitID = ? "
                        "ORDER BY projected, position IS NULL, position, ID");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        const int id = q.getColumn(0).getInt();
        const bool projected = q.getColumn(5).getInt() != 0;
        std::shared_ptr<Module> module;
        if (q.getColumn(1).isNull()) {
            auto slot = fromInt<FittingSlot>(q.getColumn(2).isNull() ? -1 : q.getColumn(2).getInt());
            if (!slot || projected) continue;
            module = Module::buildEmpty(*slot);
        } else {
            auto item = itemOf(q.getColumn(1).getInt());
            if (!item || !(module = build<Module>(item, "Module"))) continue;
            if (!q.getColumn(3).isNull()) {
                auto charge = itemOf(q.getColumn(3).getInt());
                try {
                    if (charge) module->setCharge(charge);
                } catch (const std::invalid_argument&) {
                    log()->error("Item (id: {0}) is not a Charge", charge->ID);
                }
            }
            if (auto state = fromInt<FittingModuleState>(q.getColumn(4).getInt())) module->setState(*state);
        }
        module->ID = id;
        if (auto spool = optInt(q.getColumn(7))) module->spoolType = fromInt<SpoolType>(*spool);
        module->spoolAmount = optReal(q.getColumn(8));
        module->projectionRange = optReal(q.getColumn(9));
        module->created = optText(q.getColumn(10));
        module->modified = optText(q.getColumn(11));
        const auto position = optInt(q.getColumn(6));
        if (projected) {
            module->setProjected(true);
            module->setOwner(&fit);
            fit.projectedModules.append(module);
        } else {
            module->setOwner(&fit);
            fit.modules.appendIgnoreEmpty(module);
        }
        module->setPosition(position);
        loaded.insert(id);
    }
}

// Puts a stack into the fit's own or projected list; false (logged, row kept) when the list
// would refuse it.
template <class Record, class Own, class Projected>
bool place(Fit& fit, const std::shared_ptr<Record>& record, bool projected, Own&& own, Projected&& proj) {
    if (!projected) {
        own(record);
        return true;
    }
    record->setProjected(true);
    if (!record->hasProjectedEffect()) {
        record->setProjected(false);
        log()->warn("{0} has no projected effect and is left out of {1}", record->repr(), fit.repr());
        return false;
    }
    proj(record);
    return true;
}

void loadDrones(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db,
                        "SELECT groupID, itemID, amount, amountActive, projected, projectionRange, created, modified "
                        "FROM drones WHERE fitID = ? ORDER BY groupID");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        auto item = itemOf(q.getColumn(1).getInt());
        std::shared_ptr<Drone> drone;
        if (!item || !(drone = build<Drone>(item, "Drone"))) continue;
        drone->ID = q.getColumn(0).getInt();
        drone->amount = q.getColumn(2).getInt();
        drone->amountActive = q.getColumn(3).getInt();
        drone->projectionRange = optReal(q.getColumn(5));
        drone->created = optText(q.getColumn(6));
        drone->modified = optText(q.getColumn(7));
        bool projected = !q.getColumn(4).isNull() && q.getColumn(4).getInt() != 0;
        if (place(
                fit, drone, projected, [&](auto d) { fit.addDrone(d); }, [&](auto d) { fit.addProjectedDrone(d); }))
            loaded.insert(*drone->ID);
    }
}

void loadFighters(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db,
                        "SELECT groupID, itemID, active, amount, projected, projectionRange, created, modified "
                        "FROM fighters WHERE fitID = ? ORDER BY groupID");
    SQLite::Statement abilities(db, "SELECT effectID, active FROM fightersAbilities WHERE groupID = ?");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        auto item = itemOf(q.getColumn(1).getInt());
        std::shared_ptr<Fighter> fighter;
        if (!item || !(fighter = build<Fighter>(item, "Fighter"))) continue;
        fighter->ID = q.getColumn(0).getInt();
        fighter->active = !q.getColumn(2).isNull() && q.getColumn(2).getInt() != 0;
        fighter->amountStored = q.getColumn(3).getInt();
        fighter->projectionRange = optReal(q.getColumn(5));
        fighter->created = optText(q.getColumn(6));
        fighter->modified = optText(q.getColumn(7));
        // Stored switches replace the defaults; abilities the item no longer has are dropped.
        abilities.reset();
        abilities.bind(1, *fighter->ID);
        while (abilities.executeStep()) {
            const int effectID = abilities.getColumn(0).getInt();
            for (auto& ability : fighter->abilities())
                if (ability.effectID == effectID)
                    ability.active = !abilities.getColumn(1).isNull() && abilities.getColumn(1).getInt() != 0;
        }
        bool projected = !q.getColumn(4).isNull() && q.getColumn(4).getInt() != 0;
        if (place(
                fit, fighter, projected, [&](auto f) { fit.addFighter(f); },
                [&](auto f) { fit.addProjectedFighter(f); }))
            loaded.insert(*fighter->ID);
    }
}

void loadCargo(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db, "SELECT ID, itemID, amount, created, modified FROM cargo WHERE fitID = ? ORDER BY ID");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        auto item = itemOf(q.getColumn(1).getInt());
        if (!item) continue;
        auto entry = std::make_shared<Cargo>(item, q.getColumn(2).getInt64());
        entry->ID = q.getColumn(0).getInt();
        entry->created = optText(q.getColumn(3));
        entry->modified = optText(q.getColumn(4));
        fit.addCargo(entry);
        db::rememberRow("cargo", *entry->ID, entry->storedValues());
        loaded.insert(*entry->ID);
    }
}

void loadBoosters(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db,
                        "SELECT ID, itemID, active, created, modified FROM boosters WHERE fitID = ? AND itemID IS NOT NULL "
                        "ORDER BY ID");
    SQLite::Statement sides(db, "SELECT effectID, active FROM boosterSideEffects WHERE boosterID = ?");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        auto item = itemOf(q.getColumn(1).getInt());
        std::shared_ptr<Booster> booster;
        if (!item || !(booster = build<Booster>(item, "Booster"))) continue;
        booster->ID = q.getColumn(0).getInt();
        booster->active = !q.getColumn(2).isNull() && q.getColumn(2).getInt() != 0;
        booster->created = optText(q.getColumn(3));
        booster->modified = optText(q.getColumn(4));
        sides.reset();
        sides.bind(1, *booster->ID);
        while (sides.executeStep()) {
            const int effectID = sides.getColumn(0).getInt();
            for (auto& side : booster->sideEffects())
                if (side.effectID == effectID)
                    side.active = !sides.getColumn(1).isNull() && sides.getColumn(1).getInt() != 0;
        }
        const auto before = fit.boosters.size();
        fit.addBooster(booster);
        if (fit.boosters.size() > before) loaded.insert(*booster->ID);
    }
}

void loadImplants(SQLite::Database& db, Fit& fit, std::set<int>& loaded) {
    SQLite::Statement q(db,
                        "SELECT i.ID, i.itemID, i.active, i.created, i.modified FROM implants i "
                        "JOIN fitImplants l ON l.implantID = i.ID WHERE l.fitID = ? AND i.itemID IS NOT NULL "
                        "ORDER BY i.ID");
    q.bind(1, *fit.ID);
    while (q.executeStep()) {
        auto item = itemOf(q.getColumn(1).getInt());
        std::shared_ptr<Implant> implant;
        if (!item || !(implant = build<Implant>(item, "Implant"))) continue;
        implant->ID = q.getColumn(0).getInt();
        implant->active = !q.getColumn(2).isNull() && q.getColumn(2).getInt() != 0;
        implant->created = optText(q.getColumn(3));
        implant->modified = optText(q.getColumn(4));
        const auto before = fit.implants.size();
        fit.addImplant(implant);
        if (fit.implants.size() > before) loaded.insert(*implant->ID);
    }
}

}  // namespace

const char* const kFitRowColumns =
    "ID, ownerID, shipID, name, timestamp, characterID, damagePatternID, builtinDamagePatternID, booster, "
    "targetResistsID, builtinTargetResistsID, modeID, implantLocation, notes, ignoreRestrictions, created, "
    "modified, systemSecurity, pilotSecurity";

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
    auto fit = Fit::fromRow(row);
    // An invalid fit loads nothing: its rows are kept for a game data that has its hull again.
    if (fit->isInvalid()) {
        rememberFitRow(*fit);
        return fit;
    }
    std::set<int> loaded;
    loadModules(db, *fit, loaded);
    db::storedMembers("modules", row.ID) = std::exchange(loaded, {});
    loadDrones(db, *fit, loaded);
    db::storedMembers("drones", row.ID) = std::exchange(loaded, {});
    loadFighters(db, *fit, loaded);
    db::storedMembers("fighters", row.ID) = std::exchange(loaded, {});
    loadCargo(db, *fit, loaded);
    db::storedMembers("cargo", row.ID) = std::exchange(loaded, {});
    loadBoosters(db, *fit, loaded);
    db::storedMembers("boosters", row.ID) = std::exchange(loaded, {});
    loadImplants(db, *fit, loaded);
    db::storedMembers("implants", row.ID) = std::exchange(loaded, {});
    rememberFitRow(*fit);
    return fit;
}

}  // namespace morvast
