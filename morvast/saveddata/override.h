#pragma once
// The user's replacement for one base attribute value of one item type.

#include "morvast/db/db.h"

#include <memory>
#include <optional>
#include <string>

namespace morvast {

class OverrideValues;

// The overrides of one item type as the attribute stores use them: one object per type for the
// open saved data, filled from the stored overrides on first need and kept in step by
// `Item::setOverride` and `Item::deleteOverride`. None when the data layer is not open.
std::shared_ptr<OverrideValues> overrideValuesFor(int typeID);

namespace gamedata {
class Item;
class AttributeInfo;
}  // namespace gamedata

class Override : public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    using AttrPtr = std::shared_ptr<const gamedata::AttributeInfo>;

    // A new override of the item's attribute.
    Override(ItemPtr item, AttrPtr attr, double value);
    // A stored override: the attribute, then the item, are looked up by identifier; a missing
    // one is logged ("Attribute (id: {0}) does not exist", "Item (id: {0}) does not exist")
    // and stays none.
    static std::shared_ptr<Override> fromStored(int itemID, int attrID, double value,
                                                std::optional<std::string> created,
                                                std::optional<std::string> modified);

    int itemID = 0;
    int attrID = 0;
    double value = 0.0;
    std::optional<std::string> created;
    std::optional<std::string> modified;

    const ItemPtr& item() const { return item_; }
    const AttrPtr& attr() const { return attr_; }

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

private:
    Override() = default;
    ItemPtr item_;
    AttrPtr attr_;
};

}  // namespace morvast
