#pragma once
// Worker threads that can be asked to stop, and the shut-down that stops them.
//
// Every worker is started through startWorker, which records it. At exit stopAll asks each
// live worker to stop, in the order they were started, then waits for each within what
// remains of one shared countdown; a worker that has not finished by then is detached so it
// cannot hold up the end of the process.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace altrix {

class CountdownTimer;

class Worker {
public:
    virtual ~Worker() = default;
    virtual const std::string& name() const = 0;
    virtual void requestStop() = 0;
    virtual bool finished() const = 0;
    // Waits up to `seconds` for the worker to finish; detaches it when it has not.
    virtual bool joinFor(double seconds) = 0;
};

// Starts `body` on a new thread named `name`; the stop token is set when it is asked to stop.
std::shared_ptr<Worker> startWorker(std::string name, std::function<void(std::stop_token)> body);

// The workers started and not yet finished.
std::vector<std::shared_ptr<Worker>> liveWorkers();

// Asks every live worker to stop, runs `whenAsked` (if given), then joins each within the
// countdown's remainder. Returns the number of workers that did not finish in time.
int stopAll(const CountdownTimer& countdown, const std::function<void()>& whenAsked = {});

}  // namespace altrix
