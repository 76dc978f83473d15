/*
 * Sends one HTTP request through libcurl and hands back the answer, or throws HttpConnectionError
 * when no complete answer came. httpPerform makes a new curl handle and a Transfer for the call;
 * while curl_easy_perform blocks, libcurl calls onHeader, onBody and onProgress on the same
 * thread, and they fill that Transfer or end the exchange early. An HTTP error status such as 404
 * is returned like any other answer, not thrown. The CA file and the watcher are shared by the
 * whole process, each under its own mutex, and are read as a request starts, so a later change
 * does not reach it.
 */
#include "service/httpClient.h"

#include "utils/text.h"

#include <curl/curl.h>

#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <memory>
#include <mutex>

namespace altrix::service {

namespace {

std::once_flag curlInitOnce;
std::mutex caMutex;
std::optional<std::filesystem::path> trustedCaFile;
// Held while the watcher runs, not just while it is replaced.
std::mutex watcherMutex;
std::function<void(const HttpRequest&)> requestWatcher;

void initCurl() {
    std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes go through unsigned char because tolower is undefined for negative values, which a plain
// char above 127 may be.
bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Transfer {
    HttpResponse response;
    CURL* curl = nullptr;
    double readTimeout = 30.0;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // -1 matches no real byte count, so the first comparison after connecting counts as activity.
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    bool connected = false;
    // Tells an abort by onProgress for silence from other ends of the transfer.
    bool timedOut = false;
    // Redirects: the status of the answer being read, whether a hop was on https, and the
    // refused target.
    long hopStatus = 0;
    // Stays set once a hop was on https, so later hops are held to https as well.
    bool secure = false;
    bool httpsOnly = false;
    std::optional<std::string> refusedRedirect;
};

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// libcurl takes any return value other than the full byte count as a failure and ends the
// transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->response.body.append(data, size * count);
    transfer->lastActivity = std::chrono::steady_clock::now();
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    transfer->lastActivity = std::chrono::steady_clock::now();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or an interim answer): start the headers afresh.
        transfer->response.headers.clear();
        transfer->response.reason.clear();
        // With "HTTP/1.1 301 Moved Permanently" the blanks are at 8 and 12: atol reads 301 and
        // stops at the second blank, and the reason is "Moved Permanently". Without a second blank
        // the reason stays empty.
        auto first = line.find(' ');
        auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        if (second != std::string::npos) transfer->response.reason = std::string(trimmed(line.substr(second + 1)));
        transfer->hopStatus = first == std::string::npos ? 0 : std::atol(line.c_str() + first + 1);
        char* hop = nullptr;
        if (curl_easy_getinfo(transfer->curl, CURLINFO_EFFECTIVE_URL, &hop) == CURLE_OK && hop &&
            startsWithNoCase(hop, "https:"))
            transfer->secure = true;
        return size * count;
    }
    // The blank line that closes the headers has no colon and is passed over here.
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * count;
    std::string name(trimmed(line.substr(0, colon)));
    std::string value(trimmed(line.substr(colon + 1)));
    // A redirect away from https is refused before it is followed. A target without a scheme
    // stays on the scheme of the answer's own address.
    if (transfer->hopStatus >= 300 && transfer->hopStatus < 400 && equalNoCase(name, "Location") &&
        (transfer->secure || transfer->httpsOnly)) {
        const auto schemeEnd = value.find(':');
        const auto pathStart = value.find_first_of("/?#");
        const bool hasScheme = schemeEnd != std::string::npos && (pathStart == std::string::npos || schemeEnd < pathStart);
        if (hasScheme && !startsWithNoCase(value, "https:")) {
            transfer->refusedRedirect = value;
            return 0;  // ends the transfer
        }
    }
    transfer->response.headers.emplace_back(std::move(name), std::move(value));
    return size * count;
}

// The read time-out: no byte in either direction for longer than allowed once connected
// (connecting has a time-out of its own).
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    // libcurl also calls this while nothing arrives, which is what lets silence be noticed. A
    // non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    auto* transfer = static_cast<Transfer*>(user);
    auto now = std::chrono::steady_clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONNECT_TIME_T, &connected);
    // The connect time reads zero until the connection stands. The first call that sees it also
    // just restarts the clock, so time spent connecting is not charged to the read time-out.
    if (connected == 0 || !transfer->connected) {
        transfer->connected = connected != 0;
        transfer->lastActivity = now;
        return 0;
    }
    if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
        transfer->lastDown = downloaded;
        transfer->lastUp = uploaded;
        transfer->lastActivity = now;
    }
    // onHeader and onBody renew lastActivity too. With a limit of 30 seconds, 30.5 seconds of
    // silence ends the transfer.
    if (std::chrono::duration<double>(now - transfer->lastActivity).count() > transfer->readTimeout) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Rounds to the nearest millisecond, so 2.5 gives 2500. Zero or less becomes 1, because libcurl
