#pragma once
// What undo must give back exactly on a strategic cruiser (or any hull), read from a fit the
// fit service holds: the saved rows (module states and projections among them), the module list
// in order with its empty slots and each module's state, the drone stacks and the cargo in list
// order, the projected modules, drone stacks and fighter squadrons in list order with their
// ranges, and the figures a player reads. Also the hulls' subsystems by group.

#include "gui/fitCommands/helpers.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/savedRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::test {

struct CruiserFit {
    std::vector<std::string> rows;     // the saved rows of the fit
    std::vector<std::string> modules;  // the module list in order: records and empty slots
    std::vector<std::string> bays;     // drone stacks, then cargo, in list order
    std::vector<std::string> projected;  // projected modules, stacks and squadrons, in list order
    std::vector<double> figures;
    bool operator==(const CruiserFit&) const = default;
};

// The same fit: rows, modules and bays exactly, figures to a relative 1e-12. Figures worked out
// again after an undo may sum the same terms in another order (the stacking of bonuses from
// modules put back elsewhere in the list) and differ in the last binary digit.
inline bool sameFigure(double a, double b) {
    if (a == b) return true;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

inline bool sameFit(const CruiserFit& a, const CruiserFit& b) {
    if (a.rows != b.rows || a.modules != b.modules || a.bays != b.bays || a.projected != b.projected ||
        a.figures.size() != b.figures.size())
        return false;
    for (std::size_t i = 0; i < a.figures.size(); ++i)
        if (!sameFigure(a.figures[i], b.figures[i])) return false;
    return true;
}

inline void PrintTo(const CruiserFit& s, std::ostream* os) {
    for (const auto& r : s.rows) *os << r << "\n";
    for (std::size_t i = 0; i < s.modules.size(); ++i) *os << i << ": " << s.modules[i] << "\n";
    for (const auto& b : s.bays) *os << b << "\n";
    for (const auto& p : s.projected) *os << p << "\n";
    const auto precision = os->precision(17);
    for (double f : s.figures) *os << f << " ";
    os->precision(precision);
}

// An assertion on `sameFit` that shows both fits when they differ.
inline ::testing::AssertionResult isSameFit(const CruiserFit& got, const CruiserFit& expected) {
    if (sameFit(got, expected)) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "the fit is\n";
    PrintTo(got, &out);
    out << "\nwhere it was\n";
    PrintTo(expected, &out);
    return ::testing::AssertionFailure() << out.str();
}

inline CruiserFit cruiserFit(int fitID) {
    using fitCommands::describeRecord;
    auto fit = service::Fit::getInstance().getFit(fitID);
    CruiserFit s{savedRows(fitID), {}, {}, {}, {}};
    for (const auto& module : fit->modules)
        s.modules.push_back(module->isEmpty() ? "empty " + std::to_string(morvast::toInt(module->slot()))
                                              : describeRecord(*fitCommands::fromModule(module.get())));
    for (const auto& drone : fit->drones)
        s.bays.push_back("drone " + describeRecord(*fitCommands::fromDrone(drone.get())));
    for (const auto& cargo : fit->cargo)
        s.bays.push_back("cargo " + describeRecord(*fitCommands::fromCargo(cargo.get())));
    // The range read from each object itself, whatever its record carries.
    const auto range = [](const std::optional<double>& r) { return " range " + (r ? std::to_string(*r) : "none"); };
    for (const auto& module : fit->projectedModules)
        s.projected.push_back("module " + describeRecord(*fitCommands::fromModule(module.get())) + range(module->projectionRange));
    for (const auto& drone : fit->projectedDrones)
        s.projected.push_back("drone " + describeRecord(*fitCommands::fromDrone(drone.get())) + range(drone->projectionRange));
    for (const auto& fighter : fit->projectedFighters)
        s.projected.push_back("fighter " + describeRecord(*fitCommands::fromFighter(fighter.get())) +
                              range(fighter->projectionRange));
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
                 static_cast<double>(fit->getNumSlots(morvast::FittingSlot::HIGH)),
                 fit->ship()->getModifiedItemAttr("signatureRadius"),
                 fit->ship()->getModifiedItemAttr("warpScrambleStatus"),
                 fit->ship()->getModifiedItemAttr("capacitorCapacity")};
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
