/*
 * Decides whether a drone stack or fighter squadron goes to its bay or to the cargo. The refusal
 * functions hold the rules and return a reason, or nothing when they raise no objection. The
 * destination functions pass that result to one shared helper, which builds the StackDestination
 * and, for a refusal, the note. Overloads taking an item build a temporary drone or fighter from
 * it, so both forms are judged by the same rule.
 */
#include "service/port/bays.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"


namespace altrix::service::port {
namespace {

// Without a ship or its item the word "hull" stands in, so a message still reads "the hull has no
// drone bay".
std::string hullName(const morvast::Fit& fit) {
    const auto* ship = fit.ship();
    return ship && ship->item() ? ship->item()->typeName : std::string("hull");
}

// A fit without a ship counts as 0, which the bay tests read as having no capacity.
double hullAttribute(const morvast::Fit& fit, const char* name) {
    const auto* ship = fit.ship();
    return ship ? ship->getModifiedItemAttr(name) : 0.0;
}

}  // namespace

bool hasDroneBay(const morvast::Fit& fit) { return hullAttribute(fit, "droneCapacity") > 0; }

bool hasFighterBay(const morvast::Fit& fit) {
    return hullAttribute(fit, "fighterCapacity") > 0 || fit.fighterTubesTotal() > 0;
}

std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const morvast::Drone& drone) {
    // The missing bay is tested first, so the more general reason wins over one about this drone.
    if (!hasDroneBay(fit)) return "the " + hullName(fit) + " has no drone bay";
    if (drone.fits(fit)) return std::nullopt;
    const auto& item = drone.item();
    const auto group = item->group();
    // Names the drone's group where it has one, since the refusal then speaks of a kind of drone;
    // otherwise the type's own name.
    return "the " + hullName(fit) + "'s drone bay takes no " + (group ? group->name : item->typeName);
}

std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const ItemPtr& drone) {
    // An item that is no drone, or a mutated drone's own item (judged by its base item), is not for
    // this rule to place.
    if (!drone || !drone->isDrone() || drone->isAbyssal()) return std::nullopt;
    return droneBayRefusal(fit, morvast::Drone(drone));
}

std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const morvast::Fighter& fighter) {
    if (!hasFighterBay(fit)) return "the " + hullName(fit) + " has no fighter bay";
    if (fighter.fits(fit)) return std::nullopt;
    return "the " + hullName(fit) + " has no launch tube for " + fighter.item()->typeName;
}

std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const ItemPtr& fighter) {
    if (!fighter || !fighter->isFighter()) return std::nullopt;
    return fighterBayRefusal(fit, morvast::Fighter(fighter));
}

namespace {

// The stack moves whole: the amount is the same in either place. In the bay the item stays as
// given, mutated or not; only a refusal swaps in the base item.
StackDestination stackDestination(const std::optional<std::string>& why, const ItemPtr& item, const ItemPtr& baseItem,
                                  std::int64_t amount, std::string_view label) {
    if (!why) return {true, item, amount, {}};
    const auto& kept = baseItem ? baseItem : item;
    return {false, kept, amount, cargoInsteadNote(label, *why, baseItem ? baseItem->typeName : std::string())};
}

}  // namespace

StackDestination droneDestination(const morvast::Fit& fit, const ItemPtr& drone, const ItemPtr& baseItem,
                                  std::int64_t amount, std::string_view label) {
    // The base item must be judged here, because the rule raises no objection to a mutated drone's
    // own item and would let it into the bay.
    return stackDestination(droneBayRefusal(fit, baseItem ? baseItem : drone), drone, baseItem, amount, label);
}

StackDestination droneDestination(const morvast::Fit& fit, const morvast::Drone& drone, std::string_view label) {
    // Stays null for a plain drone, so its note mentions no lost mutation.
    const ItemPtr base = drone.isMutated() ? drone.baseItem() : nullptr;
    return stackDestination(droneBayRefusal(fit, drone), drone.item(), base, drone.amount, label);
}

StackDestination fighterDestination(const morvast::Fit& fit, const ItemPtr& fighter, std::int64_t amount,
                                    std::string_view label) {
    return stackDestination(fighterBayRefusal(fit, fighter), fighter, nullptr, amount, label);
}

StackDestination fighterDestination(const morvast::Fit& fit, const morvast::Fighter& fighter, std::string_view label) {
    return stackDestination(fighterBayRefusal(fit, fighter), fighter.item(), nullptr, fighter.amount(), label);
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
