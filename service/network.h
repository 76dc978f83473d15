#pragma once
// The network service: the HTTP client through which the price sources and the update check
// reach the internet. Every request is checked against the access switches of the network
// settings (read afresh each time), carries the program's user agent and the configured proxy,
// has a connect and read time-out, verifies TLS peers, and fails with one of five error kinds.

#include "service/httpClient.h"

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::service {

class Network {
public:
    // Bits of the network settings' `access` value.
    static constexpr int ENABLED = 1;
    static constexpr int EVE = 2;
    static constexpr int PRICES = 4;
    static constexpr int UPDATE = 8;

    // The five failure kinds. None derives from another, so a handler of one sees no other.
    // Access not enabled, an error status not listed below, or any other failure.
    class Error : public std::exception {
    public:
        explicit Error(std::string message) : message_(std::move(message)) {}
        const std::string& message() const { return message_; }
        const char* what() const noexcept override { return message_.c_str(); }

    private:
        std::string message_;
    };
    // The server answered 404.
    class RequestError : public std::exception {
    public:
        const char* what() const noexcept override { return "RequestError"; }
    };
    // The server answered 403.
    class AuthenticationError : public std::exception {
    public:
        const char* what() const noexcept override { return "AuthenticationError"; }
    };
    // The server answered 500 or above.
    class ServerError : public std::exception {
    public:
        const char* what() const noexcept override { return "ServerError"; }
    };
    // Connecting or reading timed out.
    class TimeoutError : public std::exception {
    public:
        const char* what() const noexcept override { return "TimeoutError"; }
    };

    // What a caller may add to a request.
    struct Options {
        // Query parameters in order; a name with several values is sent once per value.
        std::vector<std::pair<std::string, std::vector<std::string>>> params;
        // Seconds allowed to connect and for each read; none: kDefaultTimeout.
        std::optional<double> timeout;

        Options& param(std::string name, std::string value) {
            params.emplace_back(std::move(name), std::vector<std::string>{std::move(value)});
            return *this;
        }
        Options& param(std::string name, std::vector<std::string> values) {
            params.emplace_back(std::move(name), std::move(values));
            return *this;
        }
        Options& withTimeout(double seconds) {
            timeout = seconds;
            return *this;
        }
    };
    static constexpr double kDefaultTimeout = 30.0;

    static Network& getInstance();

    // An HTTP GET of `url` (with the options' query parameters) when access of `type` is
    // enabled; the answer when its status is below 400, else one of the error kinds.
    HttpResponse get(const std::string& url, int type, const Options& options = {}) const;
    // The same as a POST of `jsonData` written as JSON, content type "application/json".
    HttpResponse post(const std::string& url, int type, const nlohmann::json& jsonData,
                      const Options& options = {}) const;

    // "altrix <version> (<client library> <version>)".
    static std::string userAgent();
    // `url` with the options' query parameters appended.
    static std::string withQuery(const std::string& url, const Options& options);

private:
    Network() = default;
    HttpResponse send(HttpRequest request, int type, const Options& options) const;
};

// The proxy address that the network settings resolve now, in the form HttpRequest takes
// (credentials percent-encoded); empty without a proxy.
std::string currentProxyAddress();

}  // namespace altrix::service
