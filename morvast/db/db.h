#pragma once
// The data layer: both SQLite databases, the sessions through which records are read
// and written, and the saved-data lock.
//
// Game data is read through one session per thread, each with its own read-only
// connection and its own identity maps. Saved data goes through one shared session,
// guarded by the re-entrant `sd_lock()`, with a unit of work: records added to it are
// written by `flush`, made durable by `commit`, and a failed flush or commit rolls the
// session back and passes the error on.

#include "morvast/db/util.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <any>
#include <chrono>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvast::db {

// Raised for refused changes of read-only data.
struct ReadOnlyException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raised when the game database cannot be opened.
struct GameDatabaseMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// State kept per session, one object of each kind (identity maps, memos, look-up caches),
// created on first use.
class SessionState {
public:
    template <class State>
    State& state() {
        auto& slot = states_[std::type_index(typeid(State))];
        if (!slot.has_value()) slot.emplace<std::shared_ptr<State>>(std::make_shared<State>());
        return *std::any_cast<std::shared_ptr<State>&>(slot);
    }

private:
    std::unordered_map<std::type_index, std::any> states_;
};

// One thread's view of the game database.
class GameDataSession : public SessionState {
public:
    explicit GameDataSession(const std::string& path);
    SQLite::Database& db() { return db_; }
    // From now on statements on this connection fail as interrupted.
    void interrupt() { stop_.interrupted = true; }

private:
    InterruptSwitch stop_;
    SQLite::Database db_;
};

// A statement of the program's own SQL, prepared once per saved-data connection and used again
// by every later writer of the same SQL: handed out reset with no values bound, and reset when
// the lease ends. The same SQL leased twice at once gives the second user a statement of its
// own. Used under `sd_lock()`; on any other connection each lease prepares its own statement.
class ReusedStatement {
public:
    ReusedStatement(ReusedStatement&& other) noexcept;
    ReusedStatement& operator=(ReusedStatement&&) = delete;
    ReusedStatement(const ReusedStatement&) = delete;
    ~ReusedStatement();
    SQLite::Statement& operator*() const { return *statement_; }
    SQLite::Statement* operator->() const { return statement_; }

private:
    friend class SavedDataSession;
    friend ReusedStatement reusedStatement(SQLite::Database& db, const std::string& sql);
    ReusedStatement(SQLite::Statement* statement, bool* leased) : statement_(statement), leased_(leased) {}
    explicit ReusedStatement(std::unique_ptr<SQLite::Statement> owned);

    SQLite::Statement* statement_ = nullptr;
    bool* leased_ = nullptr;
    std::unique_ptr<SQLite::Statement> owned_;
};
ReusedStatement reusedStatement(SQLite::Database& db, const std::string& sql);

// A saved record that the unit of work can write or delete.
class SavedRecord {
public:
    SavedRecord() = default;
    // A copy is a record of its own, with a life of its own.
    SavedRecord(const SavedRecord&) {}
    SavedRecord& operator=(const SavedRecord&) { return *this; }
    virtual ~SavedRecord() = default;
    // Writes the record's current state (insert or update) inside the open transaction.
    virtual void flushTo(SQLite::Database& db) = 0;
    // Deletes the record (and what it owns) inside the open transaction.
    virtual void deleteFrom(SQLite::Database& db) = 0;
    // Called once a write of the record has failed and everything it changed is restored.
    virtual void writeFailed() {}
    // Expires with the record: memory restored after a rollback is restored only in records
    // that still exist.
    std::weak_ptr<const void> lifetime() const { return alive_; }

private:
    std::shared_ptr<const void> alive_ = std::make_shared<char>('\0');
};

