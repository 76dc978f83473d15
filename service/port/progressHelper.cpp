/*
 * Keeps a job's text, error and results behind one mutex, so the worker and the window can use
 * them at the same moment; the counters and flags are atomics and need no lock. The getters return
 * copies, because a reference would go on being read after the lock is released.
 */
#include "service/port/progressHelper.h"

namespace altrix::service {

ProgressHelper::ProgressHelper(std::string message, int maximum_, Callback callback)
    : maximum(maximum_), message_(std::move(message)), callback_(std::move(callback)) {}

std::string ProgressHelper::message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

void ProgressHelper::setMessage(std::string message) {
    std::lock_guard lock(mutex_);
    message_ = std::move(message);
}

std::string ProgressHelper::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void ProgressHelper::setError(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

std::vector<ProgressHelper::FitList> ProgressHelper::cbArgs() const {
    std::lock_guard lock(mutex_);
    return cbArgs_;
}

void ProgressHelper::appendCbArg(FitList fits) {
    std::lock_guard lock(mutex_);
    cbArgs_.push_back(std::move(fits));
}

bool ProgressHelper::working() const {
    // Both flags are tested before locking, so a stopped job answers without waiting for the
    // mutex.
    if (!workerWorking.load() || !dlgWorking.load()) return false;
    std::lock_guard lock(mutex_);
    return error_.empty();
}

}  // namespace altrix::service
