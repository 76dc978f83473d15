#pragma once
// One HTTP exchange over libcurl, shared by the network service and the web API client: the
// request as a plain record, the answer with its status, reason, headers and body, and one
// error type for every failure below HTTP (name resolution, refused connection, proxy, TLS,
// time-out). TLS peers are always verified.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace altrix::service {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    long status = 0;
    std::string reason;
    // In the order received; names as the server wrote them.
    HttpHeaders headers;
    std::string body;
    // The address that answered (after redirects).
    std::string url;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    // Sent as it stands when present (POST and the like).
    std::optional<std::string> body;
    // "scheme://[user:password@]host:port", user and password percent-encoded; empty: no proxy,
    // whatever the environment says.
    std::string proxy;
    // Seconds allowed to connect, and to wait for each piece of the answer.
    double connectTimeout = 30.0;
    double readTimeout = 30.0;
    // Only https, for the request and every redirect: what it carries (tokens, codes, secrets)
    // never goes in clear. Without it a plain http address may be asked, but a redirect never
    // leaves https once a request is on it.
    bool httpsOnly = false;
};

// A failure below HTTP. `timedOut` tells a connect or read time-out from the rest.
class HttpConnectionError : public std::runtime_error {
public:
    HttpConnectionError(const std::string& message, bool timedOut)
        : std::runtime_error(message), timedOut_(timedOut) {}
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

// Sends the request and returns whatever status the server answered, following redirects;
// throws HttpConnectionError when no answer arrives, and when a redirect would go from https to
// plain http (or, for an https-only request, anywhere but https), before anything is sent
// there. Safe to call from several threads at once.
HttpResponse httpPerform(const HttpRequest& request);

// Shows every request to `watcher` as httpPerform takes it, before anything is sent (tests see
// the time-outs and addresses a caller asked for); none: no watcher. Set while no request runs.
void watchHttpRequests(std::function<void(const HttpRequest&)> watcher);

// The client library's name and version, such as "libcurl 7.88.1".
std::string httpLibraryVersion();

// Certificate authorities to trust in place of the system's (a PEM file); none restores the
// system's. Verification itself is never turned off.
void setTrustedCaFile(std::optional<std::filesystem::path> file);

// `text` with every byte but unreserved characters (letters, digits, "-", ".", "_", "~")
// written as %XX.
std::string percentEncode(const std::string& text);
// Query parameters in order, form-encoded ("+" for blanks), joined by "&".
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace altrix::service