// The one saved-data session, shared by all threads under `sd_lock()`; its session state
// (the look-ups' record caches) is used under `sd_lock()` too.
//
// The unit of work is one for the whole program: `flush` and `commit` write every record
// added or marked deleted, by whichever thread, and every tracked record that changed.
//
// Memory follows the file. What a write records in memory as written (identifiers given by
// an insert, stamps, the member sets and rows remembered as stored, identifiers cleared by a
// delete) is registered with `onRollback` and restored when the transaction does not commit.
// Each record is written inside a savepoint of its own: a record whose write fails is rolled
// back alone (its memory restored, the error logged once), the others are written and
// committed all the same, and the caller gets the error afterwards. A record that failed is
// taken off the queue; a tracked one stays tracked. When the commit itself fails, all memory
// is restored and its writes are queued again, to be written once by the next flush or
// commit; its deletes are given up (`failedLastTime`), never carried out by a later save.
class SavedDataSession : public SessionState {
public:
    explicit SavedDataSession(const std::string& path, bool readOnly = false);
    bool readOnly() const { return readOnly_; }
    // Whether what is saved through the session reaches a file: neither opened read-only nor
    // kept in memory (from the start, or since its folder was found moved or replaced).
    bool savesToFile() const { return !readOnly_ && !inMemory_; }
    SQLite::Database& db() { return db_; }
    // From now on statements on this connection fail as interrupted.
    void interrupt() { stop_.interrupted = true; }

    // Queues a record to be written; it is no longer to be deleted.
    void add(std::shared_ptr<SavedRecord> record);
    // Writes a new record at once into the open transaction (beginning one) and keeps nothing
    // of it in memory: no restores for a rollback, no remembered rows or members, no tracking.
    // For the records of a large import, each let go once written: a rollback of the
    // transaction takes them all away, and one loaded later is remembered by its load. A failed
    // write passes to the caller, who rolls the transaction back.
    void writeUnkept(const std::shared_ptr<SavedRecord>& record);
    // False while writeUnkept writes: what a write would record in memory is not recorded.
    bool keepsWrittenMemory() const { return keepsWrittenMemory_; }
    // Queues a record to be deleted; it is no longer to be written.
    void markDeleted(std::shared_ptr<SavedRecord> record);
    // A record loaded or stored: every flush writes it, for as long as something else holds it,
    // when `changed` (if given) says it has changed. Tracking belongs to no thread.
    void track(const std::shared_ptr<SavedRecord>& record, std::function<bool(SavedRecord&)> changed = {});
    void untrack(const SavedRecord& record);
    bool tracked(const SavedRecord& record) const;
    void flush();
    void commit();
    // Rolls the open transaction back, restores memory and drops everything pending.
    void rollback();
    // Whether any work is not yet committed.
    bool hasPendingWork() const;
    // Whether the record's own write or delete failed in the last flush or commit (a failed
    // commit leaves its writes pending; its deletes count as failed).
    bool failedLastTime(const SavedRecord& record) const { return lastFailed_.count(&record) > 0; }
    bool inTransaction() const { return inTransaction_; }
    // Counts the transactions rolled back so far; rows written before the last rollback may
    // be gone.
    std::uint64_t rollbackCount() const { return rollbacks_; }

    // The kept statement of the SQL on this connection (see ReusedStatement).
    ReusedStatement statement(const std::string& sql);

    // Restores memory of the session itself (remembered rows) if the open transaction, or the
    // savepoint of the record being written, rolls back. Nothing is registered outside a
    // transaction, nor while writeUnkept writes.
    void onRollback(std::function<void()> restore);
    // The same for memory of a record: skipped when the record no longer exists.
    void onRollback(const SavedRecord& owner, std::function<void()> restore);

private:
    struct Tracked {
        std::weak_ptr<SavedRecord> record;
        std::function<bool(SavedRecord&)> changed;
    };
    struct Restore {
        bool owned = false;
        std::weak_ptr<const void> owner;
        std::function<void()> restore;
    };
    void begin();
    // Where the folder of the saved-data file was moved or replaced during the session (see
    // utils/heldFolder.h), the connection's saved data is taken into memory, as it stands, before
    // anything more is written: nothing reaches a file after that, and the session goes on.
    void keepInMemoryIfFolderLost();
    // Writes what is pending into the open transaction; the first failure of a record is
    // returned after every other record was written.
    std::exception_ptr writePending();
    // Restores memory registered after `mark`, newest first.
    void restoreTo(std::size_t mark);
    // Rolls the transaction back and restores memory; `requeue` queues what it held again.
    void abandon(bool requeue);

