#pragma once
// Effect handlers written in C++ (the effect table's "fn" lines), attached by identifier.

#include "morvast/effects/handler.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"

#include <optional>
#include <string_view>

namespace morvast::effects::functions {

void suppressionTackleRange(Fit& fit, EffectCarrier& carrier, EffectContext context,
                            std::optional<double> projectionRange, const EffectOptions& options);
void sovUpgradeBuff(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                    const EffectOptions& options);
void useMissiles(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> projectionRange,
                 const EffectOptions& options);

// Attaches every handler of this folder to its table line.
void attachAll();

// The effect as the attribute store takes it: credited, and resisted when projected.
inline std::optional<GameEffectIdentity> identityOf(const EffectOptions& options) {
    if (!options.effect) return std::nullopt;
    return GameEffectIdentity(*options.effect);
}

}  // namespace morvast::effects::functions
