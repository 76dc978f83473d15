// The fit lists of a player with 10,000 fits on the real game data (tests/support/manyFits.h,
// the file built once for the suite): the ship browser's list of the Rifter's 600 fits and the
// fit search read plain rows within their bars (20 ms and 50 ms; loading the fits took about
// half a second), and a listed fit opens with everything it was stored with.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/support/manyFits.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using FitService = altrix::service::Fit;
using altrix::test::ManyFits;

namespace {

// The stored fits are built once for the suite and shared by its tests, while each test opens the
// databases and resets the services anew. A test that changed the saved data would change what the
// later ones read.
class ManyFitsRealData : public ::testing::Test {
protected:
    static fs::path gameDb() { return fs::path(ALTRIX_BINARY_DIR) / "eve.db"; }

    static void SetUpTestSuite() {
        // With no game database folder_ stays null, and SetUp takes that as the sign to skip.
        if (!fs::exists(gameDb())) return;
        folder_ = new altrix::test::TempDir("altrix-many-fits");
        made_ = altrix::test::buildManyFitsFile(gameDb(), folder_->path() / "saveddata.db");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so nothing below runs and opened_ stays false.
        if (!folder_)
            GTEST_SKIP() << "No game database at " << gameDb().string() << "; run scripts/setup-gamedata "
                         << ALTRIX_BINARY_DIR << " to build it.";
        // Connections and cached game data left by an earlier test go first; the new connection
        // strings must be in place before open().
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = gameDb().string();
        morvast::config::saveddata_connectionstring = (folder_->path() / "saveddata.db").string();
        morvast::db::open();
        morvast::registerEffectsOnce();
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::SettingsProvider::setSaveFolder(settings_.path());
        FitService::resetForTests();
        opened_ = true;
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too; then there is nothing to undo.
        if (!opened_) return;
        // The services are reset while the databases are still open, the reverse of the order in
        // SetUp.
        FitService::resetForTests();
        altrix::service::SettingsProvider::resetForTests();
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
    }

    // A pointer, so that the folder is made only when there is a game database and is deleted at
    // the suite's end rather than at program exit.
    static inline altrix::test::TempDir* folder_ = nullptr;
    static inline ManyFits made_;
    // GoogleTest makes a new fixture object for each test, so each one gets its own settings
    // folder, which outlives TearDown.
    altrix::test::TempDir settings_{"altrix-many-fits-settings"};
    bool opened_ = false;
};

// (How long these reads take is measured by BM_ShipBrowserFitsOfOneHull and BM_FitSearchByName.)
TEST_F(ManyFitsRealData, TheShipBrowsersListOfSixHundredFitsReadsTheirRows) {
    auto& service = FitService::getInstance();
    const auto list = service.getFitsWithShip(ManyFits::kHull);

    ASSERT_EQ(list.size(), 600u);
    const auto rifter = morvast::db::getItem(ManyFits::kHull);
    for (const auto& entry : list) {
        // rfind from position 0 can match only at the start, which makes this a prefix check.
        EXPECT_EQ(entry.name.rfind("Rifter ", 0), 0u) << entry.name;
        EXPECT_EQ(entry.graphicID, rifter->graphicID) << entry.name;
        EXPECT_FALSE(entry.timestamp.empty()) << entry.name;
    }
    EXPECT_EQ(service.countFitsWithShip(ManyFits::kHull), 600);
}

TEST_F(ManyFitsRealData, ASearchByNameReadsEveryName) {
    auto& service = FitService::getInstance();
    // Only the last fit has this text: every name is read.
    const auto found = service.searchFits("roam 9999");
    ASSERT_EQ(found.size(), 1u);
    // The search text sits at the end of the name, so a match on the beginning alone would not
    // find this fit.
    EXPECT_EQ(found[0].name, found[0].shipName + " roam 9999");
    EXPECT_EQ(morvast::db::getItem(found[0].shipID)->name, found[0].shipName);

    EXPECT_EQ(service.searchFits("kiter").size(), 100u) << "a common word: the first 100 matches";
}

TEST_F(ManyFitsRealData, AListedFitOpensWithWhatItWasStoredWith) {
    auto& service = FitService::getInstance();
    const auto list = service.getFitsWithShip(ManyFits::kHull);
    // Shows that the fit opened below is one the browser really lists.
    ASSERT_TRUE(std::any_of(list.begin(), list.end(),
                            [](const altrix::service::ShipFitEntry& e) { return e.fitID == made_.sampleFitID; }));

    auto fit = service.getFit(made_.sampleFitID);
    ASSERT_TRUE(fit);
    int fitted = 0, loaded = 0;
    // A slot may be null or hold an empty module; neither counts as fitted, and charges are
    // counted on fitted modules only: 3 of the 8 have one.
    for (const auto& m : fit->modules)
        if (m && !m->isEmpty()) {
            ++fitted;
            if (m->charge()) ++loaded;
        }
    EXPECT_EQ(fitted, 8);
    EXPECT_EQ(loaded, 3) << "the autocannons keep their Republic Fleet EMP S";
    ASSERT_EQ(fit->drones.size(), 1u);
    EXPECT_EQ(fit->drones[0]->item()->name, "Warrior II");
    ASSERT_EQ(fit->cargo.size(), 1u);
    EXPECT_EQ(fit->cargo[0]->item()->name, "EMP S");
    EXPECT_EQ(fit->cargo[0]->amount, 1000);
    // The comparison is strict: a ship left at its base speed would give equal values and fail.
    EXPECT_GT(fit->ship()->getModifiedItemAttr("maxVelocity"), fit->ship()->item()->getAttribute("maxVelocity", 0.0))
        << "opened means calculated: the afterburner and the skills of All 5 apply";
}

}  // namespace
