#pragma once
// How long a test waits for what it waits for (a window, an answer, a process's end) before it
// calls the wait failed. A wait ends as soon as what it waits for holds, so the limit costs
// nothing while the tests pass: it only stops a test that fails, and it is generous because a
// loaded machine (a two-core CI run, tests side by side) holds a process back for seconds. It
// is never a claim about speed: those are benchmarks (bench/).

#include <chrono>
#include <functional>
#include <thread>

namespace altrix::test {

inline constexpr std::chrono::seconds kWaitLimit{60};

// Waits until `done` holds, looking again every millisecond; false when the limit passed first.
// For what another thread brings about (a stand-in server listening, a worker's flag); a window
// test waits with pumpUntil instead, which keeps the event loop going.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace altrix::test
