/*
 * Talks to the sign-on server and the web API over https: it builds login addresses, exchanges and
 * refreshes tokens, checks each received token and sends requests for a character. The server, its
 * metadata and its key set change together under mutex_, and a call works on one snapshot of them,
 * so a switch by another thread cannot mix two servers. selectMutex_ is taken before mutex_ and
 * covers the choice and reading of a server. A login needs get_login_uri before auth, because auth
 * sends the verifier stored there.
 */
#include "service/esiAccess.h"

#include "morvast/saveddata/ssoCharacter.h"
#include "service/const.h"
#include "service/esiCache.h"
#include "service/network.h"
#include "service/settings.h"
#include "utils/fernet.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace altrix::service {

namespace {

auto esiAccessLog() {
    static auto logger = logging::get("service.esiAccess");
    return logger;
}

constexpr const char* kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Numbers count as well as booleans: 0 is false and 1 is true. Other kinds, such as null or the
// string "0", give the fallback.
bool settingTrue(const nlohmann::json& value, bool fallback) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return fallback;
}

// A random version-4 UUID in its 36-character form.
std::string newUuid() {
    Bytes bytes = secureRandomBytes(16);
    // Puts the version, 4, into the upper half of byte 6: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the two top bits of byte 8 to the variant 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

// The game's servers are reached only while the network preferences allow any access and
// access to the game servers.
void requireEveAccess() {
    const int access = NetworkSettings::getInstance().getAccess();
    // Both bits have to be set. The refusal has the type of a connection failure, so callers
    // handle it just like being offline.
    if (!(access & Network::ENABLED) || !(access & Network::EVE)) {
        esiAccessLog()->warn("Access not enabled - please enable in Preferences > Network");
        throw HttpConnectionError("Access not enabled - please enable in Preferences > Network", false);
    }
}

std::string bytesToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The error text of an answer: its error_description, else its message, else none.
std::string apiExceptionText(long status, const nlohmann::json& response) {
    if (response.is_object()) {
        // The order matters when an answer has both members. Status 400 with an error_description
        // of "bad code" gives "HTTP Error 400: bad code"; a member that is not a string is shown
        // as JSON.
        for (const char* member : {"error_description", "message"}) {
            auto found = response.find(member);
            if (found != response.end()) {
                std::string text = found->is_string() ? found->get<std::string>() : found->dump();
                return "HTTP Error " + std::to_string(status) + ": " + text;
            }
        }
    }
    return "HTTP Error " + std::to_string(status);
}

// The answer's body as JSON (an empty body is null); the JSON reader's error when it is none.
nlohmann::json decodeBody(const HttpResponse& response) {
    if (response.body.empty()) return nullptr;
    return readJson(response.body);
}

// ---- JSON Web Token checks

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The RSA public key of a JSON Web Key (members "n" and "e"); null when they are missing.
PkeyPtr rsaPublicKey(const nlohmann::json& jwk) {
    if (!jwk.contains("n") || !jwk.contains("e") || !jwk["n"].is_string() || !jwk["e"].is_string()) return nullptr;
    auto n = base64UrlDecode(jwk["n"].get<std::string>());
    auto e = base64UrlDecode(jwk["e"].get<std::string>());
    if (!n || !e || n->empty() || e->empty()) return nullptr;
    // The key's numbers are stored with the highest byte first, which is the order BN_bin2bn
    // reads.
    BIGNUM* bn = BN_bin2bn(n->data(), static_cast<int>(n->size()), nullptr);
    BIGNUM* be = BN_bin2bn(e->data(), static_cast<int>(e->size()), nullptr);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    // Each step runs only if those before it succeeded, so a failure anywhere leaves `key` null
    // and the caller receives an empty pointer.
    if (bn && be && builder && ctx && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, bn) &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, be) && (params = OSSL_PARAM_BLD_to_param(builder)) &&
        EVP_PKEY_fromdata_init(ctx) > 0)
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    // Freed only now because the builder refers to the two numbers until the parameters are made.
    // These functions accept null, so the same lines also clean up after a partial failure.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(bn);
    BN_free(be);
    return PkeyPtr(key);
}

