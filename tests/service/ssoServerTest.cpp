// The sign-on callback server, driven by real HTTP requests on 127.0.0.1.

#include "service/esiAccess.h"
#include "service/ssoServer.h"
#include "tests/support/logCapture.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace altrix::service {
namespace {

class CallbackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<StoppableHTTPServer>("127.0.0.1", 0);
        loop = std::thread([this, setup = logging::bound()] {
            logging::ScopedBinding binding(setup);
            server->serve([this](const std::map<std::string, std::string>& params) {
                if (onCall) onCall();
                ++calls;
                {
                    std::lock_guard lock(mutex);
                    last = params;
                }
                auto what = params.find("fail");
                if (what == params.end()) return;
                if (what->second == "sso") throw GenericSsoError("Bad sign-on");
                if (what->second == "api") throw APIException("u", 400, nlohmann::json{{"error_description", "Refused"}});
                throw std::runtime_error("secret detail");
            });
        });
        client = std::make_unique<httplib::Client>("127.0.0.1", server->server_port());
        client->set_read_timeout(5, 0);
        client->set_url_encode(false);
    }
    void TearDown() override {
        server->stop();
        loop.join();
    }

    // Before the loop starts, whose thread logs through it.
    test::LogCapture logs;
    std::unique_ptr<StoppableHTTPServer> server;
    std::thread loop;
    std::unique_ptr<httplib::Client> client;
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::map<std::string, std::string> last;
    // Run by the callback, on the server's thread, before it counts the call.
    std::function<void()> onCall;
};

TEST_F(CallbackServerTest, AnswersByTheCallbacksOutcome) {
    EXPECT_EQ(server->server_name(), "127.0.0.1");
    EXPECT_GT(server->server_port(), 0);
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/?fail=sso&code=1", 400, "Bad sign-on"},
        {"/?fail=api", 400, "HTTP Error 400: Refused"},
        // The details of an unexpected failure stay in the log.
        {"/?fail=other", 500, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = client->Get(c.path.c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
        EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
    }
    EXPECT_EQ(logs.count("Error logging into EVE"), 3);
    EXPECT_NE(logs.text().find("secret detail"), std::string::npos);
    EXPECT_TRUE(server->running()) << "a failed login keeps the server waiting";

    // Preflight and other methods never reach the callback; neither does the browser's icon.
    auto options = client->Options("/anything");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 200);
    EXPECT_FALSE(options->has_header("Access-Control-Allow-Origin"));
    auto post = client->Post("/", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 501);
    auto icon = client->Get("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->status, 200);
    EXPECT_EQ(calls, 3);

    // Parameters decoded, empty ones dropped, repeated ones joined.
    auto ok = client->Get("/any/path?code=a%2Bb+c&state=s1&state=s2&empty=");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(last, (std::map<std::string, std::string>{{"code", "a+b c"}, {"state", "s1;s2"}}));
    }
    EXPECT_NE(logs.text().find("Successfully logged into EVE."), std::string::npos);

    // A success stops the server: the loop ends and the port is released.
    ASSERT_TRUE(test::waitUntil([&] { return server->finished(); })) << "the loop went on after the success";
    loop.join();
    loop = std::thread([] {});
    EXPECT_FALSE(server->running());
    httplib::Client late("127.0.0.1", server->server_port());
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/?code=1"));
}

TEST_F(CallbackServerTest, AStopFromAnotherThreadEndsTheLoop) {
    // The loop is running once it answers (the browser's icon never reaches the callback).
    ASSERT_TRUE(client->Get("/favicon.ico"));
    server->stop();
    server->stop();
    ASSERT_TRUE(test::waitUntil([&] { return server->finished(); })) << "the stop did not end the loop";
    loop.join();
    loop = std::thread([] {});
    EXPECT_EQ(logs.count("Setting altrix server to stop."), 1);
    EXPECT_EQ(calls, 0);
}

