#pragma once
// Effect handlers written in C++ (the effect table's "fn" lines), attached by identifier.

#include "morvast/effects/handler.h"

#include <optional>

namespace morvast::effects::functions {

void suppressionTackleRange(Fit& fit, EffectCarrier& carrier, EffectContext context,
                            std::optional<double> projectionRange, const EffectOptions& options);
void sovUpgradeBuff(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                    const EffectOptions& options);
void useMissiles(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                 const EffectOptions& options);

// Attaches every handler of this folder to its table line.
void attachAll();

}  // namespace morvast::effects::functions
