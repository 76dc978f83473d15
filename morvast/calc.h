#pragma once
// Pure calculation functions shared by the statistics, the effect handlers and the graphs.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvast {

// One stacking-penalised multiplier with the attribute that resists it (if any).
struct StackingMultiplier {
    double multiplier;
    std::optional<int> resistanceAttributeID;
};

// Stacking groups by name, in the order the caller gives them.
using StackingGroups = std::vector<std::pair<std::string, std::vector<StackingMultiplier>>>;

// Factor of the i-th strongest multiplier of one direction: exp(-i^2 / 2.67^2).
double stackingPenaltyFactor(std::size_t i);

// Multiplies `value` by the multipliers of one stacking group, penalised: increases and
// decreases form two lists (exact 1s are dropped), each sorted by distance from 1 (largest
// first, ties in given order), the i-th of each list counting 1 + (m - 1) * factor(i).
// `multipliers` is used as scratch space and left reordered.
double applyStackingPenalties(double value, double* multipliers, std::size_t count);

// The product of the penalised groups, each group independent of the others.
double calculateMultiplier(const StackingGroups& multipliers);

// Strength of a range-dependent effect at `distance` (none: no range applies, factor 1).
double calculateRangeFactor(double srcOptimalRange, double srcFalloffRange, std::optional<double> distance,
                            bool restrictedRange = true);

// Seconds to lock a target, capped at 1800; none when either input is 0 or none.
std::optional<double> calculateLockTime(std::optional<double> srcScanRes, std::optional<double> tgtSigRadius);

}  // namespace morvast
