// The network service against servers started on 127.0.0.1: access switches, error kinds,
// time-outs, the user agent, query parameters and the proxy.

#include "service/appInfo.h"
#include "service/network.h"
#include "service/settings.h"
#include "tests/service/netStubs.h"
#include "tests/service/ssoStubs.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"
#include "utils/fernet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace altrix::service {
namespace {

using test::RawTcpStub;
using test::StubHttpServer;

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
        NetworkSettings::setCipher(std::make_shared<Fernet>(Fernet::generateKey()));
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        AppInfo info;
        info.version = "1.2.3";
        setAppInfo(info);

        stub.server.Get("/status/(\\d+)", [this](const httplib::Request& request, httplib::Response& response) {
            ++hits;
            response.status = std::stoi(request.matches[1]);
            response.set_content("{\"error\": \"stub\"}", "application/json");
        });
        stub.server.Get("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            ++hits;
            nlohmann::json params = nlohmann::json::object();
            for (const auto& [name, value] : request.params) params[name].push_back(value);
            response.set_header("X-Stub", "yes");
            response.set_content(nlohmann::json{{"agent", request.get_header_value("User-Agent")}, {"params", params}}.dump(),
                                 "application/json");
        });
        stub.server.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            ++hits;
            response.set_content(nlohmann::json{{"type", request.get_header_value("Content-Type")}, {"body", request.body}}.dump(),
                                 "application/json");
        });
        stub.start();
    }
    void TearDown() override {
        stub.stop();
        NetworkSettings::setCipher(nullptr);
        SettingsProvider::resetForTests();
        setAppInfo({});
    }

    test::TempDir save{"altrix-network"};
    StubHttpServer stub;
    std::atomic<int> hits{0};
};

TEST_F(NetworkTest, AccessSwitchesAreReadForEveryRequest) {
    struct Case {
        int access;
        int type;
        bool sent;
    };
    const Case cases[] = {
        {15, Network::PRICES, true}, {15, Network::UPDATE, true},  {5, Network::PRICES, true},
        {5, Network::UPDATE, false}, {14, Network::PRICES, false}, {14, Network::UPDATE, false},
        {0, Network::PRICES, false},
    };
    auto& network = Network::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE("access " + std::to_string(c.access) + " type " + std::to_string(c.type));
        NetworkSettings::getInstance().setAccess(c.access);
        test::LogCapture logs;
        const int before = hits;
        if (c.sent) {
            EXPECT_EQ(network.get(stub.url("/echo"), c.type).status, 200);
            EXPECT_EQ(hits, before + 1);
        } else {
            try {
                network.get(stub.url("/echo"), c.type);
                ADD_FAILURE() << "the request was sent";
            } catch (const Network::Error& e) {
                EXPECT_EQ(e.message(), "Access not enabled - please enable in Preferences > Network");
                EXPECT_STREQ(e.what(), "Access not enabled - please enable in Preferences > Network");
            }
            EXPECT_EQ(hits, before) << "nothing may reach the server";
            EXPECT_NE(logs.text().find("Access not enabled - please enable in Preferences > Network"), std::string::npos);
        }
    }
}

