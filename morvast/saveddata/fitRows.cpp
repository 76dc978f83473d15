// The saved-data rows of a fit: its own row, the rows of what it holds and the links to the
// fits that project onto it or boost it.
//
// Members that leave a list have their rows deleted; only members that were loaded or written
// count, so rows that never loaded (their item is missing from the game data) stay as they
// are. What the fit holds is compared in the saved data before and after writing; when it
// differs, the content listeners hear of it (change stamping).

#include "morvast/saveddata/fit.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/db/trackedRow.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fitLoader.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/changeStamping.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace morvast {
namespace {

constexpr db::Column kFitColumns[] = {"ownerID",         "shipID",        "name",
                                      "timestamp",       "characterID",   "damagePatternID",
                                      "builtinDamagePatternID", "booster", "targetResistsID",
                                      "builtinTargetResistsID", "modeID", "implantLocation",
                                      "notes",           "ignoreRestrictions", "systemSecurity",
                                      "pilotSecurity"};

// What the fit holds as the saved data has it, without stamps and without empty slots.
constexpr const char* kContentQueries[] = {
    "SELECT ID, itemID, baseItemID, mutaplasmidID, chargeID, state, projected, position, spoolType, spoolAmount, "
    "projectionRange FROM modules WHERE fitID = ?1 AND itemID IS NOT NULL ORDER BY ID",
    "SELECT m.moduleID, m.attrID, m.value FROM mutators m JOIN modules o ON o.ID = m.moduleID "
    "WHERE o.fitID = ?1 ORDER BY m.moduleID, m.attrID",
    "SELECT groupID, itemID, baseItemID, mutaplasmidID, amount, amountActive, projected, projectionRange, position "
    "FROM drones WHERE fitID = ?1 ORDER BY groupID",
    "SELECT m.groupID, m.attrID, m.value FROM mutatorsDrones m JOIN drones d ON d.groupID = m.groupID "
    "WHERE d.fitID = ?1 ORDER BY m.groupID, m.attrID",
    "SELECT groupID, itemID, active, amount, projected, projectionRange, position FROM fighters WHERE fitID = ?1 "
    "ORDER BY groupID",
    "SELECT a.groupID, a.effectID, a.active FROM fightersAbilities a JOIN fighters f ON f.groupID = a.groupID "
    "WHERE f.fitID = ?1 ORDER BY a.groupID, a.effectID",
    "SELECT ID, itemID, amount FROM cargo WHERE fitID = ?1 ORDER BY ID",
    "SELECT ID, itemID, active FROM boosters WHERE fitID = ?1 ORDER BY ID",
    "SELECT s.boosterID, s.effectID, s.active FROM boosterSideEffects s JOIN boosters b ON b.ID = s.boosterID "
    "WHERE b.fitID = ?1 ORDER BY s.boosterID, s.effectID",
    "SELECT i.ID, i.itemID, i.active FROM implants i JOIN fitImplants l ON l.implantID = i.ID WHERE l.fitID = ?1 "
    "ORDER BY i.ID",
    "SELECT sourceID, amount, active, projectionRange FROM projectedFits WHERE victimID = ?1 ORDER BY sourceID",
    "SELECT boosterID, active FROM commandFits WHERE boostedID = ?1 ORDER BY boosterID",
};

std::string contentFingerprint(SQLite::Database& db, int fitID) {
    std::string out;
    for (const char* sql : kContentQueries) {
        auto q = db::reusedStatement(db, sql);
        q->bind(1, fitID);
        while (q->executeStep()) {
            for (int c = 0; c < q->getColumnCount(); ++c) {
                auto column = q->getColumn(c);
                out += column.isNull() ? std::string("\x01") : column.getString();
                out += '\x1f';
            }
            out += '\x1e';
        }
        out += '\x1d';
    }
    return out;
}

void exec(SQLite::Database& db, const char* sql, int a, std::optional<int> b = std::nullopt) {
    auto q = db::reusedStatement(db, sql);
    q->bind(1, a);
    if (b) q->bind(2, *b);
    q->exec();
}

// Deletes the rows of the members that have left a relation, and remembers the current ones.
template <class Deleter>
void syncMembers(std::string_view relation, int fitID, const std::set<int>& current, Deleter&& deleteRow) {
    for (int id : db::storedMembers(relation, fitID))
        if (!current.count(id)) deleteRow(id);
    db::setStoredMembers(relation, fitID, current);
}

template <class List>
void collectIDs(const List& list, std::set<int>& ids) {
    for (const auto& m : list)
        if (m && m->ID) ids.insert(*m->ID);
}

// What the fit and its members hold in memory, as far as it is stored.
std::vector<db::SqlValue> memorySignature(const Fit& fit) {
    std::vector<db::SqlValue> out = fitStoredValues(fit);
    auto num = [&out](auto v) { out.emplace_back(static_cast<std::int64_t>(v)); };
    auto opt = [&out](const auto& v) { out.push_back(db::optionalValue(v)); };
    auto mark = [&out](const char* text) { out.emplace_back(std::string(text)); };
    auto itemKey = [](const auto& item) -> std::int64_t { return item ? item->ID : -1; };
    // A mutated module or drone: its base item, mutaplasmid and every mutated value.
    auto mutation = [&](const auto& mutated) {
        opt(mutated.baseItemID);
        opt(mutated.mutaplasmidID);
        for (const auto& [attrID, mutator] : mutated.mutators()) {
            num(attrID);
            out.emplace_back(mutator->value());
        }
    };
    mark("modules");
    for (const auto& m : fit.modules) {
        opt(m->ID);
        num(itemKey(m->item()));
        num(itemKey(m->charge()));
        opt(m->unloadedChargeID());
        num(toInt(m->state()));
        num(toInt(m->slot()));
        opt(m->position());
        opt(m->spoolType ? std::optional<int>(toInt(*m->spoolType)) : std::nullopt);
        opt(m->spoolAmount);
        opt(m->projectionRange);
        mutation(*m);
    }
    mark("projectedModules");
    for (const auto& m : fit.projectedModules) {
        opt(m->ID);
        num(itemKey(m->item()));
        num(itemKey(m->charge()));
        opt(m->unloadedChargeID());
        num(toInt(m->state()));
        opt(m->spoolType ? std::optional<int>(toInt(*m->spoolType)) : std::nullopt);
        opt(m->spoolAmount);
        opt(m->projectionRange);
        mutation(*m);
    }
    auto drones = [&](const auto& list) {
        for (const auto& d : list) {
            opt(d->ID);
            num(d->itemID());
            num(d->amount);
            num(d->amountActive);
            opt(d->projectionRange);
            mutation(*d);
        }
    };
    mark("drones");
    drones(fit.drones);
    mark("projectedDrones");
    drones(fit.projectedDrones);
    auto fighters = [&](const auto& list) {
        for (const auto& f : list) {
            opt(f->ID);
            num(f->itemID());
            num(f->active);
            num(f->amountStored);
            opt(f->projectionRange);
            for (const auto& a : f->abilities()) {
                num(a.effectID);
                num(a.active);
            }
        }
    };
    mark("fighters");
    fighters(fit.fighters);
    mark("projectedFighters");
    fighters(fit.projectedFighters);
    mark("cargo");
    for (const auto& c : fit.cargo) {
        opt(c->ID);
        num(c->itemID());
        num(c->amount);
    }
    mark("boosters");
    for (const auto& b : fit.boosters) {
        opt(b->ID);
        num(b->itemID());
        num(b->active);
        for (const auto& side : b->sideEffects()) {
            num(side.effectID);
            num(side.active);
        }
    }
    mark("implants");
    for (const auto& i : fit.implants) {
        opt(i->ID);
        num(i->itemID());
        num(i->active);
    }
    mark("victimOf");
    for (const auto& [id, link] : fit.victimOf) {
        num(id);
        num(link->amount);
        num(link->active);
        opt(link->projectionRange);
    }
    mark("projectedOnto");
    for (const auto& [id, link] : fit.projectedOnto) {
        num(id);
        num(link->amount);
        num(link->active);
        opt(link->projectionRange);
    }
    mark("boostedOf");
    for (const auto& [id, link] : fit.boostedOf) {
        num(id);
        num(link->active);
    }
    mark("boostedOnto");
    for (const auto& [id, link] : fit.boostedOnto) {
        num(id);
        num(link->active);
    }
    return out;
}

// The highest number of a fit deleted while the program runs (the saved-data session lives as
// long). The file gives a new row the highest number in the table plus one: after the newest
// fit's deletion, the deleted fit's own. Command histories and links name fits by number, so a
// fit made later is written with a number above every deleted one instead. A delete that does
// not commit leaves it raised: a number is then skipped, never given twice.
struct DeletedFitNumbers {
    int highest = 0;
};

DeletedFitNumbers& deletedFitNumbers() { return db::saveddata_session().state<DeletedFitNumbers>(); }

// The number a new fit is written with; none leaves the choice to the file. One look-up of the
// table's highest number (its key) once a fit was deleted, none before.
std::optional<int> newFitNumber(SQLite::Database& db) {
    const int deleted = deletedFitNumbers().highest;
    if (deleted == 0) return std::nullopt;
    auto highest = db::reusedStatement(db, "SELECT MAX(ID) FROM fits");
    const int stored = highest->executeStep() && !highest->getColumn(0).isNull() ? highest->getColumn(0).getInt() : 0;
    if (stored >= deleted) return std::nullopt;
    return deleted + 1;
}

}  // namespace

