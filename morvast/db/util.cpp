#include "morvast/db/util.h"

#include "utils/text.h"

#include <SQLiteCpp/Exception.h>
#include <boost/regex.hpp>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <thread>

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

using Clock = std::chrono::steady_clock;

thread_local std::optional<Clock::time_point> queryDeadline;
std::atomic<DeadlineClock> deadlineClock{nullptr};

Clock::time_point deadlineNow() {
    const DeadlineClock clock = deadlineClock.load(std::memory_order_relaxed);
    return clock ? clock() : Clock::now();
}

bool stopRequested(const InterruptSwitch& control) {
    if (control.interrupted.load(std::memory_order_relaxed)) return true;
    return queryDeadline && deadlineNow() >= *queryDeadline;
}

// Called every few hundred virtual-machine steps of a running statement; non-zero stops it.
int progressCheck(void* control) { return stopRequested(*static_cast<const InterruptSwitch*>(control)) ? 1 : 0; }

// Waits for another connection's lock in short steps, giving up when stopped or out of time.
int busyCheck(void* arg, int count) {
    constexpr int kStepMilliseconds = 5;
    const auto& control = *static_cast<const InterruptSwitch*>(arg);
    if (stopRequested(control) || count * kStepMilliseconds >= control.busyMilliseconds) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
    return 1;
}

}  // namespace

void installInterruptCheck(sqlite3* connection, const InterruptSwitch* control) {
    constexpr int kStepsBetweenChecks = 200;
    void* arg = const_cast<InterruptSwitch*>(control);
    sqlite3_progress_handler(connection, kStepsBetweenChecks, progressCheck, arg);
    if (control->busyMilliseconds > 0) sqlite3_busy_handler(connection, busyCheck, arg);
}

bool hasOpenStatement(sqlite3* connection) { return sqlite3_next_stmt(connection, nullptr) != nullptr; }

void setDeadlineClock(DeadlineClock clock) { deadlineClock.store(clock); }

QueryDeadline::QueryDeadline(Clock::duration limit) : deadline_(deadlineNow() + limit), outer_(queryDeadline) {
    if (!queryDeadline || deadline_ < *queryDeadline) queryDeadline = deadline_;
}

QueryDeadline::~QueryDeadline() { queryDeadline = outer_; }

bool QueryDeadline::expired() const { return deadlineNow() >= deadline_; }

bool isInterrupted(const std::exception& error) {
    auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    return sqlite && sqlite->getErrorCode() == SQLITE_INTERRUPT;
}

void registerRegexp(sqlite3* connection) {
    sqlite3_create_function_v2(
        connection, "regexp", 2, SQLITE_UTF8, new RegexCache, regexpFunction, nullptr, nullptr,
        [](void* p) { delete static_cast<RegexCache*>(p); });
}

}  // namespace morvast::db
