// The web API client and service against a stub sign-on server and web API on 127.0.0.1,
// spoken to over TLS with a certificate the test makes: login through the callback server,
// token checks, refresh, fittings, time-outs.

#include "morvast/db/db.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/appInfo.h"
#include "service/esi.h"
#include "service/esiCache.h"
#include "service/settings.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/netStubs.h"
#include "tests/service/serviceFixture.h"
#include "tests/service/esiStub.h"
#include "tests/service/ssoStubs.h"
#include "tests/support/childProcess.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"
#include "utils/workers.h"
#include "tests/support/waits.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>

namespace altrix::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::kClientID;
using test::kCharacterID;
using test::SsoStub;
using test::queryOf;

// Records what the service asks of the interface; safe from the callback server's thread.
class SsoBridge : public test::FakeUiBridge {
public:
    // The lock covers the event and URL lists, since both this call and the browser call may come
    // while the test's own thread reads or waits. The page that is shown after a login is answered
    // after this event, so a test may read the events as soon as its request returns.
    void postSsoEvent(const std::string& name, int id) override {
        std::lock_guard lock(mutex);
        ssoEvents.emplace_back(name, id);
    }
    void openInBrowser(const std::string& url) override {
        std::lock_guard lock(mutex);
        opened.push_back(url);
    }
    // Returns whatever the test put in pasted, and an empty optional when it put nothing there.
    // The second argument is recorded so that a test can tell login with the callback server from
    // manual login.
    std::optional<std::string> showSsoLogin(const std::string& serverName, bool startLocalServer) override {
        dialogs.emplace_back(serverName, startLocalServer);
        return pasted;
    }
    void handleApiError(const APIException& error) override { apiErrors.push_back(error.what()); }

    // Gives back a copy made under the lock, so the caller can index it or keep it while the
    // callback thread appends more. Reading ssoEvents directly would lack that protection.
    std::vector<std::pair<std::string, int>> events() {
        std::lock_guard lock(mutex);
        return ssoEvents;
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, int>> ssoEvents;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, bool>> dialogs;
    // Stays set from one dialog to the next, so a test that logs in more than once has to replace
    // or reset it before each login.
    std::optional<std::string> pasted;
    std::vector<std::string> apiErrors;
};


// Gives each test a fresh TLS identity, stub server and cipher. The service itself is not made
// here: the first Esi::getInstance() in a test body makes it, so a test can still change servers,
// settings or the stub beforehand and have the service start with them.
class EsiTest : public test::ServiceTest<Esi> {
protected:
    EsiTest() : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "market" / "gamedata.json", "altrix-esi") {}

    // The order matters. The base class comes first because the certificate files go into its save
    // folder; the certificate must exist before it is named as trusted and before the stub is
    // built on it; and the server list comes last because the stub's host is not known until the
    // stub runs. The proxy mode is set explicitly so that requests go straight to 127.0.0.1.
    void SetUp() override {
        ServiceTest::SetUp();
        tls = std::make_unique<test::TlsIdentity>(save.path());
        setTrustedCaFile(tls->certFile);
        stub = std::make_unique<SsoStub>(*tls);
        cipher = std::make_shared<Fernet>(Fernet::generateKey());
        morvast::SsoCharacter::setTokenCipher(cipher);
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        setServers(stub->host());
    }
    // The service goes before the stub it talks to. The trusted certificate file, the token cipher
    // and the application info are process-wide, so they are cleared here; otherwise the next test
    // would start with a certificate and a key that belong to this one.
    void TearDown() override {
        Esi::resetForTests();
        stub.reset();
        setTrustedCaFile(std::nullopt);
        morvast::SsoCharacter::setTokenCipher(nullptr);
        setAppInfo({});
        ServiceTest::TearDown();
    }

    // Without esiHost one host plays both the sign-on server and the web API; with it, a test can
    // replace the web API alone. This only changes the application info, so it is called before
    // the service is first made or after Esi::resetForTests().
    void setServers(const std::string& host, const std::string& esiHost = {}) {
        AppInfo info;
        info.version = "1.2.3";
        info.clientHash = "hash-of-this-installation";
        info.servers = {{"Tranquility", host, esiHost.empty() ? host : esiHost, kClientID, "https://example.invalid/callback/", true},
                        {"Serenity", host, esiHost.empty() ? host : esiHost, kClientID, "https://example.invalid/cn/", false}};
        setAppInfo(info);
    }

    // Plays the browser: the sign-on server's visit, then the redirect page's GET to the
    // callback server. Returns the callback server's answer.
    httplib::Result browse(const std::string& loginUri, const std::optional<std::string>& stateOverride = {}) {
        auto params = queryOf(loginUri);
        // The local address of the callback server travels inside the state parameter, as base64
        // of a JSON object. It is dereferenced unchecked, so the address passed in must carry such
        // a state; the fixed state of the Serenity login would not do.
        json state = json::parse(*base64Decode(params["state"]));
        std::string redirect = state["redirect"];
        // The code is issued for this login's challenge. The service later has to present the
        // verifier that hashes to it, so a code made for one login address does not fit another.
        std::string code = stub->issueCode(params["code_challenge"]);
        std::string callbackState = params["state"];
        // Only the inner state changes. The envelope stays valid base64 and valid JSON with the
        // same redirect, so a refusal comes from comparing the states and not from a failure to
        // decode them.
        if (stateOverride)
            callbackState = base64Encode(json{{"mode", 0}, {"redirect", redirect}, {"state", *stateOverride}}.dump());
        httplib::Client browser(redirect);
        browser.set_read_timeout(10, 0);
        // Standard base64 may contain "+", "/" and "=". Unescaped, a "+" would be read as a blank
        // in the query string and the state would no longer decode.
        return browser.Get(("/?code=" + code + "&state=" + httplib::detail::encode_query_param(callbackState)).c_str());
    }

    std::string storedRefreshToken() {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement query(morvast::db::saveddata_session().db(), "SELECT refreshToken FROM ssoCharacter");
        return query.executeStep() ? query.getColumn(0).getString() : std::string("<none>");
    }