bool fitChangedInMemory(const Fit& fit) {
    if (!fit.ID) return true;
    const auto signature = memorySignature(fit);
    return !db::rowMatches("fitMemory", *fit.ID, signature) && !db::rowMatches("fitFailed", *fit.ID, signature);
}

void Fit::writeFailed() {
    if (ID) db::rememberRow("fitFailed", *ID, memorySignature(*this));
}

std::vector<db::SqlValue> fitStoredValues(const Fit& fit) {
    std::optional<int> security = fit.systemSecurity ? std::optional<int>(toInt(*fit.systemSecurity)) : std::nullopt;
    return {db::optionalValue(fit.ownerID),
            db::optionalValue(fit.shipID),
            fit.name,
            static_cast<std::int64_t>(fit.timestamp),
            db::optionalValue(fit.characterID),
            db::optionalValue(fit.damagePatternID),
            db::optionalValue(fit.builtinDamagePatternID),
            static_cast<std::int64_t>(fit.booster ? 1 : 0),
            db::optionalValue(fit.targetResistsID),
            db::optionalValue(fit.builtinTargetResistsID),
            db::optionalValue(fit.modeID),
            static_cast<std::int64_t>(toInt(fit.implantLocation)),
            db::optionalValue(fit.notes),
            static_cast<std::int64_t>(fit.ignoreRestrictions ? 1 : 0),
            db::optionalValue(security),
            db::optionalValue(fit.pilotSecurity)};
}

