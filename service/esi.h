#pragma once
// The web API service: the one client of the game's web API for signed-in characters. Adds
// to the client the login flow (callback server or pasted token), the SSO characters of this
// installation, the fittings saved on the game server, the skills and security status read
// for the character service, and the refresh of expired tokens at start-up.

#include "service/esiAccess.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace altrix {
class Worker;
}

namespace altrix::service {

class StoppableHTTPServer;

// What the player reads when the sign-on server of `serverName` cannot be reached.
std::string signOnUnreachableText(const std::string& serverName);

class Esi : public EsiAccess {
public:
    // The one service, created on first use; creation reads the default server's metadata and
    // key set, and when that fails (no network) the service is made all the same: what needs
    // the server reads it again then, and fails as the read fails.
    static Esi& getInstance();
    // Drops the instance (stopping its callback server and validation worker), for tests.
    static void resetForTests();
    ~Esi() override;

    // Starts the background refresh of expired tokens; `done` runs on the main thread at its end.
    std::shared_ptr<Worker> startTokenValidation(std::function<void()> done = {});

    // This installation's SSO characters.
    std::vector<std::shared_ptr<morvast::SsoCharacter>> getSsoCharacters();
    // By record identifier or by character name, optionally on one server; commits first.
    std::shared_ptr<morvast::SsoCharacter> getSsoCharacter(int id, const std::optional<std::string>& server = {});
    std::shared_ptr<morvast::SsoCharacter> getSsoCharacter(const std::string& name,
                                                           const std::optional<std::string>& server = {});
    // Unlinks the SSO character from every saved character, deletes it, posts "SsoLogout".
    void delSsoCharacter(int id);

    using EsiAccess::delFitting;
    using EsiAccess::getFittings;
    using EsiAccess::getSecStatus;
    using EsiAccess::getSkills;
    using EsiAccess::postFitting;
    // For the SSO character with record identifier `id`: the decoded answers.
    nlohmann::json getSkills(int id);
    nlohmann::json getSecStatus(int id);
    nlohmann::json getFittings(int id);
    HttpResponse postFitting(int id, const std::string& json_str);
    // Deletes on the game server; the identifier joins fittings_deleted once that succeeded.
    void delFitting(int id, long long fittingID);
    std::set<long long> fittings_deleted() const;

    // The login dialog flow. A sign-on server out of reach, a refused sign-on and a pasted text
    // that is no token are told in an error box; the dialog does not open while the server
    // cannot be read.
    void login();
    // What the sign-on dialog runs as it opens: starts the callback server when told to, and
    // opens the login address in the browser. Returns the login address.
    std::string openLoginPage(bool startLocalServer);
    // Starts the callback server; returns its address.
    std::string startServer(int port);
    void stopServer();
    // Completes a login from the callback's query parameters.
    void handleServerRequest(const std::map<std::string, std::string>& message);
    // Completes a login from an authorisation code.
    void handleLogin(const std::string& code);

private:
    Esi();
    std::shared_ptr<morvast::SsoCharacter> requireCharacter(int id);
    void loginWithText(const std::string& text);

    mutable std::mutex stateMutex_;
    std::shared_ptr<StoppableHTTPServer> httpd_;
    std::thread httpdThread_;
    // Loops of servers already told to stop, joined once they have ended (the main thread never
    // waits for one) and at the latest by the service's end.
    std::vector<std::pair<std::shared_ptr<StoppableHTTPServer>, std::thread>> stoppedLoops_;
    std::set<long long> fittingsDeleted_;
    std::shared_ptr<Worker> validation_;
};

}  // namespace altrix::service
