/*
 * Builds a fit from the pieces a format's reader hands over, whatever order they come in.
 * Subsystems go onto the fit at once, while other modules, drones and fighters wait until
 * finish(), which fits the modules that have room and then sends each drone or fighter stack to
 * its bay or to the cargo. Names and counts are brought within their limits on the way, and
 * changes such as a cut name or a left-out module are told in the notes.
 */
#include "service/port/staging.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/port/bays.h"
#include "service/port/eftParse.h"
#include "service/port/text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace altrix::service::port {

// Control characters go first and blanks second, so a name made only of these counts as empty and
// gets the hull's name. The length is measured last, on what is left.
std::string readFitName(std::string_view written, const morvast::gamedata::Item& hull, ImportNotes* notes) {
    auto [name, removed] = withoutControlCharacters(written);
    if (removed > 0)
        note(notes, "The fit name held " + std::to_string(removed) + " control character" + (removed == 1 ? "" : "s") +
                        " (a line break, tab, NUL or the like); removed");
    // Blanks at either end go: an EFT header would not keep them.
    name = std::string(trim(name));
    if (name.empty()) {
        // No writer can carry an empty name (a chat link's name has one character at least).
        name = "New " + hull.name;
        note(notes, "The fit has no name; named \"" + name + "\"");
        return name;
    }
    const auto length = characterCount(name);
    if (length <= morvast::kMaxFitNameLength) return name;
    std::string cut = morvast::fitNameWithinLimit(name);
    note(notes, cutFitNameNote(length, cut));
    return cut;
}

std::string cutFitNameNote(std::size_t length, std::string_view cut) {
    // What the name became comes first: a line too long for where it is told still shows it.
    return "The fit name was cut to \"" + std::string(cut) + "\": it had " + std::to_string(length) +
           " characters, more than the " + std::to_string(morvast::kMaxFitNameLength) + " the game allows";
}

