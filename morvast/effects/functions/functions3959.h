#pragma once
// Handlers with logic of their own among effects 3959 to 6582: the adaptive armor hardener,
// the ancillary armor repairer, and the guarded remote repair, capacitor and jamming families.

#include <array>

namespace morvast::effects::functions {

// Resonances in the order EM, thermal, kinetic, explosive.
using Resonances = std::array<double, 4>;

// The adaptive armor hardener's simulation: how the module's resonances `start` settle
// against the damage `damageTaken` of each type (pattern amount times the ship's armor
// resonance), moving `shift` (a fraction, resistanceShiftAmount / 100) per cycle. Gives the
// average of the repeating cycles, each value rounded to three decimals.
Resonances adaptArmorResonances(const Resonances& damageTaken, const Resonances& start, double shift);

// Attaches the handlers of this range to their table lines.
void attach3959();

}  // namespace morvast::effects::functions
