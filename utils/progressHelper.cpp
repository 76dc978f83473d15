/*
 * Keeps a job's state for two threads: the text, error and results behind one mutex, the count and
 * the two running flags as atomics. Afterwards `finish` hands the results to the callback.
 */
#include "utils/progressHelper.h"

namespace altrix {

ProgressHelper::ProgressHelper(std::string message, std::optional<int> max, Callback cb)
    : maximum(max), callback(std::move(cb)), message_(std::move(message)) {}

std::string ProgressHelper::message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

void ProgressHelper::setMessage(std::string message) {
    std::lock_guard lock(mutex_);
    message_ = std::move(message);
}

std::optional<std::string> ProgressHelper::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void ProgressHelper::setError(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void ProgressHelper::addCbArg(std::any arg) {
    std::lock_guard lock(mutex_);
    cbArgs_.push_back(std::move(arg));
}

std::vector<std::any> ProgressHelper::cbArgs() const {
    std::lock_guard lock(mutex_);
    return cbArgs_;
}

bool ProgressHelper::working() const { return workerWorking && dlgWorking && !error(); }

// `cbArgs` returns a copy and releases the mutex before the callback runs, so the callback may use
// this object's methods without locking twice.
bool ProgressHelper::finish() {
    if (!callback || userCancelled() || error()) return false;
    callback(cbArgs());
    return true;
}

}  // namespace altrix