// reads a connect time-out of 0 as its own long default.
long millis(double seconds) { return seconds <= 0 ? 1L : static_cast<long>(seconds * 1000.0 + 0.5); }

}  // namespace

// The first match wins; repeated headers are kept as separate entries in `headers`.
std::optional<std::string> HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalNoCase(key, name)) return value;
    return std::nullopt;
}

std::string httpLibraryVersion() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return std::string("libcurl ") + (info && info->version ? info->version : LIBCURL_VERSION);
}

void watchHttpRequests(std::function<void(const HttpRequest&)> watcher) {
    std::lock_guard lock(watcherMutex);
    requestWatcher = std::move(watcher);
}

void setTrustedCaFile(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(caMutex);
    trustedCaFile = std::move(file);
}

// Works byte by byte, so "/" (0x2F) becomes "%2F" and a UTF-8 letter of two bytes becomes two
// escapes.
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& values) {
    // Form encoding: as percentEncode, but a blank is "+".
    auto encode = [](const std::string& text) {
        std::string out;
        std::size_t from = 0;
        // "a b&c" has its blank at 1: "a+" is written, then the rest from 2 as "b%26c". A real "+"
        // turns into "%2B" and so stays distinct from a blank.
        for (std::size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', from)) {
            out += percentEncode(text.substr(from, blank - from)) + "+";
            from = blank + 1;
        }
        return out + percentEncode(text.substr(from));
    };
    std::string body;
    for (const auto& [name, value] : values) {
        if (!body.empty()) body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

HttpResponse httpPerform(const HttpRequest& request) {
    {
        // The watcher runs under this lock before anything is sent, so it must not call
        // httpPerform or watchHttpRequests itself: that would lock the same mutex twice.
        std::lock_guard lock(watcherMutex);
        if (requestWatcher) requestWatcher(request);
    }
    initCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw HttpConnectionError("The HTTP client could not be set up", false);
    CURL* c = curl.get();

    Transfer transfer;
    transfer.curl = c;
    transfer.readTimeout = request.readTimeout;
    transfer.httpsOnly = request.httpsOnly;
    const bool startsSecure = startsWithNoCase(request.url, "https:");
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    // A request that starts on http may move up to https; from then on onHeader refuses the way
    // back.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.httpsOnly || startsSecure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        // libcurl copies the path, so the lock is needed only while the option is set. Clearing
        // CAPATH keeps the default certificate directory from being used beside the given file.
        std::lock_guard lock(caMutex);
        if (trustedCaFile) {
            curl_easy_setopt(c, CURLOPT_CAINFO, trustedCaFile->c_str());
            curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        }
    }
    // An empty proxy turns off the environment's proxy too.
    curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, millis(request.connectTimeout));
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only with this switched off; without it the read
    // time-out would not work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // Appending may return a new head, so ownership is released and taken again. libcurl does not
    // copy the list, which must outlive the transfer.
    auto addHeader = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (equalNoCase(name, "Content-Type")) hasContentType = true;
        addHeader(name + ": " + value);
    }
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // The explicit size lets the body hold zero bytes. libcurl keeps only the pointer, so
        // request.body must stay unchanged until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        // The body goes as given: no content type of the library's own, no interim answer.
        if (!hasContentType) addHeader("Content-Type:");
        // A name with nothing after the colon makes libcurl leave that header out instead of
        // sending it empty.
        addHeader("Expect:");
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.httpsOnly && !startsSecure)
        throw HttpConnectionError("Only https may be used for " + request.url, false);
    CURLcode code = curl_easy_perform(c);
    // Checked before the code, since the 0 returned by onHeader comes back as a plain write error
    // that would hide the cause.
    if (transfer.refusedRedirect)
        throw HttpConnectionError("A redirect away from https was refused (" + request.url + ")", false);
    if (code != CURLE_OK) {
        // A time-out has two sources: libcurl's own connect limit and the abort by onProgress.
        bool timedOut = code == CURLE_OPERATION_TIMEDOUT || (code == CURLE_ABORTED_BY_CALLBACK && transfer.timedOut);
        std::string message = timedOut ? "Timed out" : curl_easy_strerror(code);
        if (!timedOut && errorText[0]) message += std::string(": ") + errorText;
        message += " (" + request.url + ")";
        throw HttpConnectionError(message, timedOut);
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    // After redirects this is the last address. The text belongs to the curl handle, so it is
    // copied before the handle is freed.
    transfer.response.url = effective ? effective : request.url;
    return std::move(transfer.response);
}

}  // namespace altrix::service
