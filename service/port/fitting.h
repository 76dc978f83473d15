#pragma once
// The fitting rules an import needs: how many slots of a kind a hull offers, whether one more
// module fits, empty placeholders for the free slots, the state a new module starts in, and
// whether a module takes a charge.

#include "morvast/const.h"

#include <memory>

namespace morvast {
class Fit;
class Module;
namespace gamedata { class Item; }
}  // namespace morvast

namespace altrix::service::port {

// The hull's (calculated) number of slots of a rack kind; 0 without a hull.
int slotCount(const morvast::Fit& fit, morvast::FittingSlot slot);

// Whether `module`, not yet on the fit, may be added: a free slot of its kind, a free turret
// or launcher hardpoint where it needs one, and for a rig the hull's rig size.
bool moduleFits(const morvast::Fit& fit, const morvast::Module& module);

// Adds empty placeholders for the free slots of the racks (low, med, high, rig, subsystem,
// service) and removes surplus empty ones.
void fillEmptySlots(morvast::Fit& fit);

// Active when the item can be activated and its `activationBlocked` is not above 0, else online.
morvast::FittingModuleState activeStateLimit(const morvast::gamedata::Item& item);
bool canBeActive(const morvast::gamedata::Item& item);

// Whether the module can load the charge: the charge's group is one of the module's charge
// groups, its size matches the module's (where the module has one) and it fits its capacity.
bool acceptsCharge(const morvast::gamedata::Item& module, const morvast::gamedata::Item& charge);

}  // namespace altrix::service::port
