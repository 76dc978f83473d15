#include "morvast/saveddata/drone.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <cmath>
#include <stdexcept>

namespace morvast {

Drone::Drone(ItemPtr item) : item_(std::move(item)) {
    if (isInvalid()) throw std::invalid_argument("Passed item is not a Drone");
    buildItemStore(baseValuesOf(item_.get()));
    // A drone that launches missiles carries them as its charge.
    double missile = getModifiedItemAttr("entityMissileTypeID");
    if (missile != 0.0) charge_ = db::getItem(static_cast<int>(missile));
    if (charge_) buildChargeStore(baseValuesOf(charge_.get()));
}

int Drone::itemID() const { return item_ ? item_->ID : 0; }

bool Drone::isInvalid() const {
    if (!item_) return true;
    auto category = item_->category();
    return !category || category->name != "Drone";
}

bool Drone::hasProjectedEffect() const {
    if (!item_) return false;
    for (const auto& effect : item_->effects())
        if (effect->isType("projected")) return true;
    return false;
}

void Drone::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected,
                                        std::optional<std::optional<double>> forcedProjRange) {
    bool projectedMode = projected_ || forceProjected;
    effects::EffectContext context =
        projectedMode ? effects::EffectContext(context::kProjectedDrone) : effects::EffectContext(context::kDrone);
    std::optional<double> range = forcedProjRange ? *forcedProjRange : projectionRange;
    const char* wanted = projectedMode ? "projected" : "passive";
    if (item_) {
        for (const auto& effect : item_->effects()) {
            if (effect->runTime() != runTime || !effect->activeByDefault() || !effect->isType(wanted)) continue;
            bool grouped = effect->definition() && effect->definition()->grouped;
            int times = grouped ? 1 : amountActive;
            for (int i = 0; i < times; ++i) runEffect(*effect, fit, context, range);
        }
    }
    if (charge_) {
        for (const auto& effect : charge_->effects())
            if (effect->runTime() == runTime && effect->activeByDefault())
                runEffect(*effect, fit, context::kDroneCharge, range);
    }
}

std::string Drone::repr() const {
    return fmt::format("Drone(ID={}, name={}) at {}", itemID(), item_ ? item_->name : std::string("None"),
                       static_cast<const void*>(this));
}

void Drone::flushTo(SQLite::Database& db) {
    if (!owner_ || !owner_->ID || !item_) return;
    auto stamp = db::timestampNow();
    auto bindAll = [&](SQLite::Statement& q) {
        q.bind(1, *owner_->ID);
        q.bind(2, item_->ID);
        q.bind(3, amount);
        q.bind(4, amountActive);
        q.bind(5, projected_ ? 1 : 0);
        if (projectionRange) q.bind(6, *projectionRange);
        else q.bind(6);
        q.bind(7, stamp);
    };
    if (ID) {
        SQLite::Statement update(db,
                                 "UPDATE drones SET fitID = ?, itemID = ?, amount = ?, amountActive = ?, projected = ?, "
                                 "projectionRange = ?, modified = ? WHERE groupID = ?");
        bindAll(update);
        update.bind(8, *ID);
        if (update.exec() > 0) {
            modified = stamp;
            return;
        }
    }
    SQLite::Statement insert(db,
                             "INSERT INTO drones (fitID, itemID, amount, amountActive, projected, projectionRange, "
                             "created, groupID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    bindAll(insert);
    if (ID) insert.bind(8, *ID);
    else insert.bind(8);
    insert.exec();
    ID = static_cast<int>(db.getLastInsertRowid());
    created = stamp;
}

void Drone::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    for (const char* sql : {"DELETE FROM mutatorsDrones WHERE groupID = ?", "DELETE FROM drones WHERE groupID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    ID.reset();
}

}  // namespace morvast
