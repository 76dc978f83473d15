#include "morvast/db/db.h"

#include "morvast/attributeTable.h"
#include "morvast/config.h"
#include "morvast/db/util.h"
#include "morvast/db/heldFolderFiles.h"
#include "morvast/db/writeFailures.h"
#include "utils/heldFolder.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string_view>
#include <thread>

namespace morvast::db {
namespace {

auto dbLog() {
    static auto logger = altrix::logging::get("morvast.db");
    return logger;
}

struct DataLayer {
    std::string gamePath;
    std::thread::id openingThread;
    std::mutex sessionsMutex;
    std::map<std::thread::id, std::unique_ptr<GameDataSession>> gameSessions;
    std::unique_ptr<SavedDataSession> savedSession;
    bool interrupted = false;  // sessions opened from now on start interrupted
};

std::vector<std::function<void(const SavedRecord&)>>& removedHooks() {
    static std::vector<std::function<void(const SavedRecord&)>> hooks;
    return hooks;
}

std::recursive_mutex savedLock;
// The listeners told of failed writes, and the last failure they were told of.
std::mutex failureMutex;
std::vector<std::function<void(std::exception_ptr)>> failureListeners;
std::exception_ptr lastFailure;
// The system's error behind the failure being reported (errno of a failed read, write or open of
// a file), as SQLite kept it at the failure; 0 when there is none. Set under `savedLock`.
int failureSystemError = 0;
int lastFailureSystemError = 0;
std::mutex openMutex;
// Counts the game-data loads (opens) of the process.
std::atomic<std::uint64_t> gameDataLoads{0};
std::unique_ptr<DataLayer> layer;

DataLayer& opened() {
    if (!layer) throw std::logic_error("the data layer is not open");
    return *layer;
}

void readGameDataVersion(GameDataSession& session) {
    try {
        auto read = [&](const char* field) {
            SQLite::Statement q(session.db(), "SELECT field_value FROM metadata WHERE field_name LIKE ?");
            q.bind(1, field);
            if (!q.executeStep()) throw std::runtime_error(std::string("no metadata row ") + field);
            return q.getColumn(0).getString();
        };
        config::gamedata_version = read("client_build");
        config::gamedata_date = read("dump_time");
    } catch (const std::exception& e) {
        dbLog()->warn("Missing gamedata version.");
        dbLog()->critical(e.what());
        config::gamedata_version.clear();
        config::gamedata_date.clear();
    }
}

}  // namespace

GameDataSession::GameDataSession(const std::string& path) try
    : db_(path, SQLite::OPEN_READONLY) {
    registerRegexp(db_.getHandle());
    installInterruptCheck(db_.getHandle(), &stop_);
} catch (const SQLite::Exception& e) {
    throw GameDatabaseMissing("The game database " + path + " cannot be opened (" + e.what() +
                              "). Build it from the game-data dumps first (see the README).");
}

SavedDataSession::SavedDataSession(const std::string& path, bool readOnly)
    : db_(path, readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE), readOnly_(readOnly) {
    stop_.busyMilliseconds = 5000;
    installInterruptCheck(db_.getHandle(), &stop_);
    // A database kept in memory from the start has no file name.
    const char* file = sqlite3_db_filename(db_.getHandle(), "main");
    inMemory_ = !file || !*file;
}

namespace {

bool holds(const std::vector<std::shared_ptr<SavedRecord>>& list, const SavedRecord* record) {
    return std::any_of(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; });
}

void putOnce(std::vector<std::shared_ptr<SavedRecord>>& list, std::shared_ptr<SavedRecord> record) {
    if (!holds(list, record.get())) list.push_back(std::move(record));
}

// Puts `earlier` in front of `list`, skipping records that `list` already holds.
void requeue(std::vector<std::shared_ptr<SavedRecord>>& list, std::vector<std::shared_ptr<SavedRecord>> earlier) {
    std::erase_if(earlier, [&](const auto& record) { return holds(list, record.get()); });
    list.insert(list.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Deletes that will not be carried out: they count as failed.
void giveUp(std::unordered_set<const SavedRecord*>& failed, const std::vector<std::shared_ptr<SavedRecord>>& deletes) {
    for (const auto& record : deletes) {
        failed.insert(record.get());
        record->writeFailed();
    }
}

// The system's error behind the SQLite error being handled, taken at once: SQLite keeps it for
// failures of file access only (an I/O error, a file that cannot be opened), until the next one.
int systemErrorOfCurrent(sqlite3* handle) {
    try {
        throw;
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        // A failed read or write of the file itself: its own record of the error, taken at the
        // failed call (the error SQLite keeps for the connection may be a later call's).
        int fileError = 0;
        if (code == SQLITE_IOERR &&
            sqlite3_file_control(handle, "main", SQLITE_FCNTL_LAST_ERRNO, &fileError) == SQLITE_OK && fileError != 0)
            return fileError;
        if (code == SQLITE_IOERR || code == SQLITE_CANTOPEN) return sqlite3_system_errno(handle);
    } catch (...) {
    }
    return 0;
}

// Tells the listeners of a failed flush or commit, or (null) of a commit that worked.
void reportFailure(std::exception_ptr failure) {
    std::vector<std::function<void(std::exception_ptr)>> listeners;
    {
        std::lock_guard lock(failureMutex);
        if (failureListeners.empty() && !failure) return;
        if (failure) {
            lastFailure = failure;
            lastFailureSystemError = std::exchange(failureSystemError, 0);
        }
        listeners = failureListeners;
    }
    for (const auto& listener : listeners) {
        try {
            listener(failure);
        } catch (const std::exception& e) {
            dbLog()->error("Reporting a failed write failed: {}", e.what());
        }
    }
}

}  // namespace

ReusedStatement::ReusedStatement(std::unique_ptr<SQLite::Statement> owned)
    : statement_(owned.get()), owned_(std::move(owned)) {}

ReusedStatement::ReusedStatement(ReusedStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      leased_(std::exchange(other.leased_, nullptr)),
      owned_(std::move(other.owned_)) {}

ReusedStatement::~ReusedStatement() {
    if (!statement_ || owned_) return;
    // Reset, so that it holds no read of the database between uses; the bindings go with it.
    statement_->tryReset();
    try {
        statement_->clearBindings();
    } catch (const SQLite::Exception&) {
        // Clearing cannot fail; should it, the next user binds every value anyway.
    }
    if (leased_) *leased_ = false;
}

ReusedStatement SavedDataSession::statement(const std::string& sql) {
    auto& kept = statements_[sql];
    if (kept.leased) return ReusedStatement(std::make_unique<SQLite::Statement>(db_, sql));
    if (!kept.statement) kept.statement = std::make_unique<SQLite::Statement>(db_, sql);
    kept.leased = true;
    return ReusedStatement(kept.statement.get(), &kept.leased);
}

ReusedStatement reusedStatement(SQLite::Database& db, const std::string& sql) {
    if (layer && layer->savedSession && &layer->savedSession->db() == &db) return layer->savedSession->statement(sql);
    return ReusedStatement(std::make_unique<SQLite::Statement>(db, sql));
}

void SavedDataSession::add(std::shared_ptr<SavedRecord> record) {
    std::erase(deletes_, record);
    putOnce(writes_, std::move(record));
}

void SavedDataSession::writeUnkept(const std::shared_ptr<SavedRecord>& record) {
    try {
        begin();
        keepsWrittenMemory_ = false;
        record->flushTo(db_);
        keepsWrittenMemory_ = true;
    } catch (...) {
        keepsWrittenMemory_ = true;
        failureSystemError = systemErrorOfCurrent(db_.getHandle());
        dbLog()->error("Writing a saved record failed: {}", describe(std::current_exception()));
        reportFailure(std::current_exception());
        throw;
    }
}

void SavedDataSession::markDeleted(std::shared_ptr<SavedRecord> record) {
    std::erase(writes_, record);
    putOnce(deletes_, std::move(record));
}

void SavedDataSession::track(const std::shared_ptr<SavedRecord>& record, std::function<bool(SavedRecord&)> changed) {
    auto& entry = tracked_[record.get()];
    if (entry.record.lock() != record) entry = {record, std::move(changed)};
}

void SavedDataSession::untrack(const SavedRecord& record) { tracked_.erase(&record); }

bool SavedDataSession::tracked(const SavedRecord& record) const {
    auto it = tracked_.find(&record);
    return it != tracked_.end() && !it->second.record.expired();
}

bool SavedDataSession::hasPendingWork() const { return !writes_.empty() || !deletes_.empty() || inTransaction_; }

void SavedDataSession::onRollback(std::function<void()> restore) {
    if (inTransaction_ && keepsWrittenMemory_) restores_.push_back({false, {}, std::move(restore)});
}

void SavedDataSession::onRollback(const SavedRecord& owner, std::function<void()> restore) {
    if (inTransaction_ && keepsWrittenMemory_) restores_.push_back({true, owner.lifetime(), std::move(restore)});
}

void SavedDataSession::restoreTo(std::size_t mark) {
    while (restores_.size() > mark) {
        auto entry = std::move(restores_.back());
        restores_.pop_back();
        if (entry.owned && entry.owner.expired()) continue;
        try {
            entry.restore();
        } catch (const std::exception& e) {
            dbLog()->error("Restoring memory after a rollback failed: {}", e.what());
        }
    }
}

void SavedDataSession::keepInMemoryIfFolderLost() {
    if (inMemory_ || readOnly_) return;
    sqlite3* handle = db_.getHandle();
    // Copied: SQLite frees its own name of the file once the connection works on the copy.
    const char* name = sqlite3_db_filename(handle, "main");
    if (!name || !*name) {
        inMemory_ = true;
        return;
    }
    const std::string file = name;
    if (altrix::heldFolder::admits(std::string_view(file))) return;
    // A folder that cannot be looked at now is no move: nothing is written, and the next write
    // looks again.
    if (!altrix::heldFolder::lost()) {
        const auto failure = altrix::heldFolder::lookFailure();
        throw SQLite::Exception("The saved data is not written: " +
                                    (failure ? altrix::heldFolder::describe(*failure) : std::string("its folder cannot be looked at")),
                                SQLITE_CANTOPEN);
    }
    // Read through the file SQLite holds open (its journal at that name is no longer looked
    // for), then the same connection works on the copy: its statements and what the session
    // tracks stay as they are.
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(handle, "main", &size, 0);
    if (!bytes) throw SQLite::Exception("The saved data could not be taken into memory", SQLITE_NOMEM);
    const int result = sqlite3_deserialize(handle, "main", bytes, size, size,
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (result != SQLITE_OK) throw SQLite::Exception(handle, result);
    inMemory_ = true;
    dbLog()->error("The folder of the saved data {} was moved or replaced: the saved data is kept in memory", file);
    config::saveddata_connectionstring = ":memory:";
}

void SavedDataSession::begin() {
    if (!inTransaction_) {
        keepInMemoryIfFolderLost();
        db_.exec("BEGIN");
        inTransaction_ = true;
    }
}

std::exception_ptr SavedDataSession::writePending() {
    lastFailed_.clear();
    auto writes = std::exchange(writes_, {});
    auto deletes = std::exchange(deletes_, {});
    const std::size_t queued = writes.size();
    // Tracked records that changed, unless they are to be deleted.
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        auto record = it->second.record.lock();
        if (!record) {
            it = tracked_.erase(it);
            continue;
        }
        if (!holds(writes, record.get()) && !holds(deletes, record.get()) && !holds(flushedDeletes_, record.get()) &&
            (!it->second.changed || it->second.changed(*record)))
            writes.push_back(std::move(record));
        ++it;
    }
    if (writes.empty() && deletes.empty()) return nullptr;
    try {
        begin();
    } catch (...) {
        writes.resize(queued);
        requeue(writes_, std::move(writes));
        giveUp(lastFailed_, deletes);
        failureSystemError = systemErrorOfCurrent(db_.getHandle());
        reportFailure(std::current_exception());
        throw;
    }

    std::exception_ptr failure;
    // One record inside a savepoint of its own; false when the whole transaction was lost.
    auto attempt = [&](const std::shared_ptr<SavedRecord>& record, bool deleting) {
        const std::size_t mark = restores_.size();
        try {
            statement("SAVEPOINT record")->exec();
            if (deleting) record->deleteFrom(db_);
            else record->flushTo(db_);
            statement("RELEASE record")->exec();
            putOnce(deleting ? flushedDeletes_ : flushedWrites_, record);
            return true;
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
                failureSystemError = systemErrorOfCurrent(db_.getHandle());
            }
            dbLog()->error("{} a saved record failed: {}", deleting ? "Deleting" : "Writing",
                         describe(std::current_exception()));
        }
        restoreTo(mark);
        lastFailed_.insert(record.get());
        bool kept = !sqlite3_get_autocommit(db_.getHandle());
        if (kept) {
            try {
                db_.exec("ROLLBACK TO record");
                db_.exec("RELEASE record");
            } catch (const SQLite::Exception&) {
                kept = false;
            }
        }
        record->writeFailed();
        return kept;
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (attempt(writes[i], false)) continue;
        // SQLite gave the whole transaction up: the queued records not yet written wait for
        // the next flush (tracked ones are found again by then).
        std::vector<std::shared_ptr<SavedRecord>> left;
        for (std::size_t j = i + 1; j < queued; ++j) left.push_back(writes[j]);
        requeue(writes_, std::move(left));
        giveUp(lastFailed_, deletes);
        abandon(true);
        return failure;
    }
    for (std::size_t i = 0; i < deletes.size(); ++i) {
        if (attempt(deletes[i], true)) continue;
        giveUp(lastFailed_, {deletes.begin() + static_cast<std::ptrdiff_t>(i + 1), deletes.end()});
        abandon(true);
        return failure;
    }
    return failure;
}

void SavedDataSession::flush() {
    if (auto failure = writePending()) {
        reportFailure(failure);
        std::rethrow_exception(failure);
    }
}

void SavedDataSession::commit() {
    auto failure = writePending();
    if (inTransaction_) {
        try {
            db_.exec("COMMIT");
        } catch (...) {
            dbLog()->error("Committing the saved data failed: {}", describe(std::current_exception()));
            failureSystemError = systemErrorOfCurrent(db_.getHandle());
            abandon(true);
            reportFailure(std::current_exception());
            throw;
        }
        inTransaction_ = false;
        restores_.clear();
        for (const auto& record : flushedDeletes_) tracked_.erase(record.get());
        flushedWrites_.clear();
        flushedDeletes_.clear();
        if (!failure) reportFailure(nullptr);
    }
    if (failure) {
        reportFailure(failure);
        std::rethrow_exception(failure);
    }
}

void SavedDataSession::abandon(bool requeueWork) {
    if (inTransaction_) {
        inTransaction_ = false;
        ++rollbacks_;
        try {
            db_.exec("ROLLBACK");
        } catch (const SQLite::Exception&) {
            // SQLite has already rolled back a transaction that it gave up.
        }
    }
    restoreTo(0);
    if (requeueWork) {
        // Writes are tried again by the next flush or commit; a delete that did not commit is
        // given up, never carried out later behind the back of whoever saves next.
        requeue(writes_, std::exchange(flushedWrites_, {}));
        giveUp(lastFailed_, std::exchange(flushedDeletes_, {}));
    } else {
        writes_.clear();
        deletes_.clear();
        flushedWrites_.clear();
        flushedDeletes_.clear();
    }
}

void SavedDataSession::rollback() { abandon(false); }

void SchemaMeta::addTable(std::string name, std::string ddl) {
    for (auto& [existing, text] : tables_)
        if (existing == name) {
            text = std::move(ddl);
            return;
        }
    tables_.emplace_back(std::move(name), std::move(ddl));
}

void SchemaMeta::createAll(SQLite::Database& db) const {
    // A table that exists already is left alone, indexes included: in an older layout they
    // may name columns that only a later schema upgrade adds.
    for (const auto& [name, ddl] : tables_)
        if (!db.tableExists(name)) db.exec(ddl);
}

std::vector<std::string> SchemaMeta::tableNames() const {
    std::vector<std::string> names;
    for (const auto& [name, ddl] : tables_) names.push_back(name);
    return names;
}

void open() {
    std::lock_guard lock(openMutex);
    if (layer) return;
    guardHeldFolderFiles();
    dbLog()->info("Initializing database");
    dbLog()->info("Gamedata connection: {0}", config::gamedata_connectionstring);
    dbLog()->info("Saveddata connection: {0}", config::saveddata_connectionstring);

    auto fresh = std::make_unique<DataLayer>();
    fresh->gamePath = config::gamedata_connectionstring;
    fresh->openingThread = std::this_thread::get_id();
    auto session = std::make_unique<GameDataSession>(fresh->gamePath);
    readGameDataVersion(*session);
    fresh->gameSessions.emplace(fresh->openingThread, std::move(session));

    std::lock_guard saved(savedLock);
    fresh->savedSession = std::make_unique<SavedDataSession>(config::saveddata_connectionstring);
    layer = std::move(fresh);
    // A new game-data load: attribute definitions are read again from this database when needed.
    AttributeTable::instance().invalidate();
    gameDataLoads.fetch_add(1, std::memory_order_release);
}

void checkGameDatabase() {
    auto& session = gamedata_session();
    std::string missing;
    try {
        for (const auto& table : gamedata_meta().tableNames())
            if (!session.db().tableExists(table)) missing += (missing.empty() ? "" : ", ") + table;
    } catch (const SQLite::Exception& e) {
        throw GameDatabaseMissing("The game database " + opened().gamePath + " cannot be read (" + e.what() +
                                  "). Build it from the game-data dumps first (see the README).");
    }
    if (!missing.empty())
        throw GameDatabaseMissing("The game database " + opened().gamePath +
                                  " is not a game database of altrix: it lacks the tables " + missing +
                                  ". Build it from the game-data dumps first (see the README).");
}

std::uint64_t gameDataLoadCount() { return gameDataLoads.load(std::memory_order_acquire); }

bool isOpen() {
    std::lock_guard lock(openMutex);
    return layer != nullptr;
}

void interrupt() {
    std::lock_guard lock(openMutex);
    if (!layer) return;
    std::lock_guard sessions(layer->sessionsMutex);
    layer->interrupted = true;
    for (auto& [thread, session] : layer->gameSessions) session->interrupt();
    if (layer->savedSession) layer->savedSession->interrupt();
}

void close(std::chrono::milliseconds wait) {
    interrupt();
    std::unique_ptr<DataLayer> closing;
    {
        std::lock_guard lock(openMutex);
        closing = std::move(layer);
    }
    if (!closing) return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto waitUntil = [&](const std::function<bool()>& ready) {
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    {
        std::lock_guard sessions(closing->sessionsMutex);
        for (auto& entry : closing->gameSessions) {
            auto& session = entry.second;
            if (waitUntil([&] { return !hasOpenStatement(session->db().getHandle()); })) continue;
            // Closing it now would pull the connection from under the statement: it stays open.
            dbLog()->warn("A game-data connection is still in use at close; it is left open.");
            (void)session.release();
        }
        closing->gameSessions.clear();
    }
    // The saved-data session is closed under its lock, so no thread is between two statements.
    std::unique_lock saved(savedLock, std::defer_lock);
    if (closing->savedSession && !waitUntil([&] { return saved.try_lock(); })) {
        dbLog()->warn("The saved-data connection is still in use at close; it is left open.");
        (void)closing->savedSession.release();
    }
    closing.reset();
}

void leaveOpenAtExit() {
    std::lock_guard lock(openMutex);
    (void)layer.release();
}

void closeForTests() { close(); }

GameDataSession& get_gamedata_session() {
    auto& l = opened();
    std::lock_guard lock(l.sessionsMutex);
    auto& slot = l.gameSessions[std::this_thread::get_id()];
    if (!slot) {
        slot = std::make_unique<GameDataSession>(l.gamePath);
        if (l.interrupted) slot->interrupt();
    }
    return *slot;
}

GameDataSession& gamedata_session() {
    auto& l = opened();
    std::lock_guard lock(l.sessionsMutex);
    return *l.gameSessions.at(l.openingThread);
}

SavedDataSession& saveddata_session() { return *opened().savedSession; }

std::recursive_mutex& sd_lock() { return savedLock; }

void reopenSavedDataReadOnly(const std::string& path) {
    std::lock_guard lock(savedLock);
    auto& l = opened();
    l.savedSession = std::make_unique<SavedDataSession>(path, true);
}

void reopenSavedDataInMemory() {
    std::lock_guard lock(savedLock);
    config::saveddata_connectionstring = ":memory:";
    opened().savedSession = std::make_unique<SavedDataSession>(config::saveddata_connectionstring);
}

void add(std::shared_ptr<SavedRecord> record) {
    std::lock_guard lock(savedLock);
    saveddata_session().add(std::move(record));
}

void save(std::shared_ptr<SavedRecord> record) {
    std::lock_guard lock(savedLock);
    saveddata_session().add(std::move(record));
    saveddata_session().commit();
}

void remove(std::shared_ptr<SavedRecord> record) {
    std::lock_guard lock(savedLock);
    auto& session = saveddata_session();
    session.markDeleted(record);
    try {
        session.commit();
    } catch (...) {
        // Another record's failure: this delete is committed all the same.
        if (!session.failedLastTime(*record)) for (auto& hook : removedHooks()) hook(*record);
        throw;
    }
    for (auto& hook : removedHooks()) hook(*record);
}

void flush() {
    std::lock_guard lock(savedLock);
    saveddata_session().flush();
}

void commit() {
    std::lock_guard lock(savedLock);
    saveddata_session().commit();
}

void rollback() {
    std::lock_guard lock(savedLock);
    dbLog()->warn("Session rollback triggered.");
    saveddata_session().rollback();
}

void onWriteFailure(std::function<void(std::exception_ptr)> listener) {
    std::lock_guard lock(failureMutex);
    failureListeners.push_back(std::move(listener));
}

bool isReportedWriteFailure(const std::exception_ptr& error) {
    std::lock_guard lock(failureMutex);
    return error && error == lastFailure;
}

int systemErrorOf(const std::exception_ptr& error) {
    std::lock_guard lock(failureMutex);
    return error && error == lastFailure ? lastFailureSystemError : 0;
}

void onRemoved(std::function<void(const SavedRecord&)> hook) {
    std::lock_guard lock(savedLock);
    removedHooks().push_back(std::move(hook));
}

}  // namespace morvast::db
