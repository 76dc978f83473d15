// Crash safety: a writer killed in the middle of a transaction leaves the saved data as it
// was at its last commit.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvast;

namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

TEST(CrashSafety, AWriterKilledMidTransactionLeavesTheLastCommittedState) {
    altrix::test::FixtureGameDb gameDb("en", fixture());
    registerEffectsOnce();
    int fitID = 0;
    {
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
        auto fit = Fit::create(db::getItem(9001), "Committed");
        fit->addCargo(std::make_shared<Cargo>(db::getItem(9102), 10));
        db::save(fit);
        fitID = *fit->ID;
    }
    // The child opens its own connection: nothing of the parent's is shared across the fork.
    db::closeForTests();

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        db::open();
        auto fit = db::getFit(fitID);
        if (!fit) _exit(3);
        fit->name = "Committed twice";
        db::commit();
        // Half a change: written into the open transaction, never committed.
        fit->name = "Never committed";
        fit->cargo[0]->amount = 99;
        fit->addModule(std::make_shared<Module>(db::getItem(9101)));
        db::flush();
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    db::open();
    {
        std::lock_guard lock(db::sd_lock());
        EXPECT_EQ(db::saveddata_session().db().execAndGet("PRAGMA integrity_check").getString(), "ok");
    }
    auto fit = db::getFit(fitID);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Committed twice");
    ASSERT_EQ(fit->cargo.size(), 1u);
    EXPECT_EQ(fit->cargo[0]->amount, 10);
    EXPECT_TRUE(fit->modules.size() == 0u);
}

}  // namespace
