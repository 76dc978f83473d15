/*
 * Stores values that replace an item's own attribute values and keeps each item's override map,
 * its database records and the published values in step. An item loads its overrides on first use;
 * setting or deleting one writes the record, corrects the map if the write was refused, and then
 * publishes a new snapshot to the holder shared through the open session. Item prices are cached
 * here under the same locks. The saved-data lock is taken before the item's lock throughout.
 */
#include "morvast/saveddata/override.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/price.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <tuple>

namespace morvast {
namespace {
auto overrideLog() { return altrix::logging::get("morvast.saveddata.override"); }
}  // namespace

// Members are initialised in the order the class declares them, so itemID and attrID must be
// declared before item_ and attr_; otherwise they would read pointers already moved from and
// become 0.
Override::Override(ItemPtr item, AttrPtr attr, double value_)
    : itemID(item ? item->ID : 0), attrID(attr ? attr->ID : 0), value(value_), item_(std::move(item)),
      attr_(std::move(attr)) {}

std::shared_ptr<Override> Override::fromStored(int itemID, int attrID, double value, std::optional<std::string> created,
                                               std::optional<std::string> modified) {
    std::shared_ptr<Override> o(new Override());
    o->itemID = itemID;
    o->attrID = attrID;
    o->value = value;
    o->created = std::move(created);
    o->modified = std::move(modified);
    o->attr_ = db::getAttributeInfo(attrID);
    if (!o->attr_) {
        overrideLog()->error("Attribute (id: {0}) does not exist", attrID);
        // The item is not looked up in this case, so both attr_ and item_ stay null.
        return o;
    }
    o->item_ = db::getItem(itemID);
    if (!o->item_) overrideLog()->error("Item (id: {0}) does not exist", itemID);
    return o;
}

void Override::flushTo(SQLite::Database& db) {
    const std::string stamp = db::timestampNow();
    // The upsert needs a unique key on itemID and attrID. Its WHERE clause skips an equal value:
    // with 10 stored, flushing 10 changes no row and leaves the stamps alone, while 12 updates the
    // value and sets `modified`.
    SQLite::Statement q(db,
                        "INSERT INTO overrides (itemID, attrID, value, created) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (itemID, attrID) DO UPDATE SET value = excluded.value, modified = excluded.created "
                        "WHERE value IS NOT excluded.value");
    q.bind(1, itemID);
    q.bind(2, attrID);
    q.bind(3, value);
    q.bind(4, stamp);
    if (q.exec() == 0) return;
    // Both fields are handed over before either is assigned, while they still hold their earlier
    // stamps.
    db::keepUntilCommit(*this, created);
    db::keepUntilCommit(*this, modified);
    if (created) modified = stamp;
    else created = stamp;
}

void Override::deleteFrom(SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM overrides WHERE itemID = ? AND attrID = ?");
    q.bind(1, itemID);
    q.bind(2, attrID);
    q.exec();
}

// ---------------------------------------------------------------- the item's side

namespace {

// One override holder per item type, for the saved-data session that is open.
struct OverrideHolders {
    std::unordered_map<int, std::shared_ptr<OverrideValues>> byType;
};

// Builds a separate snapshot, so later changes to the map show up only after another publish.
std::shared_ptr<const BaseValues> toBaseValues(const gamedata::Item::OverrideMap& map) {
    std::vector<std::pair<AttrKey, double>> values;
    for (const auto& [name, o] : map) values.emplace_back(attrKey(name), o->value);
    return std::make_shared<const BaseValues>(values);
}

}  // namespace

std::shared_ptr<OverrideValues> overrideValuesFor(int typeID) {
    std::lock_guard lock(db::sd_lock());
    db::SavedDataSession* session = nullptr;
    try {
        session = &db::saveddata_session();
    } catch (const std::logic_error&) {
        return nullptr;  // the data layer is not open
    }
    auto& slot = session->state<OverrideHolders>().byType[typeID];
    // Later calls for the same type in this session get the same holder, which is how
    // publishOverrides() reaches those who asked earlier. The loader captures only the identifier,
    // so it keeps no item alive.
    if (!slot)
        slot = std::make_shared<OverrideValues>([typeID]() -> std::shared_ptr<const BaseValues> {
            auto item = db::getItem(typeID);
            return item ? toBaseValues(item->overrides()) : nullptr;
        });
    return slot;
}

}  // namespace morvast