void rememberFitContent(SQLite::Database& db, const Fit& fit) {
    if (fit.ID) db::rememberText("fitContent", *fit.ID, contentFingerprint(db, *fit.ID));
}

void rememberFitRow(const Fit& fit) {
    if (!fit.ID) return;
    db::rememberRow("fits", *fit.ID, fitStoredValues(fit));
    db::rememberRow("fitMemory", *fit.ID, memorySignature(fit));
}

void Fit::flushTo(SQLite::Database& db) {
    if (!shipID) return;
    // The identity and stamps as they were, should the transaction not commit.
    db::keepUntilCommit(*this, ID);
    db::keepUntilCommit(*this, created);
    db::keepUntilCommit(*this, modified);
    bool exists = false;
    if (ID) {
        auto q = db::reusedStatement(db, "SELECT 1 FROM fits WHERE ID = ?");
        q->bind(1, *ID);
        exists = q->executeStep();
    }
    if (!exists) {
        if (!ID) ID = newFitNumber(db);
        // A new fit's row reads as modified at its creation.
        if (!modified) modified = db::timestampNow();
        db::writeTrackedRow(db, "fits", "ID", kFitColumns, fitStoredValues(*this), {ID, created, modified, *this}, true);
        if (auto self = weak_from_this().lock()) db::rememberStored(self);
    }
    const int fitID = *ID;
    // What the fit held when last loaded or written; rows of its links that another fit wrote
    // since then count as changes of this fit too.
    std::string before;
    if (exists && !db::rememberedText("fitContent", fitID, before)) before = contentFingerprint(db, fitID);

    auto write = [this, &db](auto& member) {
        member.setOwner(this);
        member.flushTo(db);
    };
    for (const auto& m : modules)
        if (m) write(*m);
    for (const auto& m : projectedModules)
        if (m) write(*m);
    for (const auto& d : drones)
        if (d) write(*d);
    for (const auto& d : projectedDrones)
        if (d) write(*d);
    for (const auto& f : fighters)
        if (f) write(*f);
    for (const auto& f : projectedFighters)
        if (f) write(*f);
    for (const auto& c : cargo)
        if (c) write(*c);
    for (const auto& b : boosters)
        if (b) write(*b);

    std::set<int> ids;
    collectIDs(modules, ids);
    collectIDs(projectedModules, ids);
    syncMembers("modules", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM mutators WHERE moduleID = ?", id);
        exec(db, "DELETE FROM modules WHERE ID = ?", id);
        db::forgetRow("modules", id);
    });
    ids.clear();
    collectIDs(drones, ids);
    collectIDs(projectedDrones, ids);
    syncMembers("drones", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM mutatorsDrones WHERE groupID = ?", id);
        exec(db, "DELETE FROM drones WHERE groupID = ?", id);
        db::forgetRow("drones", id);
    });
    ids.clear();
    collectIDs(fighters, ids);
    collectIDs(projectedFighters, ids);
    syncMembers("fighters", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM fightersAbilities WHERE groupID = ?", id);
        exec(db, "DELETE FROM fighters WHERE groupID = ?", id);
        db::forgetRow("fighters", id);
    });
    ids.clear();
    collectIDs(cargo, ids);
    syncMembers("cargo", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM cargo WHERE ID = ?", id);
        db::forgetRow("cargo", id);
    });
    ids.clear();
    collectIDs(boosters, ids);
    syncMembers("boosters", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM boosterSideEffects WHERE boosterID = ?", id);
        exec(db, "DELETE FROM boosters WHERE ID = ?", id);
        db::forgetRow("boosters", id);
    });

    // Implants: the row, then the link that makes it the fit's.
    ids.clear();
    for (const auto& i : implants) {
        if (!i) continue;
        i->flushTo(db);
        exec(db, "INSERT OR REPLACE INTO fitImplants (fitID, implantID) VALUES (?, ?)", fitID, *i->ID);
        ids.insert(*i->ID);
    }
    syncMembers("implants", fitID, ids, [&](int id) {
        exec(db, "DELETE FROM fitImplants WHERE implantID = ?", id);
        exec(db, "DELETE FROM implants WHERE ID = ?", id);
        db::forgetRow("implants", id);
    });

    // Links: each side writes both its incoming and outgoing links; the incoming ones belong
    // to this fit, so only they are deleted here when they leave.
    // The incoming links are this fit's own: it writes their values. The outgoing ones are the
    // other fit's: they are only created here when missing.
    // A link row: `overwrite` updates an existing row's values (stamping `modified` when they
    // changed); otherwise an existing row is left as it is.
    auto putProjection = [&](const ProjectedFit& link, bool overwrite) {
        auto q = db::reusedStatement(db, std::string("INSERT INTO projectedFits (sourceID, victimID, amount, active, "
                                            "projectionRange, created) VALUES (?, ?, ?, ?, ?, ?) "
                                            "ON CONFLICT (sourceID, victimID) ") +
                                    (overwrite ? "DO UPDATE SET amount = excluded.amount, active = excluded.active, "
                                                 "projectionRange = excluded.projectionRange, modified = excluded.created "
                                                 "WHERE amount IS NOT excluded.amount OR active IS NOT excluded.active "
                                                 "OR projectionRange IS NOT excluded.projectionRange"
                                               : "DO NOTHING"));
        q->bind(1, link.sourceID);
        q->bind(2, link.victimID);
        q->bind(3, link.amount);
        q->bind(4, link.active ? 1 : 0);
        if (link.projectionRange) q->bind(5, *link.projectionRange);
        else q->bind(5);
        q->bind(6, db::timestampNow());
        q->exec();
    };
    auto putCommand = [&](const CommandFit& link, bool overwrite) {
        auto q = db::reusedStatement(db, std::string("INSERT INTO commandFits (boosterID, boostedID, active, created) "
                                            "VALUES (?, ?, ?, ?) ON CONFLICT (boosterID, boostedID) ") +
                                    (overwrite ? "DO UPDATE SET active = excluded.active, modified = excluded.created "
                                                 "WHERE active IS NOT excluded.active"
                                               : "DO NOTHING"));
        q->bind(1, link.boosterID);
        q->bind(2, link.boostedID);
        q->bind(3, link.active ? 1 : 0);
        q->bind(4, db::timestampNow());
        q->exec();
    };
    ids.clear();
    for (const auto& [id, link] : victimOf) {
        putProjection(*link, true);
        ids.insert(id);
    }
    syncMembers("victimOf", fitID, ids,
                [&](int id) { exec(db, "DELETE FROM projectedFits WHERE sourceID = ? AND victimID = ?", id, fitID); });
    for (const auto& [id, link] : projectedOnto) putProjection(*link, false);
    ids.clear();
    for (const auto& [id, link] : boostedOf) {
        putCommand(*link, true);
        ids.insert(id);
    }
    syncMembers("boostedOf", fitID, ids,
                [&](int id) { exec(db, "DELETE FROM commandFits WHERE boosterID = ? AND boostedID = ?", id, fitID); });
    for (const auto& [id, link] : boostedOnto) putCommand(*link, false);

    const auto stampBefore = modified;
    const std::string after = contentFingerprint(db, fitID);
    if (after != before) notifyFitContentChanged(*this);
    db::rememberText("fitContent", fitID, after);
    db::writeTrackedRow(db, "fits", "ID", kFitColumns, fitStoredValues(*this), {ID, created, modified, *this},
                        modified != stampBefore);
    db::rememberRow("fitMemory", fitID, memorySignature(*this));
}

