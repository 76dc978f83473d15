#pragma once
// An entry of a fit's cargo hold: an item and how many. Cargo runs no effects; its attribute
// store holds the item's values as they stand.

#include "morvast/db/db.h"
#include "morvast/db/sqlExpr.h"
#include "morvast/modifiedAttributeDict.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvast {

namespace gamedata { class Item; }
class Fit;

class Cargo : public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    explicit Cargo(ItemPtr item, std::int64_t amount = 0);

    const ItemPtr& item() const { return item_; }
    int itemID() const;
    bool isInvalid() const { return !item_; }
    // The attribute store over the item's attributes and the user's overrides; none without item.
    ModifiedAttributeDict* itemModifiedAttributes() const { return itemStore_.get(); }
    // The store's `volume` of one unit (0 without item).
    double modifiedVolume() const;
    std::int64_t amount = 0;
    // Sets the amount from any number: std::invalid_argument "<value> is not a valid value for
    // amount" for a fraction; above the largest 64-bit integer it is lowered to it.
    void setAmount(long double value);

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }

    // A new stack of the same item and amount, without owner.
    std::shared_ptr<Cargo> copy() const;
    // Puts the stack on another item, keeping the amount.
    void rebase(ItemPtr item);
    // "Cargo(ID=<item id>, name=<item name>) at 0x.."
    std::string repr() const;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;
    // The values of the stored columns (fitID, itemID, amount).
    std::vector<db::SqlValue> storedValues() const;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    void buildStore();

    ItemPtr item_;
    std::unique_ptr<ModifiedAttributeDict> itemStore_;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
