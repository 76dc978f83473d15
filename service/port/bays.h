#pragma once
// Where a drone stack or fighter squadron goes on a fit: its bay when the hull can take it,
// else the cargo hold. Every fit reader and the commands that add drones or fighters to a fit
// decide by these, so that a fit reads back from any format as it was made, and the player is
// told each time something lands in the cargo instead.
//
// The hull's bay is judged on the fit as calculated (a strategic cruiser's drone bay comes with
// its subsystems).

#include "service/port/itemLookup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvast {
class Fit;
class Drone;
class Fighter;
}  // namespace morvast

namespace altrix::service::port {

// Whether the fit's hull has a drone bay; a fighter bay (or launch tubes).
bool hasDroneBay(const morvast::Fit& fit);
bool hasFighterBay(const morvast::Fit& fit);

// Why the fit's hull holds no such drone in a drone bay ("the Rifter has no drone bay"), or none
// when it does (or the item is no drone, or is a mutated drone's own item).
std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const morvast::Drone& drone);
std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const ItemPtr& drone);
// Why the fit's hull holds no such squadron ("the Rifter has no fighter bay", "the Thanatos has
// no launch tube for Mantis I"), or none when it does (or the item is no fighter).
std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const morvast::Fighter& fighter);
std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const ItemPtr& fighter);

// Where a drone stack or fighter squadron goes: its bay, or the cargo as `item` (a mutated drone
// as its base item, its mutation lost) with the note that tells why.
struct StackDestination {
    bool inBay = true;
    ItemPtr item;
    std::int64_t amount = 0;
    std::string note;  // empty for the bay
};
// `amount` drones of `drone`; `baseItem` is the item a mutated drone was made from (none for a
// plain one), by which the bay judges it. `label` names the entry in the note.
StackDestination droneDestination(const morvast::Fit& fit, const ItemPtr& drone, const ItemPtr& baseItem,
                                  std::int64_t amount, std::string_view label);
StackDestination droneDestination(const morvast::Fit& fit, const morvast::Drone& drone, std::string_view label);
// A squadron of `amount` fighters of the item.
StackDestination fighterDestination(const morvast::Fit& fit, const ItemPtr& fighter, std::int64_t amount,
                                    std::string_view label);
StackDestination fighterDestination(const morvast::Fit& fit, const morvast::Fighter& fighter, std::string_view label);

// The note for an entry put in the cargo instead of its bay: "`label`: `why`; put in the cargo"
// (`label` may be empty). `lostMutation` names the base item a mutated drone is kept as.
std::string cargoInsteadNote(std::string_view label, std::string_view why, std::string_view lostMutation = {});

}  // namespace altrix::service::port
