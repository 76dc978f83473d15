#pragma once
// Look-ups the fit commands share: an entry of a fit's list by position, positions in the order
// that keeps the others valid while entries are removed, and a fit by identifier.

#include "service/fit.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace altrix::fitCommands {

// The entry at `position`, or none when the list has no such position.
template <class List>
auto at(const List& list, int position) -> std::decay_t<decltype(list[0])> {
    if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(position)];
}

// The positions from the highest down, so that removing one leaves the others in place.
inline std::vector<int> highestFirst(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    return positions;
}

inline std::shared_ptr<morvast::Fit> fitOf(int fitID) { return service::Fit::getInstance().getFit(fitID); }

}  // namespace altrix::fitCommands
