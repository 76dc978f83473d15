/*
 * Adds up calls and handler time per event kind in memory, and on request writes them as a
 * tab-separated table.
 */
#include "utils/eventProfile.h"

#include "utils/text.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <vector>

namespace altrix {

void EventProfile::record(const std::string& kind, std::chrono::nanoseconds took) {
    auto& entry = entries_[kind];
    ++entry.calls;
    entry.total += took;
}

void EventProfile::write(const std::filesystem::path& file) const {
    // The map is ordered by kind, so its rows are copied out to be sorted by total.
    std::vector<std::pair<std::string, Entry>> rows(entries_.begin(), entries_.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
    std::ofstream out(file);
    out << "kind\tcalls\ttotal ms\tmean us\n" << std::fixed << std::setprecision(3);
    for (const auto& [kind, entry] : rows) {
        double totalMs = std::chrono::duration<double, std::milli>(entry.total).count();
        // An entry exists only once record has counted a call, so calls is not zero here: 1.5 ms
        // over 3 calls gives 500 us.
        out << kind << '\t' << entry.calls << '\t' << totalMs << '\t' << totalMs * 1000.0 / entry.calls << '\n';
    }
}

std::filesystem::path EventProfile::fileName(const std::filesystem::path& folder,
                                             std::chrono::system_clock::time_point at) {
    return folder / ("altrix-" + localTimeText(std::chrono::system_clock::to_time_t(at), "%Y%m%d_%H%M%S") + ".profile");
}

}  // namespace altrix
