/*
 * Keeps the values a mutaplasmid gives to a host's attributes, one mutator per attribute
 * identifier, and moves them to and from database rows. A mutator first finds its range and base
 * attribute in build(); only then can setValue() clamp a number to that range and tell the host. A
 * mutator whose build fails is taken off the host by detach(), which notes its identifier in
 * detached_. flushMutators() deletes the noted rows first, then updates or inserts a row for each
 * valid mutator.
 */
#include "morvast/saveddata/mutator.h"

#include "morvast/attributeTable.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "morvast/utils/float.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace morvast {
namespace {

auto mutatorLog() {
    static auto logger = altrix::logging::get("saveddata.mutator");
    return logger;
}

}  // namespace

// ---------------------------------------------------------------- mutator

double MutatorBase::minMod() const {
    // The limit is a factor on the base value, rounded to three decimals: 0.79996 counts as 0.8.
    // Without a mutaplasmid entry it is 0.
    return dynamicAttribute_ ? utils::roundHalfEven(dynamicAttribute_->min, 3) : 0.0;
}

double MutatorBase::maxMod() const {
    return dynamicAttribute_ ? utils::roundHalfEven(dynamicAttribute_->max, 3) : 0.0;
}

double MutatorBase::baseValue() const { return baseAttribute_ ? baseAttribute_->value : 0.0; }

bool MutatorBase::highIsGood() const { return attribute_ && attribute_->highIsGood; }

bool MutatorBase::build() {
    // Because the other branch is nullptr, the conditional yields a temporary copy of the pointer,
    // which the const reference keeps alive until build() returns.
    const MutatedMixin::MutaplasmidPtr& mutaplasmid = host_ ? host_->mutaplasmid() : nullptr;
    const MutatedMixin::ItemPtr& baseItem = host_ ? host_->baseItem() : nullptr;
    dynamicAttribute_ = nullptr;
    baseAttribute_.reset();
    built_ = false;
    if (!mutaplasmid || !baseItem) return false;
    // The kept pointer refers to an entry of the mutaplasmid and owns nothing, so it relies on the
    // host holding that mutaplasmid.
    for (const auto& entry : mutaplasmid->attributes())
        if (entry.attributeID == attrID) dynamicAttribute_ = &entry;
    if (!dynamicAttribute_ || !dynamicAttribute_->info) return false;
    const auto& attributes = baseItem->attributes();
    auto it = attributes.find(dynamicAttribute_->info->name);
    if (it == attributes.end()) {
        dynamicAttribute_ = nullptr;
        return false;
    }
    baseAttribute_ = it->second;
    built_ = true;
    return true;
}

double MutatorBase::clamp(double value) const {
    double base = baseValue();
    // With a zero base both limits are zero too, and the division below would have no meaning. A
    // mutator without a base attribute also ends here, so its value becomes 0.
    if (base == 0.0) return 0.0;
    double factor = value / base;
    // Testing the factor first returns an in-range value untouched. With base 100 and limits 0.8
    // to 1.2, 110 gives 1.1 and passes, while 130 gives 1.3 and is cut to 120 below.
    if (minMod() <= factor && factor <= maxMod()) return value;
    // A negative base value turns the order of the limits around.
    double low = std::min(minValue(), maxValue());
    // For base -50 and limits 0.8 to 1.2, minValue() is -40 and maxValue() is -60, so the range is
    // -60 to -40; std::clamp requires its low bound not to exceed the high one.
    double high = std::max(minValue(), maxValue());
    return std::clamp(value, low, high);
}

void MutatorBase::setValue(double value) {
    value_ = clamp(value);
    if (host_) host_->mutatorsChanged();
}

// ---------------------------------------------------------------- host

MutatedMixin::~MutatedMixin() = default;

MutatorBase* MutatedMixin::mutator(int attrID) const {
    auto it = mutators_.find(attrID);
    return it == mutators_.end() ? nullptr : it->second.get();
}

std::string MutatedMixin::fullName() const {
    const gamedata::Item* item = mutationHostItem();
    if (isMutated() && mutaplasmid_ && baseItem_) {
        auto mutaplasmidItem = mutaplasmid_->item();
        std::string shortName = mutaplasmid_->shortName();
        // When the short name equals the mutaplasmid item's custom name, or that item is absent,
        // the host item's own name is used.
        if (mutaplasmidItem && shortName != mutaplasmidItem->customName()) return shortName + " " + baseItem_->name;
    }
    return item ? item->name : std::string();
}