TEST(CallbackServer, ASilentPeerIsCutOffAndTheNextRequestIsServed) {
    StoppableHTTPServer server("127.0.0.1", 0);
    std::thread loop([&] { server.serve([](const std::map<std::string, std::string>&) {}); });
    // A peer that connects and says nothing holds the server only for the read time-out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(server.server_port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    httplib::Client browser("127.0.0.1", server.server_port());
    browser.set_read_timeout(StoppableHTTPServer::kReadTimeout + 3, 0);
    auto answer = browser.Get("/?code=1&state=2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The silent connection was closed by the server.
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
    loop.join();
}


// Raw clients on 127.0.0.1 that misbehave: they connect and then send slowly, or nothing.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval wait{test::kWaitLimit.count(), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // False once the server has closed the connection (or the send failed otherwise).
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes; none when it did not close within the
    // wait's limit.
    std::optional<std::string> readAll() {
        std::string out;
        char chunk[4096];
        for (;;) {
            const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
            if (got <= 0) return out;
            out.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Whether the server still holds the connection (has not closed it), looked at without
    // waiting.
    bool open() const {
        char byte;
        const auto got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Clients that trickle their request a byte at a time, or say nothing at all, hold only their
// own connections: the real callback beside them is answered at once.
TEST_F(CallbackServerTest, SlowAndIdleClientsDoNotDelayTheCallback) {
    const std::string request = "GET /?code=slow&state=slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::atomic<bool> done{false};
    std::vector<std::unique_ptr<RawClient>> slow;
    std::vector<std::thread> trickles;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<RawClient>(server->server_port()));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send(request.substr(0, 1)));
    }
    for (auto& client : slow) {
        trickles.emplace_back([&done, &request, client = client.get()] {
            // A byte every 1.5 s, for at most as many bytes as the request has.
            for (std::size_t at = 1; at < request.size() && !done; ++at) {
                for (int wait = 0; wait < 15 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (done || !client->send(request.substr(at, 1))) return;
            }
        });
    }
    RawClient idle(server->server_port());
    ASSERT_TRUE(idle.connected());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // A server that served one client after the other would reach the real callback only once
    // it had cut the slow and idle ones off at their deadlines: when it comes, they are held.
    std::atomic<int> heldAtTheCallback{-1};
    onCall = [&] {
        int held = idle.open() ? 1 : 0;
        for (const auto& c : slow) held += c->open() ? 1 : 0;
        heldAtTheCallback = held;
    };
    auto answer = client->Get("/?code=real&state=real");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(heldAtTheCallback, 4) << "the callback waited for the slow clients";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(last.at("code"), "real");
    }
    // The success stopped the server: the slow and idle connections are closed with it.
    loop.join();
    loop = std::thread([] {});
    EXPECT_EQ(idle.readAll(), std::optional<std::string>(""));
    done = true;
    for (auto& t : trickles) t.join();
    EXPECT_EQ(calls, 1) << "no trickled request reached the callback";
}

// A client that never finishes its request is cut off at the connection's deadline, not
// whenever it pleases by sending one more byte.
TEST_F(CallbackServerTest, AConnectionHasADeadlineForItsWholeRequest) {
    RawClient slow(server->server_port());
    ASSERT_TRUE(slow.connected());
    // A byte every 0.5 s keeps each single read short, but the whole request never ends: a
    // deadline that each byte put off would never close it.
    const auto giveUp = std::chrono::steady_clock::now() + test::kWaitLimit;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < giveUp) {
        if (!slow.send("G")) closed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(closed) << "the trickling connection was never cut off";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server->running());
}

// A clock that stands still until the test moves it, and counts how often it was read.
class TestClock {
public:
    using Clock = StoppableHTTPServer::Clock;
    Clock::time_point now() {
        ++reads_;
        return Clock::time_point(std::chrono::nanoseconds(time_.load()));
    }
    void set(std::chrono::nanoseconds since) { time_ = since.count(); }
    // Waits until the clock was read `times` more times after this call began: reads that saw
    // the time set before it.
    bool readAgain(int times) {
        const long from = reads_.load();
        return test::waitUntil([&] { return reads_.load() >= from + times; });
    }

private:
    std::atomic<long> reads_{0};
    std::atomic<std::int64_t> time_{0};
};