    InterruptSwitch stop_;
    SQLite::Database db_;
    bool readOnly_;
    std::vector<std::shared_ptr<SavedRecord>> writes_, deletes_;
    std::vector<std::shared_ptr<SavedRecord>> flushedWrites_, flushedDeletes_;  // in the open transaction
    std::unordered_map<const SavedRecord*, Tracked> tracked_;
    std::vector<Restore> restores_;
    std::unordered_set<const SavedRecord*> lastFailed_;
    bool inTransaction_ = false;
    bool keepsWrittenMemory_ = true;
    bool inMemory_ = false;  // taken into memory: no folder to check any more
    std::uint64_t rollbacks_ = 0;
    // Declared after the connection: finalized before it closes.
    struct Kept {
        std::unique_ptr<SQLite::Statement> statement;
        bool leased = false;
    };
    std::unordered_map<std::string, Kept> statements_;
};

// Table definitions of one database; `createAll` creates every table that does not exist yet.
class SchemaMeta {
public:
    // `ddl` is one or more CREATE ... IF NOT EXISTS statements.
    void addTable(std::string name, std::string ddl);
    void createAll(SQLite::Database& db) const;
    std::vector<std::string> tableNames() const;

private:
    std::vector<std::pair<std::string, std::string>> tables_;
};

SchemaMeta& gamedata_meta();
SchemaMeta& saveddata_meta();

// Opens the data layer once (later calls do nothing): logs the connections, opens the game
// database read-only (GameDatabaseMissing when it cannot), reads its version into the engine
// configuration, and opens the saved-data database. Paths come from the engine configuration.
void open();
bool isOpen();
// Counts the game-data loads so far (each `open` is one); what is derived from the game data
// once per load compares it with the count it was derived at.
std::uint64_t gameDataLoadCount();
// Makes every statement running on the data layer's connections, and every one started on
// them later, fail as interrupted until the data layer is closed. Shut-down calls it before it
// stops the workers, so a worker busy with a long query ends at once.
void interrupt();
// Closes the data layer: running statements are interrupted and each connection is closed
// once its statements have ended, waiting at most `wait` in all. A connection still in use
// after that is left open (and logged), never closed under a running statement.
void close(std::chrono::milliseconds wait = std::chrono::seconds(1));
// Lets go of the data layer without closing anything: the process ends while a worker that may
// still use its connection runs on, and no connection may be closed under it.
void leaveOpenAtExit();
// Closes everything, so that tests can open other databases in the same process.
void closeForTests();

// The calling thread's game-data session, created on first use.
GameDataSession& get_gamedata_session();
// The session of the thread that opened the data layer.
GameDataSession& gamedata_session();

SavedDataSession& saveddata_session();

// Restores `field` of `owner` to its present value if the open transaction (or the savepoint
// of the record being written) rolls back. Used under `sd_lock()` by the records' writers.
template <class T>
void keepUntilCommit(const SavedRecord& owner, T& field) {
    auto& session = saveddata_session();
    if (!session.inTransaction()) return;
    session.onRollback(owner, [&field, before = field]() mutable { field = std::move(before); });
}
// Reopens the saved-data session on the file at `path` read-only (a file of a newer release
// must never be written); writes through the session then fail instead of changing the file.
void reopenSavedDataReadOnly(const std::string& path);
// Reopens the saved-data session on an empty database kept in memory (the engine
// configuration's saved-data connection then names it): nothing saved through the session
// reaches a file.
void reopenSavedDataInMemory();
std::recursive_mutex& sd_lock();

// The unit-of-work operations on the saved-data session, each under `sd_lock()`.
void add(std::shared_ptr<SavedRecord> record);
void save(std::shared_ptr<SavedRecord> record);    // add, then commit
void remove(std::shared_ptr<SavedRecord> record);  // delete, then commit at once
void flush();
void commit();
void rollback();  // logs "Session rollback triggered." first

// Hooks run by `remove` after a record is deleted (the saved-data result cache drops it).
void onRemoved(std::function<void(const SavedRecord&)> hook);

}  // namespace morvast::db
