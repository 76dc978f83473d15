/*
 * Checks modules and charges against limits read from item attributes. moduleFits and
 * fillEmptySlots both size a rack through slotCount, which turns the slot kind into an attribute
 * name and reads that from the fit's ship, so the two agree on how many slots there are. Nothing
 * is cached: each call counts fit.modules afresh, and fillEmptySlots alone changes the fit.
 */
#include "service/port/fitting.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <string>
#include <vector>

namespace altrix::service::port {
namespace {

using morvast::FittingSlot;

constexpr FittingSlot kRacks[] = {FittingSlot::LOW, FittingSlot::MED, FittingSlot::HIGH,
                                  FittingSlot::RIG, FittingSlot::SUBSYSTEM, FittingSlot::SERVICE};

// A kind that is no rack gives null, which slotCount turns into 0 slots, so moduleFits refuses
// such a module.
const char* slotAttribute(FittingSlot slot) {
    switch (slot) {
        case FittingSlot::LOW: return "lowSlots";
        case FittingSlot::MED: return "medSlots";
        case FittingSlot::HIGH: return "hiSlots";
        case FittingSlot::RIG: return "rigSlots";
        case FittingSlot::SUBSYSTEM: return "maxSubSystems";
        case FittingSlot::SERVICE: return "serviceSlots";
        default: return nullptr;
    }
}

double hullAttr(const morvast::Fit& fit, const char* name) {
    auto* ship = fit.ship();
    return ship ? ship->getModifiedItemAttr(name, 0.0) : 0.0;
}

bool isTurret(const morvast::gamedata::Item& item) { return item.effects().contains("turretFitted"); }
bool isLauncher(const morvast::gamedata::Item& item) { return item.effects().contains("launcherFitted"); }

}  // namespace

int slotCount(const morvast::Fit& fit, FittingSlot slot) {
    const char* attr = slotAttribute(slot);
    return attr ? static_cast<int>(hullAttr(fit, attr)) : 0;
}

bool moduleFits(const morvast::Fit& fit, const morvast::Module& module) {
    if (module.isEmpty() || !module.item()) return false;
    const auto& item = *module.item();
    int used = 0, turrets = 0, launchers = 0;
    for (const auto& m : fit.modules) {
        if (m->isEmpty()) continue;
        // Placeholders were skipped above, so they take up no slot here. A module already on the
        // fit would count against itself.
        if (m->slot() == module.slot()) ++used;
        if (isTurret(*m->item())) ++turrets;
        if (isLauncher(*m->item())) ++launchers;
    }
    // With 3 slots of the kind, 2 used lets the module in and 3 used refuses it; a fit without a
    // ship has 0 and refuses everything.
    if (used >= slotCount(fit, module.slot())) return false;
    if (isTurret(item) && turrets >= static_cast<int>(hullAttr(fit, "turretSlotsLeft"))) return false;
    if (isLauncher(item) && launchers >= static_cast<int>(hullAttr(fit, "launcherSlotsLeft"))) return false;
    if (module.slot() == FittingSlot::RIG) {
        auto size = item.getAttribute("rigSize");
        // A rig that has no size of its own passes on any hull.
        if (size && *size != hullAttr(fit, "rigSize")) return false;
    }
    return true;
}

void fillEmptySlots(morvast::Fit& fit) {
    // Without a ship each total would be 0, and the loop below would strip all placeholders from
    // the racks.
    if (!fit.ship()) return;
    for (auto slot : kRacks) {
        const int total = slotCount(fit, slot);
        int fitted = 0;
        // Gathered first and removed afterwards, so that fit.modules is not changed while it is
        // being walked.
        std::vector<std::shared_ptr<morvast::Module>> empties;
        for (const auto& m : fit.modules) {
            if (m->slot() != slot) continue;
            if (m->isEmpty())
                empties.push_back(m);
            else
                ++fitted;
        }
        // With 4 slots, 3 fitted modules and 2 placeholders, wanted is 1 and the last placeholder
        // goes. With 3 slots and 4 fitted modules it is 0: the placeholders go, the modules stay.
        int wanted = std::max(0, total - fitted);
        while (static_cast<int>(empties.size()) > wanted) {
            fit.modules.remove(empties.back());
            empties.pop_back();
        }
        for (int i = static_cast<int>(empties.size()); i < wanted; ++i)
            fit.modules.appendIgnoreEmpty(morvast::Module::buildEmpty(slot));
    }
}

bool canBeActive(const morvast::gamedata::Item& item) { return item.isType("active"); }

morvast::FittingModuleState activeStateLimit(const morvast::gamedata::Item& item) {
    if (!canBeActive(item) || item.getAttribute("activationBlocked", 0.0) > 0)
        return morvast::FittingModuleState::ONLINE;
    return morvast::FittingModuleState::ACTIVE;
}

bool acceptsCharge(const morvast::gamedata::Item& module, const morvast::gamedata::Item& charge) {
    bool groupMatches = false;
    for (int i = 0; i <= 5 && !groupMatches; ++i) {
        auto group = module.getAttribute("chargeGroup" + std::to_string(i));
        // A group attribute the module lacks is passed over, and a charge without a group matches
        // none.
        groupMatches = group && charge.groupID && static_cast<int>(*group) == *charge.groupID;
    }
    if (!groupMatches) return false;
    if (auto size = module.getAttribute("chargeSize")) {
        // Compares optionals, so a charge that has no size is refused by a module that has one.
        if (charge.getAttribute("chargeSize") != size) return false;
    }
    const double capacity = module.getAttribute("capacity", 0.0);
    const double volume = charge.getAttribute("volume", 0.0);
    // Asks for room for a single charge. A missing capacity reads as 0 and refuses any charge with
    // a volume above 0.
    return volume <= capacity;
}

}  // namespace altrix::service::port
