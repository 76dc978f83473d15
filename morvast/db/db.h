#pragma once
// The data layer: both SQLite databases, the sessions through which records are read
// and written, and the saved-data lock.
//
// Game data is read through one session per thread, each with its own read-only
// connection and its own identity maps. Saved data goes through one shared session,
// guarded by the re-entrant `sd_lock()`, with a unit of work: records added to it are
// written by `flush`, made durable by `commit`, and a failed flush or commit rolls the
// session back and passes the error on.

#include <SQLiteCpp/Database.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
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

private:
    SQLite::Database db_;
};

// A saved record that the unit of work can write or delete.
class SavedRecord {
public:
    virtual ~SavedRecord() = default;
    // Writes the record's current state (insert or update) inside the open transaction.
    virtual void flushTo(SQLite::Database& db) = 0;
    // Deletes the record (and what it owns) inside the open transaction.
    virtual void deleteFrom(SQLite::Database& db) = 0;
};

// The one saved-data session, shared by all threads under `sd_lock()`; its session state
// (the look-ups' record caches) is used under `sd_lock()` too.
//
// Pending work is kept per thread: `flush` and `commit` write the calling thread's records
// (and the loaded records it tracks), and a failed flush or commit throws away only the
// calling thread's work. What other threads had already flushed into the open transaction
// is queued for them again, so their next flush writes it anew.
class SavedDataSession : public SessionState {
public:
    explicit SavedDataSession(const std::string& path, bool readOnly = false);
    bool readOnly() const { return readOnly_; }
    SQLite::Database& db() { return db_; }

    void add(std::shared_ptr<SavedRecord> record);
    void markDeleted(std::shared_ptr<SavedRecord> record);
    // A record loaded from the database: the flushes of the thread that last tracked it write
    // it for as long as something else holds it, when `changed` (if given) says it has changed.
    // Tracking a record again from another thread hands it over to that thread.
    void track(const std::shared_ptr<SavedRecord>& record, std::function<bool(SavedRecord&)> changed = {});
    void flush();
    void commit();
    void rollback();
    // Whether the calling thread has work not yet committed.
    bool hasPendingWork() const;
    // Counts the transactions rolled back so far; rows written before the last rollback may
    // be gone.
    std::uint64_t rollbackCount() const { return rollbacks_; }

private:
    struct Pending {
        std::vector<std::shared_ptr<SavedRecord>> writes;
        std::vector<std::shared_ptr<SavedRecord>> deletes;
        std::vector<std::shared_ptr<SavedRecord>> flushedWrites;  // written into the open transaction
    };
    struct Tracked {
        std::weak_ptr<SavedRecord> record;
        std::function<bool(SavedRecord&)> changed;
        std::thread::id thread;
    };
    Pending& mine();
    void begin();
    // Rolls the transaction back; the calling thread's work is dropped, other threads' flushed
    // work is queued again.
    void abandon();

    SQLite::Database db_;
    bool readOnly_;
    std::unordered_map<std::thread::id, Pending> pending_;
    std::unordered_map<const SavedRecord*, Tracked> tracked_;
    bool inTransaction_ = false;
    std::uint64_t rollbacks_ = 0;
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
// Closes everything, so that tests can open other databases in the same process.
void closeForTests();

// The calling thread's game-data session, created on first use.
GameDataSession& get_gamedata_session();
// The session of the thread that opened the data layer.
GameDataSession& gamedata_session();

SavedDataSession& saveddata_session();
// Reopens the saved-data file read-only (a file of a newer release must never be written);
// writes through the session then fail instead of changing the file.
void reopenSavedDataReadOnly();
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
