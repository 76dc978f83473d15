#pragma once
// A fighter squadron and its abilities: each effect of the fighter item is one ability that
// the user switches on or off.

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class Effect;
}  // namespace gamedata

struct FighterAbility {
    std::shared_ptr<const gamedata::Effect> effect;
    int effectID = 0;
    bool active = false;
};

class Fighter : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // std::invalid_argument "Passed item is not a Fighter" for anything else. The default
    // abilities are switched on.
    explicit Fighter(ItemPtr item);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    int itemID() const;
    bool isInvalid() const;

    bool active = true;
    // The stored amount; -1 means a full squadron.
    int amountStored = -1;
    // The number of fighters: the squadron's maximum size unless fewer were set.
    int amount() const;
    int carrierAmount() const override { return amount(); }
    std::vector<FighterAbility>& abilities() { return abilities_; }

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
    std::vector<FighterAbility> abilities_;
    bool projected_ = false;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
