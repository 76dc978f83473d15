#pragma once
// The modules of a fit as the saved data holds them, read with SQL after a commit (no fit
// object is loaded for it), for window tests that check what a click stored.

#include "morvast/const.h"

#include <ostream>
#include <string>
#include <vector>

namespace altrix::test {

// One occupied slot: its position, the item's name and the module's state.
struct ModuleRow {
    int position;
    std::string name;
    morvast::FittingModuleState state;
    bool operator==(const ModuleRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ModuleRow& row);

// The fit's own occupied slots, by position.
std::vector<ModuleRow> storedRows(int fitID);

}  // namespace altrix::test
