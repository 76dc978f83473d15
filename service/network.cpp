/*
 * Sends HTTP requests and turns failures into the exception types nested in Network. The get and
 * post methods only assemble the method, address and body; both end in send, which checks access,
 * adds the user agent, proxy and time-outs, performs the request and sorts the outcome. The single
 * instance holds no data, so what varies comes from the options and the settings read at each
 * call.
 */
#include "service/network.h"

#include "service/appInfo.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace altrix::service {

namespace {

auto networkLog() {
    static auto logger = logging::get("service.network");
    return logger;
}

constexpr const char* kAccessText = "Access not enabled - please enable in Preferences > Network";

// The failure text of an error status: "404 Client Error: Not Found for url: ...".
std::string statusText(const HttpResponse& response, const std::string& url) {
    // Called only for a status of 400 or above, so anything below 500 is a client error.
    std::string kind = response.status >= 500 ? "Server Error" : "Client Error";
    return std::to_string(response.status) + " " + kind + ": " + response.reason + " for url: " + url;
}

}  // namespace

std::string currentProxyAddress() {
    auto proxies = NetworkSettings::getInstance().getProxySettingsInRequestsFormat();
    auto found = proxies.find("https");
    return found == proxies.end() ? std::string() : found->second;
}

Network& Network::getInstance() {
    static Network instance;
    return instance;
}

std::string Network::userAgent() {
    return "altrix " + appInfo().version + " (" + httpLibraryVersion() + ")";
}

// Repeats a name once per value: "u" with a = 1, 2 becomes "u?a=1&a=2", and "u?x=0" becomes
// "u?x=0&a=1&a=2". A name without values adds nothing.
std::string Network::withQuery(const std::string& url, const Options& options) {
    std::vector<std::pair<std::string, std::string>> flat;
    for (const auto& [name, values] : options.params)
        for (const auto& value : values) flat.emplace_back(name, value);
    if (flat.empty()) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + formEncode(flat);
}

HttpResponse Network::get(const std::string& url, int type, const Options& options) const {
    HttpRequest request;
    request.method = "GET";
    request.url = withQuery(url, options);
    return send(std::move(request), type, options);
}

HttpResponse Network::post(const std::string& url, int type, const nlohmann::json& jsonData,
                           const Options& options) const {
    HttpRequest request;
    request.method = "POST";
    request.url = withQuery(url, options);
    request.body = jsonData.dump();
    request.headers.emplace_back("Content-Type", "application/json");
    return send(std::move(request), type, options);
}

HttpResponse Network::send(HttpRequest request, int type, const Options& options) const {
    // Read afresh for every request, so that a change in the preferences counts at once.
    const int access = NetworkSettings::getInstance().getAccess();
    // Both the general switch and the bit for this type must be set. With access 5 (1 + 4), PRICES
    // (4) passes, while UPDATE (8) is refused because 5 & 8 is 0.
    if (!(access & ENABLED) || !(access & type)) {
        networkLog()->warn(kAccessText);
        throw Error(kAccessText);
    }

    request.headers.emplace_back("User-Agent", userAgent());
    request.proxy = currentProxyAddress();
    const double timeout = options.timeout.value_or(kDefaultTimeout);
    // The same limit is set for connecting and for reading, so a whole call can last longer than
    // this value.
    request.connectTimeout = timeout;
    request.readTimeout = timeout;

    HttpResponse response;
    try {
        response = httpPerform(request);
    } catch (const HttpConnectionError& e) {
        // A time-out gets its own type, which a handler for Error does not catch.
        if (e.timedOut()) throw TimeoutError();
        throw Error(e.what());
    }

    if (response.status >= 400) {
        const std::string text = statusText(response, request.url);
        networkLog()->warn("HTTPError:");
        networkLog()->warn(text);
        // The specific statuses are tested first; what remains, such as 429, becomes an Error
        // carrying the status text.
        if (response.status == 404) throw RequestError();
        if (response.status == 403) throw AuthenticationError();
        if (response.status >= 500) throw ServerError();
        throw Error(text);
    }
    return response;
}

}  // namespace altrix::service
