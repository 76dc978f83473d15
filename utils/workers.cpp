/*
 * Runs each body on its own thread and keeps a registry of the workers, so that shutdown can reach
 * them all. The worker object and its thread share one state block: the stop request goes in
 * through its stop source, and completion comes back through its promise, which finished and
 * joinFor read as a future. A registry mutex guards the list, and a mutex in each worker guards
 * its thread handle.
 */
#include "utils/workers.h"

#include "utils/countdownTimer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace altrix {
namespace {

// What the thread itself uses lives apart from the worker object, so a detached thread
// never touches a destroyed worker.
struct WorkerState {
    std::string name;
    std::stop_source stop;
    std::promise<void> finished;
};

class ThreadWorker final : public Worker {
public:
    ThreadWorker(std::string name, std::function<void(std::stop_token)> body)
        : state_(std::make_shared<WorkerState>()) {
        state_->name = std::move(name);
        done_ = state_->finished.get_future().share();
        thread_ = std::thread([state = state_, body = std::move(body)] {
            // Linux rejects names over 15 characters instead of cutting them, so a longer one
            // would leave the thread unnamed.
            pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
            try {
                body(state->stop.get_token());
            } catch (...) {
                // A worker reports its own failures; an escaping exception must not end the process.
            }
            // Reached whether the body returned or threw, so a ready future means the body is
            // over.
            state->finished.set_value();
        });
    }

    ~ThreadWorker() override {
        std::lock_guard lock(threadMutex_);
        // Destroying a std::thread that is still joinable calls std::terminate.
        if (thread_.joinable()) thread_.detach();
    }

    const std::string& name() const override { return state_->name; }
    void requestStop() override { state_->stop.request_stop(); }
    bool finished() const override { return done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    bool joinFor(double seconds) override {
        {
            // A worker given up on once is not waited for again (a second join at exit would
            // hold up the end of the process).
            std::lock_guard lock(threadMutex_);
            if (detached_) return finished();
        }
        // Waits without the mutex, so other callers are not blocked meanwhile; a negative time
        // becomes a plain poll.
        bool done = done_.wait_for(std::chrono::duration<double>(std::max(0.0, seconds))) == std::future_status::ready;
        std::lock_guard lock(threadMutex_);
        // Not joinable when another call has already joined or detached the thread.
        if (thread_.joinable()) {
            if (done) {
                thread_.join();
            } else {
                thread_.detach();
                detached_ = true;
            }
        }
        return done;
    }

private:
    std::shared_ptr<WorkerState> state_;
    std::shared_future<void> done_;
    std::mutex threadMutex_;
    std::thread thread_;
    bool detached_ = false;
};

std::mutex registryMutex;
std::vector<std::shared_ptr<Worker>>& registry() {
    static std::vector<std::shared_ptr<Worker>> workers;
    return workers;
}

}  // namespace

std::shared_ptr<Worker> startWorker(std::string name, std::function<void(std::stop_token)> body) {
    auto worker = std::make_shared<ThreadWorker>(std::move(name), std::move(body));
    std::lock_guard lock(registryMutex);
    auto& workers = registry();
    // Dropping finished workers here keeps the registry from growing with every start.
    std::erase_if(workers, [](const auto& w) { return w->finished(); });
    workers.push_back(worker);
    return worker;
}

std::vector<std::shared_ptr<Worker>> liveWorkers() {
    std::lock_guard lock(registryMutex);
    std::vector<std::shared_ptr<Worker>> live;
    for (const auto& w : registry())
        if (!w->finished()) live.push_back(w);
    return live;
}

int stopAll(const CountdownTimer& countdown, const std::function<void()>& whenAsked) {
    auto workers = liveWorkers();
    // Everyone is asked before anyone is waited for, so three workers needing 2 s each wind down
    // together in about 2 s, not 6.
    for (const auto& w : workers) w->requestStop();
    if (whenAsked) whenAsked();
    int late = 0;
    for (const auto& w : workers)
        if (!w->joinFor(countdown.remainder())) ++late;
    std::lock_guard lock(registryMutex);
    registry().clear();
    return late;
}

}  // namespace altrix
