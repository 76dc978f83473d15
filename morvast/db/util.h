#pragma once
// Helpers shared by both databases' connections.

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>

struct sqlite3;

namespace morvast::db {

// Registers the SQL function `regexp(pattern, text)` behind the REGEXP operator:
// a case-insensitive search for the pattern anywhere in the text. A pattern that does
// not compile, one whose match grows too costly, and a null text all answer false.
void registerRegexp(sqlite3* connection);

// A connection's stop switch. Once `interrupted` is set, or the calling thread's query
// deadline has passed, a running statement on the connection fails as interrupted and a wait
// for another connection's lock (up to `busyMilliseconds`) gives up.
struct InterruptSwitch {
    std::atomic<bool> interrupted{false};
    int busyMilliseconds = 0;
};

// Installs the switch's checks on the connection; the switch must outlive the connection.
void installInterruptCheck(sqlite3* connection, const InterruptSwitch* control);

// Whether a statement is still prepared on the connection (one is running or about to).
bool hasOpenStatement(sqlite3* connection);

// The clock the query deadlines are counted in; none (null): the steady clock. A test sets a
// clock of its own while no deadline lives.
using DeadlineClock = std::chrono::steady_clock::time_point (*)();
void setDeadlineClock(DeadlineClock clock);

// While it lives, the queries of the calling thread stop as interrupted once the time is up.
// Deadlines nest: the earlier one holds.
class QueryDeadline {
public:
    explicit QueryDeadline(std::chrono::steady_clock::duration limit);
    ~QueryDeadline();
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;
    bool expired() const;

private:
    std::chrono::steady_clock::time_point deadline_;
    std::optional<std::chrono::steady_clock::time_point> outer_;
};

// Whether the error is a statement stopped by an interrupt or a deadline.
bool isInterrupted(const std::exception& error);

}  // namespace morvast::db