    // Signs in through the callback server; returns the SSO character's record identifier.
    int signIn() {
        std::string uri = Esi::getInstance().openLoginPage(true);
        auto answer = browse(uri);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns an int. Hence also the separate test of the
        // answer before its status is read.
        EXPECT_TRUE(answer);
        if (answer) {
            EXPECT_EQ(answer->status, 200) << answer->body;
        }
        auto events = bridge->events();
        return events.empty() ? -1 : events.back().second;
    }

    // Declared before the stub, which is constructed from it: members are destroyed in reverse
    // order, so the identity outlives the server that uses it.
    std::unique_ptr<test::TlsIdentity> tls;
    std::unique_ptr<SsoStub> stub;
    // The same object that the character class enciphers with, kept here so that tests can decrypt
    // the stored column themselves and compare it with the stub's token.
    std::shared_ptr<Fernet> cipher;
    test::ScopedUiBridge<SsoBridge> bridge;
};

// A SHA-256 digest has 32 bytes, or 256 bits. That is 42 groups of six bits and 4 bits over, so
// the unpadded text has 43 characters. The expected values contain "-" and "_", which the standard
// alphabet would write as "+" and "/".
TEST(Pkce, ChallengeIsTheUrlSafeSha256OfTheVerifier) {
    const std::pair<const char*, const char*> cases[] = {
        // RFC 7636, appendix B.
        {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
        {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
    };
    for (const auto& [verifier, challenge] : cases) EXPECT_EQ(pkceChallenge(verifier), challenge) << verifier;
}

// The error code alone is not put into the text, so such an answer shows just the status; callers
// that need the code read it from the response member. A null body must not throw while the text
// is built.
TEST(ApiExceptionText, PrefersTheDescriptionThenTheMessage) {
    EXPECT_STREQ(APIException("u", 400, json{{"error", "invalid_grant"}, {"error_description", "Bad code"}}).what(),
                 "HTTP Error 400: Bad code");
    EXPECT_STREQ(APIException("u", 502, json{{"message", "Upstream"}}).what(), "HTTP Error 502: Upstream");
    APIException onlyError("u", 403, json{{"error", "token is not valid"}});
    EXPECT_STREQ(onlyError.what(), "HTTP Error 403");
    EXPECT_EQ(onlyError.response["error"], "token is not valid");
    EXPECT_STREQ(APIException("u", 500, nullptr).what(), "HTTP Error 500");
}

TEST(Base64, StandardFormRoundTrips) {
    // The lengths 0, 1, 2 and 3 go through each padding case: none, "==", "=" and none. The last
    // text is built with an explicit length because it holds a zero byte, at which a plain C
    // string would end.
    for (std::string text : std::vector<std::string>{"", "a", "ab", "abc", "{\"state\": \"x\"}", std::string("\xff\xfe\x00?", 4)}) {
        auto encoded = base64Encode(text);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base64Decode(encoded), text);
    }
    // The bits 11111011 11111111 split into 62, 63 and a padded 60, which are "+", "/" and "8", so
    // this input shows both characters in which the standard and URL-safe alphabets differ.
    EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
    // Decoding is strict: the URL-safe alphabet and a length that is not a multiple of four give
    // an empty optional and not a partial result.
    EXPECT_FALSE(base64Decode("-_8="));
    EXPECT_FALSE(base64Decode("abc"));
}

TEST_F(EsiTest, LoginAddressCarriesPkceAndTheStateObject) {
    auto& esi = Esi::getInstance();
    const std::string uri = esi.get_login_uri(std::string("http://127.0.0.1:4711"));
    EXPECT_EQ(uri.rfind(stub->base() + "/v2/oauth/authorize?response_type=code&redirect_uri=", 0), 0u) << uri;
    auto params = queryOf(uri);
    // The redirect address sent to the sign-on server is the fixed one from the server entry. The
    // local address given to get_login_uri appears only inside the state, from which the redirect
    // page learns where to send the browser.
    EXPECT_EQ(params["redirect_uri"], "https://example.invalid/callback/");
    EXPECT_EQ(params["client_id"], kClientID);
    EXPECT_EQ(params["scope"], "esi-skills.read_skills.v1 esi-fittings.read_fittings.v1 esi-fittings.write_fittings.v1");
    EXPECT_EQ(params["code_challenge_method"], "S256");
    const std::string verifier = esi.codeVerifier();
    // Padded base64 of 32 bytes has 4 * 11 = 44 characters and ends in a single "=". The padding
    // is part of the verifier: the challenge is the hash of the whole text, "=" included.
    EXPECT_EQ(verifier.size(), 44u);
    EXPECT_EQ(verifier.back(), '=');
    EXPECT_EQ(params["code_challenge"], pkceChallenge(verifier));
    EXPECT_EQ(params["code_challenge"].size(), 43u);
    auto object = base64Decode(params["state"]);
    ASSERT_TRUE(object);
    // Compared as text and not as parsed JSON, so the order of the members and the blanks after
    // ":" and "," are fixed too. A plain dump() of the same object would leave out those blanks.
    EXPECT_EQ(*object, "{\"mode\": 0, \"redirect\": \"http://127.0.0.1:4711\", \"state\": \"" + esi.loginState() + "\"}");
    // The length of a UUID in its usual form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(esi.loginState().size(), 36u);
    // Parameters in their order, blanks as "+".
    EXPECT_NE(uri.find("&scope=esi-skills.read_skills.v1+esi-fittings"), std::string::npos);
    EXPECT_LT(uri.find("code_challenge="), uri.find("&state="));

    // Making a login address replaces both the state and the verifier held by the service. Only
    // the latest address can therefore be completed, and code that needs the values of an earlier
    // one has to copy them as is done here.
    const std::string first = esi.loginState();
    esi.get_login_uri(std::nullopt);
    EXPECT_NE(esi.loginState(), first);
    EXPECT_NE(esi.codeVerifier(), verifier);

    // A client identifier of the settings replaces the server's.
    EsiSettings::getInstance().set("clientID", "custom-client");
    // The service existed before the setting was changed, so this also shows that the setting is
    // read each time an address is made and not once at creation.
    EXPECT_EQ(queryOf(esi.get_login_uri(std::nullopt))["client_id"], "custom-client");
}

TEST_F(EsiTest, SerenityLoginAddressHasTheFixedWordsAndNoChallenge) {
    auto& esi = Esi::getInstance();
    // init switches the existing service over to another entry of the server list; no new service
    // is made.
    esi.init(*findServer(appInfo(), "Serenity"));
    // Two rounds, because the state of this server must stay the same from one address to the
    // next, whereas the other login renews it every time.
    for (int i = 0; i < 2; ++i) {
        auto params = queryOf(esi.get_login_uri(std::nullopt));
        EXPECT_EQ(params.count("code_challenge"), 0u);
        EXPECT_EQ(params["state"], EsiAccess::SERENITY_STATE);
        EXPECT_EQ(params["device_id"], EsiAccess::SERENITY_DEVICE_ID);
        EXPECT_EQ(params["redirect_uri"], "https://example.invalid/cn/");
    }
    EXPECT_EQ(std::string(EsiAccess::SERENITY_STATE).size(), 8u);
    EXPECT_EQ(std::string(EsiAccess::SERENITY_DEVICE_ID).size(), 4u);
}

TEST_F(EsiTest, FullLoginThroughTheCallbackServerStoresTheCharacterEnciphered) {
    // Started before the service is made, so that what is logged during creation and the metadata
    // read is searched for secrets as well.
    test::LogCapture logs;
    auto& esi = Esi::getInstance();
    const std::string uri = esi.openLoginPage(true);
    ASSERT_EQ(bridge->opened, std::vector<std::string>{uri});
    auto params = queryOf(uri);
    const std::string redirect = json::parse(*base64Decode(params["state"]))["redirect"];
    EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u);

    // A state of another login is refused and the server goes on waiting.
    auto refused = browse(uri, std::string("00000000-0000-4000-8000-000000000000"));
    // The refusal is a proper HTTP answer with status 400, not a dropped connection. It posts no
    // event, and the later visit with the right state succeeds at the same address, so one bad
    // request does not use up the login.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body, "OAUTH State Mismatch.");
    EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
    EXPECT_TRUE(bridge->events().empty());

    auto answer = browse(uri);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    // No waiting is needed: the character is stored and the event posted before the callback
    // server answers with 200.
    ASSERT_EQ(bridge->events().size(), 1u);
    EXPECT_EQ(bridge->events()[0].first, "SsoLogin");

    auto characters = esi.getSsoCharacters();
    ASSERT_EQ(characters.size(), 1u);
    auto character = characters[0];
    EXPECT_EQ(character->characterName, "Test Pilot");
    EXPECT_EQ(character->characterID, kCharacterID);
    EXPECT_EQ(character->server, "Tranquility");
    // The record carries the hash of the installation that made it. Lookups filter on this value,
    // so characters of another installation in the same saved data are not listed.
    EXPECT_EQ(character->client, "hash-of-this-installation");
    EXPECT_EQ(character->ID, bridge->events()[0].second);
    EXPECT_FALSE(character->is_token_expired());
    EXPECT_EQ(character->accessToken(), stub->accessToken);

    // In the saved data the refresh token is only a Fernet token of the installation's key.
    const std::string stored = storedRefreshToken();
    EXPECT_NE(stored, stub->refreshToken);
    EXPECT_EQ(stored.find(stub->refreshToken), std::string::npos);
    // Decrypting with the fixture's cipher proves that the column holds the real token and not
    // merely some other text, which the two checks above would also accept.
    EXPECT_EQ(cipher->decrypt(stored), stub->refreshToken);

    // Nothing secret reaches the log.
    const std::string logged = logs.text();
    for (const std::string& secret : {stub->refreshToken, stub->accessToken, esi.codeVerifier(), std::string("code-")})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;

    // After the login the server stops and releases its port.
    httplib::Client again(redirect);
    again.set_connection_timeout(1, 0);
    // The server can only stop after it has sent its answer, so the port is released some time
    // after browse returns; hence the polling. A refused connection gives an empty result, which
    // is what the negation waits for.
    EXPECT_TRUE(test::waitUntil([&] { return !again.Get("/?code=x"); })) << "the port was never released";

    // A second login of the same name updates that record.
    int again_id = signIn();
    // Signing in again gives the same identifier and leaves one row, so links from saved
    // characters to this record survive a new login. The stored token is the new one.
    EXPECT_EQ(again_id, *character->ID);
    EXPECT_EQ(esi.getSsoCharacters().size(), 1u);
    EXPECT_EQ(cipher->decrypt(storedRefreshToken()), stub->refreshToken);
}

