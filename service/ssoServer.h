#pragma once
// The small HTTP server that receives a sign-on callback on the loopback interface: the
// registered redirect page forwards the callback's query parameters to it. It hands them to
// its callback, answers 200 on success (and then stops), 400 with the failure's text for a
// sign-on or web API failure, 500 for anything else; it keeps waiting after a failure.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace altrix::logging {
struct Setup;
}
namespace httplib {
class Server;
}

namespace altrix::service {

class StoppableHTTPServer {
public:
    using Callback = std::function<void(const std::map<std::string, std::string>&)>;

    // Binds to `host` (port 0: a free port the system chooses) and listens at once; throws
    // std::runtime_error when it cannot.
    StoppableHTTPServer(const std::string& host, int port);
    ~StoppableHTTPServer();
    StoppableHTTPServer(const StoppableHTTPServer&) = delete;
    StoppableHTTPServer& operator=(const StoppableHTTPServer&) = delete;

    // Runs the loop on the calling thread until stopped, calling `callback` for each GET.
    void serve(Callback callback);
    // Tells the loop to end; any thread, any number of times.
    void stop();
    // Whether the loop has not yet been told to stop.
    bool running() const { return run_; }

    const std::string& server_name() const { return host_; }
    int server_port() const { return port_; }

    // Seconds a connection may take to send its request.
    static constexpr int kReadTimeout = 2;

private:
    std::unique_ptr<httplib::Server> server_;
    std::string host_;
    int port_ = 0;
    std::atomic<bool> run_{true};
    Callback callback_;
    // The logging set-up of the thread that runs the loop, for the request handler.
    std::shared_ptr<const logging::Setup> logSetup_;
};

}  // namespace altrix::service
