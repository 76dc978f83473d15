#pragma once
// The progress record shared by a worker thread (file import, backup) and the window that
// shows its progress. The worker writes the message, the count, the error and the results
// and clears `workerWorking` when it ends; the window reads them and clears `dlgWorking` when
// the user cancels. Every field is safe to read and write from both threads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::service {

class ProgressHelper {
public:
    using FitList = std::vector<std::shared_ptr<morvast::Fit>>;
    using Callback = std::function<void(const std::vector<FitList>& cbArgs)>;

    ProgressHelper(std::string message, int maximum, Callback callback = {});

    std::string message() const;
    void setMessage(std::string message);
    std::string error() const;
    void setError(std::string error);
    // The results handed to the callback when the worker is done.
    std::vector<FitList> cbArgs() const;
    void appendCbArg(FitList fits);
    const Callback& callback() const { return callback_; }

    std::atomic<int> current{0};
    std::atomic<int> maximum{0};
    std::atomic<bool> workerWorking{true};
    std::atomic<bool> dlgWorking{true};

    // While the worker works, the user has not cancelled and no error was set.
    bool working() const;
    bool userCancelled() const { return !dlgWorking.load(); }

private:
    mutable std::mutex mutex_;
    std::string message_;
    std::string error_;
    std::vector<FitList> cbArgs_;
    Callback callback_;
};

}  // namespace altrix::service