// Opening the login again while a client still trickles into the first callback server does
// not wait for that server: the new one is up at once and completes the login.
TEST_F(EsiTest, ReopeningTheLoginNeverWaitsForTheOldCallbackServer) {
    auto& esi = Esi::getInstance();
    const std::string first = esi.openLoginPage(true);
    const std::string redirect = json::parse(*base64Decode(queryOf(first)["state"]))["redirect"];
    const int port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    // A byte every half second until the test ends: a login that waited for the old server to
    // be done with this client would wait until then.
    std::thread trickle([&] {
        // The bytes never complete a request line, so the old server keeps reading from a client
        // that is slow but not silent.
        while (!done) {
            // MSG_NOSIGNAL matters once the old server closes the connection: without it the send
            // would raise SIGPIPE and end the whole test process. With it the send fails and the
            // thread returns.
            if (::send(fd, "G", 1, MSG_NOSIGNAL) != 1) return;
            ++sent;
            // The half second is cut into five naps of 100 ms so that the thread notices done
            // quickly and the join below does not take long.
            for (int wait = 0; wait < 5 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // (Two bytes: the old server has had the client for a while.)
    ASSERT_TRUE(test::waitUntil([&] { return sent >= 2; })) << "the client could not send";
    // Run on another thread so that the wait can be bounded. Called directly, a login that blocks
    // on the old server would hang the test instead of failing it.
    auto opening = std::async(std::launch::async, [&] { return esi.openLoginPage(true); });
    const bool opened = opening.wait_for(test::kWaitLimit) == std::future_status::ready;
    // The trickle ends and is joined before the result is asserted. A failed ASSERT returns at
    // once, and destroying a thread that is still joinable would end the process; the future's
    // destructor also waits for openLoginPage, which might not return while bytes keep coming.
    done = true;
    trickle.join();
    ASSERT_TRUE(opened) << "the new login waited for the old callback server";
    const std::string second = opening.get();
    auto answer = browse(second);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(bridge->events().size(), 1u);
    ::close(fd);
}

TEST_F(EsiTest, PastedTokenCompletesTheLoginAndFailuresGoToTheBox) {
    auto& esi = Esi::getInstance();
    auto params = queryOf(esi.get_login_uri(std::nullopt));
    const std::string code = stub->issueCode(params["code_challenge"]);
    // The pasted text holds the code together with the state parameter exactly as it stood in the
    // address, so one base64 object lies inside another. The blanks and the line break around it
    // are what a copied text tends to bring along, and they must not spoil the decoding.
    bridge->pasted = "  " + base64Encode(json{{"code", code}, {"state", params["state"]}}.dump()) + "\n";
    esi.login();
    ASSERT_EQ(bridge->dialogs.size(), 1u);
    EXPECT_EQ(bridge->dialogs[0], std::make_pair(std::string("Tranquility"), true));
    EXPECT_TRUE(bridge->errors.empty());
    EXPECT_EQ(esi.getSsoCharacters().size(), 1u);

    // A text that cannot be decoded never reaches the token endpoint and is reported in the error
    // box, while a refusal by that endpoint goes through handleApiError further down.
    bridge->pasted = "not a token";
    esi.login();
    ASSERT_EQ(bridge->errors.size(), 1u);
    EXPECT_EQ(bridge->errors[0].first, "SSO Error");

    // An unknown code is the token endpoint's refusal, handed to the web API error handler.
    esi.get_login_uri(std::nullopt);
    // The state comes from the newest address, since each call replaces it. With a matching state
    // the login gets past the state check, and the bad code is then judged by the token endpoint.
    bridge->pasted = base64Encode(json{{"code", "forged"}, {"state", queryOf(esi.get_login_uri(std::nullopt))["state"]}}.dump());
    esi.login();
    ASSERT_EQ(bridge->apiErrors.size(), 1u);
    EXPECT_EQ(bridge->apiErrors[0], "HTTP Error 400: unknown code");

    // Manual login mode does not use the callback server.
    EsiSettings::getInstance().set("loginMode", 1);
    // With no pasted text login() simply ends, as after a cancelled dialog; the check below looks
    // at the mode the dialog was opened in.
    bridge->pasted.reset();
    esi.login();
    EXPECT_EQ(bridge->dialogs.back(), std::make_pair(std::string("Tranquility"), false));
}

TEST_F(EsiTest, CallbackParametersAreChecked) {
    auto& esi = Esi::getInstance();
    esi.get_login_uri(std::nullopt);
    // Compares the complete message, because several failures share one exception type and only
    // the text tells which check refused the parameters.
    auto expectFailure = [&](const std::map<std::string, std::string>& message, const std::string& text) {
        try {
            esi.handleServerRequest(message);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const GenericSsoError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    // The cases follow the order of the checks: first a missing code, then a state that is
    // missing, is not base64, or decodes to JSON that is no object, and last a readable state with
    // the wrong value.
    expectFailure({}, "Could not parse out querystring parameters.");
    expectFailure({{"code", "x"}}, "There was a problem decoding state parameter.");
    expectFailure({{"code", "x"}, {"state", "%%%"}}, "There was a problem decoding state parameter.");
    expectFailure({{"code", "x"}, {"state", base64Encode("[1]")}}, "There was a problem decoding state parameter.");
    expectFailure({{"code", "x"}, {"state", base64Encode(R"({"state": "other"})")}}, "OAUTH State Mismatch.");
}

TEST_F(EsiTest, ASubjectWithoutThreePartsFailsTheLogin) {
    auto& esi = Esi::getInstance();
    // Set before the token is requested, since the stub puts the subject into the token.
    // "EVE:90000001" has two parts between colons where the service needs three.
    stub->sub = "EVE:90000001";
    auto params = queryOf(esi.get_login_uri(std::nullopt));
    try {
        // Goes to the token exchange directly, without the callback server or its state check, so
        // the exception arrives here and not in an HTTP answer.
        esi.handleLogin(stub->issueCode(params["code_challenge"]));
        ADD_FAILURE() << "logged in";
    } catch (const GenericSsoError& e) {
        EXPECT_STREQ(e.what(), "JWT sub does not contain the expected data. Contents: EVE:90000001");
    }
    // The subject is checked before anything is saved or announced, so a failed login leaves
    // neither a record nor an event.
    EXPECT_TRUE(esi.getSsoCharacters().empty());
    EXPECT_TRUE(bridge->events().empty());
}

TEST_F(EsiTest, CharactersOfThisInstallationOnlyAndTheirRemoval) {
    const int id = signIn();
    ASSERT_GT(id, 0);
    auto& esi = Esi::getInstance();
    // Same server name but another client hash, so the installation is the only reason for the
    // service to leave this record out, by name as well as by identifier.
    auto stranger = std::make_shared<morvast::SsoCharacter>(5, "Elsewhere", "another-installation", "Tranquility");
    morvast::db::save(stranger);
    ASSERT_EQ(esi.getSsoCharacters().size(), 1u);
    EXPECT_FALSE(esi.getSsoCharacter(std::string("Elsewhere")));
    EXPECT_FALSE(esi.getSsoCharacter(*stranger->ID));
    EXPECT_TRUE(esi.getSsoCharacter(std::string("Test Pilot"), std::string("Tranquility")));
    EXPECT_FALSE(esi.getSsoCharacter(std::string("Test Pilot"), std::string("Serenity")));

    // Linked to two saved characters: both lose the link, both stay.
    auto first = std::make_shared<morvast::Character>("First", std::nullopt, false);
    auto second = std::make_shared<morvast::Character>("Second", std::nullopt, false);
    morvast::db::save(first);
    morvast::db::save(second);
    auto sso = esi.getSsoCharacter(id);
    sso->characterIDs = {*first->ID, *second->ID};
    morvast::db::save(sso);
    // Counts the rows of the link table itself. A link left behind after the deletion would not
    // show up through the character objects.
    auto links = [] {
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet("SELECT count(*) FROM ssoCharacterMap").getInt();
    };
    ASSERT_EQ(links(), 2);
    esi.delSsoCharacter(id);
    EXPECT_EQ(links(), 0);
    EXPECT_TRUE(esi.getSsoCharacters().empty());
    EXPECT_EQ(bridge->events().back(), std::make_pair(std::string("SsoLogout"), id));
    EXPECT_TRUE(morvast::Character::getCharacter("First"));
    EXPECT_TRUE(morvast::Character::getCharacter("Second"));
    // An identifier that names no record of this installation changes nothing.
    esi.delSsoCharacter(*stranger->ID);
    // The two events are the login and the logout from above. A third would mean that the other
    // installation's record had been treated as ours.
    EXPECT_EQ(bridge->events().size(), 2u);
}

TEST_F(EsiTest, TokensAreValidatedAgainstTheKeySet) {
    auto& esi = Esi::getInstance();
    test::RsaKey stranger("JWT-Signature-Key");
    auto claims = stub->claims();
    // Works on a copy and changes a single claim, so that each refused token is valid in every
    // other respect and the refusal can be traced to that claim.
    auto with = [&](const std::string& member, const json& value) {
        auto c = claims;
        c[member] = value;
        return c;
    };
    EXPECT_EQ(esi.validate_eve_jwt(stub->key.sign(claims))["name"], "Test Pilot");
    // The issuer may be the bare host as well as the form the stub uses by default; a foreign
    // issuer is refused in the table below.
    EXPECT_NO_THROW(esi.validate_eve_jwt(stub->key.sign(with("iss", stub->host()))));

    struct Case {
        std::string name;
        std::string token;
        std::string message;
    };
    // Expiry has a message of its own, and all other faults share the one about the signature,
    // wrong audience and issuer included. Only the beginning is compared, since the details after
    // the colon vary with the cause.
    const std::vector<Case> cases{
        {"expired", stub->key.sign(stub->claims(-10)), "The JWT token has expired: "},
        {"another key", stranger.sign(claims), "The JWT signature was invalid: "},
        {"another algorithm", stub->key.sign(claims, "HS256"), "The JWT signature was invalid: "},
        {"algorithm none", stub->key.sign(claims, "none"), "The JWT signature was invalid: "},
        {"another audience", stub->key.sign(with("aud", json{"someone-else"})), "The JWT signature was invalid: "},
        {"another issuer", stub->key.sign(with("iss", "https://evil.example")), "The JWT signature was invalid: "},
        {"unknown key id", stub->key.sign(claims, "RS256", std::string("other-kid")), "The JWT signature was invalid: "},
        {"malformed", "abc.def", "The JWT signature was invalid: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            esi.validate_eve_jwt(c.token);
            ADD_FAILURE() << "accepted";
        } catch (const GenericSsoError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }

    // With the expiry not enforced, an expired token passes; nothing else changes.
    EsiSettings::getInstance().set("enforceJwtExpiration", false);
    // The setting is looked up at each validation, so it takes effect on the existing service. The
    // next line makes sure that only the expiry check is relaxed: a token signed with another key
    // is still refused.
    EXPECT_NO_THROW(esi.validate_eve_jwt(stub->key.sign(stub->claims(-10))));
    EXPECT_THROW(esi.validate_eve_jwt(stranger.sign(claims)), GenericSsoError);
}

TEST_F(EsiTest, AKeySetWithoutKeysIsASignOnFailure) {
    {
        // The stub's server thread may read the key set, hence the lock. It is released before the
        // service is made: if it were held during the validation, a handler that needs it would
        // wait for this thread while this thread waits for its answer.
        std::lock_guard lock(stub->mutex);
        stub->jwks = json{{"other", 1}};
    }
    auto& esi = Esi::getInstance();
    try {
        esi.validate_eve_jwt(stub->key.sign(stub->claims()));
        ADD_FAILURE();
    } catch (const GenericSsoError& e) {
        EXPECT_NE(std::string(e.what()).find("did not have the expected key keys. \nPayload returned from the SSO looks like: "),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(EsiTest, FittingsAreListedUploadedAndDeleted) {
    const int id = signIn();
    ASSERT_GT(id, 0);
    auto& esi = Esi::getInstance();
    EXPECT_EQ(esi.getFittings(id), json::array());

    const std::string fit = R"({"name": "Test", "ship_type_id": 587, "items": []})";
    auto posted = esi.postFitting(id, fit);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.reason, "Created");
    EXPECT_EQ(stub->postedContentType, "") << "the body goes without a content type of its own";
    auto listed = esi.getFittings(id);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], "Test");
    // The identifier is given out by the stub when the fitting is posted, so it is read back from
    // the list instead of being assumed.
    const long long fittingID = listed[0]["fitting_id"];

    esi.delFitting(id, fittingID);
    // The service remembers what it has deleted. The identifier is added only after the server has
    // confirmed the deletion, as the failed one below shows.
    EXPECT_EQ(esi.fittings_deleted(), std::set<long long>{fittingID});
    EXPECT_EQ(esi.getFittings(id), json::array());
    // A failed deletion is an APIException and is not remembered.
    EXPECT_THROW(esi.delFitting(id, 999), APIException);
    EXPECT_EQ(esi.fittings_deleted(), std::set<long long>{fittingID});

    // Without a character nothing is authorised, on the default server's data source.
    esi.getDynamicItem(47408, 1000000001);
    // An empty header, although a signed-in character with a valid token exists: a call that names
    // no character must not borrow one's token.
    EXPECT_EQ(stub->lastAuthorization, "");
    EXPECT_EQ(stub->lastDatasource, "tranquility");
}

TEST_F(EsiTest, AnExpiredTokenIsRefreshedBeforeTheRequest) {
    const int id = signIn();
    ASSERT_GT(id, 0);
    auto& esi = Esi::getInstance();
    auto character = esi.getSsoCharacter(id);
    const std::string firstRefresh = stub->refreshToken;
    // A negative lifetime puts the expiry five seconds into the past, so no waiting is needed to
    // get an expired token.
    character->setExpiresIn(-5);
    ASSERT_TRUE(character->is_token_expired());

    EXPECT_EQ(esi.getFittings(id), json::array());
    // Read through the pointer obtained before the request. The service works on the same object
    // for this identifier, so a holder of the character sees the new tokens without loading it
    // again.
    EXPECT_FALSE(character->is_token_expired());
    // The stub issues a new refresh token with the refresh, so the record has to take it over;
    // keeping the old one would work until the next expiry and then fail.
    EXPECT_NE(stub->refreshToken, firstRefresh);
    EXPECT_EQ(character->refreshToken(), stub->refreshToken);
    EXPECT_EQ(character->accessToken(), stub->accessToken);

    // An answer without a refresh token keeps the stored one.
    stub->giveRefreshToken = false;
    // Copied before the refresh, as this is the value that has to survive an answer that brings an
    // access token only.
    const std::string kept = stub->refreshToken;
    character->setExpiresIn(-5);
    esi.refresh(*character);
    EXPECT_EQ(character->refreshToken(), kept);

    // A refreshed token is checked like a new one: one of another key is refused and the
    // record keeps its tokens.
    stub->giveRefreshToken = true;
    const std::string access = *character->accessToken();
    {
        std::lock_guard lock(stub->mutex);
        test::RsaKey other("rotated");
        stub->jwks = json{{"keys", {other.jwk()}}};
    }
    // Both the service and its cache file have to go. Otherwise the key set read earlier would
    // still be used, and the new token, which the stub signs with its old key, would be accepted.
    // The character is held by a shared pointer and outlives the reset.
    Esi::resetForTests();
    fs::remove(save.path() / ESI_CACHE_NAME);
    EXPECT_THROW(Esi::getInstance().refresh(*character), GenericSsoError);
    EXPECT_EQ(character->accessToken(), access);
}

TEST_F(EsiTest, TokenValidationRefreshesExpiredCharacters) {
    const int id = signIn();
    ASSERT_GT(id, 0);
    auto& esi = Esi::getInstance();
    {
        auto character = esi.getSsoCharacter(id);
        character->setExpiresIn(-5);
        morvast::db::save(character);
    }
    const int before = stub->tokenCalls;
    test::LogCapture logs;
    bool done = false;
    // The completion callback is checked only after runDeferred, which carries out the calls left
    // with the bridge. Joining the worker alone does not prove that the callback has run.
    auto worker = esi.startTokenValidation([&] { done = true; });
    ASSERT_TRUE(worker->joinFor(20));
    bridge->runDeferred();
    EXPECT_TRUE(done);
    // Exactly one token request for one expired character; a higher count would mean that the
    // token was refreshed twice.
    EXPECT_EQ(stub->tokenCalls, before + 1);
    EXPECT_NE(logs.text().find("Successfully refreshed token for Test Pilot"), std::string::npos) << logs.text();
    EXPECT_FALSE(esi.getSsoCharacter(id)->is_token_expired());
    EXPECT_EQ(cipher->decrypt(storedRefreshToken()), stub->refreshToken);
}

TEST_F(EsiTest, ASilentWebApiTimesOut) {
    test::RawTcpStub silent;
    // Only the web API is replaced by a server that accepts connections and never answers. The
    // sign-on server stays the working stub, so the service starts normally and the time-out
    // belongs to the request under test. This has to happen before the service is made.
    setServers(stub->host(), "127.0.0.1:" + std::to_string(silent.port()));
    EsiSettings::getInstance().set("timeout", 1);
    auto& esi = Esi::getInstance();
    const auto start = std::chrono::steady_clock::now();
    try {
        esi.getDynamicItem(1, 2);
        ADD_FAILURE() << "answered";
    } catch (const HttpConnectionError& e) {
        // A refused connection raises the same exception type, so the flag is what shows that the
        // request really ran into the time limit.
        EXPECT_TRUE(e.timedOut()) << e.what();
    }
    // The second set, not the default minute (half of it: a loaded machine adds to the second).
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}

TEST_F(EsiTest, MetadataComesFromTheCacheAndAnUntrustedPeerIsRefused) {
    Esi::getInstance();
    // Not an exact number, since only the later standstill of this counter matters: the following
    // call has to do without another metadata read.
    const int reads = stub->metaReads;
    EXPECT_GE(reads, 1);
    Esi::getInstance().getDynamicItem(1, 2);
    EXPECT_EQ(stub->metaReads, reads) << "a fresh cached answer is used";
    EXPECT_TRUE(fs::exists(save.path() / ESI_CACHE_NAME));

    // Without the test's certificate authority the peer is not trusted, cache or no cache.
    Esi::resetForTests();
    // Without removing the file the service would take the metadata from the cache and the missing
    // trust would go unnoticed until a later request.
    fs::remove(save.path() / ESI_CACHE_NAME);
    setTrustedCaFile(std::nullopt);
    // The service is made all the same (its characters need no server); what needs the
    // server fails as the read does.
    auto& esi = Esi::getInstance();
    EXPECT_THROW(esi.openLoginPage(false), HttpConnectionError);
    EXPECT_THROW(esi.ensureServerRead(), HttpConnectionError);
    // The TLS handshake fails before any HTTP request is sent, so the stub's handler never runs
    // and its counter stands still.
    EXPECT_EQ(stub->metaReads, reads);
}

// Made while the sign-on server could not be reached, the service lists this installation's
// characters; once the server answers, the login address is made after reading it.
TEST_F(EsiTest, MadeOfflineTheServiceReadsTheServerWhenItIsNeeded) {
    Esi::resetForTests();
    // Taking away the certificate makes the running stub unreachable for this client. That
    // imitates being offline and can be undone below without starting a server on the same port
    // again.
    setTrustedCaFile(std::nullopt);
    auto& esi = Esi::getInstance();
    EXPECT_TRUE(esi.getSsoCharacters().empty());
    EXPECT_THROW(esi.get_login_uri(std::nullopt), HttpConnectionError);
    setTrustedCaFile(tls->certFile);
    // The same service object as before, without a reset: a failed read is not remembered as final
    // but tried again when a login address is needed.
    const std::string uri = esi.get_login_uri(std::nullopt);
    EXPECT_NE(uri.find("code_challenge="), std::string::npos) << uri;
    EXPECT_NE(uri.find("client_id="), std::string::npos) << uri;
}

TEST_F(EsiTest, NothingReachesTheGameServersWithoutAccess) {
    // The two masks are 13 and 14, each with one of the two lowest bits cleared. Either missing
    // bit is enough to stop the read, so both are required.
    for (int access : {15 & ~2, 15 & ~1}) {
        SCOPED_TRACE(access);
        Esi::resetForTests();
        NetworkSettings::getInstance().setAccess(access);
        const int reads = stub->metaReads;
        // The failure has the type of a connection error, so callers treat forbidden access like
        // an unreachable server; the unchanged counter shows that nothing was sent.
        EXPECT_THROW(Esi::getInstance().ensureServerRead(), HttpConnectionError);
        EXPECT_EQ(stub->metaReads, reads);
    }
    Esi::resetForTests();
    NetworkSettings::getInstance().setAccess(15);
    auto& esi = Esi::getInstance();
    // Access is taken away after the service has read its server, which shows that permission is
    // checked at each request and not only at creation. 13 again lacks the bit with the value 2.
    NetworkSettings::getInstance().setAccess(13);
    const int reads = stub->metaReads, calls = stub->tokenCalls;
    EXPECT_THROW(esi.getDynamicItem(1, 2), HttpConnectionError);
    EXPECT_THROW(esi.token_call({{"grant_type", "refresh_token"}}), HttpConnectionError);
    EXPECT_EQ(stub->metaReads, reads);
    EXPECT_EQ(stub->tokenCalls, calls);
}

TEST_F(EsiTest, TheClientGoesThroughTheConfiguredProxy) {
    // Records what it receives and answers with a fixed refusal, so the request can be examined
    // without a working proxy.
    test::RawTcpStub proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    auto& network = NetworkSettings::getInstance();
    network.setMode(NetworkSettings::PROXY_MODE_MANUAL);
    network.setAddress("127.0.0.1");
    network.setPort(std::to_string(proxy.port()));
    // Set before the login details are handed over and removed at the end, because it is static
    // and would otherwise stay for later tests.
    NetworkSettings::setCipher(cipher);
    network.setProxyAuthDetails("pilot", "pa:ss");
    const int reads = stub->metaReads;
    // The proxy refuses the tunnel; the second try of the metadata read goes the same way (the
    // service is made all the same, and a call that needs the server fails as the read does).
    auto& esi = Esi::getInstance();
    EXPECT_EQ(stub->metaReads, reads);
    const std::string seen = proxy.received();
    EXPECT_NE(seen.find("CONNECT " + stub->host() + " HTTP/1.1"), std::string::npos) << seen;
    // The password contains a colon on purpose. Basic credentials are split at the first colon, so
    // "pilot:pa:ss" still means the user "pilot" and the password "pa:ss", and nothing may be
    // escaped or cut off.
    EXPECT_NE(seen.find("Proxy-Authorization: Basic " + base64Encode("pilot:pa:ss")), std::string::npos) << seen;
    // Counted before ensureServerRead, which tries the read again and so would add connections.
    EXPECT_EQ(proxy.connections(), 2);
    EXPECT_THROW(esi.ensureServerRead(), HttpConnectionError);
    EXPECT_EQ(stub->metaReads, reads);
    NetworkSettings::setCipher(nullptr);
}

// A sign-on server whose token address leads to plain http, by a redirect or named so in its
// metadata: the refresh token is never sent there.
TEST_F(EsiTest, ATokenRequestNeverGoesToPlainHttp) {
    test::StubHttpServer plain;
    std::atomic<int> plainHits{0};
    // The pattern matches every path, so a POST to this server is counted wherever it goes. The
    // answer is a successful one, so a client that did send the token would not notice anything
    // wrong.
    plain.server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("{}", "application/json");
    });
    plain.start();
    for (bool byRedirect : {true, false}) {
        SCOPED_TRACE(byRedirect ? "redirected" : "named in the metadata");
        // A sign-on server of its own with the stub's certificate, so the client trusts it and the
        // only objection left is the plain http address.
        httplib::SSLServer signOn(tls->certFile.c_str(), tls->keyFile.c_str());
        // The port is bound before listening starts because the metadata has to contain the
        // server's own address.
        const int port = signOn.bind_to_any_port("127.0.0.1");
        const std::string base = "https://127.0.0.1:" + std::to_string(port);
        const std::string plainToken = plain.url("/v2/oauth/token");
        signOn.Get("/.well-known/oauth-authorization-server", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(json{{"issuer", base},
                                 {"token_endpoint", byRedirect ? base + "/v2/oauth/token" : plainToken},
                                 {"jwks_uri", stub->base() + "/oauth/jwks"}}
                                .dump(),
                            "application/json");
        });
        signOn.Post("/v2/oauth/token", [&](const httplib::Request&, httplib::Response& res) {
            // Status 307 asks the client to repeat the request with the same method and body. A
            // client that followed it would send the refresh token along, which a redirect that
            // turns the POST into a GET would not show.
            res.status = 307;
            res.set_header("Location", plainToken);
        });
        std::thread serving([&] { signOn.listen_after_bind(); });
        // Waits for the listening loop, so that neither the requests nor the stop() below can come
        // before the server runs.
        test::waitUntil([&] { return signOn.is_running(); });

        // The service of the round before holds the other sign-on server's metadata, so it is
        // dropped before the new address is set.
        Esi::resetForTests();
        setServers("127.0.0.1:" + std::to_string(port));
        EXPECT_THROW(Esi::getInstance().token_call({{"grant_type", "refresh_token"}, {"refresh_token", "secret-refresh"}}),
                     HttpConnectionError);
        // stop() lets listen_after_bind return, so the join can finish. Both come before the end
        // of the round, since the thread and the handlers refer to variables of this block.
        signOn.stop();
        serving.join();
    }
    // Checked after both rounds. The exception alone would not be enough, because the client could
    // also fail after having sent the token.
    EXPECT_EQ(plainHits, 0) << "the token request reached plain http";
}

TEST(EsiCacheLifetime, FollowsTheServersHeaders) {
    auto with = [](HttpHeaders headers) {
        HttpResponse response;
        response.status = 200;
        response.headers = std::move(headers);
        return EsiResponseCache::lifetime(response);
    };
    // Without any header an answer is kept for one day, 24 * 3600 = 86400 seconds.
    EXPECT_EQ(with({}), 86400);
    EXPECT_EQ(with({{"Cache-Control", "public, max-age=300"}}), 300);
    // The lower-case name shows that headers are found regardless of case, as HTTP requires.
    EXPECT_EQ(with({{"cache-control", "no-store"}}), 0);
    // The lifetime is Expires minus Date, 09:49:37 less 08:49:37, or 3600 seconds. Both come from
    // the server, so the local clock plays no part; measured against it, a date in 1994 would long
    // be over.
    EXPECT_EQ(with({{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 09:49:37 GMT"}}), 3600);
    // "0" is not a valid date, and HTTP counts such a value as already expired. It must not fall
    // back to the one-day default.
    EXPECT_EQ(with({{"Expires", "0"}}), 0);
}

TEST(EsiCache, ServesAStaleEntryWhenTheRefreshFails) {
    test::TempDir folder("altrix-esi-cache");
    EsiResponseCache cache(folder / "esi_cache");
    int fetches = 0;
    auto answer = [&](const std::string& body, const std::string& control) {
        // The body and the header are captured by value because the returned function runs after
        // the arguments of this call, which may be temporaries, are gone. Only the counter is
        // shared by reference.
        return [&fetches, body, control] {
            ++fetches;
            HttpResponse response;
            response.status = 200;
            response.body = body;
            response.headers = {{"Cache-Control", control}};
            return response;
        };
    };
    EXPECT_EQ(cache.get("u", answer("one", "max-age=1")).body, "one");
    // Still within the second that max-age allows, so the new fetch function is not called and the
    // old body comes back.
    EXPECT_EQ(cache.get("u", answer("two", "max-age=1")).body, "one");
    EXPECT_EQ(fetches, 1);
    // 1100 ms is just over the lifetime of one second, so the entry is now stale but still stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(cache.get("u", [&]() -> HttpResponse { throw HttpConnectionError("down", false); }).body, "one");
    // Serving the stale entry did not extend its life: the next call tries again and takes the new
    // answer.
    EXPECT_EQ(cache.get("u", answer("three", "max-age=60")).body, "three");
    // Nothing was ever stored under this key, so there is nothing to fall back on and the caller
    // gets the fetch's own exception.
    EXPECT_THROW(cache.get("v", [&]() -> HttpResponse { throw HttpConnectionError("down", false); }), HttpConnectionError);
}

// Run by the test below, as a user the folder's modes bind: the cache cannot be made in the
// folder, so it answers from memory for the run.
TEST(EsiCache, DISABLED_InAFolderThatCannotBeWrittenChild) {
    const char* folder = std::getenv("ALTRIX_TEST_ESI_CACHE_FOLDER");
    // The folder comes from the parent test through the environment. Run by hand without it, the
    // test fails here instead of working in some accidental folder.
    ASSERT_NE(folder, nullptr);
    test::LogCapture logs;
    EsiResponseCache cache(std::filesystem::path(folder) / "esi_cache");
    int fetches = 0;
    auto fetch = [&fetches] {
        ++fetches;
        HttpResponse response;
        response.status = 200;
        // The number in the body tells the answers apart, so a second fetch would show in the text
        // as well as in the counter.
        response.body = "answer " + std::to_string(fetches);
        response.headers = {{"Cache-Control", "max-age=600"}};
        return response;
    };
    EXPECT_EQ(cache.get("u", fetch).body, "answer 1");
    EXPECT_EQ(cache.get("u", fetch).body, "answer 1");
    EXPECT_EQ(fetches, 1);
    // The message appears once for the run, although the cache is used twice.
    EXPECT_EQ(logs.count("it is kept in memory for this run"), 1) << logs.text();
}

// A save folder that cannot be written: the web API's answers are still kept, in memory, and
// no file is made.
TEST(EsiCache, KeepsItsAnswersInMemoryWhenItsFolderCannotBeWritten) {
    namespace fs = std::filesystem;
    test::TempDir root("altrix-esi-cache");
    const fs::path folder = root / "save";
    fs::create_directory(folder);
    // The parent folder must be open for reading and passing through, or the other user could not
    // reach the folder at all and the test would show a different failure from the intended one.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere: the child then runs as "nobody", for whom the folder is read-only.
    std::vector<std::string> argv;
    // File modes do not hold root back. When the tests run as another user this prefix is left
    // out, since the missing write permission then binds the owner too.
    if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The link leads to the running test program, so the child is the same program with a filter
    // that picks the one test above.
    argv.push_back(fs::read_symlink("/proc/self/exe").string());
    argv.push_back("--gtest_also_run_disabled_tests");
    argv.push_back("--gtest_filter=EsiCache.DISABLED_InAFolderThatCannotBeWrittenChild");
    test::ChildProcess child(argv, {{"ALTRIX_TEST_ESI_CACHE_FOLDER", folder.string()}});
    const auto end = child.wait(std::chrono::seconds(60));
    ASSERT_TRUE(end.exitStatus) << end.describe();
    EXPECT_EQ(*end.exitStatus, 0) << end.describe();
    // The exit status is not enough: a filter that matches no test also ends with 0. The summary
    // proves that the child's test really ran.
    EXPECT_NE(end.out.find("[  PASSED  ] 1 test"), std::string::npos) << end.describe();
    // The write permission is given back so that the folder can be removed when the temporary
    // directory is cleaned up.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace altrix::service
