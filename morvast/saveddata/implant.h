#pragma once
// Pilot-side items: implants (of a fit or of a character) and boosters (of a fit).

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class Effect;
}  // namespace gamedata

class Implant : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // std::invalid_argument "Passed item is not an Implant", or "Passed item is not an
    // implant" when the item has no `implantness`.
    explicit Implant(ItemPtr item);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    bool isInvalid() const { return !item_; }
    int slot() const { return slot_; }
    std::string itemName() const;
    void setItemID(int itemID) { itemID_ = itemID; }
    int itemID() const { return itemID_; }
    ImplantInfo describe() const { return {itemID_, active}; }

    bool active = true;

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    std::string repr() const override;

    // Writes the implants row; the owner writes the row that links it to a fit or character.
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    ItemPtr item_;
    int itemID_ = 0;
    int slot_ = 0;
    EffectsByRunTime effects_;
};

struct BoosterSideEffect {
    std::shared_ptr<const gamedata::Effect> effect;
    int effectID = 0;
    bool active = false;
};

class Booster : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // std::invalid_argument "Passed item is not a Booster", or "Passed item is not a
    // booster" when the item has no `boosterness`.
    explicit Booster(ItemPtr item);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    bool isInvalid() const { return !item_; }
    int slot() const { return slot_; }
    std::string itemName() const;
    void setItemID(int itemID) { itemID_ = itemID; }
    int itemID() const { return itemID_; }
    BoosterInfo describe() const;
    std::vector<BoosterSideEffect>& sideEffects() { return sideEffects_; }

    bool active = true;
    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    std::string repr() const override;
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    ItemPtr item_;
    int itemID_ = 0;
    int slot_ = 0;
    std::vector<BoosterSideEffect> sideEffects_;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
