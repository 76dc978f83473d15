// Saved data under failing writes and commits: every kind of fit member added and removed while
// a trigger refuses the write or a second connection's read lock makes the commit fail; a fit
// delete that fails; work of a thread that is still running; rows of items the game data no
// longer has.
//
// After each failure, what the session remembers as written agrees with the file, a retry
// writes the intended state once, and a reload from the file shows exactly that.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/db/trackedRow.h"
#include "morvast/db/writeFailures.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

using namespace morvast;

namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

// The first column of the first row; `fitID` binds ?1 where the query has it.
int count(const std::string& sql, int fitID = 0) {
    std::lock_guard lock(db::sd_lock());
    SQLite::Statement q(db::saveddata_session().db(), sql);
    if (q.getBindParameterCount() > 0) q.bind(1, fitID);
    q.executeStep();
    return q.getColumn(0).getInt();
}

std::set<int> keys(const std::string& sql, int fitID) {
    std::lock_guard lock(db::sd_lock());
    SQLite::Statement q(db::saveddata_session().db(), sql);
    q.bind(1, fitID);
    std::set<int> out;
    while (q.executeStep()) out.insert(q.getColumn(0).getInt());
    return out;
}

void exec(const std::string& sql) {
    std::lock_guard lock(db::sd_lock());
    db::saveddata_session().db().exec(sql);
}

// The content rows of every fit, keys and types, as one text.
std::string storedContent() {
    std::string out;
    std::lock_guard lock(db::sd_lock());
    for (const char* sql : {"SELECT group_concat(ID || ':' || itemID || ':' || ifnull(chargeID, '-')) FROM modules",
                            "SELECT group_concat(groupID || ':' || itemID) FROM drones",
                            "SELECT group_concat(groupID || ':' || itemID) FROM fighters",
                            "SELECT group_concat(ID || ':' || itemID) FROM cargo",
                            "SELECT group_concat(ID || ':' || itemID) FROM implants",
                            "SELECT group_concat(ID || ':' || itemID) FROM boosters"})
        out += db::saveddata_session().db().execAndGet(sql).getString() + "|";
    return out;
}

// One kind of member of a fit: how to add and remove one, where its rows are, and how the
// fit remembers its stored members.
struct MemberKind {
    const char* name;
    const char* table;     // where a trigger refuses the write
    const char* relation;  // the member set the fit remembers as stored
    const char* rowsSql;   // the keys of the fit's rows (?1: fit)
    std::function<void(Fit& fit, const std::shared_ptr<Fit>& other)> add;
    std::function<void(Fit& fit)> remove;
    std::function<std::size_t(const Fit& fit)> held;  // members in memory
};

template <class List>
void removeFirst(List& list) {
    auto first = list[0];
    list.remove(first);
}

const std::vector<MemberKind>& kinds() {
    static const std::vector<MemberKind> all{
        {"module", "modules", "modules", "SELECT ID FROM modules WHERE fitID = ?1",
         [](Fit& f, const auto&) { f.addModule(std::make_shared<Module>(db::getItem(9101))); },
         [](Fit& f) { removeFirst(f.modules); }, [](const Fit& f) { return f.modules.size(); }},
        {"drone", "drones", "drones", "SELECT groupID FROM drones WHERE fitID = ?1",
         [](Fit& f, const auto&) { f.addDrone(std::make_shared<Drone>(db::getItem(9301))); },
         [](Fit& f) { removeFirst(f.drones); }, [](const Fit& f) { return f.drones.size(); }},
        {"fighter", "fighters", "fighters", "SELECT groupID FROM fighters WHERE fitID = ?1",
         [](Fit& f, const auto&) { f.addFighter(std::make_shared<Fighter>(db::getItem(9401))); },
         [](Fit& f) { removeFirst(f.fighters); }, [](const Fit& f) { return f.fighters.size(); }},
        {"cargo", "cargo", "cargo", "SELECT ID FROM cargo WHERE fitID = ?1",
         [](Fit& f, const auto&) { f.addCargo(std::make_shared<Cargo>(db::getItem(9102), 5)); },
         [](Fit& f) { removeFirst(f.cargo); }, [](const Fit& f) { return f.cargo.size(); }},
        {"implant", "implants", "implants",
         "SELECT i.ID FROM implants i JOIN fitImplants l ON l.implantID = i.ID WHERE l.fitID = ?1",
         [](Fit& f, const auto&) { f.addImplant(std::make_shared<Implant>(db::getItem(9201))); },
         [](Fit& f) { removeFirst(f.implants); }, [](const Fit& f) { return f.implants.size(); }},
        {"booster", "boosters", "boosters", "SELECT ID FROM boosters WHERE fitID = ?1",
         [](Fit& f, const auto&) { f.addBooster(std::make_shared<Booster>(db::getItem(9202))); },
         [](Fit& f) { removeFirst(f.boosters); }, [](const Fit& f) { return f.boosters.size(); }},
        {"projected fit", "projectedFits", "victimOf", "SELECT sourceID FROM projectedFits WHERE victimID = ?1",
         [](Fit& f, const std::shared_ptr<Fit>& other) { f.addProjectedFit(other); },
         [](Fit& f) { f.removeProjectedFit(f.victimOf.begin()->first); },
         [](const Fit& f) { return f.victimOf.size(); }},
        {"command link", "commandFits", "boostedOf", "SELECT boosterID FROM commandFits WHERE boostedID = ?1",
         [](Fit& f, const std::shared_ptr<Fit>& other) { f.addCommandFit(other); },
         [](Fit& f) { f.removeCommandFit(f.boostedOf.begin()->first); },
         [](const Fit& f) { return f.boostedOf.size(); }},
    };
    return all;
}

