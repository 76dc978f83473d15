/*
 * Walks cycle plans and adds up their counts and times. A sequence holds shared plans that may be
 * sequences themselves, so walking and printing recurse down to CycleInfo, which calls the
 * visitor. A false from the visitor travels back up as a false return and ends the enclosing
 * loops.
 */
#include "morvast/utils/cycles.h"

#include "morvast/utils/stats.h"

#include <cmath>

namespace morvast::utils {

namespace {

// Runs `body` `quantity` times, or until it returns false; endless when infinite.
template <class F>
bool repeat(double quantity, F&& body) {
    if (std::isinf(quantity)) {
        // Nothing but a false from `body` leaves this loop, so the visitor has to stop an endless
        // walk itself.
        for (;;)
            if (!body()) return false;
    }
    // A fractional quantity rounds up: 2.5 runs at i = 0, 1 and 2. Zero or NaN runs nothing and
    // returns true.
    for (double i = 0; i < quantity; i += 1)
        if (!body()) return false;
    return true;
}

}  // namespace

bool CycleInfo::iterCycles(const CycleVisitor& visit) const {
    return repeat(quantity, [&] { return visit(activeTime, inactiveTime, isInactivityReload); });
}

std::string CycleInfo::repr() const {
    return "<CycleInfo(activeTime=" + reprNumber(activeTime) + ", inactiveTime=" + reprNumber(inactiveTime) +
           ", quantity=" + reprNumber(quantity) + ", isInactivityReload=" + (isInactivityReload ? "True" : "False") +
           ")>";
}

double CycleSequence::cycleCount() const {
    double count = 0;
    for (const auto& element : sequence) count += element->cycleCount();
    return count;
}

double CycleSequence::totalTime() const {
    double total = 0;
    for (const auto& element : sequence) total += element->totalTime();
    return total;
}

bool CycleSequence::iterCycles(const CycleVisitor& visit) const {
    return repeat(quantity, [&] {
        for (const auto& element : sequence)
            if (!element->iterCycles(visit)) return false;
        return true;
    });
}

std::string CycleSequence::repr() const {
    std::string seq = "[";
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (i) seq += ", ";
        seq += sequence[i]->repr();
    }
    seq += "]";
    return "<CycleSequence(sequence=" + seq + ", quantity=" + reprNumber(quantity) + ")>";
}

}  // namespace morvast::utils
