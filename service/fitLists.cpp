// The fit service's lists and counts of stored fits for the ship browser: fits per ship type,
// fits of one ship, fits found by name and the recently changed fits.

#include "service/fit.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <tuple>

namespace altrix::service {
namespace db = morvast::db;

std::vector<std::pair<int, std::int64_t>> Fit::countAllFitsGroupedByShip() { return db::countFitGroupedByShip(); }

std::int64_t Fit::countFitsWithShip(int shipID) { return db::countFitsWithShip(shipID); }

std::vector<ShipFitEntry> Fit::getFitsWithShip(int shipID) {
    std::vector<ShipFitEntry> entries;
    for (const auto& fit : db::getFitsWithShip(shipID)) {
        ShipFitEntry entry;
        entry.fitID = fit->ID.value_or(0);
        entry.name = fit->name;
        entry.booster = fit->booster;
        entry.timestamp = fit->modifiedCoalesce();
        entry.notes = fit->notes;
        if (fit->ship() && fit->ship()->item()) entry.graphicID = fit->ship()->item()->graphicID;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<FoundFitEntry> Fit::searchFits(std::string_view text) {
    struct Found {
        std::string groupName;
        FoundFitEntry entry;
    };
    std::vector<Found> found;
    for (const auto& fit : db::searchFits(text)) {
        if (!fit->ship() || !fit->ship()->item()) continue;
        const auto& item = fit->ship()->item();
        Found f;
        if (auto group = item->group()) f.groupName = group->displayName;
        f.entry.fitID = fit->ID.value_or(0);
        f.entry.name = fit->name;
        f.entry.shipID = item->ID;
        f.entry.shipName = item->name;
        f.entry.booster = fit->booster;
        f.entry.timestamp = fit->modifiedCoalesce();
        f.entry.notes = fit->notes;
        found.push_back(std::move(f));
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.groupName, a.entry.shipName, a.entry.name) <
               std::tie(b.groupName, b.entry.shipName, b.entry.name);
    });
    std::vector<FoundFitEntry> entries;
    entries.reserve(found.size());
    for (auto& f : found) entries.push_back(std::move(f.entry));
    return entries;
}

std::vector<RecentFitEntry> Fit::getRecentFits() {
    std::vector<RecentFitEntry> entries;
    for (const auto& row : db::getRecentFits()) {
        auto ship = db::getItem(row.shipID);
        if (!ship) continue;  // a hull that left the game data: nothing the browser could show
        entries.push_back({row.ID, row.name, morvast::lastChangeText(row.modified, row.created, row.timestamp), std::move(ship), row.notes});
    }
    return entries;
}

}  // namespace altrix::service
