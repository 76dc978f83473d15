// Redirects followed by the HTTP client, against an HTTPS stub and a plain HTTP stub on
// 127.0.0.1: a request on https never follows a redirect to plain http (nothing of it reaches
// the plain stub), and an https-only request never leaves https at all.

#include "service/httpClient.h"
#include "tests/service/netStubs.h"
#include "tests/service/ssoStubs.h"
#include "tests/support/tempDir.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace altrix::service {
namespace {

class HttpRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        tls = std::make_unique<test::TlsIdentity>(folder.path());
        setTrustedCaFile(tls->certFile);
        secure = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
        // "/to?target=<address>&status=<code>" answers that redirect; "/ok" answers "secure".
        auto redirect = [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.get_param_value("status"));
            response.set_header("Location", request.get_param_value("target"));
        };
        secure->Get("/to", redirect);
        secure->Post("/to", redirect);
        secure->Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure", "text/plain");
        });
        securePort = secure->bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { secure->listen_after_bind(); });
        test::waitUntil([&] { return secure->is_running(); });

        // The plain stub records everything that reaches it.
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            plainSeen += request.method + " " + request.target + "\n" + request.body + "\n";
            if (request.has_param("status")) {
                response.status = std::stoi(request.get_param_value("status"));
                response.set_header("Location", request.get_param_value("target"));
                return;
            }
            response.set_content("plain", "text/plain");
        };
        plain.server.Get(".*", record);
        plain.server.Post(".*", record);
        plain.start();
    }
    void TearDown() override {
        plain.stop();
        secure->stop();
        serving.join();
        setTrustedCaFile(std::nullopt);
    }

    std::string secureUrl(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(securePort) + path; }
    // The secure stub's address that redirects to `target` with `status`.
    std::string secureRedirect(const std::string& target, int status) const {
        return secureUrl("/to?status=" + std::to_string(status) + "&target=" + percentEncode(target));
    }
    std::string seenByPlain() {
        std::lock_guard lock(mutex);
        return plainSeen;
    }

    test::TempDir folder{"altrix-redirect"};
    std::unique_ptr<test::TlsIdentity> tls;
    std::unique_ptr<httplib::SSLServer> secure;
    int securePort = 0;
    std::thread serving;
    test::StubHttpServer plain;
    std::mutex mutex;
    std::string plainSeen;
};

// The token request of a refresh: a form with the refresh token in its body.
HttpRequest tokenRequest(const std::string& url, bool httpsOnly) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formEncode({{"grant_type", "refresh_token"}, {"refresh_token", "secret-refresh-token"}});
    request.connectTimeout = 5;
    request.readTimeout = 5;
    request.httpsOnly = httpsOnly;
    return request;
}

TEST_F(HttpRedirectTest, ARedirectFromHttpsToHttpIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::string method;
        int status;
        bool httpsOnly;
    };
    const Case cases[] = {
        // 307 and 308 would send the body again, to wherever the redirect points.
        {"token request, 307", "POST", 307, true},
        {"token request, 308", "POST", 308, false},
        {"form post, 302", "POST", 302, false},
        {"read, 301", "GET", 301, false},
        {"read, 303, https-only", "GET", 303, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = tokenRequest(secureRedirect(plain.url("/token"), c.status), c.httpsOnly);
        request.method = c.method;
        if (c.method == "GET") request.body.reset();
        try {
            httpPerform(request);
            ADD_FAILURE() << "the redirect to plain http was followed";
        } catch (const HttpConnectionError& e) {
            EXPECT_NE(std::string(e.what()).find("redirect away from https was refused"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret-refresh-token"), std::string::npos);
            EXPECT_FALSE(e.timedOut());
        }
    }
    EXPECT_EQ(seenByPlain(), "") << "the plain stub was reached";
}

TEST_F(HttpRedirectTest, RedirectsThatStayOnHttpsAreFollowed) {
    // Absolute, relative and scheme-relative targets on the same secure peer.
    const std::string secureHost = "//127.0.0.1:" + std::to_string(securePort);
    for (const std::string& target : {secureUrl("/ok"), std::string("/ok"), secureHost + "/ok"}) {
        SCOPED_TRACE(target);
        HttpRequest request;
        request.url = secureRedirect(target, 302);
        request.httpsOnly = true;
        const auto response = httpPerform(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "secure");
        EXPECT_EQ(response.url, secureUrl("/ok"));
    }
}

TEST_F(HttpRedirectTest, APlainRequestMayGoUpToHttpsButNeverBackDown) {
    // Plain http is allowed where the caller asks for it, and a redirect up to https too.
    HttpRequest up;
    up.url = plain.url("/start?status=302&target=" + percentEncode(secureUrl("/ok")));
    auto response = httpPerform(up);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "secure");

    // Once on https, a redirect back down to plain http is refused.
    HttpRequest roundTrip;
    roundTrip.url = plain.url("/start?status=302&target=" + percentEncode(secureRedirect(plain.url("/back"), 302)));
    EXPECT_THROW(httpPerform(roundTrip), HttpConnectionError);
    EXPECT_EQ(seenByPlain().find("/back"), std::string::npos) << seenByPlain();
}

TEST_F(HttpRedirectTest, AnHttpsOnlyRequestToAPlainAddressIsNotSent) {
    EXPECT_THROW(httpPerform(tokenRequest(plain.url("/token"), true)), HttpConnectionError);
    // Nor does it follow a plain stub's redirect: it never starts there.
    EXPECT_THROW(httpPerform(tokenRequest(plain.url("/token?status=307&target=" + percentEncode(secureUrl("/ok"))), true)),
                 HttpConnectionError);
    EXPECT_EQ(seenByPlain(), "");
}

}  // namespace
}  // namespace altrix::service
