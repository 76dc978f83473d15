// The fit's slots, hardpoints, fitting resources, bays and drone limits, whether an item may
// go on its hull, and the empty placeholders that keep every slot of the hull represented.

#include "morvast/fixedAttrKey.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvast {
namespace {

// These kinds are filled from the fighters list rather than from modules, so getSlotsUsed consults
// this to know when to count fighters too.
bool isFighterKind(FittingSlot kind) {
    switch (kind) {
        case FittingSlot::F_LIGHT:
        case FittingSlot::F_SUPPORT:
        case FittingSlot::F_HEAVY:
        case FittingSlot::FS_LIGHT:
        case FittingSlot::FS_SUPPORT:
        case FittingSlot::FS_HEAVY: return true;
        default: return false;
    }
}

// std::nearbyint follows the current rounding mode; in the default one ties go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
double roundedHalfEven(double value) { return std::nearbyint(value); }

}  // namespace

const std::vector<std::pair<FittingSlot, std::string_view>>& Fit::slots() {
    // A kind missing from this table has no slot attribute, so the counting methods treat its
    // total as zero. MODE and SYSTEM are such kinds.
    static const std::vector<std::pair<FittingSlot, std::string_view>> table{
        {FittingSlot::LOW, "lowSlots"},
        {FittingSlot::MED, "medSlots"},
        {FittingSlot::HIGH, "hiSlots"},
        {FittingSlot::RIG, "rigSlots"},
        {FittingSlot::SUBSYSTEM, "maxSubSystems"},
        {FittingSlot::SERVICE, "serviceSlots"},
        {FittingSlot::F_LIGHT, "fighterLightSlots"},
        {FittingSlot::F_SUPPORT, "fighterSupportSlots"},
        {FittingSlot::F_HEAVY, "fighterHeavySlots"},
        {FittingSlot::FS_LIGHT, "fighterStandupLightSlots"},
        {FittingSlot::FS_SUPPORT, "fighterStandupSupportSlots"},
        {FittingSlot::FS_HEAVY, "fighterStandupHeavySlots"},
    };
    return table;
}

namespace {
// The key of the hull attribute giving the number of slots of a kind (keys made once).
std::optional<AttrKey> slotAttribute(FittingSlot kind) {
    // Built on the first call from Fit::slots() and kept for the program's life, so the names are
    // turned into keys once and not on each count.
    static const std::vector<std::pair<FittingSlot, AttrKey>> keys = [] {
        std::vector<std::pair<FittingSlot, AttrKey>> out;
        for (const auto& [slot, attr] : Fit::slots()) out.emplace_back(slot, attrKey(attr));
        return out;
    }();
    for (const auto& [slot, key] : keys)
        if (slot == kind) return key;
    return std::nullopt;
}
}  // namespace

// ---------------------------------------------------------------- slots and hardpoints

int Fit::getNumSlots(FittingSlot kind) const {
    auto attr = slotAttribute(kind);
    if (!attr || !ship_) return 0;
    // The attribute is a double; the cast drops any fraction.
    return static_cast<int>(ship_->getModifiedItemAttr(*attr));
}

// With countDummies, placeholders count as used. For fighter kinds the active fighters are added,
// one slot per entry whatever its amount.
int Fit::getSlotsUsed(FittingSlot kind, bool countDummies) const {
    int used = 0;
    for (const auto& m : modules)
        if (m && m->slot() == kind && (countDummies || !m->isEmpty())) ++used;
    if (isFighterKind(kind))
        for (const auto& f : fighters)
            if (f && f->active && f->slot() == kind) ++used;
    return used;
}

// The result may be negative: a hull with 3 slots of a kind holding 5 modules gives -2. fill()
// relies on that sign to find surplus placeholders.
int Fit::getSlotsFree(FittingSlot kind, bool countDummies) const {
    // These kinds have no total in the table, so without this return a fitted one would count as
    // an overrun of -1.
    if (kind == FittingSlot::MODE || kind == FittingSlot::SYSTEM) return 0;
    auto attr = slotAttribute(kind);
    double total = (attr && ship_) ? ship_->getModifiedItemAttr(*attr) : 0.0;
    return static_cast<int>(total - getSlotsUsed(kind, countDummies));
}

// The module's state is not looked at, so an offline module still takes its hardpoint.
int Fit::getHardpointsUsed(FittingHardpoint kind) const {
    int used = 0;
    for (const auto& m : modules)
        if (m && !m->isEmpty() && m->hardpoint() == kind) ++used;
    return used;
}

