#pragma once
// The response cache of the web API client's metadata and key-set reads: an SQLite file in
// the save folder. An answer lives one day unless the server's caching headers say otherwise;
// when refreshing an expired entry fails, the stale entry is served.

#include "service/httpClient.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace altrix::service {

inline constexpr const char* ESI_CACHE_NAME = "esi_cache";

class EsiResponseCache {
public:
    // Opens (creating when missing) the cache file; when it cannot be opened the cache is kept in
    // memory for this run.
    explicit EsiResponseCache(const std::filesystem::path& file);
    ~EsiResponseCache();

    // A fresh cached answer of `url`, else the answer of `fetch` (kept when it is a 200 that
    // may be kept), else, when `fetch` fails, a stale cached answer; rethrows without one.
    HttpResponse get(const std::string& url, const std::function<HttpResponse()>& fetch);

    // How long an answer with these headers may be kept, in seconds (0: not at all).
    static long long lifetime(const HttpResponse& response);

    // What keeps the cache file `file` from being used, for the player (which file, why, what
    // to do): SQLite would fail on what is no file there, and wait for good on a pipe; another
    // user's link is not followed, nor is any link at a journal's name (SQLite keeps its
    // journals beside the file). None when the file and its journals are files or missing.
    // Such a cache is left alone and kept in memory for the run.
    static std::optional<std::string> unusable(const std::filesystem::path& file);

private:
    struct Entry {
        HttpResponse response;
        double expires = 0;
    };
    std::optional<Entry> lookUp(const std::string& url);
    void store(const std::string& url, const HttpResponse& response, double expires);

    std::unique_ptr<SQLite::Database> db_;
    std::mutex mutex_;
};

}  // namespace altrix::service
