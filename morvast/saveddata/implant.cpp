#include "morvast/saveddata/implant.h"

#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <stdexcept>

namespace morvast {
namespace {

bool inGroup(const gamedata::Item& item, std::string_view group) {
    auto g = item.group();
    return g && g->name == group;
}

void writeItemRow(SQLite::Database& db, const char* table, std::optional<int>& ID, std::optional<std::string>& created,
                  std::optional<std::string>& modified, int itemID, bool active) {
    auto stamp = db::timestampNow();
    if (ID) {
        SQLite::Statement update(db, std::string("UPDATE ") + table +
                                         " SET itemID = ?, active = ?, modified = ? WHERE ID = ?");
        update.bind(1, itemID);
        update.bind(2, active ? 1 : 0);
        update.bind(3, stamp);
        update.bind(4, *ID);
        if (update.exec() > 0) {
            modified = stamp;
            return;
        }
    }
    SQLite::Statement insert(db, std::string("INSERT INTO ") + table + " (itemID, active, created, ID) VALUES (?, ?, ?, ?)");
    insert.bind(1, itemID);
    insert.bind(2, active ? 1 : 0);
    insert.bind(3, stamp);
    if (ID) insert.bind(4, *ID);
    else insert.bind(4);
    insert.exec();
    ID = static_cast<int>(db.getLastInsertRowid());
    created = stamp;
}

}  // namespace

// ---------------------------------------------------------------- implants

Implant::Implant(ItemPtr item) : item_(std::move(item)) {
    if (!item_ || !item_->isImplant()) throw std::invalid_argument("Passed item is not an Implant");
    auto implantness = item_->getAttribute("implantness");
    if (!implantness) throw std::invalid_argument("Passed item is not an implant");
    itemID_ = item_->ID;
    slot_ = static_cast<int>(*implantness);
    buildItemStore(baseValuesOf(item_.get()));
    effects_ = EffectsByRunTime::of(item_.get());
}

std::string Implant::itemName() const { return item_ ? item_->name : std::string(); }

void Implant::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    if (forceProjected || !active) return;
    for (const gamedata::Effect* effect : effects_[runTime])
        if (effect->isType("passive") && effect->activeByDefault())
            runEffect(*effect, fit, context::kImplant, std::nullopt);
}

std::string Implant::repr() const {
    return fmt::format("Implant(ID={}, name={}) at {}", itemID_, itemName(), static_cast<const void*>(this));
}

void Implant::flushTo(SQLite::Database& db) { writeItemRow(db, "implants", ID, created, modified, itemID_, active); }

void Implant::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    for (const char* sql : {"DELETE FROM fitImplants WHERE implantID = ?", "DELETE FROM charImplants WHERE implantID = ?",
                            "DELETE FROM implantSetMap WHERE implantID = ?", "DELETE FROM implants WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    ID.reset();
}

// ---------------------------------------------------------------- boosters

Booster::Booster(ItemPtr item) : item_(std::move(item)) {
    if (!item_ || !inGroup(*item_, "Booster")) throw std::invalid_argument("Passed item is not a Booster");
    auto boosterness = item_->getAttribute("boosterness");
    if (!boosterness) throw std::invalid_argument("Passed item is not a booster");
    itemID_ = item_->ID;
    slot_ = static_cast<int>(*boosterness);
    for (const auto& effect : item_->effects())
        if (effect->isType("boosterSideEffect")) sideEffects_.push_back({effect, effect->ID, false});
    buildItemStore(baseValuesOf(item_.get()));
}

std::string Booster::itemName() const { return item_ ? item_->name : std::string(); }

BoosterInfo Booster::describe() const {
    BoosterInfo info{itemID_, active, {}};
    for (const auto& side : sideEffects_) info.sideEffects[side.effectID] = side.active;
    return info;
}

void Booster::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    if (forceProjected || !active || !item_) return;
    for (const auto& effect : item_->effects()) {
        if (effect->runTime() != runTime) continue;
        bool side = effect->isType("boosterSideEffect");
        if (!side && !effect->isType("passive")) continue;
        if (side) {
            bool on = false;
            for (const auto& s : sideEffects_)
                if (s.effectID == effect->ID) on = s.active;
            if (!on) continue;
        }
        runEffect(*effect, fit, context::kBooster, std::nullopt);
    }
}

std::string Booster::repr() const {
    return fmt::format("Booster(ID={}, name={}) at {}", itemID_, itemName(), static_cast<const void*>(this));
}

void Booster::flushTo(SQLite::Database& db) {
    if (!owner_ || !owner_->ID) return;
    auto stamp = db::timestampNow();
    bool updated = false;
    if (ID) {
        SQLite::Statement update(db, "UPDATE boosters SET itemID = ?, fitID = ?, active = ?, modified = ? WHERE ID = ?");
        update.bind(1, itemID_);
        update.bind(2, *owner_->ID);
        update.bind(3, active ? 1 : 0);
        update.bind(4, stamp);
        update.bind(5, *ID);
        updated = update.exec() > 0;
        if (updated) modified = stamp;
    }
    if (!updated) {
        SQLite::Statement insert(db, "INSERT INTO boosters (itemID, fitID, active, created, ID) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, itemID_);
        insert.bind(2, *owner_->ID);
        insert.bind(3, active ? 1 : 0);
        insert.bind(4, stamp);
        if (ID) insert.bind(5, *ID);
        else insert.bind(5);
        insert.exec();
        ID = static_cast<int>(db.getLastInsertRowid());
        created = stamp;
    }
    SQLite::Statement side(db,
                           "INSERT INTO boosterSideEffects (boosterID, effectID, active) VALUES (?, ?, ?) "
                           "ON CONFLICT (boosterID, effectID) DO UPDATE SET active = excluded.active");
    for (const auto& s : sideEffects_) {
        side.reset();
        side.bind(1, *ID);
        side.bind(2, s.effectID);
        side.bind(3, s.active ? 1 : 0);
        side.exec();
    }
}

void Booster::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    for (const char* sql : {"DELETE FROM boosterSideEffects WHERE boosterID = ?", "DELETE FROM boosters WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    ID.reset();
}

}  // namespace morvast
