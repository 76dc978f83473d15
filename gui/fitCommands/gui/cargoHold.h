#pragma once
// What the window tells of a fit's cargo hold after a change of the fit: whether what the
// cargo holds is more than the hold takes. Judged after every command, undo and redo alike,
// whatever changed the hold (a stack added, a module put into the cargo, an expander taken off
// or swapped for a weaker one), from the cargo as the change found it and as it left it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::fitCommands {

// The amount of each item in the fit's cargo, by item.
using CargoAmounts = std::map<int, std::int64_t>;
CargoAmounts cargoAmounts(const morvast::Fit& fit);

// The lines that tell an overfilled cargo hold after a change that found the cargo as `before`:
// each stack the change made larger (or added) that the hold cannot take whole, in the cargo's
// order, with how many of it the hold takes beside the other stacks ("Test EMP S: the cargo
// hold holds at most 500 of them; the stack of 999999 overfills it"); else, when the hold is
// overfilled all the same (its capacity fell, say), one line with what it holds against what
// it takes ("The cargo hold is overfilled: 7.5 m³ of 5 m³"). None while the hold takes all.
std::vector<std::string> cargoHoldOverfill(const morvast::Fit& fit, const CargoAmounts& before);

// A volume as the line writes it: at most two decimals (more where two would show an
// overfilled hold as full), thousands grouped.
std::string volumeText(double cubicMetres, int decimals = 2);

}  // namespace altrix::fitCommands
