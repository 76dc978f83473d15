#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/sqlExpr.h"
#include "tests/support/tempDir.h"
#include "tests/support/waits.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace morvast;

namespace {

// A game database with the real layout and a few names, and an empty saved-data file.
class DataLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            SQLite::Database game((dir / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db::gamedata_meta().createAll(game);
            game.exec("INSERT INTO metadata VALUES ('client_build', '2930000'), ('dump_time', '1700000000')");
            game.exec("INSERT INTO invtypes (typeID, typeName) VALUES (1, 'Rifter'), (2, 'O''Brien''s Rifter'),"
                      " (3, '100% Rifter'), (4, 'Rifter_II'), (5, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac')");
        }
        config::gamedata_connectionstring = (dir / "eve.db").string();
        config::saveddata_connectionstring = (dir / "saveddata.db").string();
        db::open();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_session().db().exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text VARCHAR NOT NULL)");
    }
    void TearDown() override { db::closeForTests(); }

    // typeIDs whose name matches `filter`, ascending.
    std::vector<int> typeIDs(const db::Expr& filter) {
        SQLite::Statement q(db::get_gamedata_session().db(),
                            "SELECT typeID FROM invtypes WHERE " + filter.condition() + " ORDER BY typeID");
        db::bind(q, filter);
        std::vector<int> ids;
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt());
        return ids;
    }

    altrix::test::TempDir dir;
};

// A note row written by the unit of work.
struct Note : db::SavedRecord {
    int id;
    const char* text;
    Note(int i, const char* t) : id(i), text(t) {}
    void flushTo(SQLite::Database& d) override {
        SQLite::Statement q(d, "INSERT OR REPLACE INTO notes (id, text) VALUES (?, ?)");
        q.bind(1, id);
        if (text) q.bind(2, text);
        else q.bind(2);
        q.exec();
    }
    void deleteFrom(SQLite::Database& d) override {
        SQLite::Statement q(d, "DELETE FROM notes WHERE id = ?");
        q.bind(1, id);
        q.exec();
    }
};

int noteCount() {
    std::lock_guard lock(db::sd_lock());
    return db::saveddata_session().db().execAndGet("SELECT count(*) FROM notes").getInt();
}

TEST_F(DataLayerTest, ReadsTheGameDataVersion) {
    EXPECT_EQ(config::gamedata_version, "2930000");
    EXPECT_EQ(config::gamedata_date, "1700000000");
}

TEST_F(DataLayerTest, MissingVersionRowsGiveEmptyValues) {
    db::closeForTests();
    {
        SQLite::Database game((dir / "eve.db").string(), SQLite::OPEN_READWRITE);
        game.exec("DELETE FROM metadata");
    }
    db::open();
    EXPECT_EQ(config::gamedata_version, "");
    EXPECT_EQ(config::gamedata_date, "");
}

