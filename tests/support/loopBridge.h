#pragma once
// The interface's main loop for threads, for tests of the services' background workers:
// deferred calls are queued from any thread and run on the test's thread when it asks.
// Header only: it needs the service layer, which only some test programs link.

#include "service/uiBridge.h"
#include "tests/support/scopedUiBridge.h"
#include "tests/support/waits.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace altrix::test {

class LoopBridge : public service::UiBridge {
public:
    void postEvent(const std::string&, const std::vector<int>&) override {}
    void callAfter(std::function<void()> call) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        cv_.notify_all();
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::map<std::string, service::LanguageInfo> availableTranslations(const std::string&) override { return {}; }

    // Runs the next deferred call; false when none comes within the time.
    bool runOne(std::chrono::milliseconds limit = kWaitLimit) {
        return runNext(std::chrono::steady_clock::now() + limit);
    }
    // Runs deferred calls as they arrive until `done` holds; false when it does not within the time.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done()) return true;
            if (!runNext(end)) return done();
        }
    }
    // Runs whatever arrives within the time.
    void runFor(std::chrono::milliseconds time) { runUntil([] { return false; }, time); }
    // Runs the deferred calls queued so far and waits for none: once a worker is joined, all it
    // posted is queued, so this shows what it did without waiting for something not to come.
    void runQueued() { runUntil([] { return false; }, std::chrono::milliseconds(0)); }

private:
    bool runNext(std::chrono::steady_clock::time_point end) {
        std::function<void()> call;
        {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_until(lock, end, [&] { return !calls_.empty(); })) return false;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};

using ScopedLoopBridge = ScopedUiBridge<LoopBridge>;

}  // namespace altrix::test
