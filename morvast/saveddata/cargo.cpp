/*
 * Ties an item and a count to an attribute store built from the item's base values and the
 * overrides for its type. Construction and rebasing both go through buildStore, so item and store
 * change together. Saving writes a row only once the owning fit has an ID.
 */
#include "morvast/saveddata/cargo.h"

#include "morvast/gamedata.h"
#include "morvast/db/trackedRow.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/override.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace morvast {

Cargo::Cargo(ItemPtr item, std::int64_t amount_) : amount(amount_), item_(std::move(item)) { buildStore(); }

void Cargo::buildStore() {
    if (!item_) {
        itemStore_.reset();
        return;
    }
    // A fresh store replaces the old one, so pointers obtained earlier from
    // itemModifiedAttributes() dangle after a rebase.
    itemStore_ = std::make_unique<ModifiedAttributeDict>();
    itemStore_->setOriginal(baseValuesOf(item_.get()));
    itemStore_->setOverrides(overrideValuesFor(item_->ID));
}

double Cargo::modifiedVolume() const {
    static const AttrKey volume = attrKey("volume");
    return itemStore_ ? itemStore_->get(volume).value_or(0.0) : 0.0;
}

int Cargo::itemID() const { return item_ ? item_->ID : 0; }

void Cargo::setAmount(long double value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Testing the ceiling first turns positive infinity into the maximum, while NaN and negative
    // infinity reach the throw below, as does 2.5. Where long double is no wider than double, kMax
    // rounds up to 2^63, which >= still keeps from the cast.
    if (value >= static_cast<long double>(kMax)) {
        amount = kMax;
        return;
    }
    if (!std::isfinite(value) || std::trunc(value) != value)
        throw std::invalid_argument(fmt::format("{} is not a valid value for amount", static_cast<double>(value)));
    amount = static_cast<std::int64_t>(value);
}

// The copy builds its own store and starts without a row ID.
std::shared_ptr<Cargo> Cargo::copy() const { return std::make_shared<Cargo>(item_, amount); }

void Cargo::rebase(ItemPtr item) {
    item_ = std::move(item);
    buildStore();
}

std::string Cargo::repr() const {
    return fmt::format("Cargo(ID={}, name={}) at {}", itemID(), item_ ? item_->name : std::string("None"),
                       static_cast<const void*>(this));
}

namespace {
constexpr db::Column kCargoColumns[] = {"fitID", "itemID", "amount"};
}  // namespace

std::vector<db::SqlValue> Cargo::storedValues() const {
    std::optional<int> fitID = owner_ ? owner_->ID : std::nullopt;
    return {db::optionalValue(fitID), static_cast<std::int64_t>(itemID()), static_cast<std::int64_t>(amount)};
}

void Cargo::flushTo(SQLite::Database& db) {
    if (!owner_ || !owner_->ID || !item_) return;
    db::writeTrackedRow(db, "cargo", "ID", kCargoColumns, storedValues(), {ID, created, modified, *this});
}

void Cargo::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    SQLite::Statement q(db, "DELETE FROM cargo WHERE ID = ?");
    q.bind(1, *ID);
    q.exec();
    // ID is reset last because these calls still need it; a repeated delete then returns early.
    db::forgetRow("cargo", *ID);
    db::keepUntilCommit(*this, ID);
    ID.reset();
}

}  // namespace morvast
