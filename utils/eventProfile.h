#pragma once
// A profile of the event loop: how often each kind of event was handled and how long its
// handlers took, written as a table sorted by total time.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace altrix {

class EventProfile {
public:
    void record(const std::string& kind, std::chrono::nanoseconds took);
    // Writes the table: kind, calls, total ms, mean µs; the costliest first.
    void write(const std::filesystem::path& file) const;

    // "altrix-YYYYmmdd_HHMMSS.profile" in `folder`, stamped with the local time `at`.
    static std::filesystem::path fileName(const std::filesystem::path& folder,
                                          std::chrono::system_clock::time_point at);

private:
    struct Entry {
        long long calls = 0;
        std::chrono::nanoseconds total{0};
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace altrix
