#include "morvast/db/util.h"

#include <boost/regex.hpp>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace morvast::db {
namespace {

// The last pattern compiled on this connection, so a query that tests every row
// compiles its pattern once.
struct RegexCache {
    std::optional<std::string> pattern;
    std::optional<boost::regex> compiled;  // empty when the pattern does not compile
};

void regexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    auto* cache = static_cast<RegexCache*>(sqlite3_user_data(context));
    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!pattern || !text) {
        sqlite3_result_int(context, 0);
        return;
    }
    try {
        if (cache->pattern != pattern) {
            cache->pattern = pattern;
            cache->compiled.reset();
            try {
                cache->compiled.emplace(*cache->pattern, boost::regex::perl | boost::regex::icase);
            } catch (const boost::regex_error&) {
            }
        }
        bool found = cache->compiled && boost::regex_search(text, *cache->compiled);
        sqlite3_result_int(context, found ? 1 : 0);
    } catch (...) {
        // Boost.Regex throws when a match exceeds its complexity limit: that matches nothing.
        sqlite3_result_int(context, 0);
    }
}

}  // namespace

void registerRegexp(sqlite3* connection) {
    sqlite3_create_function_v2(
        connection, "regexp", 2, SQLITE_UTF8, new RegexCache, regexpFunction, nullptr, nullptr,
        [](void* p) { delete static_cast<RegexCache*>(p); });
}

}  // namespace morvast::db
