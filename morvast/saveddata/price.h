#pragma once
// The cached market price of one item type, with the time and outcome of the last fetch.

#include "morvast/db/db.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace morvast {

enum class PriceStatus : int { initialized = 0, notSupported = 1, fetchSuccess = 2, fetchFail = 3, fetchTimeout = 4 };

class Price : public db::SavedRecord, public std::enable_shared_from_this<Price> {
public:
    // Seconds a price stays valid: after a success, a failed fetch and a timed-out fetch.
    static constexpr std::int64_t VALIDITY = 86400;
    static constexpr std::int64_t REREQUEST = 14400;
    static constexpr std::int64_t TIMEOUT = 900;

    explicit Price(int typeID) : typeID(typeID) {}

    int typeID;
    double price = 0.0;  // ISK per unit
    std::int64_t time = 0;  // seconds since the epoch of the last update
    PriceStatus status = PriceStatus::initialized;

    // Whether the price may be used without fetching again, at `now` (default: the clock).
    bool isValid(std::optional<std::int64_t> validityOverride = std::nullopt,
                 std::optional<std::int64_t> now = std::nullopt) const;
    // Records the outcome of a fetch: a failure or time-out keeps the stored price, a success
    // stores the given one, anything else stores 0.
    void update(PriceStatus newStatus, double newPrice = 0.0, std::optional<std::int64_t> now = std::nullopt);

    // Set when the row was deleted in bulk (the price cache was cleared).
    bool deleted = false;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;
};

}  // namespace morvast
