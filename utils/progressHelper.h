#pragma once
// The record a long job on a worker thread and the main window's progress dialog share.
// The worker writes the message, the count, the error, the results and `workerWorking`;
// the main thread writes `dlgWorking`. Each field has one writer and is safe to read
// while the other thread writes.

#include <any>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace altrix {

class ProgressHelper {
public:
    using Callback = std::function<void(const std::vector<std::any>&)>;

    explicit ProgressHelper(std::string message, std::optional<int> maximum = std::nullopt, Callback callback = {});

    std::string message() const;
    void setMessage(std::string message);

    std::atomic<int> current{0};
    const std::optional<int> maximum;
    std::atomic<bool> workerWorking{true};
    std::atomic<bool> dlgWorking{true};

    std::optional<std::string> error() const;
    void setError(std::string error);

    const Callback callback;
    // The results for `callback`; the fit import appends the list of fits it made.
    void addCbArg(std::any arg);
    std::vector<std::any> cbArgs() const;

    // The worker and the dialog both go on, and no error stopped the job.
    bool working() const;
    bool userCancelled() const { return !dlgWorking; }

    // After the dialog loop: calls `callback` with the results, unless the user cancelled,
    // an error was set or there is no callback. Returns whether it was called.
    bool finish();

private:
    mutable std::mutex mutex_;
    std::string message_;
    std::optional<std::string> error_;
    std::vector<std::any> cbArgs_;
};

}  // namespace altrix