// The deadline of a connection that never sends its whole request is five seconds from its
// acceptance: on a clock of the test's own it is open just before, closed at that moment, and
// a byte sent on the way puts it off no more. (The server reads its clock at the top of every
// turn of its loop, where it closes the connections whose time is up, and when it accepts a
// connection: with no connection coming, two reads after a change of the time are a whole turn
// that saw it.)
TEST(CallbackServer, AConnectionIsClosedFiveSecondsAfterItsAcceptanceNotBefore) {
    using namespace std::chrono_literals;
    TestClock clock;
    StoppableHTTPServer server("127.0.0.1", 0, [&] { return clock.now(); });
    std::thread loop([&] { server.serve([](const std::map<std::string, std::string>&) {}); });
    RawClient slow(server.server_port());
    ASSERT_TRUE(slow.connected());
    // Accepted at the time 0 within three reads: the turn it came in, its acceptance, the next.
    ASSERT_TRUE(clock.readAgain(3));
    clock.set(4s);
    ASSERT_TRUE(slow.send("G"));
    ASSERT_TRUE(clock.readAgain(2));
    EXPECT_TRUE(slow.open()) << "closed after 4 s";
    clock.set(5s - 1ns);
    ASSERT_TRUE(clock.readAgain(2));
    EXPECT_TRUE(slow.open()) << "closed before its time was up";
    clock.set(5s);
    ASSERT_TRUE(clock.readAgain(2));
    EXPECT_FALSE(slow.open()) << "still open once its time was up";
    EXPECT_TRUE(server.running());
    server.stop();
    loop.join();
}

// A request head beyond the limit is refused without reaching the callback; the server goes on.
TEST_F(CallbackServerTest, AnOversizedHeaderBlockIsRefused) {
    std::thread sender;
    std::string answer;
    {
        RawClient large(server->server_port());
        ASSERT_TRUE(large.connected());
        sender = std::thread([&large] {
            // 10 MB of headers, sent until the server stops reading.
            std::string head = "GET /?code=big&state=big HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            const std::string line = "X-Filler: " + std::string(990, 'x') + "\r\n";
            if (!large.send(head)) return;
            for (int i = 0; i < 10 * 1024; ++i)
                if (!large.send(line)) return;
            (void)large.send("\r\n");
        });
        answer = large.readAll().value_or("(the server never closed the connection)");
        sender.join();
    }
    // Answered 431, or cut off without an answer: never served.
    if (!answer.empty()) {
        EXPECT_EQ(answer.rfind("HTTP/1.0 431", 0), 0u) << answer.substr(0, 80);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server->running());
    auto served = client->Get("/?fail=sso");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 400);
}

// A stop ends the loop within a second whatever the clients are doing, and frees the port.
TEST_F(CallbackServerTest, AStopEndsTheLoopAtOnceWhateverTheClientsDo) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->server_port()));
        ASSERT_TRUE(clients.back()->connected());
        clients.back()->send("GET /?code=");  // started, never finished
    }
    clients.push_back(std::make_unique<RawClient>(server->server_port()));  // says nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A loop that waited for the clients would end only at their deadlines: when it has ended,
    // they are held no longer than that (the stop closed them, well before).
    const auto start = std::chrono::steady_clock::now();
    server->stop();
    ASSERT_TRUE(test::waitUntil([&] { return server->finished(); })) << "the stop did not end the loop";
    EXPECT_LT(secondsSince(start), StoppableHTTPServer::kReadTimeout) << "the loop waited for the clients' deadlines";
    loop.join();
    loop = std::thread([] {});
    for (auto& c : clients) EXPECT_EQ(c->readAll(), std::optional<std::string>(""));
    httplib::Client late("127.0.0.1", server->server_port());
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/?code=1"));
    EXPECT_EQ(calls, 0);
}


// A stop that comes while the loop is still starting ends it too. The moment is narrow (a few
// instructions, hit about once in some thousands of starts), so many starts are each stopped
// after a different short wait; a lost stop shows as a loop still running seconds later (left
// behind, so that the test itself never waits on it).
TEST(CallbackServer, AStopRightAfterTheStartEndsTheLoop) {
    int running = 0;
    for (int i = 0; i < 3000; ++i) {
        auto server = std::make_shared<StoppableHTTPServer>("127.0.0.1", 0);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread loop([server, ended] {
            server->serve([](const std::map<std::string, std::string>&) {});
            *ended = true;
        });
        const auto wait = std::chrono::steady_clock::now() + std::chrono::nanoseconds((i % 300) * 200);
        while (std::chrono::steady_clock::now() < wait) {
        }
        server->stop();
        if (test::waitUntil([&] { return ended->load(); })) {
            loop.join();
        } else {
            ++running;
            loop.detach();
        }
    }
    EXPECT_EQ(running, 0) << "stopped loops still running";
}

}  // namespace
}  // namespace altrix::service
