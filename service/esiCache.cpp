/*
 * Keeps answers of the web API in an SQLite table keyed by URL, so that an answer still fresh
 * needs no request. A read goes through get, which looks the URL up, calls the given fetch when
 * the row is absent or expired, and stores a 200 answer for as long as its headers allow. Expired
 * rows stay in the table, because they are the fallback when a later fetch throws or meets a
 * server error. The mutex guards the database calls in get but is not held during the fetch.
 */
#include "service/esiCache.h"

#include "utils/atomicFile.h"

#include "utils/logging.h"
#include "utils/regularFile.h"
#include "utils/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <chrono>
#include <ctime>

namespace altrix::service {

namespace {

auto esiCacheLog() {
    static auto logger = logging::get("service.esiCache");
    return logger;
}

constexpr long long kDefaultLifetime = 24 * 60 * 60;

// Wall-clock time rather than a steady clock, since expiry times are stored in the file and
// compared again in later runs.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as seconds since the epoch.
std::optional<double> httpDate(const std::string& text) {
    std::tm tm{};
    if (!strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &tm)) return std::nullopt;
    // The zone text after the seconds is not parsed; timegm reads the fields as UTC, where mktime
    // would shift them by the local offset.
    return static_cast<double>(timegm(&tm));
}

}  // namespace

namespace {
// The cache is the player's alone: made owner-only before SQLite opens it (its journals take
// the file's mode).
std::string ownFile(const std::filesystem::path& file) {
    createOwnFile(file);
    return file.string();
}

// The cache's file, or a cache in memory for this run when the file cannot be opened (a save
// folder that cannot be written, without the file yet) or is not to be used.
std::unique_ptr<SQLite::Database> openCache(const std::filesystem::path& file) {
    if (const auto why = EsiResponseCache::unusable(file)) {
        esiCacheLog()->warn("{}", *why);
        return std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }
    try {
        return std::make_unique<SQLite::Database>(ownFile(file), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    } catch (const SQLite::Exception& e) {
        esiCacheLog()->warn("Cannot open the web API cache {} ({}): it is kept in memory for this run", file.string(), e.what());
        return std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }
}
}  // namespace

std::optional<std::string> EsiResponseCache::unusable(const std::filesystem::path& file) {
    // SQLite keeps its journal, write-ahead log and shared memory beside the database under these
    // suffixes, so one unusable companion rules out the whole cache. The empty suffix is the
    // database itself, the only one checked with examineFile.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::filesystem::path path = file.string() + suffix;
        if (const auto found = *suffix ? examineUnfollowed(path) : examineFile(path); found.unusable())
            return "The web API cache (" + path.string() + ") cannot be used: " + found.why() +
                   ". It is left unchanged, and altrix keeps the web API's answers in memory for this session; " +
                   (found.othersMayChange() ? othersFileAdvice(found, path, Begins::Clause) : "move it away") +
                   " to have them kept again.";
    }
    return std::nullopt;
}

EsiResponseCache::EsiResponseCache(const std::filesystem::path& file) : db_(openCache(file)) {
    // Milliseconds to wait for a lock held by another connection before a statement fails as busy.
    db_->setBusyTimeout(2000);
    db_->exec("CREATE TABLE IF NOT EXISTS responses (url TEXT PRIMARY KEY, status INTEGER NOT NULL, "
              "body BLOB NOT NULL, expires REAL NOT NULL)");
}

EsiResponseCache::~EsiResponseCache() = default;

// Seconds an answer may be kept, 0 meaning that it is not stored. Cache-Control is consulted
// first, then Expires, and the default applies only when neither settles it.
long long EsiResponseCache::lifetime(const HttpResponse& response) {
    if (auto control = response.header("Cache-Control")) {
        const std::string value = lowercase(*control);
        if (value.find("no-store") != std::string::npos || value.find("no-cache") != std::string::npos) return 0;
        if (auto at = value.find("max-age="); at != std::string::npos) {
            try {
                // Skips the 8 characters of "max-age=": in "public, max-age=300" the match is at
                // 8, so the number is read from 16 and gives 300. Parsing stops at the first
                // non-digit, and text without a number throws and yields 0.
                return std::max(0LL, std::stoll(value.substr(at + 8)));
            } catch (const std::exception&) {
                return 0;
            }
        }
    }
    if (auto expires = response.header("Expires")) {
        auto when = httpDate(*expires);
        if (!when) return 0;
        std::optional<double> date;
        if (auto sent = response.header("Date")) date = httpDate(*sent);
        // Measured from the server's own Date when it can be read, so a wrong local clock does not
        // distort the lifetime: Expires 12:10:00 with Date 12:00:00 gives 600. A past Expires
        // gives 0.
        return std::max(0LL, static_cast<long long>(*when - date.value_or(nowSeconds())));
    }
    return kDefaultLifetime;
}

// Returns expired rows too; the caller judges freshness and must hold the mutex.
std::optional<EsiResponseCache::Entry> EsiResponseCache::lookUp(const std::string& url) {
    SQLite::Statement query(*db_, "SELECT status, body, expires FROM responses WHERE url = ?");
    query.bind(1, url);
    if (!query.executeStep()) return std::nullopt;
    Entry entry;
    entry.response.status = query.getColumn(0).getInt64();
    entry.response.body = query.getColumn(1).getString();
    entry.response.url = url;
    entry.expires = query.getColumn(2).getDouble();
    return entry;
}

void EsiResponseCache::store(const std::string& url, const HttpResponse& response, double expires) {
    SQLite::Statement insert(*db_, "INSERT OR REPLACE INTO responses (url, status, body, expires) VALUES (?, ?, ?, ?)");
    insert.bind(1, url);
    insert.bind(2, static_cast<int64_t>(response.status));
    // Bound as a blob with an explicit length, so zero bytes in the body survive.
    insert.bind(3, response.body.data(), static_cast<int>(response.body.size()));
    insert.bind(4, expires);
    insert.exec();
}

HttpResponse EsiResponseCache::get(const std::string& url, const std::function<HttpResponse()>& fetch) {
    std::optional<Entry> cached;
    {
        std::lock_guard lock(mutex_);
        cached = lookUp(url);
    }
    if (cached && cached->expires > nowSeconds()) return cached->response;
    HttpResponse response;
    try {
        response = fetch();
    } catch (const std::exception& e) {
        // With no row to fall back on, the fetch's own exception reaches the caller.
        if (!cached) throw;
        esiCacheLog()->warn("Serving the stale cached answer of {}: {}", url, e.what());
        return cached->response;
    }
    if (response.status == 200) {
        if (long long keep = lifetime(response); keep > 0) {
            // Locked again only now, so a slow request does not block other URLs. Two threads
            // missing the same URL may both fetch it, and the later store replaces the earlier
            // row.
            std::lock_guard lock(mutex_);
            // An answer the cache cannot keep (its folder moved or replaced, a full disk) is
            // still the answer.
            try {
                store(url, response, nowSeconds() + static_cast<double>(keep));
            } catch (const SQLite::Exception& e) {
                esiCacheLog()->warn("The answer of {} is not kept in the web API cache: {}", url, e.what());
            }
        }
    } else if (response.status >= 500 && cached) {
        esiCacheLog()->warn("Serving the stale cached answer of {}: status {}", url, response.status);
        return cached->response;
    }
    return response;
}

}  // namespace altrix::service