// How a write is made to fail.
enum class Fault { Trigger, ReadLock };

// Closes and opens the data layer (commits that meet a lock fail at once instead of waiting).
void reopen() {
    db::closeForTests();
    db::open();
    std::lock_guard lock(db::sd_lock());
    db::saveddata_session().db().setBusyTimeout(0);
}

// The fit as it comes back from the file alone.
std::shared_ptr<Fit> reload(int fitID) {
    reopen();
    return db::getFit(fitID);
}

class SavedDataFit : public ::testing::Test {
protected:
    SavedDataFit() : gameDb_("en", fixture()) {
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
        // A commit that meets a lock fails at once instead of waiting.
        db::saveddata_session().db().setBusyTimeout(0);
    }
    // A second connection's read lock, held until it is destroyed: commits fail meanwhile.
    static std::unique_ptr<SQLite::Database> holdReadLock() {
        auto reader = std::make_unique<SQLite::Database>(config::saveddata_connectionstring, SQLite::OPEN_READONLY);
        reader->exec("BEGIN");
        reader->execAndGet("SELECT count(*) FROM fits");
        return reader;
    }
    static std::shared_ptr<Fit> fitWithTwoModules() {
        auto fit = Fit::create(db::getItem(9001), "Two guns");
        fit->addModule(std::make_shared<Module>(db::getItem(9101)));
        fit->addModule(std::make_shared<Module>(db::getItem(9101)));
        db::save(fit);
        return fit;
    }
    altrix::test::FixtureGameDb gameDb_;
};

class SavedDataFaults : public SavedDataFit, public ::testing::WithParamInterface<std::tuple<int, Fault>> {
protected:
    const MemberKind& kind() const { return kinds()[static_cast<std::size_t>(std::get<0>(GetParam()))]; }
    Fault fault() const { return std::get<1>(GetParam()); }

