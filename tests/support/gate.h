#pragma once
// A gate a stand-in service waits at until the test opens it: what a test checks before the
// answer comes is checked before it, however slow the machine. Copies share the gate (a
// stand-in registered with a service keeps one after the test). `OpenAtEnd` opens it when the
// test's scope ends, so that a failed test never leaves a worker waiting.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace altrix::test {

class Gate {
public:
    void open() const {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    bool isOpen() const {
        std::lock_guard lock(state_->mutex);
        return state_->open;
    }
    // Waits until the gate is open; answers false when `limit` passed first (a test that never
    // opens it is a broken test, and its worker goes on rather than hang the program).
    bool wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit, [&] { return state_->open; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class OpenAtEnd {
public:
    explicit OpenAtEnd(Gate gate) : gate_(std::move(gate)) {}
    ~OpenAtEnd() { gate_.open(); }
    OpenAtEnd(const OpenAtEnd&) = delete;
    OpenAtEnd& operator=(const OpenAtEnd&) = delete;

private:
    Gate gate_;
};

}  // namespace altrix::test
