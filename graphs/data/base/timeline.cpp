/*
 * Turns a list of timed changes into the corner points of a step line inside a time range,
 * carrying the value in force before the range to its left edge.
 */
#include "graphs/data/base/timeline.h"

#include <optional>

namespace altrix::graphs {

Line drawStepLine(const std::vector<std::pair<double, double>>& changes, double minTime, double maxTime) {
    Line line;
    std::optional<double> prev, current;
    double lastWalked = 0;
    bool started = false;
    for (const auto& [t, value] : changes) {
        prev = current;
        current = value;
        // Changes (1, 5) and (4, 8) over 2 to 6: the first is skipped but leaves 5 in force, so
        // the points are (2, 5), (4, 5), (4, 8) and, after the loop, (6, 8).
        if (t < minTime) {
            lastWalked = t;
            continue;
        }
        if (!started) {
            started = true;
            const double initial = prev.value_or(0.0);
            line.add(minTime, initial);
            if (t > maxTime) {
                line.add(maxTime, initial);
                return line;
            }
            if (t > minTime) line.add(t, initial);
            if (current != prev) line.add(t, current);
        } else if (t >= maxTime) {
            line.add(maxTime, prev);
            return line;
        } else if (current != prev) {
            line.add(t, prev);
            line.add(t, current);
        }
        lastWalked = t;
    }
    if (changes.empty())
        line.add(minTime, 0.0);
    else if (!started)
        line.add(minTime, current);
    // Adds nothing when the last change sits exactly on maxTime, as its step already ends the
    // line.
    if (maxTime > lastWalked) line.add(maxTime, current.value_or(0.0));
    return line;
}

}  // namespace altrix::graphs