    // Starts the fault for a write of `when` (INSERT, UPDATE or DELETE) on the kind's table.
    void startFault(const char* when) {
        if (fault() == Fault::Trigger) {
            exec(std::string("CREATE TRIGGER refuse BEFORE ") + when + " ON " + kind().table +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
            return;
        }
        reader_ = holdReadLock();
    }
    void endFault() {
        if (fault() == Fault::Trigger) exec("DROP TRIGGER refuse");
        else reader_.reset();
    }
    // The retry: the fault's failed work is pending again after a failed commit; a refused
    // record was taken off the queue and is saved again.
    void retry(const std::shared_ptr<Fit>& fit) {
        if (fault() == Fault::Trigger) db::save(fit);
        else db::commit();
    }

    // The members the session remembers as stored for the fit are the rows the file holds.
    void expectMemoryAgreesWithFile(const Fit& fit) {
        const auto inFile = keys(kind().rowsSql, *fit.ID);
        std::lock_guard lock(db::sd_lock());
        EXPECT_EQ(db::storedMembers(kind().relation, *fit.ID), inFile) << kind().name;
    }

    // A saved fit (and another to link it with) that a member is added to.
    void saveFits() {
        other_ = Fit::create(db::getItem(9002), "Other");
        db::save(other_);
        fit_ = Fit::create(db::getItem(9001), "Fit");
        db::save(fit_);
        fitID_ = *fit_->ID;
    }
    // The fit as it comes back from the file alone.
    std::shared_ptr<Fit> reloadFit() {
        fit_.reset();
        other_.reset();
        return reload(fitID_);
    }

    std::unique_ptr<SQLite::Database> reader_;
    std::shared_ptr<Fit> fit_, other_;
    int fitID_ = 0;
};

TEST_P(SavedDataFaults, AFailedAddLeavesMemoryAsStoredAndARetryWritesItOnce) {
    saveFits();
    auto& fit = fit_;
    const int fitID = fitID_;
    kind().add(*fit, other_);
    startFault("INSERT");
    EXPECT_THROW(db::save(fit), SQLite::Exception);
    EXPECT_TRUE(keys(kind().rowsSql, fitID).empty());
    expectMemoryAgreesWithFile(*fit);
    EXPECT_EQ(kind().held(*fit), 1u);
    endFault();

    retry(fit);
    EXPECT_EQ(keys(kind().rowsSql, fitID).size(), 1u);
    expectMemoryAgreesWithFile(*fit);
    db::commit();  // nothing is written twice
    EXPECT_EQ(keys(kind().rowsSql, fitID).size(), 1u);

    auto back = reloadFit();
    ASSERT_TRUE(back);
    EXPECT_EQ(kind().held(*back), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1", fitID), 1);
}

TEST_P(SavedDataFaults, AFailedRemovalLeavesTheRowRememberedAndARetryRemovesIt) {
    saveFits();
    auto& fit = fit_;
    const int fitID = fitID_;
    kind().add(*fit, other_);
    db::save(fit);
    ASSERT_EQ(keys(kind().rowsSql, fitID).size(), 1u);

    kind().remove(*fit);
    startFault("DELETE");
    EXPECT_THROW(db::save(fit), SQLite::Exception);
    EXPECT_EQ(keys(kind().rowsSql, fitID).size(), 1u);
    expectMemoryAgreesWithFile(*fit);
    EXPECT_EQ(kind().held(*fit), 0u);
    // Saving something else meanwhile is not blocked.
    if (fault() == Fault::Trigger) {
        auto third = Fit::create(db::getItem(9002), "Third");
        EXPECT_NO_THROW(db::save(third));
        EXPECT_TRUE(third->ID);
    }
    endFault();

    retry(fit);
    EXPECT_TRUE(keys(kind().rowsSql, fitID).empty());
    expectMemoryAgreesWithFile(*fit);

    auto back = reloadFit();
    ASSERT_TRUE(back);
    EXPECT_EQ(kind().held(*back), 0u);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, Fault>>& info) {
    std::string name = kinds()[static_cast<std::size_t>(std::get<0>(info.param))].name;
    std::erase(name, ' ');
    return name + (std::get<1>(info.param) == Fault::Trigger ? "_RefusedWrite" : "_FailedCommit");
}

INSTANTIATE_TEST_SUITE_P(EveryMember, SavedDataFaults,
                         ::testing::Combine(::testing::Range(0, 8), ::testing::Values(Fault::Trigger, Fault::ReadLock)),
                         caseName);

// ---------------------------------------------------------------- whole fits, threads, vanished items


TEST_F(SavedDataFit, AFailedFitDeleteLeavesTheFitWholeAndItsNextSaveDuplicatesNothing) {
    for (const bool byTrigger : {true, false}) {
        SCOPED_TRACE(byTrigger ? "refused delete" : "failed commit");
        auto fit = fitWithTwoModules();
        const int fitID = *fit->ID;
        std::unique_ptr<SQLite::Database> reader;
        if (byTrigger) exec("CREATE TRIGGER refuse BEFORE DELETE ON fits BEGIN SELECT RAISE(ABORT, 'refused'); END");
        else reader = holdReadLock();
        EXPECT_THROW(db::remove(fit), SQLite::Exception);
        if (byTrigger) exec("DROP TRIGGER refuse");
        reader.reset();
        ASSERT_EQ(fit->modules.size(), 2u);
        EXPECT_TRUE(fit->modules[0]->ID && fit->modules[1]->ID);
        EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", fitID), 2);

        fit->name = "Edited";
        db::save(fit);
        EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", fitID), 2);
        EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1 AND name = 'Edited'", fitID), 1);
        fit.reset();
        auto back = reload(fitID);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->modules.size(), 2u);
        EXPECT_EQ(back->name, "Edited");
    }
}

TEST_F(SavedDataFit, AFailedDeleteIsGivenUpNotCarriedOutByALaterSave) {
    // Each way another program can stand in the way: a read transaction makes the commit
    // fail, a write lock the delete itself.
    for (const bool writeLock : {false, true}) {
        SCOPED_TRACE(writeLock ? "write lock" : "read transaction");
        auto fit = fitWithTwoModules();
        const int fitID = *fit->ID;
        std::vector<std::exception_ptr> told;
        std::exception_ptr caught;
        {
            auto other = std::make_unique<SQLite::Database>(config::saveddata_connectionstring, SQLite::OPEN_READWRITE);
            if (writeLock) {
                other->exec("BEGIN IMMEDIATE");
            } else {
                other->exec("BEGIN");
                other->execAndGet("SELECT count(*) FROM fits");
            }
            try {
                db::remove(fit);
            } catch (const SQLite::Exception&) {
                caught = std::current_exception();
            }
        }
        ASSERT_TRUE(caught) << "the delete went through";
        // The failure the caller caught is the one the listeners were told of.
        EXPECT_TRUE(db::isReportedWriteFailure(caught));
        EXPECT_TRUE(db::saveddata_session().failedLastTime(*fit));
        EXPECT_FALSE(db::saveddata_session().hasPendingWork());
        // The fit stays whole in memory and in the file.
        ASSERT_EQ(fit->modules.size(), 2u);
        EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1", fitID), 1);

        // An unrelated save, with the lock gone, leaves the fit alone.
        auto unrelated = Fit::create(db::getItem(9002), "Unrelated");
        db::save(unrelated);
        EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1", fitID), 1);
        EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", fitID), 2);
        // The player's edit of the fit meanwhile is saved.
        fit->name = "Edited after the failed delete";
        db::commit();
        fit.reset();
        unrelated.reset();

        auto back = reload(fitID);
        ASSERT_TRUE(back) << "the fit is gone after a reopen";
        EXPECT_EQ(back->name, "Edited after the failed delete");
        EXPECT_EQ(back->modules.size(), 2u);
    }
}

TEST_F(SavedDataFit, ListenersHearOfEveryFailedWriteAndOfTheNextCommitThatWorks) {
    static std::vector<std::exception_ptr> heard;
    static bool registered = false;
    if (!registered) {
        registered = true;
        db::onWriteFailure([](std::exception_ptr error) { heard.push_back(error); });
    }
    heard.clear();
    auto fit = fitWithTwoModules();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard.back()) << "a commit that worked is told as such";

