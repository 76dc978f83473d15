#pragma once
// Handlers with logic of their own among effects 699 to 3900: the passive sensor strength
// bonus by sensor type, the damage control's twelve resonance multipliers and the warp
// disrupt field generator.

#include "morvast/effects/handler.h"

#include <optional>

namespace morvast::effects::functions {

// 2298: boosts the ship's sensor strength of each type whose percentage attribute the
// carrier's item has.
void scanStrengthBonusPercentPassive(Fit& fit, EffectCarrier& carrier, EffectContext context,
                                     std::optional<double> projectionRange, const EffectOptions& options);
// 2302: multiplies the ship's shield, armor and hull resonances by the carrier's.
void damageControl(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                   const EffectOptions& options);
// 3380: the warp disrupt field generator, on its own fit and projected.
void warpDisruptSphere(Fit& fit, EffectCarrier& carrier, EffectContext context,
                       std::optional<double> projectionRange, const EffectOptions& options);

// Attaches the handlers of this range to their table lines.
void attach0699();

}  // namespace morvast::effects::functions
