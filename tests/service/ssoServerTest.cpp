// The sign-on callback server, driven by real HTTP requests on 127.0.0.1.

#include "service/esiAccess.h"
#include "service/ssoServer.h"
#include "tests/support/logCapture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace altrix::service {
namespace {

class CallbackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<StoppableHTTPServer>("127.0.0.1", 0);
        loop = std::thread([this, setup = logging::bound()] {
            logging::ScopedBinding binding(setup);
            server->serve([this](const std::map<std::string, std::string>& params) {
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

    // A success stops the server: the loop ends and the port is released within about a second.
    const auto start = std::chrono::steady_clock::now();
    loop.join();
    loop = std::thread([] {});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_FALSE(server->running());
    httplib::Client late("127.0.0.1", server->server_port());
    late.set_connection_timeout(1, 0);
    EXPECT_FALSE(late.Get("/?code=1"));
}

TEST_F(CallbackServerTest, AStopFromAnotherThreadEndsTheLoop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    server->stop();
    server->stop();
    loop.join();
    loop = std::thread([] {});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (*ended) {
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