    exec("CREATE TRIGGER refuse BEFORE UPDATE ON fits BEGIN SELECT RAISE(ABORT, 'refused'); END");
    fit->name = "Refused";
    std::exception_ptr caught;
    try {
        db::commit();
    } catch (const SQLite::Exception&) {
        caught = std::current_exception();
    }
    exec("DROP TRIGGER refuse");
    ASSERT_TRUE(caught);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), caught);
    EXPECT_TRUE(db::isReportedWriteFailure(caught));
    // An error of another origin is none of these.
    EXPECT_FALSE(db::isReportedWriteFailure(std::make_exception_ptr(std::runtime_error("other"))));

    heard.clear();
    db::commit();  // nothing to write: nothing to tell
    EXPECT_TRUE(heard.empty());
}

TEST_F(SavedDataFit, AFailedCommitRestoresEveryThreadsWorkWhileTheThreadStillRuns) {
    auto fit = fitWithTwoModules();
    const int fitID = *fit->ID;
    // The main thread removes a module and flushes the removal.
    fit->modules.remove(fit->modules[0]);
    db::flush();

    // A worker adds a fit and commits while a read lock makes the commit fail; it stays alive
    // while the main thread looks at the outcome.
    auto reader = holdReadLock();
    std::promise<void> workerDone, finish;
    std::shared_ptr<Fit> workersFit;
    std::thread worker([&] {
        workersFit = Fit::create(db::getItem(9002), "Worker's");
        db::add(workersFit);
        db::flush();
        EXPECT_THROW(db::commit(), SQLite::Exception);
        workerDone.set_value();
        finish.get_future().wait();
    });
    workerDone.get_future().wait();
    {
        // Memory is as before the unit of work: the worker's fit has no identifier, the removed
        // module's row is remembered as stored, and the work waits for the next commit.
        EXPECT_FALSE(workersFit->ID);
        EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", fitID), 2);
        std::lock_guard lock(db::sd_lock());
        EXPECT_EQ(db::storedMembers("modules", fitID).size(), 2u);
        EXPECT_TRUE(db::saveddata_session().hasPendingWork());
    }
    reader.reset();
    // Any thread's commit writes it all, once.
    db::commit();
    EXPECT_TRUE(workersFit->ID);
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE name = 'Worker''s'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", fitID), 1);
    finish.set_value();
    worker.join();
}

