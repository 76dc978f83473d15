/*
 * Turns a spool-up setting into the bonus, cycles and time it reaches. resolveSpoolOptions()
 * settles which setting applies, and calculateSpoolup() works from that type and amount. The
 * resolved amount is optional, so a caller has to unwrap it first.
 */
#include "morvast/utils/spoolSupport.h"

#include "morvast/utils/float.h"

#include <algorithm>
#include <cmath>

namespace morvast::utils {

SpoolupResult calculateSpoolup(double modMaxValue, double modStepValue, double modCycleTime,
                               std::optional<SpoolType> spoolType, double spoolAmount) {
    if (modMaxValue == 0.0 || modStepValue == 0.0 || !spoolType) return {};
    double cycles = 0.0;
    switch (*spoolType) {
        case SpoolType::SPOOL_SCALE:
            // Error is rounded away before ceil, or a quotient a hair above 5 would cost a sixth
            // cycle. Maximum 1.5, step 0.2 and amount 0.5 give 3.75, so 4 cycles and a bonus of
            // 0.8.
            cycles = std::ceil(floatUnerr(modMaxValue * spoolAmount / modStepValue));
            break;
        case SpoolType::CYCLE_SCALE:
            // nearbyint rounds halves to even in the default rounding mode.
            cycles = std::nearbyint(spoolAmount * std::ceil(floatUnerr(modMaxValue / modStepValue)));
            break;
        case SpoolType::TIME:
            // A cycle counts once finished: 10 s of 3 s cycles give 3, capped at the cycles that
            // reach the maximum.
            cycles = std::min(std::floor(floatUnerr(spoolAmount / modCycleTime)),
                              std::ceil(floatUnerr(modMaxValue / modStepValue)));
            break;
        case SpoolType::CYCLES:
            cycles = std::min(std::floor(spoolAmount), std::ceil(floatUnerr(modMaxValue / modStepValue)));
            break;
        default:
            return {};
    }
    // The last step may overshoot: 8 steps of 0.2 make 1.6, cut to a maximum of 1.5.
    return {std::min(modMaxValue, cycles * modStepValue), cycles, cycles * modCycleTime};
}

ResolvedSpool resolveSpoolOptions(const std::optional<SpoolOptions>& spoolOptions,
                                  std::optional<SpoolType> moduleSpoolType,
                                  std::optional<double> moduleSpoolAmount) {
    if (spoolOptions && spoolOptions->force) return {spoolOptions->spoolType, spoolOptions->spoolAmount};
    if (moduleSpoolType) return {moduleSpoolType, moduleSpoolAmount};
    if (spoolOptions) return {spoolOptions->spoolType, spoolOptions->spoolAmount};
    return {};
}

std::string spoolCacheKey(const std::optional<SpoolOptions>& options) {
    if (!options) return "none";
    // `force` is in the key because it decides whether a module's own setting wins.
    return std::to_string(static_cast<int>(options->spoolType)) + ":" + std::to_string(options->spoolAmount) + ":" +
           (options->force ? "1" : "0");
}

}  // namespace morvast::utils