void Fit::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    const int fitID = *ID;
    auto erase = [&db](auto& member) {
        if (member) member->deleteFrom(db);
    };
    for (const auto& m : modules) erase(m);
    for (const auto& m : projectedModules) erase(m);
    for (const auto& d : drones) erase(d);
    for (const auto& d : projectedDrones) erase(d);
    for (const auto& f : fighters) erase(f);
    for (const auto& f : projectedFighters) erase(f);
    for (const auto& c : cargo) erase(c);
    for (const auto& b : boosters) erase(b);
    for (const auto& i : implants) erase(i);
    // Rows that never loaded (their item is gone from the game data) go with the fit too.
    for (const char* sql : {"DELETE FROM mutators WHERE moduleID IN (SELECT ID FROM modules WHERE fitID = ?1)",
                            "DELETE FROM modules WHERE fitID = ?1",
                            "DELETE FROM mutatorsDrones WHERE groupID IN (SELECT groupID FROM drones WHERE fitID = ?1)",
                            "DELETE FROM drones WHERE fitID = ?1",
                            "DELETE FROM fightersAbilities WHERE groupID IN "
                            "(SELECT groupID FROM fighters WHERE fitID = ?1)",
                            "DELETE FROM fighters WHERE fitID = ?1",
                            "DELETE FROM cargo WHERE fitID = ?1",
                            "DELETE FROM boosterSideEffects WHERE boosterID IN (SELECT ID FROM boosters WHERE fitID = ?1)",
                            "DELETE FROM boosters WHERE fitID = ?1",
                            "DELETE FROM implants WHERE ID IN (SELECT implantID FROM fitImplants WHERE fitID = ?1)",
                            "DELETE FROM fitImplants WHERE fitID = ?1",
                            "DELETE FROM projectedFits WHERE sourceID = ?1 OR victimID = ?1",
                            "DELETE FROM commandFits WHERE boosterID = ?1 OR boostedID = ?1",
                            "DELETE FROM fits WHERE ID = ?1"})
        exec(db, sql, fitID);
    auto& deleted = deletedFitNumbers().highest;
    deleted = std::max(deleted, fitID);
    db::forgetRow("fits", fitID);
    db::forgetRow("fitMemory", fitID);
    db::forgetRow("fitContent", fitID);
    db::forgetRow("fitFailed", fitID);
    for (const char* relation : {"modules", "drones", "fighters", "cargo", "boosters", "implants", "victimOf",
                                 "boostedOf"})
        db::setStoredMembers(relation, fitID, {});
    // The other fits' ends of the links; put back should the delete not commit.
    auto dropEnd = [fitID](const std::shared_ptr<Fit>& other, auto member) {
        if (!other) return;
        auto& links = (*other).*member;
        db::keepUntilCommit(*other, links);
        links.erase(fitID);
    };
    for (const auto& [id, link] : projectedOnto) dropEnd(link->victim_fit.lock(), &Fit::victimOf);
    for (const auto& [id, link] : victimOf) dropEnd(link->source_fit.lock(), &Fit::projectedOnto);
    for (const auto& [id, link] : boostedOnto) dropEnd(link->boosted_fit.lock(), &Fit::boostedOf);
    for (const auto& [id, link] : boostedOf) dropEnd(link->booster_fit.lock(), &Fit::boostedOnto);
}

}  // namespace morvast