// Only a result of 1 counts as valid: OpenSSL reports a mismatch with 0 and some errors with
// negative numbers, which a plain truth test would accept.
bool verifyRs256(EVP_PKEY* key, const std::string& signedPart, const Bytes& signature) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, signature.data(), signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// Carries a failed check to validateWith's error text; `expired` selects between the wording for
// an expired token and the one for an invalid token.
struct JwtFailure {
    bool expired;
    std::string reason;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

APIException::APIException(std::string url_, long status, nlohmann::json response_)
    : std::runtime_error(apiExceptionText(status, response_)),
      url(std::move(url_)),
      status_code(status),
      response(std::move(response_)) {}

HttpStatusError::HttpStatusError(long status_, const std::string& url)
    : std::runtime_error(std::to_string(status_) + " Error for url: " + url), status(status_) {}

std::string pkceChallenge(const std::string& verifier) {
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    // The digest's 32 bytes encode to at most 44 characters; without the padding sign 43 remain,
    // the form that PKCE requires.
    std::string text = base64UrlEncode(digest);
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// Three bytes become four characters, and a shorter rest is padded: "Man" gives "TWFu", "Ma" gives
// "TWE=" and "M" gives "TQ==". Empty data gives empty text.
std::string base64Encode(const std::string& data) {
    std::string out;
    std::size_t i = 0;
    // The step through unsigned char keeps bytes above 127 from being sign-extended into the other
    // bytes' bits.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[k])); };
    // Written as a sum because size() - 2 would wrap around for data shorter than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int shift : {18, 12, 6, 0}) out += kStdAlphabet[(n >> shift) & 63];
    }
    if (std::size_t rest = data.size() - i; rest > 0) {
        std::uint32_t n = byte(i) << 16;
        if (rest == 2) n |= byte(i + 1) << 8;
        out += kStdAlphabet[(n >> 18) & 63];
        out += kStdAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kStdAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
    // Padding is required, so text whose length is not a multiple of four is refused.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string url = text;
    for (auto& c : url) {
        // Translates to the URL alphabet so that base64UrlDecode can do the work. Characters that
        // already belong to that alphabet are refused, or both alphabets would be accepted.
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
        else if (c == '-' || c == '_') return std::nullopt;
    }
    auto bytes = base64UrlDecode(url);
    if (!bytes) return std::nullopt;
    return bytesToString(*bytes);
}

// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& EsiAccess::scopes() {
    static const std::vector<std::string> values{"esi-skills.read_skills.v1", "esi-fittings.read_fittings.v1",
                                                 "esi-fittings.write_fittings.v1"};
    return values;
}

// Choosing a server has to succeed, but neither the cache nor the network has to: their failures
// are logged and the client is made without them.
EsiAccess::EsiAccess() {
    auto settings = EsiSettings::getInstance();
    const AppInfo info = appInfo();
    auto name = settings.get("server");
    const ApiServer* server = findServer(info, name.is_string() ? name.get<std::string>() : std::string());
    // A name that is missing or unknown falls back to the first configured server.
    if (!server && !info.servers.empty()) server = &info.servers.front();
    if (!server) throw GenericSsoError("No game server is configured");
    // Copied because the pointer leads into the local `info`.
    defaultServer_ = *server;
    // The proxy as the network settings resolve it now, for every request of this client.
    proxy_ = currentProxyAddress();
    try {
        // Not in a save folder that is kept as it is (it cannot be written).
        if (auto folder = SettingsProvider::getInstance().saveFolder(); folder && !SettingsProvider::keepsFiles())
            cache_ = std::make_unique<EsiResponseCache>(*folder / ESI_CACHE_NAME);
    } catch (const std::exception& e) {
        // Leaves cache_ null, and readDocument then reads directly.
        esiAccessLog()->warn("The web API response cache cannot be used: {}", e.what());
    }
    // Offline (or with the sign-on server down) the client still serves what needs no server,
    // such as this installation's characters; the server is read again when a call needs it.
    try {
        init(defaultServer_);
    } catch (const std::exception& e) {
        esiAccessLog()->warn("The sign-on server {} cannot be read now: {}", defaultServer_.sso, e.what());
        std::lock_guard lock(mutex_);
        // The metadata and key set stay empty, which is how ensureServerRead later sees that the
        // server still has to be read.
        server_ = defaultServer_;
    }
}

void EsiAccess::ensureServerRead() {
    // init locks this mutex again on the same thread, so it has to be a recursive one. A second
    // thread waits here and then finds the documents already read.
    std::lock_guard choice(selectMutex_);
    {
        std::lock_guard lock(mutex_);
        // The inner lock ends with this block, before currentServer and init take mutex_
        // themselves.
        if (meta_.is_object() && !meta_.empty() && jwks_.is_object() && !jwks_.empty()) return;
    }
    init(currentServer());
}

EsiAccess::Snapshot EsiAccess::readySnapshot() {
    ensureServerRead();
    return snapshot();
}

EsiAccess::~EsiAccess() = default;

HttpRequest EsiAccess::basicRequest(const std::string& method, const std::string& url) const {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "altrix v" + appInfo().version}};
    request.proxy = proxy_;
    // Sign-on and web API requests carry codes and tokens: https only, redirects included.
    request.httpsOnly = true;
    auto timeout = EsiSettings::getInstance().get("timeout");
    // A timeout that is missing, zero or negative becomes 60 seconds. The connection gets at most
    // 10 of them: a setting of 120 gives 120 for reading and 10 for connecting, a setting of 5
    // gives 5 for both.
    double seconds = timeout.is_number() && timeout.get<double>() > 0 ? timeout.get<double>() : 60.0;
    request.readTimeout = seconds;
    request.connectTimeout = std::min(seconds, 10.0);
    return request;
}

