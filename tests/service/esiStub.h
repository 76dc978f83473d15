/*
 * Lets client code run its real sign-on and web API calls against a local server that runs on its
 * own thread for the lifetime of the object. A code from issueCode is traded in token() for a
 * signed access token, and the character routes then accept that token through authorised().
 * Handlers and the test share the public fields, with one mutex guarding the state that handlers
 * change. Tests steer the answers by setting fields and read back what was recorded.
 */
#pragma once
// The sign-on server and the game's web API in one HTTPS stub on 127.0.0.1: metadata, key set,
// token endpoint (codes bound to their PKCE challenge, refresh tokens) and the fittings, skills
// and security status of one character.

#include "service/esiAccess.h"
#include "tests/service/ssoStubs.h"
#include "tests/support/waits.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace altrix::test {

using nlohmann::json;
using service::pkceChallenge;

inline constexpr const char* kClientID = "0123456789abcdef0123456789abcdef";
inline constexpr int kCharacterID = 90000001;

// The sign-on server and the web API in one HTTPS stub.
class SsoStub {
public:
    explicit SsoStub(const test::TlsIdentity& tls) : server(tls.certFile.c_str(), tls.keyFile.c_str()) {
        // Addresses are built per request because the port is known only after the bind further
        // down. The counter is atomic, as this handler takes no lock.
        server.Get("/.well-known/oauth-authorization-server", [this](const httplib::Request&, httplib::Response& res) {
            ++metaReads;
            res.set_content(json{{"issuer", issuer()},
                                 {"authorization_endpoint", base() + "/v2/oauth/authorize"},
                                 {"token_endpoint", base() + "/v2/oauth/token"},
                                 {"jwks_uri", base() + "/oauth/jwks"}}
                                .dump(),
                            "application/json");
        });
        server.Get("/oauth/jwks", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(jwks.dump(), "application/json");
        });
        server.Post("/v2/oauth/token", [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
        server.Get(R"(/v2/characters/(\d+)/fittings/)", [this](const httplib::Request& req, httplib::Response& res) {
            // authorised() locks the mutex itself and releases it on return, so it has to run
            // before the handler's own lock; std::mutex is not recursive and the reverse order
            // would deadlock.
            if (!authorised(req, res)) return;
            // Sleeps before locking, so a delayed answer does not hold up the other handlers.
            std::this_thread::sleep_for(fittingsDelay);
            std::lock_guard lock(mutex);
            if (refuse(fittingsError, res)) return;
            res.set_content(fittings.dump(), "application/json");
        });
        server.Post(R"(/v2/characters/(\d+)/fittings/)", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            json fit = json::parse(req.body);
            // The stored fit and the answer carry the same id, since the counter moves on only
            // while the answer is built: the first upload gets 500, the next 501. A later GET
            // lists the fit.
            fit["fitting_id"] = nextFittingID;
            fittings.push_back(fit);
            postedContentType = req.get_header_value("Content-Type");
            res.status = 201;
            res.set_content(json{{"fitting_id", nextFittingID++}}.dump(), "application/json");
        });
        server.Delete(R"(/v1/characters/(\d+)/fittings/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            long long id = std::stoll(req.matches[2]);
            // With a count of 2 and deleteError set, two deletions pass (2, 1, 0), and the third
            // and later ones are refused because the count stays at 0. At the default -1 the error
            // is not looked at. The count drops before the lookup, so a deletion answered with 404
            // uses one up too.
            if (deletesBeforeFailure == 0 && refuse(deleteError, res)) return;
            if (deletesBeforeFailure > 0) --deletesBeforeFailure;
            for (auto it = fittings.begin(); it != fittings.end(); ++it)
                if ((*it)["fitting_id"] == id) {
                    // Erasing invalidates the iterator, hence the return straight away.
                    fittings.erase(it);
                    res.status = 204;
                    return;
                }
            res.status = 404;
            res.set_content(R"({"error": "Fitting not found"})", "application/json");
        });
        server.Get(R"(/v4/characters/(\d+)/skills/)", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            res.set_content(skills.dump(), "application/json");
        });
        server.Get(R"(/v5/characters/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            res.set_content(characterSheet.dump(), "application/json");
        });
        // Does not go through authorised(): the first number in this path is not a character id,
        // so the check there would refuse it. The header and datasource are still recorded for the
        // test.
        server.Get(R"(/v1/dogma/dynamic/items/(\d+)/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            lastAuthorization = req.get_header_value("Authorization");
            lastDatasource = req.get_param_value("datasource");
            // Noted before the possible refusal, so failed requests are listed as well.
            dynamicItemPaths.push_back(req.path);
            if (refuse(dynamicItemError, res)) return;
            // Sent as raw text without parsing, so a test can also serve a body that is not valid
            // JSON.
            res.set_content(dynamicItem, "application/json");
        });
        // Binding apart from listening lets the system pick a free port and makes it known before
        // the thread starts.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Holds the constructor back until the server runs, so that the caller can connect at once
        // and stop() has a running server to end.
        test::waitUntil([&] { return server.is_running(); });
        // Publishes the same key that token() signs with, so issued tokens can be verified against
        // this set.
        jwks = json{{"keys", {key.jwk()}}};
    }
    ~SsoStub() {
        // stop() makes the listening call return, and the join then ends the thread before the
        // members its handlers use are destroyed. Destroying a joinable thread would terminate the
        // program.
        server.stop();
        thread.join();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string base() const { return "https://" + host(); }
    std::string issuer() const { return base(); }

    // Times count from now, so a negative expiresIn gives claims that have already expired.
    json claims(long long expiresIn = 1200) const {
        const long long now = std::time(nullptr);
        return {{"scp", {"esi-skills.read_skills.v1"}}, {"sub", sub},
                {"azp", kClientID}, {"name", "Test Pilot"}, {"aud", {kClientID, "EVE Online"}},
                {"iss", issuer()}, {"iat", now}, {"exp", now + expiresIn}};
    }

    // The sign-on server's side of the browser's visit: a code bound to the challenge (none
    // when the login address carried no challenge).
    std::string issueCode(const std::string& challenge) {
        std::lock_guard lock(mutex);
        std::string code = "code-" + std::to_string(codes.size() + 1);
        codes[code] = challenge;
        return code;
    }

    void token(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // Counts refused calls too, whereas `issued` counts only the successful ones.
        ++tokenCalls;
        // Hides the static refuse() inside this method: sign-on errors are always 400 here and add
        // a description. It returns void, which allows the `return refuse(...)` form below.
        auto refuse = [&](const std::string& error, const std::string& description) {
            res.status = 400;
            res.set_content(json{{"error", error}, {"error_description", description}}.dump(), "application/json");
        };
        if (req.get_header_value("Content-Type") != "application/x-www-form-urlencoded")
            return refuse("invalid_request", "form expected");
        if (req.get_param_value("client_id") != kClientID) return refuse("invalid_client", "unknown client");
        const std::string grant = req.get_param_value("grant_type");
        if (grant == "authorization_code") {
            auto found = codes.find(req.get_param_value("code"));
            if (found == codes.end()) return refuse("invalid_grant", "unknown code");
            // The verifier must answer the challenge the login address carried; a code issued
            // for an address without one (the China server's) is held to none.
            if (!found->second.empty() && pkceChallenge(req.get_param_value("code_verifier")) != found->second)
                return refuse("invalid_grant", "PKCE verification failed");
            // A code works once, but is used up only after the verifier check has passed; a wrong
            // verifier leaves it in place.
            codes.erase(found);
        } else if (grant == "refresh_token") {
            if (req.get_param_value("refresh_token") != refreshToken) return refuse("invalid_grant", "bad refresh token");
        } else {
            return refuse("unsupported_grant_type", grant);
        }
        ++issued;
        // Replaces the previous token, and authorised() compares with this latest one only.
        accessToken = key.sign(claims());
        json answer{{"access_token", accessToken}, {"expires_in", 1199}, {"token_type", "Bearer"}};
        if (giveRefreshToken) {
            // Each renewal rotates the token: after refresh-2 is handed out, refresh-1 is refused.
            // With giveRefreshToken off, the answer has no such field and the stored token stays
            // as it was.
            refreshToken = "refresh-" + std::to_string(issued);
            answer["refresh_token"] = refreshToken;
        }
        res.set_content(answer.dump(), "application/json");
    }

    // Requires the current token, the expected datasource and this character's id, which each
    // route using it must capture as its first path group. On failure the 403 is already written
    // and the caller only has to return. The header and datasource are recorded first, so refused
    // requests can be inspected too.
    bool authorised(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        lastAuthorization = req.get_header_value("Authorization");
        lastDatasource = req.get_param_value("datasource");
        if (lastAuthorization != "Bearer " + accessToken || lastDatasource != datasource ||
            req.matches[1] != std::to_string(kCharacterID)) {
            res.status = 403;
            res.set_content(R"({"error": "token is not valid"})", "application/json");
            return false;
        }
        return true;
    }

    // An error answer (status and the body's "error" text) when one is set.
    static bool refuse(const std::optional<std::pair<int, std::string>>& error, httplib::Response& res) {
        if (!error) return false;
        res.status = error->first;
        res.set_content(json{{"error", error->second}}.dump(), "application/json");
        return true;
    }

    // Read whenever claims are made, so a change affects tokens issued afterwards, not the current
    // one.
    std::string sub = "CHARACTER:EVE:" + std::to_string(kCharacterID);
    // The server whose characters the web API serves.
    std::string datasource = "tranquility";
    test::RsaKey key;
    httplib::SSLServer server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    json jwks;
    std::map<std::string, std::string> codes;
    std::string accessToken;
    std::string refreshToken;
    bool giveRefreshToken = true;
    int issued = 0;
    // Atomic so that a test can read the counters without the mutex while handlers run.
    std::atomic<int> tokenCalls{0};
    std::atomic<int> metaReads{0};
    json fittings = json::array();
    // The character's skills and public record (its security status).
    json skills = json{{"skills", json::array()}, {"total_sp", 0}};
    json characterSheet = json{{"name", "Test Pilot"}, {"security_status", 0.0}};
    // Set by a test: the fittings' answer waits, or is an error; deletions fail with
    // `deleteError` once `deletesBeforeFailure` of them have gone through (never below 0).
    std::chrono::milliseconds fittingsDelay{0};
    std::optional<std::pair<int, std::string>> fittingsError;
    int deletesBeforeFailure = -1;
    std::optional<std::pair<int, std::string>> deleteError;
    long long nextFittingID = 500;
    // The dynamic items' answer (its body, or an error) and the addresses asked for.
    std::string dynamicItem = R"({"source_type_id": 1})";
    std::optional<std::pair<int, std::string>> dynamicItemError;
    std::vector<std::string> dynamicItemPaths;
    // Tells "nothing uploaded yet" apart from an upload without the header, which would leave an
    // empty string.
    std::string postedContentType = "unset";
    std::string lastAuthorization;
    std::string lastDatasource;
};

// The query parameters of an address.
inline std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> params;
    httplib::Params parsed;
    // Without a '?' find gives npos, and npos + 1 wraps to 0, so the whole text is parsed as a
    // query.
    httplib::detail::parse_query_text(url.substr(url.find('?') + 1), parsed);
    // The parsed parameters may repeat a name; the map keeps one value for each, the last one
    // copied.
    for (const auto& [name, value] : parsed) params[name] = value;
    return params;
}

}  // namespace altrix::test
