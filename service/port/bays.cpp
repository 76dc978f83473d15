#include "service/port/bays.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <stdexcept>

namespace altrix::service::port {
namespace {

std::string hullName(const morvast::Fit& fit) {
    const auto* ship = fit.ship();
    return ship && ship->item() ? ship->item()->typeName : std::string("hull");
}

double hullAttribute(const morvast::Fit& fit, const char* name) {
    const auto* ship = fit.ship();
    return ship ? ship->getModifiedItemAttr(name) : 0.0;
}

}  // namespace

std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const ItemPtr& drone) {
    // An item that is no drone is not for this rule to place.
    std::optional<bool> fits;
    try {
        if (drone) fits = morvast::Drone(drone).fits(fit);
    } catch (const std::invalid_argument&) {
    }
    if (!fits) return std::nullopt;
    if (hullAttribute(fit, "droneCapacity") <= 0) return "the " + hullName(fit) + " has no drone bay";
    if (*fits) return std::nullopt;
    const auto group = drone->group();
    return "the " + hullName(fit) + "'s drone bay takes no " + (group ? group->name : drone->typeName);
}

std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const ItemPtr& fighter) {
    std::optional<bool> fits;
    try {
        if (fighter) fits = morvast::Fighter(fighter).fits(fit);
    } catch (const std::invalid_argument&) {
    }
    if (!fits) return std::nullopt;
    if (hullAttribute(fit, "fighterCapacity") <= 0 && hullAttribute(fit, "fighterTubes") <= 0)
        return "the " + hullName(fit) + " has no fighter bay";
    if (*fits) return std::nullopt;
    return "the " + hullName(fit) + " has no launch tube for " + fighter->typeName;
}

std::string cargoInsteadNote(std::string_view label, std::string_view why, std::string_view lostMutation) {
    std::string note(label);
    if (!note.empty()) note += ": ";
    note += why;
    note += "; put in the cargo";
    if (!lostMutation.empty()) note += " as " + std::string(lostMutation) + ", without its mutation";
    return note;
}

}  // namespace altrix::service::port
