#pragma once
// The rows of the fitting view: the fit's modules sorted into racks, rack separators between
// them, and the tactical mode last.

#include "morvast/const.h"

#include <optional>
#include <variant>
#include <vector>

namespace morvast {
class Fit;
class Module;
class Mode;
}  // namespace morvast

namespace altrix::gui {

// A rack separator: the slot kind of the rack below it and how many module entries of that
// kind the fit has (none for the tactical-mode separator).
struct Rack {
    morvast::FittingSlot slot = morvast::FittingSlot::MODE;
    std::optional<int> num;
};

// One row: a module (occupied or empty slot), a separator or the tactical mode.
using FittingRow = std::variant<morvast::Module*, Rack, morvast::Mode*>;

// The rows in order: modules by slot kind (subsystem, high, medium, low, rig, service) and
// position; separators as the rack options ask; the mode last.
std::vector<FittingRow> generateMods(const morvast::Fit& fit, bool rackSlots, bool rackLabels);

// The fitting options the view reads (defaults when the fit service has none).
bool fittingOption(const char* name, bool fallback);

}  // namespace altrix::gui
