#include "morvast/db/db.h"

#include "morvast/attributeTable.h"
#include "morvast/config.h"
#include "morvast/db/util.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace morvast::db {
namespace {

auto log() {
    static auto logger = altrix::logging::get("morvast.db");
    return logger;
}

struct DataLayer {
    std::string gamePath;
    std::thread::id openingThread;
    std::mutex sessionsMutex;
    std::map<std::thread::id, std::unique_ptr<GameDataSession>> gameSessions;
    std::unique_ptr<SavedDataSession> savedSession;
};

std::vector<std::function<void(const SavedRecord&)>>& removedHooks() {
    static std::vector<std::function<void(const SavedRecord&)>> hooks;
    return hooks;
}

std::recursive_mutex savedLock;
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
        log()->warn("Missing gamedata version.");
        log()->critical(e.what());
        config::gamedata_version.clear();
        config::gamedata_date.clear();
    }
}

}  // namespace

GameDataSession::GameDataSession(const std::string& path) try
    : db_(path, SQLite::OPEN_READONLY) {
    registerRegexp(db_.getHandle());
} catch (const SQLite::Exception& e) {
    throw GameDatabaseMissing("The game database " + path + " cannot be opened (" + e.what() +
                              "). Build it from the game-data dumps first (see the README).");
}

SavedDataSession::SavedDataSession(const std::string& path, bool readOnly)
    : db_(path, readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE), readOnly_(readOnly) {
    db_.setBusyTimeout(5000);
}

SavedDataSession::Pending& SavedDataSession::mine() { return pending_[std::this_thread::get_id()]; }

void SavedDataSession::add(std::shared_ptr<SavedRecord> record) {
    auto& writes = mine().writes;
    if (std::find(writes.begin(), writes.end(), record) == writes.end()) writes.push_back(std::move(record));
}

void SavedDataSession::markDeleted(std::shared_ptr<SavedRecord> record) {
    auto& p = mine();
    std::erase(p.writes, record);
    tracked_.erase(record.get());
    if (std::find(p.deletes.begin(), p.deletes.end(), record) == p.deletes.end()) p.deletes.push_back(std::move(record));
}

void SavedDataSession::track(const std::shared_ptr<SavedRecord>& record, std::function<bool(SavedRecord&)> changed) {
    auto& entry = tracked_[record.get()];
    if (entry.record.lock() != record) entry = {record, std::move(changed), std::this_thread::get_id()};
    else entry.thread = std::this_thread::get_id();
}

bool SavedDataSession::hasPendingWork() const {
    auto it = pending_.find(std::this_thread::get_id());
    if (it == pending_.end()) return inTransaction_;
    return !it->second.writes.empty() || !it->second.deletes.empty() || inTransaction_;
}

void SavedDataSession::begin() {
    if (!inTransaction_) {
        db_.exec("BEGIN");
        inTransaction_ = true;
    }
}

void SavedDataSession::flush() {
    auto& p = mine();
    try {
        std::vector<std::shared_ptr<SavedRecord>> writes = p.writes;
        const auto me = std::this_thread::get_id();
        for (auto it = tracked_.begin(); it != tracked_.end();) {
            auto record = it->second.record.lock();
            if (!record) {
                it = tracked_.erase(it);
                continue;
            }
            if (it->second.thread == me && std::find(writes.begin(), writes.end(), record) == writes.end() &&
                (!it->second.changed || it->second.changed(*record)))
                writes.push_back(std::move(record));
            ++it;
        }
        if (writes.empty() && p.deletes.empty()) return;
        begin();
        // Pending work leaves the queue only once written, so a failure keeps nothing half-done.
        for (auto& record : writes) record->flushTo(db_);
        for (auto& record : p.deletes) record->deleteFrom(db_);
        for (auto& record : p.writes)
            if (std::find(p.flushedWrites.begin(), p.flushedWrites.end(), record) == p.flushedWrites.end())
                p.flushedWrites.push_back(record);
        p.writes.clear();
        p.deletes.clear();
    } catch (...) {
        abandon();
        throw;
    }
}

void SavedDataSession::commit() {
    flush();
    if (!inTransaction_) return;
    try {
        db_.exec("COMMIT");
        inTransaction_ = false;
        for (auto& [thread, p] : pending_) p.flushedWrites.clear();
    } catch (...) {
        abandon();
        throw;
    }
}

void SavedDataSession::abandon() {
    auto& p = mine();
    p.writes.clear();
    p.deletes.clear();
    p.flushedWrites.clear();
    if (inTransaction_) {
        inTransaction_ = false;
        ++rollbacks_;
        try {
            db_.exec("ROLLBACK");
        } catch (const SQLite::Exception&) {
            // SQLite has already rolled back a transaction that failed to commit.
        }
    }
    // What other threads had written into the transaction is gone from the file but still
    // held by them: queue it again. (Loaded records they track are written again anyway.)
    for (auto& [thread, other] : pending_) {
        if (&other == &p) continue;
        std::erase_if(other.flushedWrites, [&](const std::shared_ptr<SavedRecord>& record) {
            return std::find(other.writes.begin(), other.writes.end(), record) != other.writes.end();
        });
        other.writes.insert(other.writes.begin(), other.flushedWrites.begin(), other.flushedWrites.end());
        other.flushedWrites.clear();
    }
}

void SavedDataSession::rollback() { abandon(); }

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
    log()->info("Initializing database");
    log()->info("Gamedata connection: {0}", config::gamedata_connectionstring);
    log()->info("Saveddata connection: {0}", config::saveddata_connectionstring);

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

std::uint64_t gameDataLoadCount() { return gameDataLoads.load(std::memory_order_acquire); }

bool isOpen() {
    std::lock_guard lock(openMutex);
    return layer != nullptr;
}

void closeForTests() {
    std::lock_guard lock(openMutex);
    std::lock_guard saved(savedLock);
    layer.reset();
}

GameDataSession& get_gamedata_session() {
    auto& l = opened();
    std::lock_guard lock(l.sessionsMutex);
    auto& slot = l.gameSessions[std::this_thread::get_id()];
    if (!slot) slot = std::make_unique<GameDataSession>(l.gamePath);
    return *slot;
}

GameDataSession& gamedata_session() {
    auto& l = opened();
    std::lock_guard lock(l.sessionsMutex);
    return *l.gameSessions.at(l.openingThread);
}

SavedDataSession& saveddata_session() { return *opened().savedSession; }

std::recursive_mutex& sd_lock() { return savedLock; }

void reopenSavedDataReadOnly() {
    std::lock_guard lock(savedLock);
    auto& l = opened();
    l.savedSession = std::make_unique<SavedDataSession>(config::saveddata_connectionstring, true);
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
    saveddata_session().markDeleted(record);
    saveddata_session().commit();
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
    log()->warn("Session rollback triggered.");
    saveddata_session().rollback();
}

void onRemoved(std::function<void(const SavedRecord&)> hook) {
    std::lock_guard lock(savedLock);
    removedHooks().push_back(std::move(hook));
}

}  // namespace morvast::db
