/*
 * Judges how long a cached price stays usable, records the outcome of each fetch and stores the
 * row in the `prices` table. `update` stamps the time and status that `isValid` later reads, so
 * the status picks the allowed age and the time is where it starts.
 */
#include "morvast/saveddata/price.h"

#include "morvast/db/saveddata/queries.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <ctime>

namespace morvast {
namespace {
std::int64_t clockNow() { return static_cast<std::int64_t>(std::time(nullptr)); }
}  // namespace

// The bound is inclusive: a time-out recorded at 1000 is valid through 1900 and stale at 1901.
// `validityOverride` changes the limit after a success and leaves the other two as they are.
bool Price::isValid(std::optional<std::int64_t> validityOverride, std::optional<std::int64_t> now) const {
    const std::int64_t t = now.value_or(clockNow());
    switch (status) {
    case PriceStatus::fetchSuccess: return t <= time + validityOverride.value_or(VALIDITY);
    case PriceStatus::fetchFail: return t <= time + REREQUEST;
    case PriceStatus::fetchTimeout: return t <= time + TIMEOUT;
    default: return false;
    }
}

void Price::update(PriceStatus newStatus, double newPrice, std::optional<std::int64_t> now) {
    if (newStatus == PriceStatus::fetchSuccess) price = newPrice;
    else if (newStatus != PriceStatus::fetchFail && newStatus != PriceStatus::fetchTimeout) price = 0.0;
    time = now.value_or(clockNow());
    status = newStatus;
}

void Price::flushTo(SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT INTO prices (typeID, price, time, status) VALUES (?, ?, ?, ?) ON CONFLICT (typeID) "
                        "DO UPDATE SET price = excluded.price, time = excluded.time, status = excluded.status");
    q.bind(1, typeID);
    q.bind(2, price);
    q.bind(3, static_cast<std::int64_t>(time));
    q.bind(4, static_cast<int>(status));
    q.exec();
    // Called before the assignment, so it sees the flag as it was before this write.
    db::keepUntilCommit(*this, deleted);
    deleted = false;
    if (auto self = weak_from_this().lock()) db::rememberStored(self);
}

void Price::deleteFrom(SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM prices WHERE typeID = ?");
    q.bind(1, typeID);
    q.exec();
    db::keepUntilCommit(*this, deleted);
    deleted = true;
}

}  // namespace morvast