TEST_F(SavedDataFit, AFitLoadedInsideAFailedTransactionStillWritesItsRemovals) {
    auto source = fitWithTwoModules();
    auto victim = fitWithTwoModules();
    victim->addProjectedFit(source);
    db::save(victim);
    const int sourceID = *source->ID, victimID = *victim->ID;
    source.reset();
    victim.reset();
    // A new session that has not seen the fits yet loads the victim inside an open transaction
    // that then fails to commit.
    reopen();
    db::add(Fit::create(db::getItem(9002), "Pending"));
    db::flush();
    victim = db::getFit(victimID);
    ASSERT_TRUE(victim);
    ASSERT_EQ(victim->victimOf.size(), 1u);
    {
        auto reader = holdReadLock();
        EXPECT_THROW(db::commit(), SQLite::Exception);
    }
    // What the load remembered still counts: the projection's removal is written.
    victim->removeProjectedFit(sourceID);
    victim->modules.remove(victim->modules[0]);
    db::commit();
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits WHERE victimID = ?1", victimID), 0);
    EXPECT_EQ(count("SELECT count(*) FROM modules WHERE fitID = ?1", victimID), 1);
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE name = 'Pending'"), 1);
}

TEST_F(SavedDataFit, AFitLookedUpByAWorkerIsStillWrittenByTheMainThreadsCommit) {
    auto fit = fitWithTwoModules();
    const int fitID = *fit->ID;
    std::thread([&] { EXPECT_EQ(db::getFit(fitID), fit); }).join();
    fit->name = "Renamed on the main thread";
    db::commit();
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1 AND name = 'Renamed on the main thread'", fitID), 1);
}

TEST_F(SavedDataFit, ARefusedTrackedFitDoesNotBlockOtherSaves) {
    auto fit = fitWithTwoModules();
    const int fitID = *fit->ID;
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON fits WHEN NEW.name = 'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    fit->name = "Refused";
    EXPECT_THROW(db::commit(), SQLite::Exception);
    // Later saves of other records go through, and the refused fit is not tried again until
    // it changes.
    auto other = Fit::create(db::getItem(9002), "Other");
    EXPECT_NO_THROW(db::save(other));
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1", *other->ID), 1);
    fit->name = "Accepted";
    EXPECT_NO_THROW(db::commit());
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1 AND name = 'Accepted'", fitID), 1);
}

TEST_F(SavedDataFit, ARemovalCommittedBesideARefusedRecordIsForgottenByTheLookUps) {
    auto fit = fitWithTwoModules();
    const int fitID = *fit->ID;
    auto other = fitWithTwoModules();
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON fits WHEN NEW.name = 'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    other->name = "Refused";
    EXPECT_THROW(db::remove(fit), SQLite::Exception);
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = ?1", fitID), 0);
    EXPECT_EQ(db::getFit(fitID), nullptr);  // although the removed fit is still held here
}