int Fit::getHardpointsFree(FittingHardpoint kind) const {
    auto left = [this](AttrKey attr) { return ship_ ? ship_->getModifiedItemAttr(attr) : 0.0; };
    switch (kind) {
        // A module that needs no hardpoint finds one free, however many such modules are fitted.
        case FittingHardpoint::NONE: return 1;
        case FittingHardpoint::TURRET:
            // The hull's value is taken as the total, and the used hardpoints are subtracted from
            // it. Without a ship the total is 0, so the result is zero or negative.
            return static_cast<int>(left(fixedKey<"turretSlotsLeft">())) - getHardpointsUsed(FittingHardpoint::TURRET);
        case FittingHardpoint::MISSILE:
            return static_cast<int>(left(fixedKey<"launcherSlotsLeft">())) - getHardpointsUsed(FittingHardpoint::MISSILE);
    }
    throw std::invalid_argument("unknown hardpoint kind");
}

int Fit::modCount() const {
    int count = 0;
    for (const auto& m : modules)
        if (m && !m->isEmpty()) ++count;
    return count;
}

// ---------------------------------------------------------------- fitting resources

double Fit::getItemAttrOnlineSum(const HandledModuleList<Module>& members, AttrRef attribute) {
    // The state test compares enum numbers, so it depends on the states being declared in rising
    // order: ONLINE and those above it count.
    double sum = 0.0;
    for (const auto& m : members)
        if (m && !m->isEmpty() && toInt(m->state()) >= toInt(FittingModuleState::ONLINE))
            sum += m->getModifiedItemAttr(attribute);
    return sum;
}

double Fit::getItemAttrSum(const HandledModuleList<Module>& members, AttrRef attribute) {
    double sum = 0.0;
    for (const auto& m : members)
        if (m && !m->isEmpty()) sum += m->getModifiedItemAttr(attribute);
    return sum;
}

double Fit::cpuUsed() const { return utils::roundHalfEven(getItemAttrOnlineSum(modules, fixedKey<"cpu">()), 2); }
double Fit::pgUsed() const { return utils::roundHalfEven(getItemAttrOnlineSum(modules, fixedKey<"power">()), 2); }
double Fit::calibrationUsed() const { return getItemAttrOnlineSum(modules, fixedKey<"upgradeCost">()); }

// ---------------------------------------------------------------- bays, bandwidth and tubes

double Fit::droneBandwidthUsed() const {
    double used = 0.0;
    for (const auto& d : drones)
        if (d) used += d->getModifiedItemAttr(fixedKey<"droneBandwidthUsed">()) * d->amountActive;
    return used;
}

double Fit::droneBayUsed() const {
    double used = 0.0;
    for (const auto& d : drones)
        if (d && d->item()) used += d->item()->getAttribute("volume", 0.0) * d->amount;
    return used;
}

double Fit::fighterBayUsed() const {
    double used = 0.0;
    for (const auto& f : fighters)
        if (f && f->item()) used += f->item()->getAttribute("volume", 0.0) * f->amount();
    return used;
}

double Fit::cargoBayUsed() const {
    double used = 0.0;
    for (const auto& c : cargo)
        if (c) used += c->modifiedVolume() * static_cast<double>(c->amount);
    return used;
}

// One tube per active entry, not per fighter in it; inactive entries still take room in
// fighterBayUsed.
int Fit::fighterTubesUsed() const {
    int used = 0;
    for (const auto& f : fighters)
        if (f && f->active) ++used;
    return used;
}

double Fit::fighterTubesTotal() const { return ship_ ? ship_->getModifiedItemAttr(fixedKey<"fighterTubes">()) : 0.0; }

int Fit::activeDrones() const {
    int active = 0;
    for (const auto& d : drones)
        if (d) active += d->amountActive;
    return active;
}

// Works from the hull's whole bandwidth, ignoring drones already active. Bandwidth 25 and volume
// 10 give 2.5, floored to 2. Volume is rounded before the zero test, so 0.4 also returns 0.
int Fit::getReleaseLimitForDrone(const gamedata::Item& item) const {
    if (!item.isDrone() || !ship_) return 0;
    double volume = roundedHalfEven(item.getAttribute("volume", 0.0));
    // A drone of no volume has no bandwidth limit to speak of; none can be released by it.
    if (volume <= 0.0) return 0;
    return static_cast<int>(std::floor(roundedHalfEven(ship_->getModifiedItemAttr("droneBandwidth")) / volume));
}

