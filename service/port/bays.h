#pragma once
// Where a drone stack or fighter squadron goes on a fit: its bay when the hull can take it,
// else the cargo hold. Every fit reader and the commands that add drones or fighters to a fit
// decide by these, so that a fit reads back from any format as it was made, and the player is
// told each time something lands in the cargo instead.
//
// The hull's bay is judged on the fit as calculated (a strategic cruiser's drone bay comes with
// its subsystems).

#include "service/port/itemLookup.h"

#include <optional>
#include <string>
#include <string_view>

namespace morvast {
class Fit;
}

namespace altrix::service::port {

// Why the fit's hull holds no drone of the item in a drone bay ("the Rifter has no drone bay"),
// or none when it does (or the item is no drone).
std::optional<std::string> droneBayRefusal(const morvast::Fit& fit, const ItemPtr& drone);
// Why the fit's hull holds no squadron of the item ("the Rifter has no fighter bay", "the
// Thanatos has no launch tube for Mantis I"), or none when it does (or the item is no fighter).
std::optional<std::string> fighterBayRefusal(const morvast::Fit& fit, const ItemPtr& fighter);

// The note for an entry put in the cargo instead of its bay: "`label`: `why`; put in the cargo"
// (`label` may be empty). `lostMutation` names the base item a mutated drone is kept as.
std::string cargoInsteadNote(std::string_view label, std::string_view why, std::string_view lostMutation = {});

}  // namespace altrix::service::port