TEST_F(NetworkTest, ErrorStatusesBecomeTheirKinds) {
    enum Kind { Request, Authentication, Server, Plain };
    const std::pair<int, Kind> cases[] = {{404, Request}, {403, Authentication}, {401, Plain}, {400, Plain},
                                          {405, Plain},   {429, Plain},          {499, Plain}, {500, Server},
                                          {503, Server},  {599, Server}};
    auto& network = Network::getInstance();
    for (const auto& [status, kind] : cases) {
        SCOPED_TRACE(status);
        test::LogCapture logs;
        const std::string url = stub.url("/status/" + std::to_string(status));
        Kind caught = Plain;
        bool thrown = false;
        try {
            network.get(url, Network::PRICES, Network::Options().withTimeout(5));
        } catch (const Network::RequestError&) {
            caught = Request, thrown = true;
        } catch (const Network::AuthenticationError&) {
            caught = Authentication, thrown = true;
        } catch (const Network::ServerError&) {
            caught = Server, thrown = true;
        } catch (const Network::Error& e) {
            caught = Plain, thrown = true;
            EXPECT_NE(e.message().find(std::to_string(status) + " Client Error"), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(url), std::string::npos) << e.message();
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(caught, kind);
        EXPECT_NE(logs.text().find("HTTPError:"), std::string::npos) << logs.text();
    }
}

TEST_F(NetworkTest, ASilentServerIsATimeoutNotAnError) {
    RawTcpStub silent;
    auto& network = Network::getInstance();
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    try {
        try {
            network.get(silent.url("/prices"), Network::PRICES, Network::Options().withTimeout(1));
        } catch (const Network::Error&) {
            ADD_FAILURE() << "a handler of Error saw the time-out";
        }
    } catch (const Network::TimeoutError&) {
        timedOut = true;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_GE(took, 0.9);
    // The second asked for, not the default time-out (half of it: a loaded machine adds to the
    // second).
    EXPECT_LT(took, Network::kDefaultTimeout / 2);
}

TEST_F(NetworkTest, OtherFailuresAreErrors) {
    auto& network = Network::getInstance();
    // A port nobody listens on: the stub's own, once stopped.
    const std::string url = stub.url("/echo");
    stub.stop();
    EXPECT_THROW(network.get(url, Network::PRICES, Network::Options().withTimeout(2)), Network::Error);
    EXPECT_THROW(network.get("not an address", Network::PRICES), Network::Error);
    // A peer that speaks no TLS where TLS is due fails the handshake.
    RawTcpStub plain("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true);
    EXPECT_THROW(network.get("https://127.0.0.1:" + std::to_string(plain.port()) + "/", Network::PRICES,
                             Network::Options().withTimeout(2)),
                 Network::Error);
}

TEST_F(NetworkTest, TlsPeersAreVerified) {
    test::TlsIdentity tls(save.path());
    httplib::SSLServer secure(tls.certFile.c_str(), tls.keyFile.c_str());
    secure.Get("/prices", [](const httplib::Request&, httplib::Response& res) { res.set_content("[]", "application/json"); });
    const int port = secure.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { secure.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/prices";
    // A certificate nobody vouches for is refused.
    EXPECT_THROW(Network::getInstance().get(url, Network::PRICES, Network::Options().withTimeout(5)), Network::Error);
    // Once its authority is trusted, the same peer is answered.
    setTrustedCaFile(tls.certFile);
    EXPECT_EQ(Network::getInstance().get(url, Network::PRICES, Network::Options().withTimeout(5)).body, "[]");
    setTrustedCaFile(std::nullopt);
    secure.stop();
    serving.join();
}

TEST_F(NetworkTest, RequestsCarryTheUserAgentAndTheQuery) {
    auto response = Network::getInstance().get(
        stub.url("/echo"), Network::PRICES,
        Network::Options().param("typeid", std::vector<std::string>{"34", "35"}).param("name", "a b&c").withTimeout(5));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("x-stub"), "yes");
    auto body = nlohmann::json::parse(response.body);
    EXPECT_EQ(body["agent"], "altrix 1.2.3 (" + httpLibraryVersion() + ")");
    EXPECT_EQ(httpLibraryVersion().rfind("libcurl ", 0), 0u);
    EXPECT_EQ(body["params"]["typeid"], (nlohmann::json{"34", "35"}));
    EXPECT_EQ(body["params"]["name"], (nlohmann::json{"a b&c"}));

    auto posted = Network::getInstance().post(stub.url("/echo"), Network::PRICES, nlohmann::json{{"items", {1, 2}}});
    auto echo = nlohmann::json::parse(posted.body);
    EXPECT_EQ(echo["type"], "application/json");
    EXPECT_EQ(nlohmann::json::parse(echo["body"].get<std::string>()), (nlohmann::json{{"items", {1, 2}}}));
}

TEST_F(NetworkTest, TheConfiguredProxyCarriesTheRequest) {
    RawTcpStub proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto& settings = NetworkSettings::getInstance();
    settings.setMode(NetworkSettings::PROXY_MODE_MANUAL);
    settings.setAddress("127.0.0.1");
    settings.setPort(std::to_string(proxy.port()));
    // Characters that would break the address unless encoded.
    settings.setProxyAuthDetails("us er@x", "p@ss:w/rd");
    EXPECT_EQ(currentProxyAddress(),
              "http://us%20er%40x:p%40ss%3Aw%2Frd@127.0.0.1:" + std::to_string(proxy.port()));

    test::LogCapture logs;
    auto response = Network::getInstance().get("http://prices.example.invalid/api", Network::PRICES,
                                               Network::Options().param("q", "1").withTimeout(5));
    EXPECT_EQ(response.body, "ok");
    const std::string seen = proxy.received();
    EXPECT_NE(seen.find("GET http://prices.example.invalid/api?q=1 HTTP/1.1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Proxy-Authorization: Basic dXMgZXJAeDpwQHNzOncvcmQ="), std::string::npos) << seen;
    EXPECT_EQ(logs.text().find("p@ss"), std::string::npos);

    // Switched off again, the request goes straight to the server.
    settings.setMode(NetworkSettings::PROXY_MODE_NONE);
    EXPECT_EQ(Network::getInstance().get(stub.url("/echo"), Network::PRICES).status, 200);
    EXPECT_EQ(proxy.connections(), 1);
}

}  // namespace
}  // namespace altrix::service
