#pragma once
// The small HTTP server that receives a sign-on callback on the loopback interface: the
// registered redirect page forwards the callback's query parameters to it. It hands them to
// its callback, answers 200 on success (and then stops), 400 with the failure's text for a
// sign-on or web API failure, 500 for anything else; it keeps waiting after a failure.
//
// Connections are served side by side on the loop's thread: a client that sends its request
// slowly, or not at all, holds only its own connection, and only until that connection's
// deadline. A stop ends the loop at once, whatever the clients do.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace altrix::service {

class StoppableHTTPServer {
public:
    using Callback = std::function<void(const std::map<std::string, std::string>&)>;
    using Clock = std::chrono::steady_clock;

    // Binds to `host` (port 0: a free port the system chooses) and listens at once; throws
    // std::runtime_error when it cannot. The connections' deadlines are counted in the time
    // `now` reads (a test gives a clock of its own).
    StoppableHTTPServer(const std::string& host, int port, std::function<Clock::time_point()> now = Clock::now);
    ~StoppableHTTPServer();
    StoppableHTTPServer(const StoppableHTTPServer&) = delete;
    StoppableHTTPServer& operator=(const StoppableHTTPServer&) = delete;

    // Runs the loop on the calling thread until stopped, calling `callback` for each GET, then
    // closes every connection and the listening socket. Returns at once when already stopped.
    void serve(Callback callback);
    // Tells the loop to end; any thread, any number of times; never waits.
    void stop();
    // Whether the loop has not yet been told to stop.
    bool running() const { return run_; }
    // Whether a loop has run and ended (its port released).
    bool finished() const { return finished_; }

    const std::string& server_name() const { return host_; }
    int server_port() const { return port_; }

    // Seconds a connection may take, from its acceptance, to send its whole request; it is then
    // closed, answered or not.
    static constexpr int kReadTimeout = 5;
    // The largest request head (request line and headers) read; a larger one is refused.
    static constexpr std::size_t kMaxRequestBytes = 64 * 1024;
    // Connections served at once; more wait to be accepted.
    static constexpr std::size_t kMaxConnections = 32;

private:
    struct Connection;
    // The answer to one complete request head.
    std::string answer(const std::string& head);

    int listen_ = -1;
    int wake_ = -1;  // readable once stop() was called
    std::string host_;
    int port_ = 0;
    std::atomic<bool> run_{true};
    std::atomic<bool> finished_{false};
    Callback callback_;
    std::function<Clock::time_point()> now_;
};

}  // namespace altrix::service
