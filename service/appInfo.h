#pragma once
// What the services need to know of the running program that only start-up can tell: its
// version, the installation's client hash and the game servers of the configuration. Start-up
// fills it once; tests fill it with their own values.

#include <string>
#include <vector>

namespace altrix::service {

// The China sign-on service's log-off page, opened before its login page.
inline constexpr const char* SSO_LOGOFF_SERENITY = "https://login.evepc.163.com/account/logoff";

// One game server: its name, the hosts of its sign-on server and web API, the application's
// client identifier and redirect address registered there, and whether a login can complete
// through the local callback server.
struct ApiServer {
    std::string name;
    std::string sso;
    std::string esi;
    std::string client_id;
    std::string callback;
    bool supports_auto_login = false;
};

struct AppInfo {
    std::string version;
    std::string clientHash;
    // "Tranquility" then "Serenity".
    std::vector<ApiServer> servers;
};

void setAppInfo(AppInfo info);
// A copy of what start-up set (empty before).
AppInfo appInfo();
// The server of that name, or none.
const ApiServer* findServer(const AppInfo& info, const std::string& name);

}  // namespace altrix::service