nlohmann::json EsiAccess::readDocument(const std::string& url) {
    requireEveAccess();
    HttpResponse response;
    bool read = false;
    if (cache_) {
        try {
            // The cache receives the request as a function, so it can decide whether the network
            // is needed.
            response = cache_->get(url, [&] { return httpPerform(basicRequest("GET", url)); });
            read = true;
        } catch (const std::exception& e) {
            // Any failure, whether of the cache or of the transfer, leads to one direct attempt,
            // whose own failure goes to the caller.
            esiAccessLog()->warn("The cached read of {} failed ({}); trying once more directly", url, e.what());
        }
    }
    // The second try goes through the same proxy and TLS checks as the first.
    if (!read) response = httpPerform(basicRequest("GET", url));
    // Checked for cached and direct answers alike, before an error page could be parsed as a
    // document.
    if (response.status >= 400) throw HttpStatusError(response.status, url);
    return readJson(response.body);
}

// Reads both documents before taking mutex_, so other threads can use the current server during
// the transfers. An exception leaves the previous server, metadata and keys as they were.
void EsiAccess::init(const ApiServer& server) {
    std::lock_guard choice(selectMutex_);
    auto meta = readDocument("https://" + server.sso + "/.well-known/oauth-authorization-server");
    auto jwksUri = meta.is_object() && meta.contains("jwks_uri") && meta["jwks_uri"].is_string()
                       ? meta["jwks_uri"].get<std::string>()
                       : std::string();
    if (jwksUri.empty()) throw GenericSsoError("The sign-on server's metadata names no key set (jwks_uri)");
    auto jwks = readDocument(jwksUri);
    // The three values are replaced under one lock, so a reader cannot see one server with the
    // keys of another.
    std::lock_guard lock(mutex_);
    server_ = server;
    meta_ = std::move(meta);
    jwks_ = std::move(jwks);
}

std::string EsiAccess::client_id() const {
    auto configured = EsiSettings::getInstance().get("clientID");
    // A client identifier in the settings takes precedence over the one of the server in use,
    // whichever server that is.
    if (configured.is_string() && !configured.get<std::string>().empty()) return configured.get<std::string>();
    std::lock_guard lock(mutex_);
    return server_.client_id;
}

