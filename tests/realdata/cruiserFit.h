#pragma once
// What undo must give back exactly on a strategic cruiser, read from a fit the fit service
// holds: the saved rows, the module list in order with its empty slots, the drone stacks and
// the cargo in list order, and the figures a player reads. Also the hulls' subsystems by group.

#include "gui/fitCommands/helpers.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/savedRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::test {

struct CruiserFit {
    std::vector<std::string> rows;     // the saved rows of the fit
    std::vector<std::string> modules;  // the module list in order: records and empty slots
    std::vector<std::string> bays;     // drone stacks, then cargo, in list order
    std::vector<double> figures;
    bool operator==(const CruiserFit&) const = default;
};

inline void PrintTo(const CruiserFit& s, std::ostream* os) {
    for (const auto& r : s.rows) *os << r << "\n";
    for (std::size_t i = 0; i < s.modules.size(); ++i) *os << i << ": " << s.modules[i] << "\n";
    for (const auto& b : s.bays) *os << b << "\n";
    for (double f : s.figures) *os << f << " ";
}

inline CruiserFit cruiserFit(int fitID) {
    using fitCommands::describeRecord;
    auto fit = service::Fit::getInstance().getFit(fitID);
    CruiserFit s{savedRows(fitID), {}, {}, {}};
    for (const auto& module : fit->modules)
        s.modules.push_back(module->isEmpty() ? "empty " + std::to_string(morvast::toInt(module->slot()))
                                              : describeRecord(*fitCommands::fromModule(module.get())));
    for (const auto& drone : fit->drones)
        s.bays.push_back("drone " + describeRecord(*fitCommands::fromDrone(drone.get())));
    for (const auto& cargo : fit->cargo)
        s.bays.push_back("cargo " + describeRecord(*fitCommands::fromCargo(cargo.get())));
    double totalEhp = 0;
    for (const auto& [layer, value] : fit->ehp()) totalEhp += value;
    s.figures = {fit->cpuUsed(),
                 fit->pgUsed(),
                 fit->calibrationUsed(),
                 totalEhp,
                 fit->maxSpeed(),
                 fit->droneBayUsed(),
                 fit->cargoBayUsed(),
                 fit->ship()->getModifiedItemAttr("droneCapacity"),
                 static_cast<double>(fit->getNumSlots(morvast::FittingSlot::LOW)),
                 static_cast<double>(fit->getNumSlots(morvast::FittingSlot::MED)),
                 static_cast<double>(fit->getNumSlots(morvast::FittingSlot::HIGH))};
    return s;
}

inline int typeIDNamed(std::string_view name) {
    auto item = morvast::db::getItem(name);
    EXPECT_TRUE(item) << name;
    return item ? item->ID : 0;
}

// The published subsystems of the hull, by subsystem group, each group in identifier order.
inline std::map<int, std::vector<morvast::gamedata::ItemPtr>> subsystemsOf(int hullID) {
    std::map<int, std::vector<morvast::gamedata::ItemPtr>> byGroup;
    for (const auto& item : morvast::db::getItemsByCategory("Subsystem")) {
        if (!item->published || !item->groupID) continue;
        if (item->getAttribute("fitsToShipType", 0.0) != static_cast<double>(hullID)) continue;
        byGroup[*item->groupID].push_back(item);
    }
    for (auto& [group, items] : byGroup)
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->ID < b->ID; });
    return byGroup;
}

}  // namespace altrix::test
