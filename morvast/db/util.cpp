#include "morvast/db/util.h"

#include "utils/text.h"

#include <boost/regex.hpp>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace morvast::db {
namespace {

// Patterns and names are matched as wide characters under a UTF-8 locale, so that `\w` and
// the case-blind comparison cover the letters of every script, not only ASCII.
using WideRegex = boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>>;

std::wstring wide(std::string_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters hold every code point");
    const std::u32string characters = altrix::utf32(text);
    return {characters.begin(), characters.end()};
}

// The last pattern compiled on this connection, so a query that tests every row
// compiles its pattern once.
struct RegexCache {
    std::optional<std::string> pattern;
    std::optional<WideRegex> compiled;  // empty when the pattern does not compile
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
                WideRegex compiled;
                compiled.imbue(altrix::unicodeLocale());
                compiled.assign(wide(*cache->pattern), boost::regex::perl | boost::regex::icase);
                cache->compiled.emplace(std::move(compiled));
            } catch (const boost::regex_error&) {
            }
        }
        bool found = cache->compiled && boost::regex_search(wide(text), *cache->compiled);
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
