#pragma once
// Servers the network tests start on 127.0.0.1: an HTTP stub (cpp-httplib) with routes the test
// sets, and a raw TCP stub that records what it receives and answers a fixed text or nothing.

#include "tests/support/waits.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace altrix::test {

// An HTTP server on 127.0.0.1 at a port the system chooses; set routes through `server`
// before start().
class StubHttpServer {
public:
    StubHttpServer() = default;
    ~StubHttpServer() { stop(); }
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("The stub HTTP server could not bind");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        test::waitUntil([&] { return server.is_running(); });
    }
    void stop() {
        if (thread_.joinable()) {
            server.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

// A TCP listener on 127.0.0.1 that reads each connection's request head and then answers
// `reply` and closes, or, with an empty reply, holds the connection silently until stopped.
// With `replyAtOnce` it answers after the first bytes, whatever they are (a TLS greeting).
class RawTcpStub {
public:
    explicit RawTcpStub(std::string reply = {}, bool replyAtOnce = false)
        : reply_(std::move(reply)), replyAtOnce_(replyAtOnce) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("The raw stub could not listen");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~RawTcpStub() {
        running_ = false;
        thread_.join();
        for (int client : held_) ::close(client);
        ::close(fd_);
    }
    RawTcpStub(const RawTcpStub&) = delete;
    RawTcpStub& operator=(const RawTcpStub&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_; }
    // Every request head received so far, concatenated.
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void loop() {
        while (running_) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            std::string head;
            char buffer[4096];
            while (running_ && head.find("\r\n\r\n") == std::string::npos) {
                pollfd in{client, POLLIN, 0};
                if (::poll(&in, 1, 50) <= 0) continue;
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
                if (replyAtOnce_) break;
            }
            {
                std::lock_guard lock(mutex_);
                received_ += head;
            }
            if (reply_.empty()) {
                held_.push_back(client);
            } else {
                ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        }
    }

    std::string reply_;
    bool replyAtOnce_ = false;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string received_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace altrix::test
