/*
 * Computes stacking penalties, range falloff and lock time from its arguments alone; the one thing
 * kept between calls is a constant table of penalty factors. calculateMultiplier passes a running
 * value through applyStackingPenalties group by group, and that takes its weights from
 * stackingPenaltyFactor.
 */
#include "morvast/calc.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvast {

namespace {

constexpr double kPenaltyDivisor = 7.1289;  // 2.67 squared

const std::array<double, 32>& penaltyFactors() {
    static const std::array<double, 32> factors = [] {
        std::array<double, 32> f{};
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::exp(-static_cast<double>(i * i) / kPenaltyDivisor);
        return f;
    }();
    return factors;
}

}  // namespace

// The factors start at 1, 0.869 and 0.571. Positions from 32 on use the same formula directly, so
// the table's size does not limit the count.
double stackingPenaltyFactor(std::size_t i) {
    const auto& f = penaltyFactors();
    if (i < f.size()) return f[i];
    double d = static_cast<double>(i);
    return std::exp(-(d * d) / kPenaltyDivisor);
}

namespace {

// Stable: an element moves only past elements that come strictly after it.
template <class Less>
void insertionSort(double* first, double* last, Less less) {
    for (double* i = first; i != last; ++i) {
        const double x = *i;
        double* j = i;
        for (; j != first && less(x, *(j - 1)); --j) *j = *(j - 1);
        *j = x;
    }
}

}  // namespace

double applyStackingPenalties(double value, double* multipliers, std::size_t count) {
    // Strength is the distance from 1, so 0.7 ranks before 0.9 just as 1.5 ranks before 1.2.
    auto byStrength = [](double a, double b) { return std::fabs(a - 1.0) > std::fabs(b - 1.0); };
    // Partition into increases (front) and decreases (back), keeping the given order in each,
    // then sort each by strength, stably. A group holds a few modules' multipliers, so short
    // lists are done in place, without the standard algorithms' temporary buffers.
    constexpr std::size_t kShort = 32;
    double* split;
    double* end;
    if (count <= kShort) {
        double decreases[kShort];
        std::size_t up = 0;
        std::size_t down = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double m = multipliers[i];
            if (m == 1.0) continue;
            if (m > 1.0)
                multipliers[up++] = m;  // up <= i: nothing unread is overwritten
            else
                decreases[down++] = m;
        }
        // Fits behind the increases, because up + down is at most count.
        std::copy(decreases, decreases + down, multipliers + up);
        split = multipliers + up;
        end = split + down;
        insertionSort(multipliers, split, byStrength);
        insertionSort(split, end, byStrength);
    } else {
        end = std::remove(multipliers, multipliers + count, 1.0);
        split = std::stable_partition(multipliers, end, [](double m) { return m > 1.0; });
        std::stable_sort(multipliers, split, byStrength);
        std::stable_sort(split, end, byStrength);
    }
    // Each direction counts its positions from 0, so the strongest increase and the strongest
    // decrease both apply in full. For 100 with 1.2, 1.5 and 0.8: 100 * 1.5 * (1 + 0.2 * 0.869) *
    // 0.8 is about 140.9.
    for (double* p = multipliers; p != split; ++p)
        value *= 1.0 + (*p - 1.0) * stackingPenaltyFactor(static_cast<std::size_t>(p - multipliers));
    for (double* p = split; p != end; ++p)
        value *= 1.0 + (*p - 1.0) * stackingPenaltyFactor(static_cast<std::size_t>(p - split));
    return value;
}

double calculateMultiplier(const StackingGroups& multipliers) {
    double value = 1.0;
    std::vector<double> scratch;
    for (const auto& [group, entries] : multipliers) {
        // Each group is copied because applyStackingPenalties reorders its input, and the caller's
        // groups are const.
        scratch.clear();
        for (const auto& e : entries) scratch.push_back(e.multiplier);
        value = applyStackingPenalties(value, scratch.data(), scratch.size());
    }
    return value;
}

double calculateRangeFactor(double srcOptimalRange, double srcFalloffRange, std::optional<double> distance,
                            bool restrictedRange) {
    if (!distance) return 1.0;
    double d = *distance;
    if (srcFalloffRange > 0) {
        if (restrictedRange && d > srcOptimalRange + 3 * srcFalloffRange) return 0.0;
        // Within optimal range x is 0 and the factor 1. With optimal 10000 and falloff 5000,
        // distance 15000 gives 0.5 and 20000 gives 0.0625; the restricted form drops to 0 beyond
        // 25000.
        double x = std::max(0.0, d - srcOptimalRange) / srcFalloffRange;
        return std::pow(0.5, x * x);
    }
    return d <= srcOptimalRange ? 1.0 : 0.0;
}

std::optional<double> calculateLockTime(std::optional<double> srcScanRes, std::optional<double> tgtSigRadius) {
    // Both values end up in a divisor, and asinh(0) is 0. A scan resolution of 500 against a
    // signature of 100 gives 80 / 5.298^2, about 2.85 seconds.
    if (!srcScanRes || !tgtSigRadius || *srcScanRes == 0.0 || *tgtSigRadius == 0.0) return std::nullopt;
    double a = std::asinh(*tgtSigRadius);
    return std::min(40000.0 / *srcScanRes / (a * a), 1800.0);
}

}  // namespace morvast