bool MutatedMixin::isInvalidMutation() const {
    const gamedata::Item* item = mutationHostItem();
    if (item && item->isAbyssal() && !isMutated()) return true;
    // isMutated() looks only at the recorded identifiers, so it can be true while the mutaplasmid
    // record itself was not found.
    return isMutated() && !mutaplasmid_;
}

std::unique_ptr<MutatorBase> MutatedMixin::makeMutator(int attrID,
                                                       std::shared_ptr<const gamedata::AttributeInfo> attribute) {
    auto made = newMutator();
    made->host_ = this;
    made->attrID = attrID;
    // The key has to be taken before the pointer is moved on the next line. Without an attribute
    // it keeps its default.
    if (attribute) made->key_ = attrKey(attribute->name);
    made->attribute_ = std::move(attribute);
    return made;
}

MutatorBase* MutatedMixin::addMutator(std::shared_ptr<const gamedata::AttributeInfo> attribute, double value) {
    if (!attribute) return nullptr;
    int attrID = attribute->ID;
    auto made = makeMutator(attrID, std::move(attribute));
    MutatorBase* raw = made.get();
    mutators_[attrID] = std::move(made);
    // Adding an attribute again cancels its pending deletion, so the next flush can update the
    // existing row and keep its creation time.
    std::erase(detached_, attrID);
    if (!raw->build()) {
        // This destroys the new mutator, so `raw` must not be used afterwards.
        detach(attrID);
        return nullptr;
    }
    raw->setValue(value);
    return raw;
}

void MutatedMixin::restoreMutator(int attrID, double value, std::optional<std::string> created,
                                  std::optional<std::string> modified) {
    auto attribute = db::getAttributeInfo(attrID);
    auto made = makeMutator(attrID, attribute);
    made->created = std::move(created);
    made->modified = std::move(modified);
    MutatorBase* raw = made.get();
    mutators_[attrID] = std::move(made);
    if (!attribute) {
        // Kept, unbuilt, so that its stored row stays; it gives the store no value.
        mutatorLog()->error("Attribute (id: {0}) does not exist", attrID);
        // Assigned directly, because setValue() would clamp an unbuilt mutator to 0 and lose the
        // stored number.
        raw->value_ = value;
        return;
    }
    if (!raw->build()) {
        detach(attrID);
        return;
    }
    // Assigned again, so a stored value is clamped to the present ranges.
    raw->setValue(value);
}

void MutatedMixin::detach(int attrID) {
    mutators_.erase(attrID);
    // Each identifier is listed once. One that had no stored row does no harm, as its DELETE then
    // matches nothing.
    if (std::find(detached_.begin(), detached_.end(), attrID) == detached_.end()) detached_.push_back(attrID);
    mutatorsChanged();
}

std::vector<std::pair<std::shared_ptr<const gamedata::AttributeInfo>, double>> MutatedMixin::mutatorValues() const {
    std::vector<std::pair<std::shared_ptr<const gamedata::AttributeInfo>, double>> values;
    for (const auto& [attrID, mutator] : mutators_)
        if (!mutator->isInvalid()) values.emplace_back(mutator->attribute(), mutator->value());
    return values;
}

void MutatedMixin::applyMutatorsTo(MutatedMixin& target) const {
    // Collected first: the target may be this host.
    for (auto& [attribute, value] : mutatorValues()) target.addMutator(std::move(attribute), value);
}

void MutatedMixin::dropMutators() {
    // The identifiers are copied first because detach() erases from the map, which would
    // invalidate the iterator of a loop over it.
    std::vector<int> ids;
    for (const auto& [attrID, mutator] : mutators_) ids.push_back(attrID);
    for (int attrID : ids) detach(attrID);
}

std::optional<double> MutatedMixin::mutatedValue(AttrKey key) const {
    // The map is ordered by attribute identifier, not by key, hence the scan.
    for (const auto& [attrID, mutator] : mutators_)
        if (mutator->key_.value == key.value && !mutator->isInvalid()) return mutator->value_;
    return std::nullopt;
}