// This and the following getters return copies, because the lock ends with the call and another
// thread may then change the member.
ApiServer EsiAccess::currentServer() const {
    std::lock_guard lock(mutex_);
    return server_;
}
ApiServer EsiAccess::defaultServer() const {
    std::lock_guard lock(mutex_);
    return defaultServer_;
}
nlohmann::json EsiAccess::serverMeta() const {
    std::lock_guard lock(mutex_);
    return meta_;
}
std::string EsiAccess::loginState() const {
    std::lock_guard lock(mutex_);
    return state_;
}
std::string EsiAccess::codeVerifier() const {
    std::lock_guard lock(mutex_);
    return codeVerifier_;
}

// One lock for all three: calling the single getters in turn could combine values from before and
// after a switch of server.
EsiAccess::Snapshot EsiAccess::snapshot() const {
    std::lock_guard lock(mutex_);
    return {server_, meta_, jwks_};
}

// Each call makes a new state and verifier and replaces the previous ones, so only the latest
// login address can be completed.
std::string EsiAccess::get_login_uri(const std::optional<std::string>& redirect) {
    ensureServerRead();
    const std::string clientID = client_id();
    auto mode = EsiSettings::getInstance().get("loginMode");
    const int loginMode = mode.is_number() ? mode.get<int>() : 0;

    std::string state = newUuid();
    // The verifier itself stays in the client until auth sends it; the login address carries only
    // its hash, the challenge.
    std::string verifier = base64UrlEncode(secureRandomBytes(32));
    std::string challenge = pkceChallenge(verifier);

    Snapshot snap;
    {
        // Storing the new values and copying the server happen in one step, so the address matches
        // the server chosen at that moment.
        std::lock_guard lock(mutex_);
        state_ = state;
        codeVerifier_ = verifier;
        snap = {server_, meta_, jwks_};
    }
    std::string scope;
    // The separator is empty for the first scope, so "a" and "b" give "a b" without a leading
    // space.
    for (const auto& s : scopes()) scope += (scope.empty() ? "" : " ") + s;

    std::vector<std::pair<std::string, std::string>> params{{"response_type", "code"},
                                                             {"redirect_uri", snap.server.callback},
                                                             {"client_id", clientID},
                                                             {"scope", scope}};
    // This server gets its constants instead of the challenge and the state object; for it,
    // loginWithText takes just the code from the pasted address.
    if (snap.server.name == "Serenity") {
        params.emplace_back("state", SERENITY_STATE);
        params.emplace_back("device_id", SERENITY_DEVICE_ID);
    } else {
        // The redirect page reads this object; it keeps the form it has always had.
        std::string object = "{\"mode\": " + std::to_string(loginMode) +
                             ", \"redirect\": " + (redirect ? nlohmann::json(*redirect).dump() : std::string("null")) +
                             ", \"state\": " + nlohmann::json(state).dump() + "}";
        params.emplace_back("code_challenge", challenge);
        params.emplace_back("code_challenge_method", "S256");
        // handleServerRequest decodes this object and compares its "state" member with the stored
        // value. With mode 0 and no callback server it starts as {"mode": 0, "redirect": null.
        params.emplace_back("state", base64Encode(object));
    }
    std::string endpoint = snap.meta.value("authorization_endpoint", std::string());
    return endpoint + "?" + formEncode(params);
}

HttpResponse EsiAccess::token_call(const std::vector<std::pair<std::string, std::string>>& values) {
    return tokenCall(values, readySnapshot());
}

HttpResponse EsiAccess::tokenCall(const std::vector<std::pair<std::string, std::string>>& values, const Snapshot& snap) {
    // The preference is checked for each token request, so turning network access off works at
    // once.
    requireEveAccess();
    std::string endpoint = snap.meta.value("token_endpoint", std::string());
    HttpRequest request = basicRequest("POST", endpoint);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Endpoint and host name come from the same snapshot and thus belong to the same server.
    request.headers.emplace_back("Host", snap.server.sso);
    request.body = formEncode(values);
    HttpResponse response = httpPerform(request);
    // Stricter than for other requests: anything but 200 is refused, as only that answer is taken
    // to carry tokens.
    if (response.status != 200) throw APIException(endpoint, response.status, decodeBody(response));
    return response;
}