std::optional<std::int64_t> readStackCount(std::string_view digits) {
    if (!allDigits(digits)) return std::nullopt;
    constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : digits) {
        // Tested before multiplying, so the sum cannot overflow: the bound is the largest value
        // that still has room for another digit up to 9. "120" gives 1, 12, 120; a 30-digit count
        // of nines stops here and returns the largest value.
        if (value > (kLargest - 9) / 10) return kLargest;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Limits the upper end only; a zero or negative count passes through unchanged and without a note.
std::int64_t heldCount(std::int64_t count, std::string_view label, std::string_view typeName, ImportNotes* notes) {
    if (count <= kMaxCount) return count;
    note(notes, eft::countOverLimitNote(label, typeName));
    return kMaxCount;
}

// Returns null when the mutation cannot apply to this base item; addModule then builds the plain
// item instead.
template <class Host>
std::shared_ptr<Host> makeMutated(const ItemPtr& baseItem, const Mutation& mutation) {
    if (!mutation.mutaplasmid || !baseItem) return nullptr;
    const auto& applicable = mutation.mutaplasmid->applicableItems();
    // Compared by ID, so another object for the same item still matches.
    if (std::none_of(applicable.begin(), applicable.end(),
                     [&](const ItemPtr& item) { return item && item->ID == baseItem->ID; }))
        return nullptr;
    auto result = mutation.mutaplasmid->resultingItem();
    if (!result) return nullptr;
    std::shared_ptr<Host> host;
    try {
        host = std::make_shared<Host>(result, baseItem, mutation.mutaplasmid);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    // A value for an attribute the new host has no mutator for is skipped.
    for (const auto& [attrID, value] : mutation.values)
        if (auto* mutator = host->mutator(attrID)) mutator->setValue(value);
    return host;
}
// The template's body is visible in this file only, so each host type used elsewhere needs an
// instantiation here.
template std::shared_ptr<morvast::Module> makeMutated<morvast::Module>(const ItemPtr&, const Mutation&);
template std::shared_ptr<morvast::Drone> makeMutated<morvast::Drone>(const ItemPtr&, const Mutation&);

std::shared_ptr<morvast::Fighter> makeFighter(const ItemPtr& item, std::int64_t count) {
    auto fighter = std::make_shared<morvast::Fighter>(item);
    // A count that reaches the squadron's maximum is stored as -1, so a huge one is never narrowed
    // to int. With a maximum of 9, 12 becomes -1 and 5 stays 5.
    fighter->amountStored = count >= fighter->fighterSquadronMaxSize() ? -1 : static_cast<int>(count);
    return fighter;
}

bool needsCalculation(const morvast::Fit& fit) {
    return std::any_of(fit.modules.begin(), fit.modules.end(), [](const auto& m) {
        return m && !m->isEmpty() && m->slot() == morvast::FittingSlot::SUBSYSTEM;
    });
}

// Adds to the first stack of the same item, so repeated calls give one stack per item; `item` must
// not be null.
void addToCargo(morvast::Fit& fit, const ItemPtr& item, std::int64_t amount, std::string_view label, ImportNotes* notes) {
    for (const auto& stack : fit.cargo) {
        if (!stack || !stack->item() || stack->item()->ID != item->ID) continue;
        if (eft::addToCount(stack->amount, amount)) note(notes, eft::stackOverLimitNote(label, item->typeName));
        return;
    }
    fit.addCargo(std::make_shared<morvast::Cargo>(item, amount));
}

StagedFit::StagedFit(const ItemPtr& hullItem, std::string name, ImportNotes* notes) : notes_(notes) {
    // Must come before the next line, which dereferences the hull.
    if (!hullItem) throw std::invalid_argument("No ship or structure to build the fit on");
    fit_ = morvast::Fit::create(hullItem, readFitName(name, *hullItem, notes));
}

void StagedFit::addDrone(std::shared_ptr<morvast::Drone> drone, std::string_view label) {
    // Exactly one of the two pointers is set in each entry; finish() tells drones from fighters by
    // it.
    if (drone) stacks_.push_back({std::move(drone), nullptr, std::string(label)});
}

void StagedFit::addFighter(std::shared_ptr<morvast::Fighter> fighter, std::string_view label) {
    if (fighter) stacks_.push_back({nullptr, std::move(fighter), std::string(label)});
}

// True means the item was dealt with as a module, even if it was left out with a note; false means
// it is null or no module can be made of it.
bool StagedFit::addModule(const ItemPtr& item, const ItemPtr& charge, const Mutation* mutation, std::string_view label) {
    if (!item) return false;
    if (heldBack_.size() + fitted_ >= kMaxStagedModules) {
        if (!capNoted_)
            note(notes_, "More than " + std::to_string(kMaxStagedModules) + " modules; those after them are left out");
        capNoted_ = true;
        // Past the limit no module is built, but the caller still learns whether the item is one.
        return slotOf(*item).has_value();
    }
    std::shared_ptr<morvast::Module> module;
    if (mutation) module = makeMutated<morvast::Module>(item, *mutation);
    if (!module) {
        try {
            module = std::make_shared<morvast::Module>(item);
        } catch (const std::invalid_argument&) {
            return false;
        }
    }
    if (module->isEmpty()) return false;
    if (module->slot() == morvast::FittingSlot::SUBSYSTEM) {
        // Fitted at once, so a second subsystem for the same slot is tested against the first and
        // left out.
        if (module->fits(*fit_))
            fit_->addModule(module);
        else
            note(notes_, std::string(label) + (label.empty() ? "" : ": ") + item->typeName +
                             " does not fit (its subsystem slot is taken); left out");
        // Counts left-out subsystems too, so they also use up the module limit.
        ++fitted_;
        return true;
    }
    if (charge) module->setCharge(charge);
    if (module->isValidState(morvast::FittingModuleState::ACTIVE))
        module->setState(morvast::Module::activeStateLimit(module->item().get()));
    heldBack_.push_back(std::move(module));
    heldBackLabels_.emplace_back(label);
    return true;
}

std::shared_ptr<morvast::Fit> StagedFit::finish() {
    auto& fitService = Fit::getInstance();
    // The subsystems are on the fit by now, so this calculation includes them before the held-back
    // modules are tested.
    if (needsCalculation(*fit_)) fitService.recalc(fit_);
    fitService.fill(fit_);
    for (std::size_t i = 0; i < heldBack_.size(); ++i) {
        auto& module = heldBack_[i];
        // Each module is tested with the earlier ones already fitted, so when room runs out the
        // first ones read win.
        if (module->fits(*fit_)) {
            fit_->addModule(std::move(module));
            continue;
        }
        const auto& label = heldBackLabels_[i];
        note(notes_, label + (label.empty() ? "" : ": ") + module->item()->typeName +
                         " does not fit (no free slot or hardpoint, or a fitting limit); left out");
    }
    heldBack_.clear();
    heldBackLabels_.clear();
    for (auto& [drone, fighter, label] : stacks_) {
        // Decided after the modules are on, and stack by stack, so each sees what was placed
        // before it.
        const auto destination = drone ? droneDestination(*fit_, *drone, label) : fighterDestination(*fit_, *fighter, label);
        if (destination.inBay) {
            if (drone)
                fit_->addDrone(std::move(drone));
            else
                fit_->addFighter(std::move(fighter));
            continue;
        }
        note(notes_, destination.note);
        addToCargo(*fit_, destination.item, destination.amount, label, notes_);
    }
    stacks_.clear();
    return fit_;
}

}  // namespace altrix::service::port
