#include "morvast/saveddata/fighter.h"

#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <stdexcept>

namespace morvast {

Fighter::Fighter(ItemPtr item) : item_(std::move(item)) {
    if (isInvalid()) throw std::invalid_argument("Passed item is not a Fighter");
    for (const auto& effect : item_->effects()) abilities_.push_back({effect, effect->ID, false});
    buildItemStore(baseValuesOf(item_.get()));
    // Default abilities: those up to the standard attack, never propulsion.
    bool attackSeen = false;
    for (auto& ability : abilities_) {
        if (!ability.effect->isImplemented()) continue;
        const std::string& name = ability.effect->name;
        if (name == "fighterAbilityAttackM") {
            ability.active = true;
            attackSeen = true;
        } else if (!attackSeen && name != "fighterAbilityMicroWarpDrive" && name != "fighterAbilityEvasiveManeuvers") {
            ability.active = true;
        }
    }
}

int Fighter::itemID() const { return item_ ? item_->ID : 0; }

bool Fighter::isInvalid() const {
    if (!item_) return true;
    auto category = item_->category();
    return !category || category->name != "Fighter";
}

int Fighter::amount() const {
    int maxSize = static_cast<int>(getModifiedItemAttr("fighterSquadronMaxSize"));
    return amountStored < 0 ? maxSize : std::min(amountStored, maxSize);
}

bool Fighter::hasProjectedEffect() const {
    for (const auto& ability : abilities_)
        if (ability.effect->isType("projected")) return true;
    return false;
}

void Fighter::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected,
                                          std::optional<std::optional<double>> forcedProjRange) {
    if (!active) return;
    bool projectedMode = projected_ || forceProjected;
    effects::EffectContext context =
        projectedMode ? effects::EffectContext(context::kProjectedFighter) : effects::EffectContext(context::kFighter);
    std::optional<double> range = forcedProjRange ? *forcedProjRange : projectionRange;
    for (const auto& ability : abilities_) {
        if (!ability.active) continue;
        const gamedata::Effect& effect = *ability.effect;
        if (effect.runTime() != runTime || !effect.activeByDefault()) continue;
        if (projectedMode && !effect.isType("projected")) continue;
        bool grouped = effect.definition() && effect.definition()->grouped;
        int times = grouped ? 1 : amount();
        for (int i = 0; i < times; ++i) runEffect(effect, fit, context, range);
    }
}

std::string Fighter::repr() const {
    return fmt::format("Fighter(ID={}, name={}) at {}", itemID(), item_ ? item_->name : std::string("None"),
                       static_cast<const void*>(this));
}

void Fighter::flushTo(SQLite::Database& db) {
    if (!owner_ || !owner_->ID || !item_) return;
    auto stamp = db::timestampNow();
    auto bindAll = [&](SQLite::Statement& q) {
        q.bind(1, *owner_->ID);
        q.bind(2, item_->ID);
        q.bind(3, active ? 1 : 0);
        q.bind(4, amountStored);
        q.bind(5, projected_ ? 1 : 0);
        if (projectionRange) q.bind(6, *projectionRange);
        else q.bind(6);
        q.bind(7, stamp);
    };
    bool updated = false;
    if (ID) {
        SQLite::Statement update(db,
                                 "UPDATE fighters SET fitID = ?, itemID = ?, active = ?, amount = ?, projected = ?, "
                                 "projectionRange = ?, modified = ? WHERE groupID = ?");
        bindAll(update);
        update.bind(8, *ID);
        updated = update.exec() > 0;
        if (updated) modified = stamp;
    }
    if (!updated) {
        SQLite::Statement insert(db,
                                 "INSERT INTO fighters (fitID, itemID, active, amount, projected, projectionRange, "
                                 "created, groupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        bindAll(insert);
        if (ID) insert.bind(8, *ID);
        else insert.bind(8);
        insert.exec();
        ID = static_cast<int>(db.getLastInsertRowid());
        created = stamp;
    }
    SQLite::Statement ability(db,
                              "INSERT INTO fightersAbilities (groupID, effectID, active) VALUES (?, ?, ?) "
                              "ON CONFLICT (groupID, effectID) DO UPDATE SET active = excluded.active");
    for (const auto& a : abilities_) {
        ability.reset();
        ability.bind(1, *ID);
        ability.bind(2, a.effectID);
        ability.bind(3, a.active ? 1 : 0);
        ability.exec();
    }
}

void Fighter::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    for (const char* sql : {"DELETE FROM fightersAbilities WHERE groupID = ?", "DELETE FROM fighters WHERE groupID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    ID.reset();
}

}  // namespace morvast