TEST_F(DataLayerTest, OneGameDataSessionPerThread) {
    db::GameDataSession* mine = &db::get_gamedata_session();
    EXPECT_EQ(mine, &db::get_gamedata_session());
    EXPECT_EQ(mine, &db::gamedata_session());
    db::GameDataSession* other = nullptr;
    std::thread([&] { other = &db::get_gamedata_session(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

// A statement that never ends by itself.
constexpr const char* kEndlessQuery =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

TEST_F(DataLayerTest, ADeadlineStopsTheCallingThreadsQueriesOnly) {
    auto& session = db::get_gamedata_session();
    {
        db::QueryDeadline deadline(std::chrono::milliseconds(50));
        try {
            session.db().execAndGet(kEndlessQuery);
            ADD_FAILURE() << "the endless query ended";
        } catch (const SQLite::Exception& e) {
            EXPECT_TRUE(db::isInterrupted(e)) << e.what();
        }
        EXPECT_TRUE(deadline.expired());
    }
    // Once the deadline is gone the connection serves as before.
    EXPECT_EQ(session.db().execAndGet("SELECT count(*) FROM invtypes").getInt(), 5);
    EXPECT_FALSE(db::isInterrupted(std::runtime_error("other")));
}

// The query deadlines' clock for a test: it stands still until the test moves it, and counts
// how often it was read (a running statement reads it every few hundred steps).
namespace testClock {
std::atomic<std::int64_t> time{0};
std::atomic<long> reads{0};
std::chrono::steady_clock::time_point now() {
    ++reads;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(time.load()));
}
// Waits until the clock was read `times` more times after this call began (reads that saw the
// time set before it) or `ended` holds; answers whether the reads came.
bool readAgain(int times, const std::atomic<bool>& ended) {
    const long from = reads.load();
    return altrix::test::waitUntil([&] { return reads.load() >= from + times || ended; }) &&
           reads.load() >= from + times;
}
}  // namespace testClock

// A deadline of 50 ms stops the query at 50 ms after it was set on the deadlines' clock and not
// before: a statement that read the time 1 ns short of it and went on reading is still running.
TEST_F(DataLayerTest, ADeadlineStopsTheQueryWhenItsTimeIsUpNotBefore) {
    using namespace std::chrono_literals;
    testClock::time = 0;
    db::setDeadlineClock(&testClock::now);
    std::atomic<bool> ended{false}, interrupted{false};
    std::thread query([&] {
        auto& session = db::get_gamedata_session();
        db::QueryDeadline deadline(50ms);
        try {
            session.db().execAndGet(kEndlessQuery);
        } catch (const SQLite::Exception& e) {
            interrupted = db::isInterrupted(e);
        }
        ended = true;
    });
    // Set and running: the statement reads the clock.
    EXPECT_TRUE(testClock::readAgain(3, ended));
    testClock::time = std::chrono::nanoseconds(50ms - 1ns).count();
    EXPECT_TRUE(testClock::readAgain(3, ended));
    EXPECT_FALSE(ended) << "stopped before its time was up";
    testClock::time = std::chrono::nanoseconds(50ms).count();
    EXPECT_TRUE(altrix::test::waitUntil([&] { return ended.load(); })) << "not stopped once its time was up";
    EXPECT_TRUE(interrupted);
    // (A query its deadline never stopped is stopped, so that the test ends.)
    if (!ended) db::interrupt();
    query.join();
    db::setDeadlineClock(nullptr);
}

TEST_F(DataLayerTest, ClosingInterruptsRunningQueriesAndWaitsForThem) {
    std::atomic<int> started{0};
    std::atomic<int> interruptedQueries{0};
    auto busy = [&](bool saved) {
        return std::thread([&, saved] {
            try {
                if (saved) {
                    std::lock_guard lock(db::sd_lock());
                    ++started;
                    db::saveddata_session().db().execAndGet(kEndlessQuery);
                } else {
                    auto& session = db::get_gamedata_session();
                    ++started;
                    session.db().execAndGet(kEndlessQuery);
                }
            } catch (const SQLite::Exception& e) {
                if (db::isInterrupted(e)) ++interruptedQueries;
            }
        });
    };
    std::thread game = busy(false);
    std::thread saved = busy(true);
    while (started < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both inside their statements
    db::close();  // (one that waited for the statements would never return)
    game.join();
    saved.join();
    EXPECT_EQ(interruptedQueries, 2);
    EXPECT_FALSE(db::isOpen());
    // The files are free again: the data layer opens anew.
    db::open();
    EXPECT_EQ(db::get_gamedata_session().db().execAndGet("SELECT count(*) FROM invtypes").getInt(), 5);
}

TEST_F(DataLayerTest, GameDatabaseIsReadOnly) {
    EXPECT_THROW(db::get_gamedata_session().db().exec("DELETE FROM invtypes"), SQLite::Exception);
}

TEST_F(DataLayerTest, MissingGameDatabaseIsNotCreated) {
    db::closeForTests();
    config::gamedata_connectionstring = (dir / "absent.db").string();
    EXPECT_THROW(db::open(), db::GameDatabaseMissing);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.db"));
    EXPECT_FALSE(db::isOpen());
}

TEST_F(DataLayerTest, UnitOfWorkFlushesAndCommits) {
    db::add(std::make_shared<Note>(1, "one"));
    db::flush();
    db::commit();
    EXPECT_EQ(noteCount(), 1);
    auto two = std::make_shared<Note>(2, "two");
    db::save(two);
    EXPECT_EQ(noteCount(), 2);
    db::remove(two);
    EXPECT_EQ(noteCount(), 1);
}

TEST_F(DataLayerTest, ARefusedRecordIsLeftOutAndTheOthersAreCommitted) {
    db::add(std::make_shared<Note>(1, "kept"));
    db::add(std::make_shared<Note>(2, nullptr));  // violates NOT NULL
    EXPECT_THROW(db::commit(), SQLite::Exception);
    EXPECT_EQ(noteCount(), 1);
    EXPECT_FALSE(db::saveddata_session().hasPendingWork());
    // The session is usable again afterwards.
    db::save(std::make_shared<Note>(3, "three"));
    EXPECT_EQ(noteCount(), 2);
}

TEST_F(DataLayerTest, ARefusedFlushKeepsEarlierFlushes) {
    db::add(std::make_shared<Note>(1, "flushed"));
    db::flush();
    db::add(std::make_shared<Note>(2, nullptr));
    EXPECT_THROW(db::flush(), SQLite::Exception);
    db::commit();
    EXPECT_EQ(noteCount(), 1);
}

// A note that remembers, as records do, that it was written; the memory is restored when the
// transaction does not commit.
struct RememberingNote : Note {
    int writes = 0;
    using Note::Note;
    void flushTo(SQLite::Database& d) override {
        Note::flushTo(d);
        db::keepUntilCommit(*this, writes);
        ++writes;
    }
};

TEST_F(DataLayerTest, AFailedCommitRestoresMemoryAndKeepsTheWorkForOneRetry) {
    auto note = std::make_shared<RememberingNote>(1, "one");
    db::add(note);
    {
        // A second connection's read lock makes the commit fail.
        SQLite::Database reader(config::saveddata_connectionstring, SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        reader.execAndGet("SELECT count(*) FROM notes");
        std::lock_guard lock(db::sd_lock());
        db::saveddata_session().db().setBusyTimeout(0);
        EXPECT_THROW(db::commit(), SQLite::Exception);
        EXPECT_EQ(note->writes, 0);
        EXPECT_TRUE(db::saveddata_session().hasPendingWork());
    }
    db::commit();
    EXPECT_EQ(note->writes, 1);
    EXPECT_EQ(noteCount(), 1);
    db::commit();
    EXPECT_EQ(note->writes, 1);
    EXPECT_FALSE(db::saveddata_session().hasPendingWork());
}

// A writer's statement is prepared once and used again; a second use of the same SQL while the
// first still runs gets one of its own; between uses it holds nothing open.
TEST_F(DataLayerTest, StatementsArePreparedOnceAndReused) {
    std::lock_guard lock(db::sd_lock());
    auto& sql = db::saveddata_session().db();
    const std::string insert = "INSERT INTO notes (id, text) VALUES (?, ?)";
    const SQLite::Statement* first = nullptr;
    for (int id = 1; id <= 3; ++id) {
        auto statement = db::reusedStatement(sql, insert);
        if (!first) first = &*statement;
        EXPECT_EQ(&*statement, first) << "prepared again";
        statement->bind(1, id);
        if (id != 2) statement->bind(2, "note");  // the second row's text is left unbound
        if (id == 2) {
            // A statement handed out again has no values from its last use.
            EXPECT_THROW(statement->exec(), SQLite::Exception) << "NOT NULL text";
        } else {
            EXPECT_EQ(statement->exec(), 1);
        }
    }
    {
        const std::string select = "SELECT id FROM notes ORDER BY id";
        auto outer = db::reusedStatement(sql, select);
        ASSERT_TRUE(outer->executeStep());
        auto inner = db::reusedStatement(sql, select);
        EXPECT_NE(&*inner, &*outer);
        ASSERT_TRUE(inner->executeStep());
        EXPECT_EQ(inner->getColumn(0).getInt(), 1);
        ASSERT_TRUE(outer->executeStep());
        EXPECT_EQ(outer->getColumn(0).getInt(), 3) << "the outer use goes on where it was";
    }
    // One statement of each SQL stays prepared, and nothing runs between uses.
    int inserts = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(sql.getHandle(), nullptr); s; s = sqlite3_next_stmt(sql.getHandle(), s)) {
        EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
        if (insert == sqlite3_sql(s)) ++inserts;
    }
    EXPECT_EQ(inserts, 1);
    // Another connection prepares its own each time.
    SQLite::Database other((dir / "saveddata.db").string(), SQLite::OPEN_READONLY);
    auto once = db::reusedStatement(other, "SELECT COUNT(*) FROM notes");
    ASSERT_TRUE(once->executeStep());
    EXPECT_EQ(once->getColumn(0).getInt(), 2);
}

TEST_F(DataLayerTest, RegexpSearchIsCaseInsensitiveAndNeverFails) {
    EXPECT_EQ(typeIDs(db::regexp("typeName", "^rifter")), (std::vector<int>{1, 4}));
    EXPECT_EQ(typeIDs(db::regexp("typeName", "II$")), (std::vector<int>{4}));
    EXPECT_TRUE(typeIDs(db::regexp("typeName", "(")).empty()) << "a pattern that does not compile";
    EXPECT_TRUE(typeIDs(db::regexp("typeName", "[")).empty());
    // Catastrophic backtracking exceeds the matcher's complexity limit: no match, no failure.
    EXPECT_TRUE(typeIDs(db::regexp("typeName", "^(a+)+b$")).empty());
}

TEST_F(DataLayerTest, CallerTextNeverChangesTheSql) {
    const std::vector<std::string> names{"Rifter", "O'Brien's Rifter", "'; DROP TABLE invtypes; --", "100%",
                                         "Rifter_II", "%", "_"};
    const std::string sql = (db::Column("typeName") == std::string("x")).sql();
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ((db::Column("typeName") == name).sql(), sql);
        EXPECT_EQ(db::like("typeName", db::escapeLike(name)).sql(), db::like("typeName", "x").sql());
    }
    EXPECT_EQ(typeIDs(db::Column("typeName") == std::string("O'Brien's Rifter")), (std::vector<int>{2}));
    EXPECT_TRUE(typeIDs(db::Column("typeName") == std::string("'; DROP TABLE invtypes; --")).empty());
    // Wildcards in caller text are taken literally.
    EXPECT_EQ(typeIDs(db::like("typeName", "%" + db::escapeLike("100%") + "%")), (std::vector<int>{3}));
    EXPECT_EQ(typeIDs(db::like("typeName", "%" + db::escapeLike("_") + "%")), (std::vector<int>{4}));
    EXPECT_EQ(typeIDs(db::Expr()).size(), 5u) << "the table is still there";
}

TEST_F(DataLayerTest, ExpressionsCombine) {
    auto filter = (db::Column("typeID") > std::int64_t{1} && db::like("typeName", "%Rifter%")) ||
                  db::in("typeID", {std::int64_t{5}});
    EXPECT_EQ(typeIDs(filter), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(typeIDs(db::in("typeID", {})).empty());
    EXPECT_EQ(typeIDs(!db::like("typeName", "%Rifter%")), (std::vector<int>{5}));
}

}  // namespace
