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
    // A stored implant brought back; none (logged) when its item is missing or not an implant.
    static std::shared_ptr<Implant> fromStored(int ID, int itemID, bool active,
                                               std::optional<std::string> created = std::nullopt,
                                               std::optional<std::string> modified = std::nullopt);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    // No item, or an item outside the "Implant" category.
    bool isInvalid() const;
    int slot() const { return slot_; }
    std::string itemName() const;
    void setItemID(int itemID) { itemID_ = itemID; }
    int itemID() const { return itemID_; }
    ImplantInfo describe() const { return {itemID_, active}; }

    bool active = true;

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    std::string repr() const override;

    // A new implant on the same item with the same `active` flag.
    std::shared_ptr<Implant> copy() const;
    // Rebuilds the implant on another item as construction does, keeping `active`.
    void rebase(ItemPtr item);

    // Writes the implants row; the owner writes the row that links it to a fit or character.
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    Implant() = default;
    void build(ItemPtr item);

    ItemPtr item_;
    int itemID_ = 0;
    int slot_ = 0;
    EffectsByRunTime effects_;
};

class Booster;

// A side effect of a booster that the user may switch on.
struct BoosterSideEffect {
    // Switched off.
    explicit BoosterSideEffect(std::shared_ptr<const gamedata::Effect> effect, Booster* booster = nullptr);

    std::shared_ptr<const gamedata::Effect> effect;  // none when the stored effect is gone
    int effectID = 0;
    bool active = false;
    Booster* booster = nullptr;

    // The booster attribute that holds the penalty, from the handler definition.
    std::string attr() const;
    // "{penalty}% {display name}", the penalty rounded to 5 significant digits.
    std::string name() const;
};

class Booster : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // std::invalid_argument "Passed item is not a Booster", or "Passed item is not a
    // booster" when the item has no `boosterness`.
    explicit Booster(ItemPtr item);
    // A stored booster brought back with its stored side-effect switches (effect identifier ->
    // on); none (logged) when its item is missing or not a booster. When the item's number of
    // side effects changed since it was saved, every side effect starts switched off.
    static std::shared_ptr<Booster> fromStored(int ID, int itemID, bool active,
                                               const std::vector<std::pair<int, bool>>& sideEffects = {},
                                               std::optional<std::string> created = std::nullopt,
                                               std::optional<std::string> modified = std::nullopt);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    // No item, or an item outside the "Booster" group.
    bool isInvalid() const;
    int slot() const { return slot_; }
    std::string itemName() const;
    void setItemID(int itemID) { itemID_ = itemID; }
    int itemID() const { return itemID_; }
    BoosterInfo describe() const;
    std::vector<BoosterSideEffect>& sideEffects() { return sideEffects_; }
    const std::vector<BoosterSideEffect>& sideEffects() const { return sideEffects_; }
    // The game effects of the switched-on side effects, in list order.
    std::vector<const gamedata::Effect*> activeSideEffectEffects() const;

    bool active = true;
    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    std::string repr() const override;

    // A new booster on the same item with the same `active` flag and side-effect switches.
    std::shared_ptr<Booster> copy() const;
    // Rebuilds the booster on another item as construction does, keeping `active` and the
    // switches of the side effects both items have.
    void rebase(ItemPtr item);

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    Booster() = default;
    void init(ItemPtr item);
    // Store, slot and the side-effect check.
    void build();
    std::vector<BoosterSideEffect> freshSideEffects();

    ItemPtr item_;
    int itemID_ = 0;
    int slot_ = 0;
    std::vector<BoosterSideEffect> sideEffects_;
    std::vector<int> removedSideEffects_;  // effect identifiers whose stored rows go with the next write
    Fit* owner_ = nullptr;
};

}  // namespace morvast
