#pragma once
// Step lines over time shared by the graphs that simulate cycles: the entry in force at a
// time, and the drawing of a step line over a time range.

#include "graphs/data/base/getter.h"
#include "morvast/utils/float.h"

#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace altrix::graphs {

// The entry of the line in force at `time`: the latest change whose time, without float error,
// is not after it; an empty entry before the first change.
template <class Entry>
Entry entryInForce(const std::map<double, Entry>& line, double time) {
    using morvast::utils::floatUnerr;
    const double t = floatUnerr(time);
    auto it = line.upper_bound(time);
    while (it != line.end() && floatUnerr(it->first) <= t) ++it;
    while (it != line.begin() && floatUnerr(std::prev(it)->first) > t) --it;
    if (it == line.begin()) return {};
    return std::prev(it)->second;
}

// The line drawn over (minTime, maxTime) from the values at the change times, in ascending
// time: flat between changes, a vertical step at each change, 0 before the first.
Line drawStepLine(const std::vector<std::pair<double, double>>& changes, double minTime, double maxTime);

}  // namespace altrix::graphs
