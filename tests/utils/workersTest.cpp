#include "utils/countdownTimer.h"
#include "utils/workers.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace altrix;
using namespace std::chrono_literals;

namespace {

TEST(Workers, StopAllAsksEachToStopAndJoinsWithinTheCountdown) {
    std::atomic<bool> cooperativeEnded{false};
    startWorker("cooperative", [&](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        cooperativeEnded = true;
    });
    // A worker that ignores its stop request must not hold up the end for long.
    auto stubborn = std::make_shared<std::atomic<bool>>(false);
    startWorker("stubborn", [stubborn](std::stop_token) {
        while (!*stubborn) std::this_thread::sleep_for(1ms);
    });
    EXPECT_EQ(liveWorkers().size(), 2u);

    auto started = std::chrono::steady_clock::now();
    int late = stopAll(CountdownTimer(1.0));
    auto took = std::chrono::steady_clock::now() - started;

    EXPECT_TRUE(cooperativeEnded);
    EXPECT_EQ(late, 1);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, test::kWaitLimit) << "the stubborn worker was waited for";
    EXPECT_TRUE(liveWorkers().empty());
    *stubborn = true;  // let the detached thread end
}

TEST(Workers, AWorkerGivenUpOnIsNotWaitedForAgain) {
    auto stubborn = std::make_shared<std::atomic<bool>>(false);
    auto w = startWorker("stubborn", [stubborn](std::stop_token) {
        while (!*stubborn) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(w->joinFor(0.05));
    // What destroying its owner does at exit: a second join must not wait its full time.
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(w->joinFor(600.0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::kWaitLimit) << "it was waited for again";
    *stubborn = true;
}

TEST(Workers, AnEscapingExceptionEndsOnlyTheWorker) {
    auto w = startWorker("thrower", [](std::stop_token) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(w->joinFor(1.0));
}

}  // namespace