TEST_F(SavedDataFit, RowsOfVanishedItemsSurviveEditsAndLoadWhenTheTypeReturns) {
    auto fit = Fit::create(db::getItem(9001), "Vanishing");
    auto gun = std::make_shared<Module>(db::getItem(9101));
    ASSERT_TRUE(gun->setCharge(db::getItem(9102)));
    fit->addModule(gun);
    fit->addModule(std::make_shared<Module>(db::getItem(9101)));
    fit->addDrone(std::make_shared<Drone>(db::getItem(9301)));
    fit->addFighter(std::make_shared<Fighter>(db::getItem(9401)));
    fit->addCargo(std::make_shared<Cargo>(db::getItem(9102), 3));
    fit->addImplant(std::make_shared<Implant>(db::getItem(9201)));
    fit->addBooster(std::make_shared<Booster>(db::getItem(9202)));
    db::save(fit);
    const int fitID = *fit->ID;
    const int gunID = *gun->ID;
    fit.reset();
    gun.reset();
    // The charge's type and one row of every other kind point at types the game data lacks.
    exec("UPDATE modules SET chargeID = 888888 WHERE ID = " + std::to_string(gunID));
    exec("UPDATE modules SET itemID = 888801 WHERE ID <> " + std::to_string(gunID));
    exec("UPDATE drones SET itemID = 888802");
    exec("UPDATE fighters SET itemID = 888803");
    exec("UPDATE cargo SET itemID = 888804");
    exec("UPDATE implants SET itemID = 888805");
    exec("UPDATE boosters SET itemID = 888806");
    const std::string before = storedContent();

    fit = reload(fitID);
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->modules.size(), 1u);
    EXPECT_FALSE(fit->modules[0]->charge());
    fit->name = "Renamed";
    fit->addModule(std::make_shared<Module>(db::getItem(9101)));
    db::save(fit);
    fit->modules.remove(fit->modules[1]);
    db::save(fit);
    EXPECT_EQ(count("SELECT chargeID FROM modules WHERE ID = ?1", gunID), 888888);
    const std::string after = storedContent();
    EXPECT_EQ(after, before);

    // A fit whose hull left the game data is kept as it is through the commits of the others.
    auto orphan = Fit::create(db::getItem(9002), "Hull vanishes");
    db::save(orphan);
    const int orphanID = *orphan->ID;
    orphan.reset();
    exec("UPDATE fits SET shipID = 888807 WHERE ID = " + std::to_string(orphanID));
    fit->notes = "more edits";
    db::save(fit);

    // The types return to the game data: everything loads again.
    fit.reset();
    db::closeForTests();
    {
        SQLite::Database game(gameDb_.gameDbPath().string(), SQLite::OPEN_READWRITE);
        for (const auto& [vanished, like] : std::vector<std::pair<int, int>>{
                 {888888, 9102}, {888801, 9101}, {888802, 9301}, {888803, 9401}, {888804, 9102},
                 {888805, 9201}, {888806, 9202}, {888807, 9002}}) {
            const std::string v = std::to_string(vanished), l = std::to_string(like);
            game.exec("INSERT INTO invtypes (typeID, groupID, typeName, published) SELECT " + v +
                      ", groupID, 'Returned ' || typeName, published FROM invtypes WHERE typeID = " + l);
            game.exec("INSERT INTO dgmtypeattribs (typeID, attributeID, value) SELECT " + v +
                      ", attributeID, value FROM dgmtypeattribs WHERE typeID = " + l);
            game.exec("INSERT INTO dgmtypeeffects (typeID, effectID) SELECT " + v +
                      ", effectID FROM dgmtypeeffects WHERE typeID = " + l);
        }
    }
    db::clearGameDataCachesForTests();
    fit = reload(fitID);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Renamed");
    ASSERT_EQ(fit->modules.size(), 2u);
    auto loadedGun = fit->modules[0]->ID == gunID ? fit->modules[0] : fit->modules[1];
    ASSERT_TRUE(loadedGun->charge());
    EXPECT_EQ(loadedGun->charge()->ID, 888888);
    EXPECT_EQ(fit->drones.size(), 1u);
    EXPECT_EQ(fit->fighters.size(), 1u);
    EXPECT_EQ(fit->cargo.size(), 1u);
    EXPECT_EQ(fit->implants.size(), 1u);
    EXPECT_EQ(fit->boosters.size(), 1u);
    auto hullBack = db::getFit(orphanID);
    ASSERT_TRUE(hullBack);
    EXPECT_EQ(hullBack->name, "Hull vanishes");
}

}  // namespace
