#pragma once
// The client of the game's web API and of its OAuth 2.0 sign-on server: the server's metadata
// and key set (through a response cache in the save folder), the login address with PKCE,
// the token calls, the validation of access tokens (JWT, RS256) and authorised requests.
//
// The client's server choice, metadata, key set and login state are shared by several threads
// (the main thread, the callback server, the token validation and the skill fetches); each
// operation works on a snapshot taken under the client's lock.

#include "service/appInfo.h"
#include "service/httpClient.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {
class SsoCharacter;
}

namespace altrix::service {

class EsiResponseCache;

// A failed token call or web API request.
class APIException : public std::runtime_error {
public:
    APIException(std::string url, long status_code, nlohmann::json response);
    std::string url;
    long status_code;
    nlohmann::json response;
};

// A sign-on failure that is not the answer of one request.
class GenericSsoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The metadata or key-set read was answered with an error status.
class HttpStatusError : public std::runtime_error {
public:
    HttpStatusError(long status, const std::string& url);
    long status;
};

// PKCE S256: the SHA-256 digest of the verifier text in URL-safe Base64 without padding.
std::string pkceChallenge(const std::string& verifier);
// Standard Base64 with padding, and its reading (nullopt for anything else).
std::string base64Encode(const std::string& data);
std::optional<std::string> base64Decode(const std::string& text);

class EsiAccess {
public:
    // Scopes asked for, in order.
    static const std::vector<std::string>& scopes();
    // The fixed words the China sign-on service expects in place of the state object.
    static constexpr const char* SERENITY_STATE = "altrixcn";
    static constexpr const char* SERENITY_DEVICE_ID = "desk";

    // Reads the default server (the `server` setting) and its metadata and key set; when they
    // cannot be read (no network) the client is made all the same and reads them again when a
    // call needs them.
    EsiAccess();
    virtual ~EsiAccess();
    EsiAccess(const EsiAccess&) = delete;
    EsiAccess& operator=(const EsiAccess&) = delete;

    // Makes `server` the current server and reads its metadata and key set.
    void init(const ApiServer& server);
    // Reads the current server's metadata and key set when the client holds none yet (its
    // creation could not read them); throws the read's failure.
    void ensureServerRead();

    // The `clientID` setting when set, else the current server's.
    std::string client_id() const;
    ApiServer currentServer() const;
    ApiServer defaultServer() const;
    nlohmann::json serverMeta() const;
    // The state text and verifier of the latest login address.
    std::string loginState() const;
    std::string codeVerifier() const;

    // The login address for the current server; `redirect` is the callback server's address.
    std::string get_login_uri(const std::optional<std::string>& redirect);

    struct AuthResult {
        nlohmann::json tokens;
        nlohmann::json claims;
    };
    // Exchanges an authorisation code (with the latest verifier); validates the access token.
    AuthResult auth(const std::string& code);
    // Renews the character's tokens (validating the new access token); not saved here.
    nlohmann::json refresh(morvast::SsoCharacter& character);
    // One request to the token endpoint; an answer other than 200 is an APIException.
    HttpResponse token_call(const std::vector<std::pair<std::string, std::string>>& values);
    // Writes a token answer into the character record.
    static void update_token(morvast::SsoCharacter& character, const nlohmann::json& tokenResponse);
    // The claims of a valid access token; GenericSsoError otherwise.
    nlohmann::json validate_eve_jwt(const std::string& token) const;
    static std::pair<std::string, std::string> get_oauth_header(const std::string& token);

    // Authorised requests; `character` may be null. `values` fill the endpoint's placeholders.
    HttpResponse get(morvast::SsoCharacter* character, std::string_view endpoint,
                     const std::map<std::string, std::string>& values = {});
    HttpResponse post(morvast::SsoCharacter* character, std::string_view endpoint, const std::string& json,
                      const std::map<std::string, std::string>& values = {});
    HttpResponse del(morvast::SsoCharacter* character, std::string_view endpoint,
                     const std::map<std::string, std::string>& values = {});

    HttpResponse getSecStatus(morvast::SsoCharacter& character);
    HttpResponse getSkills(morvast::SsoCharacter& character);
    HttpResponse getFittings(morvast::SsoCharacter& character);
    HttpResponse postFitting(morvast::SsoCharacter& character, const std::string& json_str);
    HttpResponse delFitting(morvast::SsoCharacter& character, long long fittingID);
    HttpResponse getDynamicItem(long long typeID, long long itemID);

protected:
    // A server with its metadata and key set, as one consistent copy.
    struct Snapshot {
        ApiServer server;
        nlohmann::json meta;
        nlohmann::json jwks;
    };
    // Selects the character's server (or the default one) as an authorised request does, and
    // returns the selection for the calls that follow.
    Snapshot selectServerSnapshot(const morvast::SsoCharacter* character);
    nlohmann::json refreshWith(morvast::SsoCharacter& character, const Snapshot& snap);

private:
    Snapshot snapshot() const;
    // The snapshot, once the current server has been read.
    Snapshot readySnapshot();
    HttpResponse tokenCall(const std::vector<std::pair<std::string, std::string>>& values, const Snapshot& snap);
    HttpResponse request(const std::string& method, morvast::SsoCharacter* character, std::string_view endpoint,
                         const std::optional<std::string>& body, const std::map<std::string, std::string>& values);
    nlohmann::json readDocument(const std::string& url);
    HttpRequest basicRequest(const std::string& method, const std::string& url) const;
    nlohmann::json validateWith(const std::string& token, const Snapshot& snap, const std::string& clientID) const;

    mutable std::mutex mutex_;
    // Held while a server is chosen and its metadata read, so that a choice and its snapshot
    // belong together.
    std::recursive_mutex selectMutex_;
    ApiServer defaultServer_;
    ApiServer server_;
    nlohmann::json meta_;
    nlohmann::json jwks_;
    std::string state_;
    std::string codeVerifier_;
    std::string proxy_;
    std::unique_ptr<EsiResponseCache> cache_;
};

}  // namespace altrix::service
