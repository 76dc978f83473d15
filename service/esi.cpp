/*
 * Signs characters in to the game's web API and keeps their records, tokens and fittings reachable
 * by record identifier. A login starts with a login address opened in the browser and comes back
 * either as a request to a local callback server or as pasted text; both ways end in handleLogin,
 * which trades the code for tokens, saves the character and posts an event. Callbacks and token
 * validation run on their own threads, so the server, its threads, the worker and the deleted
 * fittings are guarded by stateMutex_. The singleton pointer has a separate mutex.
 */
#include "service/esi.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/const.h"
#include "service/settings.h"
#include "service/ssoServer.h"
#include "service/uiBridge.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/text.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <chrono>
#include <limits>
#include <regex>
#include <thread>
#include <utility>

namespace altrix::service {

namespace {

auto esiLog() {
    static auto logger = logging::get("service.esi");
    return logger;
}

// Guards the pointer only; the members of the service have their own lock.
std::mutex instanceMutex;
// Never destroyed at exit: the token validation and the callback server may still be running
// on their threads then, and they do not hold up the end of the process.
Esi* instance = nullptr;

// Characters are stored and looked up under this hash, so records made under another hash do not
// show up here.
std::string clientHash() { return appInfo().clientHash; }

}  // namespace

Esi::Esi() = default;

// Destroying a std::thread that is still joinable ends the process, so the current loop and the
// replaced ones are all joined here, while the members their callbacks use still exist.
Esi::~Esi() {
    stopServer();
    // A loop ends at once when stopped, unless its callback is running: that uses this service.
    if (httpdThread_.joinable()) httpdThread_.join();
    for (auto& [server, loop] : stoppedLoops_)
        if (loop.joinable()) loop.join();
    if (validation_) validation_->requestStop();
}

Esi& Esi::getInstance() {
    std::lock_guard lock(instanceMutex);
    // The lock is held during construction, which may read from the network. A second caller waits
    // for that instead of building another service.
    if (!instance) instance = new Esi();
    return *instance;
}

void Esi::resetForTests() {
    // Receives the instance under the lock but is destroyed at the end of the function, after the
    // lock is released, so joining the server loops does not block getInstance.
    std::unique_ptr<Esi> dropped;
    {
        std::lock_guard lock(instanceMutex);
        dropped.reset(std::exchange(instance, nullptr));
    }
    if (dropped && dropped->validation_) {
        dropped->validation_->requestStop();
        // The worker uses the service, so it gets up to five seconds to end before the instance is
        // destroyed.
        dropped->validation_->joinFor(5.0);
    }
}

// ---------------------------------------------------------------- SSO characters

std::vector<std::shared_ptr<morvast::SsoCharacter>> Esi::getSsoCharacters() {
    return morvast::db::getSsoCharacters(clientHash());
}

std::shared_ptr<morvast::SsoCharacter> Esi::getSsoCharacter(int id, const std::optional<std::string>& server) {
    morvast::db::commit();
    // A view into the caller's string, which outlives the query. Left empty, the search is not
    // limited to one server.
    std::optional<std::string_view> on;
    if (server) on = *server;
    return morvast::db::getSsoCharacter(id, clientHash(), on);
}

std::shared_ptr<morvast::SsoCharacter> Esi::getSsoCharacter(const std::string& name,
                                                            const std::optional<std::string>& server) {
    morvast::db::commit();
    std::optional<std::string_view> on;
    if (server) on = *server;
    return morvast::db::getSsoCharacter(std::string_view(name), clientHash(), on);
}

// Turns a missing record into an exception, so the callers can dereference the result without a
// check of their own.
std::shared_ptr<morvast::SsoCharacter> Esi::requireCharacter(int id) {
    auto character = getSsoCharacter(id);
    if (!character) throw GenericSsoError("No SSO character with the identifier " + std::to_string(id));
    return character;
}

void Esi::delSsoCharacter(int id) {
    auto character = getSsoCharacter(id);
    if (!character) {
        // A missing character is only logged here, unlike in requireCharacter, so removing one
        // twice does no harm.
        esiLog()->warn("No SSO character with the identifier {} to remove", id);
        return;
    }
    // Deleting the record also removes its links to the saved characters.
    character->characterIDs.clear();
    morvast::db::remove(character);
    // Posted after the removal, so a listener that reads the characters again no longer finds this
    // one.
    uiBridge()->postSsoEvent("SsoLogout", id);
}

// ---------------------------------------------------------------- fittings and character data

nlohmann::json Esi::getSkills(int id) {
    auto character = requireCharacter(id);
    return readJson(EsiAccess::getSkills(*character).body);
}

nlohmann::json Esi::getSecStatus(int id) {
    auto character = requireCharacter(id);
    return readJson(EsiAccess::getSecStatus(*character).body);
}

nlohmann::json Esi::getFittings(int id) {
    auto character = requireCharacter(id);
    return readJson(EsiAccess::getFittings(*character).body);
}

HttpResponse Esi::postFitting(int id, const std::string& json_str) {
    auto character = requireCharacter(id);
    return EsiAccess::postFitting(*character, json_str);
}

void Esi::delFitting(int id, long long fittingID) {
    auto character = requireCharacter(id);
    EsiAccess::delFitting(*character, fittingID);
    // Taken only after the request has returned, so readers of the set do not wait for the
    // network. A refused deletion throws before this point.
    std::lock_guard lock(stateMutex_);
    fittingsDeleted_.insert(fittingID);
}

std::set<long long> Esi::fittings_deleted() const {
    std::lock_guard lock(stateMutex_);
    // A copy made under the lock, which the caller can walk through while other threads add
    // identifiers.
    return fittingsDeleted_;
}

// ---------------------------------------------------------------- login

void Esi::login() {
    // One copy for the whole flow, so the dialog and the error texts name the same server.
    const ApiServer server = currentServer();
    auto mode = EsiSettings::getInstance().get("loginMode");
    // The callback server is used only when the setting asks for it and the server supports it. A
    // setting that is not a number counts as 0.
    const bool useServer = (mode.is_number() ? mode.get<int>() : 0) == static_cast<int>(EsiLoginMethod::SERVER) &&
                           server.supports_auto_login;
    // A server out of reach is an ordinary condition: told in a box, nothing else happens.
    auto unreachable = [&](const std::exception& e) {
        esiLog()->warn("The sign-on server {} cannot be reached: {}", server.sso, e.what());
        uiBridge()->showError("SSO Error", signOnUnreachableText(server.name));
    };
    try {
        // The login page needs the server's metadata: read before the dialog opens.
        ensureServerRead();
    } catch (const HttpConnectionError& e) {
        return unreachable(e);
    } catch (const HttpStatusError& e) {
        return unreachable(e);
    }
    auto pasted = uiBridge()->showSsoLogin(server.name, useServer);
    // Without pasted text there is nothing left to do here: a login through the callback server is
    // completed by handleServerRequest on that server's thread.
    if (!pasted) return;
    // The failures are told apart for the user: a refused or malformed login shows its own text,
    // an API error goes to the bridge's handler, and connection trouble gets the same box as
    // before the dialog.
    try {
        loginWithText(std::string(trimmed(*pasted)));
    } catch (const GenericSsoError& e) {
        esiLog()->error("{}", e.what());
        uiBridge()->showError("SSO Error", e.what());
    } catch (const APIException& e) {
        esiLog()->warn("{}", e.what());
        uiBridge()->handleApiError(e);
    } catch (const HttpConnectionError& e) {
        unreachable(e);
    } catch (const HttpStatusError& e) {
        unreachable(e);
    }
}

std::string signOnUnreachableText(const std::string& serverName) {
    return "The EVE sign-on server (" + serverName +
           ") cannot be reached. Please check your internet connection and try again.";
}

void Esi::loginWithText(const std::string& text) {
    if (currentServer().name == "Serenity") {
        // The address at which the China redirect page ended.
        static const std::regex code("code=([A-Za-z0-9_-]+)");
        std::smatch match;
        // For an address ending in "?code=ab-1&state=x" the match stops at the ampersand and gives
        // "ab-1". Text without a code is ignored.
        if (std::regex_search(text, match, code)) handleLogin(match[1].str());
        return;
    }
    auto decoded = base64Decode(text);
    // Text that is not Base64 becomes a null value here, so the object check below covers both
    // kinds of bad input with one message.
    nlohmann::json object = decoded ? readJson(*decoded, false) : nlohmann::json();
    if (!object.is_object())
        throw GenericSsoError("The pasted text is not a login token. Please copy the whole token the login page shows.");
    std::map<std::string, std::string> message;
    for (const auto& [name, value] : object.items())
        message[name] = value.is_string() ? value.get<std::string>() : value.dump();
    handleServerRequest(message);
}

std::string Esi::openLoginPage(bool startLocalServer) {
    std::optional<std::string> redirect;
    // Port 0 lets the system pick a free port. The server has to be started before the login
    // address is built, because its real address goes into that address.
    if (startLocalServer) redirect = startServer(0);
    const std::string uri = get_login_uri(redirect);
    if (currentServer().name == "Serenity") {
        uiBridge()->openInBrowser(SSO_LOGOFF_SERENITY);
        // The calling thread sleeps between the two pages, so the logoff page gets a head start on
        // the login page.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    uiBridge()->openInBrowser(uri);
    return uri;
}

std::string Esi::startServer(int port) {
    esiLog()->debug("Starting server");
    {
        std::lock_guard lock(stateMutex_);
        if (httpd_) {
            // Stopping never waits: its loop ends on its own thread, joined once it has.
            httpd_->stop();
            // Server and thread move out together. Assigning a new thread to httpdThread_ while it
            // is still joinable would end the process.
            stoppedLoops_.emplace_back(std::move(httpd_), std::move(httpdThread_));
        }
        std::erase_if(stoppedLoops_, [](auto& entry) {
            // A loop that is still running stays in the list until the next start or the
            // destructor; joining it here would make the caller wait.
            if (!entry.first->finished()) return false;
            if (entry.second.joinable()) entry.second.join();
            return true;
        });
    }
    // The loopback address only: nothing outside this machine can reach the server.
    auto server = std::make_shared<StoppableHTTPServer>("127.0.0.1", port);
    // With port 0 the requested port says nothing, so the address returned below is built from the
    // port actually bound.
    const int bound = server->server_port();
    // Its own thread; the process does not wait for it beyond the service's end.
    std::thread loop([server, setup = logging::bound(), this] {
        // Carries the starting thread's logging setup over to this one. The captured shared
        // pointer keeps the server alive for as long as its loop runs, even after httpd_ has been
        // replaced.
        logging::ScopedBinding binding(setup);
        // The rest of the login, including the token exchange and the database save, therefore
        // runs on the server's thread.
        server->serve([this](const std::map<std::string, std::string>& message) { handleServerRequest(message); });
    });
    {
        std::lock_guard lock(stateMutex_);
        httpd_ = server;
        httpdThread_ = std::move(loop);
    }
    return "http://127.0.0.1:" + std::to_string(bound);
}

// Only asks the loop to end. The server and its thread stay in their members, and the next
// startServer or the destructor takes care of the join.
void Esi::stopServer() {
    esiLog()->debug("Stopping Server");
    std::shared_ptr<StoppableHTTPServer> server;
    {
        std::lock_guard lock(stateMutex_);
        server = httpd_;
    }
    // Called outside the lock, through a copied pointer that keeps the server alive even if
    // another thread replaces it.
    if (server) server->stop();
}

void Esi::handleServerRequest(const std::map<std::string, std::string>& message) {
    if (message.empty()) throw GenericSsoError("Could not parse out querystring parameters.");
    std::string state;
    // Reverses what get_login_uri built: the parameter is Base64 text of a JSON object, whose own
    // "state" member holds the random value. Every failure in here ends in the one message below,
    // so the inner texts are not shown.
    try {
        auto found = message.find("state");
        if (found == message.end()) throw std::runtime_error("no state");
        auto decoded = base64Decode(found->second);
        if (!decoded) throw std::runtime_error("not Base64");
        state = readJson(*decoded).at("state").get<std::string>();
    } catch (const std::exception&) {
        throw GenericSsoError("There was a problem decoding state parameter.");
    }
    // Ties the answer to the latest login address. Each new address replaces the stored state, so
    // an answer to an earlier page is refused.
    if (state != loginState()) {
        esiLog()->warn("OAUTH state mismatch");
        throw GenericSsoError("OAUTH State Mismatch.");
    }
    esiLog()->debug("Handling a sign-on callback");
    auto code = message.find("code");
    handleLogin(code == message.end() ? std::string() : code->second);
}

void Esi::handleLogin(const std::string& code) {
    // Throws when the exchange or the token checks fail, before any record is touched.
    auto [tokens, claims] = auth(code);
    const ApiServer server = currentServer();
    const std::string name = claims.value("name", std::string());
    // Looked up by name and server, so a repeated login renews the existing record, while the same
    // name on another server gets its own.
    auto character = getSsoCharacter(name, server.name);

    const std::string sub = claims.value("sub", std::string());
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at the colons: "a:b:123" gives "a" and "b" here and the remainder "123" after the
    // loop.
    for (std::size_t colon = sub.find(':'); colon != std::string::npos; colon = sub.find(':', from)) {
        parts.push_back(sub.substr(from, colon - from));
        from = colon + 1;
    }
    parts.push_back(sub.substr(from));
    int characterID = 0;
    // At most ten digits keep std::stoll from overflowing. The largest int, 2147483647, has ten
    // digits too, so 9999999999 passes this test and is refused by the range check below.
    bool numeric = parts.size() == 3 && !parts[2].empty() && parts[2].size() <= 10;
    for (char c : numeric ? parts[2] : std::string())
        if (!std::isdigit(static_cast<unsigned char>(c))) numeric = false;
    if (numeric) {
        long long value = std::stoll(parts[2]);
        numeric = value <= std::numeric_limits<int>::max();
        characterID = static_cast<int>(value);
    }
    if (!numeric) throw GenericSsoError("JWT sub does not contain the expected data. Contents: " + sub);

    // An existing record keeps its character identifier; only its tokens are replaced.
    if (!character) character = std::make_shared<morvast::SsoCharacter>(characterID, name, clientHash(), server.name);
    update_token(*character, tokens);
    morvast::db::save(character);
    // Comes after the save, which gives a new record its identifier.
    uiBridge()->postSsoEvent("SsoLogin", character->ID.value_or(0));
}

// ---------------------------------------------------------------- token validation

std::shared_ptr<Worker> Esi::startTokenValidation(std::function<void()> done) {
    esiLog()->debug("Starting ESI token validation thread");
    // The logging setup is captured on the calling thread and bound again inside the worker.
    auto worker = startWorker("EsiTokenValidation", [this, done = std::move(done),
                                                     setup = logging::bound()](std::stop_token stop) {
        logging::ScopedBinding binding(setup);
        try {
            for (const auto& character : getSsoCharacters()) {
                // Looked at between characters only; a refresh already under way is not
                // interrupted.
                if (stop.stop_requested()) break;
                if (!character->is_token_expired()) {
                    esiLog()->debug("Token valid for {}", character->characterName);
                    continue;
                }
                esiLog()->info("Token expired for {}, attempting refresh", character->characterName);
                // Caught for each character, so one failed refresh does not keep the others from
                // being renewed.
                try {
                    // Switches the client to the server this character belongs to, as the list can
                    // hold characters of several servers.
                    refreshWith(*character, selectServerSnapshot(character.get()));
                    // Saved right after each refresh, so a later failure cannot lose tokens
                    // already received.
                    morvast::db::save(character);
                    esiLog()->info("Successfully refreshed token for {}", character->characterName);
                } catch (const HttpConnectionError& e) {
                    // Offline: the token is refreshed when the character is next used.
                    esiLog()->warn("Could not refresh the token for {}: {}", character->characterName, e.what());
                } catch (const HttpStatusError& e) {
                    esiLog()->warn("Could not refresh the token for {}: {}", character->characterName, e.what());
                } catch (const std::exception& e) {
                    esiLog()->error("Failed to refresh token for {}: {}", character->characterName, e.what());
                }
            }
        } catch (const std::exception& e) {
            esiLog()->error("Error validating ESI tokens: {}", e.what());
        }
        // Reached after a stop or an error as well, so the callback means that the run has ended,
        // not that each token was renewed.
        if (done) uiBridge()->callAfter(done);
    });
    std::lock_guard lock(stateMutex_);
    // Kept so that resetForTests and the destructor can ask the worker to stop. A second start
    // replaces the earlier worker here.
    validation_ = worker;
    return worker;
}

}  // namespace altrix::service