MutatedMixin::ItemPtr MutatedMixin::setUpMutation(ItemPtr item, ItemPtr baseItem, MutaplasmidPtr mutaplasmid) {
    baseItemID = baseItem ? std::optional<int>(baseItem->ID) : std::nullopt;
    mutaplasmidID = mutaplasmid ? std::optional<int>(mutaplasmid->ID) : std::nullopt;
    if (!baseItem) {
        baseItem_.reset();
        mutaplasmid_.reset();
        return item;
    }
    // Must run before baseItem is moved into the member, since it still reads its ID.
    ItemPtr merged = item ? db::getItemWithBaseItemAttribute(item->ID, baseItem->ID) : nullptr;
    baseItem_ = std::move(baseItem);
    mutaplasmid_ = std::move(mutaplasmid);
    return merged;
}

std::optional<MutatedMixin::ItemPtr> MutatedMixin::restoreMutation(int itemID, ItemPtr item) {
    baseItem_.reset();
    mutaplasmid_.reset();
    if (!baseItemID) return item;
    ItemPtr merged = db::getItemWithBaseItemAttribute(itemID, *baseItemID);
    baseItem_ = db::getItem(*baseItemID);
    // A mutaplasmid that is not found does not stop the load; isInvalidMutation() reports it
    // later.
    if (mutaplasmidID) mutaplasmid_ = db::getDynamicItem(*mutaplasmidID);
    if (!baseItem_) {
        mutatorLog()->error("Base Item (id: {0}) does not exist", *baseItemID);
        return std::nullopt;
    }
    return merged;
}

void MutatedMixin::loadMutators() {
    const gamedata::Item* item = mutationHostItem();
    if (!baseItem_ || !mutaplasmid_ || !item) return;
    const auto& attributes = item->attributes();
    for (const auto& entry : mutaplasmid_->attributes()) {
        if (!entry.info) continue;
        auto it = attributes.find(entry.info->name);
        if (it == attributes.end()) continue;
        const auto& attribute = it->second;
        // Mutators already present keep their values, so stored ones have to be restored before
        // this runs; addMutator() would replace them with the host item's value.
        if (mutators_.count(attribute->ID())) continue;
        addMutator(attribute->info, attribute->value);
    }
}

void MutatedMixin::flushMutators(SQLite::Database& db, const char* table, const char* hostColumn, int hostID) {
    // Table and column names are joined into the text because SQL parameters can stand only for
    // values, not for identifiers.
    const std::string t(table), c(hostColumn);
    for (int attrID : detached_) {
        SQLite::Statement q(db, "DELETE FROM " + t + " WHERE " + c + " = ? AND attrID = ?");
        q.bind(1, hostID);
        q.bind(2, attrID);
        q.exec();
    }
    detached_.clear();
    auto stamp = db::timestampNow();
    for (auto& [attrID, mutator] : mutators_) {
        if (mutator->isInvalid()) continue;  // its stored row is left as it stands
        // SQLite counts a matched row as changed even if its value is the same, so each flush
        // renews `modified` for every valid mutator that has a row. Zero means there is no row
        // yet, and the insert follows.
        auto update = db::reusedStatement(db, "UPDATE " + t + " SET value = ?, modified = ? WHERE " + c + " = ? AND attrID = ?");
        update->bind(1, mutator->value());
        update->bind(2, stamp);
        update->bind(3, hostID);
        update->bind(4, attrID);
        if (update->exec() > 0) {
            mutator->modified = stamp;
            continue;
        }
        auto insert = db::reusedStatement(db, "INSERT INTO " + t + " (" + c + ", attrID, value, created) VALUES (?, ?, ?, ?)");
        insert->bind(1, hostID);
        insert->bind(2, attrID);
        insert->bind(3, mutator->value());
        insert->bind(4, stamp);
        insert->exec();
        mutator->created = stamp;
    }
}

void MutatedMixin::deleteMutators(SQLite::Database& db, const char* table, const char* hostColumn, int hostID) {
    SQLite::Statement q(db, std::string("DELETE FROM ") + table + " WHERE " + hostColumn + " = ?");
    q.bind(1, hostID);
    q.exec();
    // The statement above also covered the rows waiting for deletion. The mutators themselves stay
    // in memory, and a later flush would insert them again.
    detached_.clear();
}

}  // namespace morvast
