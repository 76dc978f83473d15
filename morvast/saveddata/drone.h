#pragma once
// A stack of identical drones; `amountActive` of them are launched.

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"

#include <memory>
#include <optional>
#include <string>

namespace morvast {

namespace gamedata { class Item; }

class Drone : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // std::invalid_argument "Passed item is not a Drone" for anything else.
    explicit Drone(ItemPtr item);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    // The missile the drone launches (its `entityMissileTypeID`), or none.
    const ItemPtr& charge() const { return charge_; }
    const gamedata::Item* chargeItem() const override { return charge_.get(); }
    int itemID() const;
    bool isInvalid() const;

    int amount = 0;
    int amountActive = 0;
    bool projected() const { return projected_; }
    void setProjected(bool projected) { projected_ = projected; }
    bool hasProjectedEffect() const;
    std::optional<double> projectionRange;

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false,
                                     std::optional<std::optional<double>> forcedProjRange = std::nullopt);

    std::string repr() const override;
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;  // column groupID
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    ItemPtr item_;
    ItemPtr charge_;
    bool projected_ = false;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
