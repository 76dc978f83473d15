#pragma once
// A countdown started at creation, used to bound the waits for worker threads at exit.

#include <algorithm>
#include <chrono>

namespace altrix {

class CountdownTimer {
public:
    using Clock = std::chrono::steady_clock;

    explicit CountdownTimer(double timeoutSeconds, Clock::time_point start = Clock::now())
        : start_(start), timeout_(timeoutSeconds) {}

    // Seconds since creation.
    double elapsed(Clock::time_point now = Clock::now()) const {
        return std::chrono::duration<double>(now - start_).count();
    }
    // Seconds left, never below 0.
    double remainder(Clock::time_point now = Clock::now()) const {
        return std::max(0.0, timeout_ - elapsed(now));
    }

private:
    Clock::time_point start_;
    double timeout_;
};

}  // namespace altrix