EsiAccess::AuthResult EsiAccess::auth(const std::string& code) {
    // The exchange and the checks share this snapshot and the client identifier below, so the
    // token is checked against the keys of the server that issued it.
    const Snapshot snap = readySnapshot();
    const std::string clientID = client_id();
    HttpResponse response = tokenCall(
        {{"grant_type", "authorization_code"}, {"code", code}, {"client_id", clientID}, {"code_verifier", codeVerifier()}},
        snap);
    nlohmann::json tokens = readJson(response.body);
    // An answer without an access token passes empty text on, which fails as "Not enough
    // segments".
    nlohmann::json claims = validateWith(tokens.value("access_token", std::string()), snap, clientID);
    return {std::move(tokens), std::move(claims)};
}

nlohmann::json EsiAccess::refresh(morvast::SsoCharacter& character) { return refreshWith(character, readySnapshot()); }

nlohmann::json EsiAccess::refreshWith(morvast::SsoCharacter& character, const Snapshot& snap) {
    // Checked before anything is sent: with no readable refresh token only a new login helps.
    auto refreshToken = character.refreshToken();
    if (!refreshToken || refreshToken->empty())
        throw GenericSsoError("The stored refresh token of " + character.characterName +
                              " cannot be read; please log in with the character again");
    const std::string clientID = client_id();
    HttpResponse response = tokenCall(
        {{"grant_type", "refresh_token"}, {"refresh_token", *refreshToken}, {"client_id", clientID}}, snap);
    nlohmann::json tokens = readJson(response.body);
    // A refreshed token is held to the same checks as the first one.
    validateWith(tokens.value("access_token", std::string()), snap, clientID);
    // Comes after the checks, so a rejected token leaves the character unchanged. Only the object
    // is updated here; startTokenValidation, for one, saves it afterwards.
    update_token(character, tokens);
    return tokens;
}

void EsiAccess::update_token(morvast::SsoCharacter& character, const nlohmann::json& tokenResponse) {
    character.setAccessToken(tokenResponse.value("access_token", std::string()));
    // A lifetime that is missing or not a number is passed on as 0.
    long long expiresIn = 0;
    if (auto found = tokenResponse.find("expires_in"); found != tokenResponse.end() && found->is_number())
        expiresIn = found->get<long long>();
    character.setExpiresIn(expiresIn);
    // An answer may leave out the refresh token; the character then keeps the one it has.
    if (auto found = tokenResponse.find("refresh_token"); found != tokenResponse.end() && found->is_string())
        character.setRefreshToken(found->get<std::string>());
}

nlohmann::json EsiAccess::validate_eve_jwt(const std::string& token) const {
    // Does not read the server first. If its key set has not been read yet, the check fails with
    // the key set error.
    return validateWith(token, snapshot(), client_id());
}

