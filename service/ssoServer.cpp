#include "service/ssoServer.h"

#include "service/esiAccess.h"
#include "utils/logging.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace altrix::service {

namespace {
auto log() {
    static auto logger = logging::get("service.ssoServer");
    return logger;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A form-encoded text: "+" is a blank, %XX a byte.
std::string formDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query of a request target as a mapping; empty values dropped, repeated names joined by ";".
std::map<std::string, std::string> queryParameters(const std::string& target) {
    std::map<std::string, std::string> params;
    auto question = target.find('?');
    if (question == std::string::npos) return params;
    std::string query = target.substr(question + 1);
    if (auto hash = query.find('#'); hash != std::string::npos) query.erase(hash);
    std::size_t from = 0;
    while (from <= query.size()) {
        auto amp = query.find('&', from);
        std::string pair = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        auto eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string name = formDecode(pair.substr(0, eq));
            std::string value = formDecode(pair.substr(eq + 1));
            if (!value.empty()) {
                auto [at, added] = params.emplace(name, value);
                if (!added) at->second += ";" + value;
            }
        }
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return params;
}
// Runs the requests one at a time. When the loop has been idle for its interval it looks at
// the stop flag: a stop that came while the loop was still starting, before the HTTP server
// counted itself running, is not seen there, and would otherwise leave the loop running for
// good (and whoever waits for it waiting for ever).
class OneAtATime : public httplib::ThreadPool {
public:
    OneAtATime(const std::atomic<bool>& run, httplib::Server& server) : ThreadPool(1), run_(run), server_(server) {}
    void on_idle() override {
        if (!run_) server_.stop();
    }

private:
    const std::atomic<bool>& run_;
    httplib::Server& server_;
};
}  // namespace

StoppableHTTPServer::StoppableHTTPServer(const std::string& host, int port)
    : server_(std::make_unique<httplib::Server>()), host_(host) {
    auto& server = *server_;
    // One request per connection, each read with a time-out; the loop looks at its stop flag
    // at least once a second.
    server.set_keep_alive_max_count(1);
    server.set_keep_alive_timeout(kReadTimeout);
    server.set_read_timeout(kReadTimeout, 0);
    server.set_write_timeout(kReadTimeout, 0);
    server.set_idle_interval(1, 0);
    server.set_payload_max_length(64 * 1024);
    // One request at a time, as they arrive.
    server.new_task_queue = [this] { return new OneAtATime(run_, *server_); };

    server.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/favicon.ico") {
            // A browser's icon request is no callback.
            response.status = 404;
            return;
        }
        logging::ScopedBinding binding(logSetup_);
        const auto params = queryParameters(request.target);
        try {
            if (callback_) callback_(params);
            log()->info("Successfully logged into EVE.");
            response.status = 200;
            stop();
        } catch (const GenericSsoError& e) {
            log()->error("Error logging into EVE");
            log()->error(e.what());
            response.status = 400;
            response.set_content(e.what(), "text/plain; charset=utf-8");
        } catch (const APIException& e) {
            log()->error("Error logging into EVE");
            log()->error(e.what());
            response.status = 400;
            response.set_content(e.what(), "text/plain; charset=utf-8");
        } catch (const std::exception& e) {
            // The details stay in the log.
            log()->error("Error logging into EVE");
            log()->error(e.what());
            response.status = 500;
        }
    });
    auto notImplemented = [](const httplib::Request&, httplib::Response& response) { response.status = 501; };
    server.Post(".*", notImplemented);
    server.Put(".*", notImplemented);
    server.Patch(".*", notImplemented);
    server.Delete(".*", notImplemented);

    if (port == 0) {
        port_ = server.bind_to_any_port(host);
    } else {
        port_ = server.bind_to_port(host, port) ? port : -1;
    }
    if (port_ <= 0) throw std::runtime_error("The sign-on callback server cannot listen on " + host);
}

StoppableHTTPServer::~StoppableHTTPServer() { stop(); }

void StoppableHTTPServer::serve(Callback callback) {
    callback_ = std::move(callback);
    logSetup_ = logging::bound();
    if (run_) server_->listen_after_bind();
}

void StoppableHTTPServer::stop() {
    if (run_.exchange(false)) log()->warn("Setting altrix server to stop.");
    server_->stop();
}

}  // namespace altrix::service
