/*
 * Receives an HTTP callback in a single-threaded poll loop and hands its query string, as a map,
 * to a callback function. The constructor already binds and listens, so the port can be read and
 * clients can queue before serve() runs. serve() takes each connection from reading a head through
 * sending an answer to draining; answer() parses the head, runs the callback and picks the status.
 * Success calls stop() from inside the loop, and what is left of the answer is flushed afterwards.
 * stop() reaches the loop through the run flag and the wake descriptor.
 */
#include "service/ssoServer.h"

#include "service/esiAccess.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace altrix::service {

namespace {
auto ssoServerLog() {
    static auto logger = logging::get("service.ssoServer");
    return logger;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A form-encoded text: "+" is a blank, %XX a byte.
std::string formDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Both digits must exist and be hexadecimal: "%2F" gives 2 * 16 + 15 = 47, a slash. A
            // cut-off or malformed escape such as "%4" or "%zz" is kept as it stands.
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query of a request target as a mapping; empty values dropped, repeated names joined by ";".
std::map<std::string, std::string> queryParameters(const std::string& target) {
    std::map<std::string, std::string> params;
    auto question = target.find('?');
    if (question == std::string::npos) return params;
    std::string query = target.substr(question + 1);
    if (auto hash = query.find('#'); hash != std::string::npos) query.erase(hash);
    std::size_t from = 0;
    while (from <= query.size()) {
        // The query is split at & and = before decoding, so an encoded %26 or %3D stays part of
        // its name or value. "a=1&b=&a=3&c" gives the single entry a = "1;3": b is empty and c has
        // no equals sign.
        auto amp = query.find('&', from);
        std::string pair = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        auto eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string name = formDecode(pair.substr(0, eq));
            std::string value = formDecode(pair.substr(eq + 1));
            if (!value.empty()) {
                auto [at, added] = params.emplace(name, value);
                if (!added) at->second += ";" + value;
            }
        }
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return params;
}

std::string reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        default: return "Not Implemented";
    }
}

