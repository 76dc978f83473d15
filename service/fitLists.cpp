// The fit service's lists and counts of stored fits for the ship browser: fits per ship type,
// fits of one ship, fits found by name and the recently changed fits. They read plain rows of
// the fits table and load no fit; a fit is loaded when it is opened.

#include "service/fit.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace altrix::service {
namespace db = morvast::db;

std::vector<std::pair<int, std::int64_t>> Fit::countAllFitsGroupedByShip() { return db::countFitGroupedByShip(); }

std::int64_t Fit::countFitsWithShip(int shipID) { return db::countFitsWithShip(shipID); }

namespace {

// The hull items of the rows' ship types, each looked up once; a type that left the game data
// or is no hull maps to none, and its rows (invalid fits) are left out of the lists.
class HullItems {
public:
    std::shared_ptr<const morvast::gamedata::Item> of(int shipID) {
        auto [it, added] = items_.try_emplace(shipID);
        if (added) {
            auto item = db::getItem(shipID);
            if (item && morvast::isHullItem(*item)) it->second = std::move(item);
        }
        return it->second;
    }

private:
    std::unordered_map<int, std::shared_ptr<const morvast::gamedata::Item>> items_;
};

std::string lastChange(const db::FitListRow& row) {
    return morvast::lastChangeText(row.modified, row.created, row.timestamp);
}

}  // namespace

std::vector<ShipFitEntry> Fit::getFitsWithShip(int shipID) {
    std::vector<ShipFitEntry> entries;
    HullItems hulls;
    for (auto& row : db::getFitRowsWithShip(shipID)) {
        auto ship = hulls.of(row.shipID);
        if (!ship) continue;
        entries.push_back({row.ID, std::move(row.name), row.booster, lastChange(row), std::move(row.notes), ship->graphicID});
    }
    return entries;
}

std::vector<FoundFitEntry> Fit::searchFits(std::string_view text) {
    struct Found {
        std::string groupName;
        FoundFitEntry entry;
    };
    std::vector<Found> found;
    HullItems hulls;
    for (auto& row : db::searchFitRows(text)) {
        auto ship = hulls.of(row.shipID);
        if (!ship) continue;
        Found f;
        if (auto group = ship->group()) f.groupName = group->displayName;
        f.entry = {row.ID, std::move(row.name), ship->ID, ship->name, row.booster, lastChange(row), std::move(row.notes)};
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
    HullItems hulls;
    for (auto& row : db::getRecentFits()) {
        auto ship = hulls.of(row.shipID);
        if (!ship) continue;  // a hull that left the game data: nothing the browser could show
        entries.push_back({row.ID, std::move(row.name), lastChange(row), std::move(ship), std::move(row.notes)});
    }
    return entries;
}

}  // namespace altrix::service