int Fit::getStoreLimitForDrone(const gamedata::Item& item) const {
    if (!item.isDrone() || !ship_) return 0;
    double volume = item.getAttribute("volume", 0.0);
    if (volume <= 0.0) return 0;
    // Capacity and used bay are rounded separately, the drone's volume not at all. Capacity 125
    // with 50 used and volume 10 gives 7; an overfull bay gives a negative limit, since nothing
    // clamps it.
    double room = roundedHalfEven(ship_->getModifiedItemAttr("droneCapacity")) - roundedHalfEven(droneBayUsed());
    return static_cast<int>(std::trunc(room / volume));
}

// ---------------------------------------------------------------- fitting tests

bool Fit::canFit(const gamedata::Item& item) const {
    if (!ship_) return false;
    std::vector<double> types;
    std::vector<double> groups;
    for (const auto& [name, attr] : item.attributes()) {
        if (!attr) continue;
        // An item may carry several of these attributes; each value is one more permitted hull
        // type or group.
        if (name == "fitsToShipType" || name.starts_with("canFitShipType")) types.push_back(attr->value);
        else if (name.starts_with("canFitShipGroup")) groups.push_back(attr->value);
    }
    const auto& hull = *ship_->item();
    // An item without such attributes is not restricted by hull. Otherwise one match is enough, by
    // group or by type.
    if (!types.empty() || !groups.empty()) {
        bool groupOk = hull.groupID && std::find(groups.begin(), groups.end(), *hull.groupID) != groups.end();
        bool typeOk = std::find(types.begin(), types.end(), static_cast<double>(hull.ID)) != types.end();
        if (!groupOk && !typeOk) return false;
    }
    // Structures take only standup items, and other hulls only items that are not standup.
    if (isStructure() != item.isStandup()) return false;
    return true;
}

// Placeholders are skipped, and the check stops at the first module that fails.
bool Fit::fits() {
    for (const auto& m : modules)
        if (m && !m->isEmpty() && !m->fits(*this)) return false;
    return true;
}

// ---------------------------------------------------------------- placeholders

std::map<int, FittingSlot> Fit::fill() {
    // Maps each removed placeholder's position before the removals to its slot kind.
    std::map<int, FittingSlot> removed;
    if (!ship_) return removed;
    for (FittingSlot kind : {FittingSlot::LOW, FittingSlot::MED, FittingSlot::HIGH, FittingSlot::RIG,
                             FittingSlot::SUBSYSTEM, FittingSlot::SERVICE}) {
        // Placeholders must count here, or each call would add a fresh set beside those already
        // present.
        int free = getSlotsFree(kind, true);
        if (free > 0) {
            for (int i = 0; i < free; ++i) {
                auto placeholder = Module::buildEmpty(kind);
                // Must precede the append, which moves the pointer away.
                placeholder->setOwner(this);
                modules.appendIgnoreEmpty(std::move(placeholder));
            }
        } else if (free < 0) {
            int excess = -free;
            // Only placeholders are removed, so an overrun can remain: 3 slots holding 4 modules
            // and 1 placeholder give an excess of 2, of which 1 is cleared.
            for (std::size_t i = 0; i < modules.size() && excess > 0; ++i) {
                const auto& m = modules[i];
                if (m && m->isEmpty() && m->slot() == kind) {
                    removed.emplace(static_cast<int>(i), kind);
                    --excess;
                }
            }
        }
    }
    // Copies of the pointers: the list's removal must not see its argument shift under it.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        // Going from the highest position down keeps the lower recorded ones valid; removing 2
        // before 5 would shift 5 to 4.
        auto victim = modules[static_cast<std::size_t>(it->first)];
        modules.remove(victim);
    }
    return removed;
}

void Fit::unfill() {
    // Walks backwards so a removal does not shift entries still to be visited. The decrement
    // inside the test keeps the unsigned index from wrapping and skips an empty list.
    for (std::size_t i = modules.size(); i-- > 0;)
        if (auto m = modules[i]; m && m->isEmpty()) modules.remove(m);
}

// Drops placeholders at the end only, stopping at a real module: in module, empty, module, empty,
// empty it removes positions 4 and 3 and keeps 1.
std::map<int, FittingSlot> Fit::clearTail() {
    std::map<int, FittingSlot> removed;
    while (!modules.empty()) {
        auto last = modules[modules.size() - 1];
        if (!last || !last->isEmpty()) break;
        // Recorded before the removal, while size() - 1 is still this entry's position.
        removed.emplace(static_cast<int>(modules.size() - 1), last->slot());
        modules.remove(last);
    }
    return removed;
}

}  // namespace morvast