// A whole answer; the connection closes after it.
std::string response(int status, const std::string& body = {}) {
    std::string out = "HTTP/1.0 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    if (!body.empty()) out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

// Where the request head ends (after its blank line), or npos while it is incomplete.
std::size_t headEnd(const std::string& buffer, std::size_t from) {
    // The blank line may be split between two reads, so the search backs up three bytes, the most
    // of a "\r\n\r\n" that can have arrived before. A bare "\n\n" ends the head as well.
    from = from > 3 ? from - 3 : 0;
    for (std::size_t i = buffer.find('\n', from); i != std::string::npos; i = buffer.find('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
    }
    return std::string::npos;
}

// Resetting the descriptor to -1 makes a second call do nothing, so the destructor can follow a
// loop that has already closed the listener.
void closeSocket(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Nothing here closes fd on destruction: closeSocket() must be called before a Connection is
// dropped from the list.
struct StoppableHTTPServer::Connection {
    int fd = -1;
    Clock::time_point deadline;
    std::string received;
    std::string sending;     // the answer still to be written
    bool answered = false;   // reading only to drain what the client still sends
};

StoppableHTTPServer::StoppableHTTPServer(const std::string& host, int port, std::function<Clock::time_point()> now)
    : host_(host), now_(std::move(now)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(std::max(port, 0));
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("The sign-on callback server cannot listen on " + host);
    for (addrinfo* at = found; at && listen_ < 0; at = at->ai_next) {
        // Non-blocking, because serve() accepts until accept4() finds nobody waiting; a blocking
        // socket would hang the loop there.
        int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        // Lets the port be bound again while connections of an earlier server still linger in
        // TIME_WAIT.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 16) == 0) {
            listen_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listen_ < 0) throw std::runtime_error("The sign-on callback server cannot listen on " + host);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // With port 0 the system has chosen the number, so it is read back here for server_port() to
    // give the real one.
    if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        if (bound.ss_family == AF_INET) port_ = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        if (bound.ss_family == AF_INET6) port_ = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The destructor does not run when a constructor throws, so both descriptors are closed by
    // hand.
    if (port_ <= 0 || wake_ < 0) {
        closeSocket(listen_);
        closeSocket(wake_);
        throw std::runtime_error("The sign-on callback server cannot listen on " + host);
    }
}

StoppableHTTPServer::~StoppableHTTPServer() {
    // stop() does not wait for the loop, so serve() must have returned before the object is
    // destroyed: it uses the members to its end.
    stop();
    closeSocket(listen_);
    closeSocket(wake_);
}

void StoppableHTTPServer::stop() {
    // The flag falls before the wake-up is written, so a loop woken by it sees the stop.
    // exchange() lets the message appear on the first call alone.
    if (run_.exchange(false)) ssoServerLog()->warn("Setting altrix server to stop.");
    const std::uint64_t one = 1;
    // The loop does not read this counter back, so the descriptor stays readable and no later poll
    // can sleep through the stop.
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

std::string StoppableHTTPServer::answer(const std::string& head) {
    // The request line: method, target, version.
    const auto lineEnd = head.find_first_of("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto firstBlank = line.find(' ');
    const auto secondBlank = firstBlank == std::string::npos ? std::string::npos : line.find(' ', firstBlank + 1);
    if (secondBlank == std::string::npos || firstBlank == 0) return response(400);
    const std::string method = line.substr(0, firstBlank);
    const std::string target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    if (method == "OPTIONS") return response(200);
    if (method != "GET") return response(501);
    // A browser's icon request is no callback.
    if (target.substr(0, target.find('?')) == "/favicon.ico") return response(404);
    const auto params = queryParameters(target);
    try {
        // Runs on the loop's thread: while the callback works, no other connection is served.
        if (callback_) callback_(params);
        ssoServerLog()->info("Successfully logged into EVE.");
        // Comes before the answer is sent; serve() still tries to write it at once and flushes any
        // rest after the loop.
        stop();
        return response(200);
    } catch (const GenericSsoError& e) {
        ssoServerLog()->error("Error logging into EVE");
        ssoServerLog()->error(e.what());
        return response(400, e.what());
    } catch (const APIException& e) {
        ssoServerLog()->error("Error logging into EVE");
        ssoServerLog()->error(e.what());
        return response(400, e.what());
    } catch (const std::exception& e) {
        // The details stay in the log.
        ssoServerLog()->error("Error logging into EVE");
        ssoServerLog()->error(e.what());
    } catch (...) {
        ssoServerLog()->error("Error logging into EVE");
    }
    return response(500);
}

void StoppableHTTPServer::serve(Callback callback) {
    callback_ = std::move(callback);
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    char chunk[16 * 1024];

    // Writes what the answer still holds; false once the connection is done with.
    auto writeAnswer = [](Connection& c) {
        while (!c.sending.empty()) {
            // MSG_NOSIGNAL turns a write to a vanished client into an error here instead of a
            // SIGPIPE, which by default ends the process.
            const auto sent = ::send(c.fd, c.sending.data(), c.sending.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                c.sending.erase(0, static_cast<std::size_t>(sent));
                continue;
            }
            // The socket takes no more for now. The rest stays in sending, and while that is not
            // empty the loop polls for POLLOUT.
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (sent < 0 && errno == EINTR) continue;
            return false;
        }
        // Answered: the client reads to the end; what it still sends is read and dropped until
        // it closes or its time is up, so that the answer is not lost to a reset.
        ::shutdown(c.fd, SHUT_WR);
        return true;
    };
    // Reads what arrived (a bounded amount at a time, so that no client keeps the loop to
    // itself); false once the connection is done with.
    auto readRequest = [&](Connection& c) {
        for (int round = 0; round < 8; ++round) {
            const auto got = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (got == 0) return false;
            if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (c.answered) continue;
            const std::size_t before = c.received.size();
            c.received.append(chunk, static_cast<std::size_t>(got));
            const auto end = headEnd(c.received, before);
            if (end == std::string::npos && c.received.size() <= kMaxRequestBytes) continue;
            c.answered = true;
            // Either more than 65536 bytes came without a blank line, or the blank line lies
            // beyond the limit: with 60000 bytes held, a read that ends the head at 66000 is
            // refused too.
            if (end == std::string::npos || end > kMaxRequestBytes) {
                // Refused and closed at once: the rest of it is not waited for.
                ssoServerLog()->warn("A request to the sign-on callback server was too large; refused");
                c.sending = response(431);
                writeAnswer(c);
                return false;
            } else {
                c.sending = answer(c.received.substr(0, end));
            }
            c.received.clear();
            c.received.shrink_to_fit();
            if (!writeAnswer(c)) return false;
        }
        return true;
    };

    while (run_) {
        const auto now = now_();
        // Connections whose time is up are closed, answered or not.
        std::erase_if(connections, [&](Connection& c) {
            if (c.deadline > now) return false;
            closeSocket(c.fd);
            return true;
        });
        polled.clear();
        // Slot 0 is the wake-up, slot 1 the listener, and connection i sits in slot i + 2. The
        // list must keep its order until the events are handled, so finished connections are
        // marked with -1 and erased after the walk.
        polled.push_back({wake_, POLLIN, 0});
        // With the list full the listener is polled for nothing; otherwise a waiting client would
        // make poll return at once, over and over.
        polled.push_back({listen_, static_cast<short>(connections.size() < kMaxConnections ? POLLIN : 0), 0});
        auto wait = std::chrono::milliseconds(1000);
        for (const auto& c : connections) {
            polled.push_back({c.fd, static_cast<short>(POLLIN | (c.sending.empty() ? 0 : POLLOUT)), 0});
            // Rounded up, so a deadline 0.4 ms away waits 1 ms instead of spinning with a wait of
            // 0.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now));
        }
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (!run_) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            ssoServerLog()->error("The sign-on callback server failed: {}", std::strerror(errno));
            break;
        }
        // Each connection with something to do, then the new ones.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            auto& c = connections[i];
            const short events = polled[i + 2].revents;
            if (!events) continue;
            bool keep = true;
            if (events & POLLOUT) keep = writeAnswer(c);
            if (keep && (events & (POLLIN | POLLHUP | POLLERR))) keep = readRequest(c);
            if (!keep) closeSocket(c.fd);
            if (!run_) break;
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        if (!run_) break;
        if (polled[1].revents & POLLIN) {
            while (connections.size() < kMaxConnections) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                Connection c;
                c.fd = fd;
                // Set once and not extended by later data, so a client that trickles its request
                // is still cut off.
                c.deadline = now_() + std::chrono::seconds(kReadTimeout);
                connections.push_back(std::move(c));
                // A request that is already there is served at once.
                if (!readRequest(connections.back())) {
                    closeSocket(connections.back().fd);
                    connections.pop_back();
                }
                if (!run_) break;
            }
        }
    }
    // The port is released as the loop ends; answers already written reach their clients.
    for (auto& c : connections) {
        if (!c.sending.empty()) writeAnswer(c);
        // Closing a socket with unread bytes can send a reset that discards the answer, so what
        // has arrived is read first, in 8 rounds at most so that a busy client cannot hold up the
        // end.
        for (int round = 0; round < 8 && ::recv(c.fd, chunk, sizeof chunk, 0) > 0; ++round) {
        }
        closeSocket(c.fd);
    }
    closeSocket(listen_);
    // Set last, so that finished() means the listener is already closed.
    finished_ = true;
}

}  // namespace altrix::service