// Checks the form, the algorithm, the key and the signature in that order, and looks at expiry,
// issuer and audience only once the signature holds. It returns the claims or throws, so a caller
// cannot receive unverified ones.
nlohmann::json EsiAccess::validateWith(const std::string& token, const Snapshot& snap, const std::string& clientID) const {
    if (!snap.jwks.is_object() || !snap.jwks.contains("keys") || !snap.jwks["keys"].is_array())
        throw GenericSsoError(fmt::format("Something went wrong when retrieving the JWK set. The returned payload did "
                                          "not have the expected key {}. \nPayload returned from the SSO looks like: {}",
                                          "keys", snap.jwks.dump()));
    // Throws in both cases, so the lines after a call can rely on the tested condition, such as
    // dereferencing the decoded segments.
    auto fail = [](const JwtFailure& failure) {
        if (failure.expired) throw GenericSsoError("The JWT token has expired: " + failure.reason);
        throw GenericSsoError("The JWT signature was invalid: " + failure.reason);
    };

    const auto firstDot = token.find('.');
    const auto secondDot = firstDot == std::string::npos ? std::string::npos : token.find('.', firstDot + 1);
    // Exactly two dots are required: "a.b" and "a.b.c.d" are both refused.
    if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos)
        fail({false, "Not enough segments"});
    auto headerBytes = base64UrlDecode(token.substr(0, firstDot));
    // In "aa.bbb.cc" the dots are at 2 and 6, so three characters are taken from position 3.
    auto claimBytes = base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    auto signature = base64UrlDecode(token.substr(secondDot + 1));
    if (!headerBytes || !claimBytes || !signature) fail({false, "Invalid segment encoding"});
    nlohmann::json header = readJson(bytesToString(*headerBytes), false);
    nlohmann::json claims = readJson(bytesToString(*claimBytes), false);
    if (!header.is_object() || !claims.is_object()) fail({false, "Invalid header or payload"});

    // Only RS256, whatever the token itself claims.
    if (header.value("alg", std::string()) != "RS256") fail({false, "The specified alg value is not allowed"});

    // The key named by the token's key id, else the first RS256 key of the set.
    const nlohmann::json* key = nullptr;
    const std::string kid = header.contains("kid") && header["kid"].is_string() ? header["kid"].get<std::string>() : "";
    for (const auto& candidate : snap.jwks["keys"]) {
        // A key set can hold keys for several algorithms, and those for others are passed over
        // even if their key id matches.
        if (!candidate.is_object() || candidate.value("alg", std::string()) != "RS256") continue;
        if (!kid.empty() && candidate.value("kid", std::string()) != kid) continue;
        key = &candidate;
        break;
    }
    if (!key) {
        // Without a key id the fault lies with the key set, so this case has its own text instead
        // of calling the token invalid.
        if (kid.empty()) throw GenericSsoError("The sign-on server's key set holds no RS256 key");
        fail({false, "No RS256 key of the key set has the key id " + kid});
    }
    PkeyPtr pkey = rsaPublicKey(*key);
    if (!pkey) fail({false, "The key set's RS256 key cannot be read"});
    // The signature covers the first two segments as they were sent, still encoded and with the
    // dot between them, so the decoded text cannot be used here.
    if (!verifyRs256(pkey.get(), token.substr(0, secondDot), *signature)) fail({false, "Signature verification failed."});

    // The setting switches off only the expiry check, and anything but false or 0 leaves it on.
    // Signature, issuer and audience are checked regardless.
    if (settingTrue(EsiSettings::getInstance().get("enforceJwtExpiration"), true)) {
        auto exp = claims.find("exp");
        if (exp == claims.end() || !exp->is_number()) fail({false, "The token has no expiry (exp)"});
        // There is no leeway: a token whose expiry equals the current second already counts as
        // expired.
        if (static_cast<double>(std::time(nullptr)) >= exp->get<double>()) fail({true, "Signature has expired."});
    }
    const std::string issuer = claims.value("iss", std::string());
    if (issuer != snap.server.sso && issuer != "https://" + snap.server.sso) fail({false, "Invalid issuer"});
    bool audienceOk = false;
    // The audience may be one string or a list. In a list one entry equal to the client identifier
    // is enough, and entries that are not strings are skipped.
    if (auto aud = claims.find("aud"); aud != claims.end()) {
        if (aud->is_string()) audienceOk = aud->get<std::string>() == clientID;
        else if (aud->is_array())
            audienceOk = std::any_of(aud->begin(), aud->end(),
                                     [&](const nlohmann::json& a) { return a.is_string() && a.get<std::string>() == clientID; });
    }
    if (!audienceOk) fail({false, "Invalid audience"});
    return claims;
}

std::pair<std::string, std::string> EsiAccess::get_oauth_header(const std::string& token) {
    return {"Authorization", "Bearer " + token};
}

EsiAccess::Snapshot EsiAccess::selectServerSnapshot(const morvast::SsoCharacter* character) {
    // The server choice and the snapshot of it belong together, whatever other threads choose.
    std::lock_guard choice(selectMutex_);
    // Stays in use when there is no character or when the character's server is not in the
    // configuration.
    ApiServer server = defaultServer();
    if (character) {
        const AppInfo info = appInfo();
        if (const ApiServer* found = findServer(info, character->server)) server = *found;
    }
    // Reads the server's documents on each call, through the cache when there is one. It locks
    // selectMutex_ a second time on this thread.
    init(server);
    return snapshot();
}