namespace morvast::gamedata {

// Lock order: the saved-data lock before the item's own, the order in which fit loads take them.

const Item::OverrideMap& Item::overrides() const {
    std::lock_guard saved(db::sd_lock());
    return *overrides_.get(lazyMutex_, [this] {
        auto map = std::make_shared<OverrideMap>();
        std::vector<std::shared_ptr<Override>> stored;
        try {
            stored = db::getOverrides(ID);
        } catch (const std::exception& e) {
            // After a failed read `stored` is empty, and the item is treated as having no
            // overrides.
            overrideLog()->error("The overrides of item {} cannot be read: {}", ID, e.what());
        }
        const auto& own = attributes();
        // Overrides for an unknown attribute, or one the item does not have, are left out of the
        // map, but their rows are not touched. std::move is only a cast, so the name can still be
        // read for the key.
        for (auto& o : stored)
            if (o->attr() && own.count(o->attr()->name)) (*map)[o->attr()->name] = std::move(o);
        return map;
    });
}

void Item::publishOverrides(const OverrideMap& map) const {
    if (auto holder = overrideValuesFor(ID)) holder->set(toBaseValues(map));
}

namespace {

// Runs a write of the record: answers the error it raised (none when it went through) and
// whether the record's own write failed, so that nothing of it reached the saved data. When
// only another record failed, this one is written, or pending for the next commit.
std::pair<std::exception_ptr, bool> attemptWrite(const db::SavedRecord& record, const std::function<void()>& write) {
    try {
        write();
        return {nullptr, false};
    } catch (...) {
        return {std::current_exception(), db::saveddata_session().failedLastTime(record)};
    }
}

}  // namespace

void Item::setOverride(const std::shared_ptr<const AttributeInfo>& attr, double value) const {
    if (!attr) return;
    // overrides() takes this lock again on the same thread, so it has to be a recursive mutex.
    std::lock_guard saved(db::sd_lock());
    std::lock_guard lock(lazyMutex_);
    // Fills the map from the database first. Otherwise the factory on the next line would supply
    // an empty map and hide the stored overrides.
    overrides();
    auto& map = *overrides_.get(lazyMutex_, [] { return std::make_shared<OverrideMap>(); });
    std::exception_ptr error;
    if (auto it = map.find(attr->name); it != map.end()) {
        auto o = it->second;
        // The record must carry the new value before it is saved. If 10 becomes 12 and the write
        // is refused, 10 is put back.
        const double before = std::exchange(o->value, value);
        bool refused = false;
        std::tie(error, refused) = attemptWrite(*o, [&] { db::save(o); });
        if (refused) o->value = before;
    } else {
        auto o = std::make_shared<Override>(db::getItem(ID), attr, value);
        bool refused = false;
        std::tie(error, refused) = attemptWrite(*o, [&] { db::save(o); });
        // A new override enters the map only if its own write was not refused.
        if (!refused) map.emplace(attr->name, std::move(o));
    }
    // Published before the error is rethrown, so that readers see what the map now holds even when
    // the caller gets an exception.
    publishOverrides(map);
    if (error) std::rethrow_exception(error);
}

void Item::deleteOverride(const AttributeInfo& attr) const {
    std::lock_guard saved(db::sd_lock());
    std::lock_guard lock(lazyMutex_);
    overrides();
    auto& map = *overrides_.get(lazyMutex_, [] { return std::make_shared<OverrideMap>(); });
    auto it = map.find(attr.name);
    if (it == map.end()) return;
    // This copy of the pointer keeps the record alive after its map entry is erased.
    auto o = it->second;
    auto [error, refused] = attemptWrite(*o, [&] { db::remove(o); });
    if (!refused) map.erase(it);
    publishOverrides(map);
    if (error) std::rethrow_exception(error);
}

std::map<std::string, double, std::less<>> Item::attribsWithOverrides() const {
    std::map<std::string, double, std::less<>> out;
    for (const auto& [name, attribute] : attributes()) out[name] = attribute->value;
    std::lock_guard saved(db::sd_lock());
    std::lock_guard lock(lazyMutex_);
    // Runs after the base values are in place, so an attribute of 100 with an override of 120
    // comes out as 120. Both locks are held because the loop reads the shared map by reference.
    for (const auto& [name, o] : overrides()) out[name] = o->value;
    return out;
}

std::shared_ptr<Price> Item::price() const {
    std::lock_guard saved(db::sd_lock());
    std::lock_guard lock(lazyMutex_);
    // The cached record can outlive its deletion, so the flag is checked on every call and a
    // deleted record is looked up anew.
    if (price_ && price_->deleted) {
        overrideLog()->debug("Price data for {} was deleted (probably from a cache reset), resetting object", ID);
        price_.reset();
    }
    if (!price_) {
        auto found = db::getPrice(ID);
        if (!found) {
            overrideLog()->debug("Creating a price for {}", ID);
            // Created when the lookup finds nothing, so the returned pointer is not null.
            found = std::make_shared<Price>(ID);
            db::add(found);
            try {
                db::flush();
            } catch (const std::exception&) {
                // Logged by the data layer; the price record is used from memory all the same.
            }
        }
        price_ = std::move(found);
    }
    return price_;
}

}  // namespace morvast::gamedata
