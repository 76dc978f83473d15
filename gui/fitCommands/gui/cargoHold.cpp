/*
 * Compares the volume of a fit's cargo with the capacity of its ship and words the result as lines
 * of text. cargoAmounts is to be called before a change, and its result passed to
 * cargoHoldOverfill after it, which can then tell the stacks that grew from those already there.
 */
#include "gui/fitCommands/gui/cargoHold.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace altrix::fitCommands {

namespace {

// Room is judged to a billionth of the hold: volumes summed in another order differ by less.
constexpr double kTolerance = 1e-9;

double holdCapacity(const morvast::Fit& fit) {
    return fit.ship() ? fit.ship()->getModifiedItemAttr("capacity") : 0.0;
}

// The tolerance grows with the hold but is never below 1e-9: a hold of 500 allows 5e-7 more.
bool overfilled(double used, double hold) { return used > hold + kTolerance * std::max(1.0, hold); }

}  // namespace

CargoAmounts cargoAmounts(const morvast::Fit& fit) {
    CargoAmounts amounts;
    for (const auto& stack : fit.cargo)
        if (stack) amounts[stack->itemID()] += stack->amount;
    return amounts;
}

std::string volumeText(double cubicMetres, int decimals) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, cubicMetres);
    std::string text = digits;
    // Zeros are trimmed only after a decimal point, so "100" stays whole while "7.50" becomes
    // "7.5" and "5.00" becomes "5".
    if (const auto point = text.find('.'); point != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    const auto point = std::min(text.find('.'), text.size());
    const std::size_t first = text.front() == '-' ? 1 : 0;
    // Commas go in from right to left, so the positions still to come do not shift. Example:
    // "1234567.5" becomes "1234,567.5", then "1,234,567.5". Counting from first keeps "-123" from
    // becoming "-,123".
    for (auto at = point; at > first + 3; at -= 3) text.insert(at - 3, ",");
    return text;
}

std::vector<std::string> cargoHoldOverfill(const morvast::Fit& fit, const CargoAmounts& before) {
    std::vector<std::string> lines;
    if (!fit.ship()) return lines;
    const double hold = holdCapacity(fit);
    // A hull without a cargo hold of its own is judged by the rules of its other holds.
    if (hold <= 0) return lines;
    const double used = fit.cargoBayUsed();
    if (!overfilled(used, hold)) return lines;
    for (const auto& stack : fit.cargo) {
        if (!stack || !stack->item()) continue;
        const auto was = before.find(stack->itemID());
        if (was != before.end() && was->second >= stack->amount) continue;
        const double each = stack->modifiedVolume();
        if (each <= 0) continue;
        // The stack's own volume is taken out of the used volume to find the room beside the
        // others. Example: hold 10, used 14, a stack of 5 at 2 each: the others use 4, which
        // leaves 6, so 3 fit. The small addition below keeps a quotient such as 2.9999999999 from
        // counting as 2, and the maximum gives 0 when the others alone overfill the hold.
        const double left = hold - (used - each * static_cast<double>(stack->amount));
        const auto holds = static_cast<long long>(std::max(0.0, std::floor(left / each + 1e-9)));
        if (holds >= stack->amount) continue;
        lines.push_back(stack->item()->typeName + ": the cargo hold holds at most " + std::to_string(holds) +
                        " of them; the stack of " + std::to_string(stack->amount) + " overfills it");
    }
    if (!lines.empty()) return lines;
    // Decimals are added until the two texts differ, up to 6. Example: 5.001 against 5 reads "5"
    // twice at two decimals, and "5.001" against "5" at three.
    int decimals = 2;
    while (decimals < 6 && volumeText(used, decimals) == volumeText(hold, decimals)) ++decimals;
    lines.push_back("The cargo hold is overfilled: " + volumeText(used, decimals) + " m³ of " +
                    volumeText(hold, decimals) + " m³");
    return lines;
}

}  // namespace altrix::fitCommands