HttpResponse EsiAccess::request(const std::string& method, morvast::SsoCharacter* character, std::string_view endpoint,
                                const std::optional<std::string>& body, const std::map<std::string, std::string>& values) {
    // Chosen once and used for both the address and a possible refresh, so the token and the
    // request go to the same server.
    const Snapshot snap = selectServerSnapshot(character);
    HttpRequest request;
    // The endpoint's placeholders are filled from `values`, and the server name is added in lower
    // case: "Serenity" gives "?datasource=serenity".
    const std::string url = "https://" + snap.server.esi + fillEndpoint(endpoint, values) +
                            "?datasource=" + lowercase(snap.server.name);
    request = basicRequest(method, url);
    if (character) {
        if (character->is_token_expired()) {
            esiAccessLog()->info("Refreshing token for {}", character->characterName);
            // Has to come before the header is built, or the request would still carry the expired
            // token. A failed refresh throws, and the request is not sent.
            refreshWith(*character, snap);
        }
        if (auto token = character->accessToken(); token && !token->empty())
            request.headers.push_back(get_oauth_header(*token));
    }
    request.body = body;
    requireEveAccess();
    HttpResponse response = httpPerform(request);
    if (auto warning = response.header("warning")) esiAccessLog()->warn("{} - {}", *warning, url);
    // The body is decoded into the exception, so callers can show the server's own message.
    if (response.status >= 400) throw APIException(url, response.status, decodeBody(response));
    return response;
}

// A null character sends the request without authorisation, to the default server.
HttpResponse EsiAccess::get(morvast::SsoCharacter* character, std::string_view endpoint,
                            const std::map<std::string, std::string>& values) {
    return request("GET", character, endpoint, std::nullopt, values);
}
HttpResponse EsiAccess::post(morvast::SsoCharacter* character, std::string_view endpoint, const std::string& json,
                             const std::map<std::string, std::string>& values) {
    return request("POST", character, endpoint, json, values);
}
HttpResponse EsiAccess::del(morvast::SsoCharacter* character, std::string_view endpoint,
                            const std::map<std::string, std::string>& values) {
    return request("DELETE", character, endpoint, std::nullopt, values);
}

namespace {
std::map<std::string, std::string> characterValues(const morvast::SsoCharacter& character) {
    // This is the game's identifier of the character, not the record identifier that Esi's methods
    // take.
    return {{"character_id", std::to_string(character.characterID)}};
}
}  // namespace

HttpResponse EsiAccess::getSecStatus(morvast::SsoCharacter& character) {
    return get(&character, EsiEndpoints::CHAR, characterValues(character));
}
HttpResponse EsiAccess::getSkills(morvast::SsoCharacter& character) {
    return get(&character, EsiEndpoints::CHAR_SKILLS, characterValues(character));
}
HttpResponse EsiAccess::getFittings(morvast::SsoCharacter& character) {
    return get(&character, EsiEndpoints::CHAR_FITTINGS, characterValues(character));
}
HttpResponse EsiAccess::postFitting(morvast::SsoCharacter& character, const std::string& json_str) {
    return post(&character, EsiEndpoints::CHAR_FITTINGS, json_str, characterValues(character));
}
HttpResponse EsiAccess::delFitting(morvast::SsoCharacter& character, long long fittingID) {
    auto values = characterValues(character);
    // This endpoint has a second placeholder besides the character's.
    values["fitting_id"] = std::to_string(fittingID);
    return del(&character, EsiEndpoints::CHAR_DEL_FIT, values);
}
HttpResponse EsiAccess::getDynamicItem(long long typeID, long long itemID) {
    // Needs no signed-in character, hence the null pointer.
    return get(nullptr, EsiEndpoints::DYNAMIC_ITEM, {{"type_id", std::to_string(typeID)}, {"item_id", std::to_string(itemID)}});
}

}  // namespace altrix::service
