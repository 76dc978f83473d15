#pragma once
// An entry of a fit's cargo hold: an item and how many. Cargo takes no part in a calculation.

#include "morvast/db/db.h"

#include <memory>
#include <optional>
#include <string>

namespace morvast {

namespace gamedata { class Item; }
class Fit;

class Cargo : public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    explicit Cargo(ItemPtr item, int amount = 0);

    const ItemPtr& item() const { return item_; }
    int itemID() const;
    bool isInvalid() const { return !item_; }
    int amount = 0;

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    ItemPtr item_;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
