#pragma once
// The base of the real-data tests: the build folder's game database built from the game's
// published export, with a fresh saved-data file and the effect handlers registered. A test
// is skipped, with the command that builds the database, when it is absent.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace altrix::test {

class RealGameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path path = std::filesystem::path(ALTRIX_BINARY_DIR) / "eve.db";
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "No game database at " << path.string() << "; run scripts/setup-gamedata "
                         << ALTRIX_BINARY_DIR << " to build it.";
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = path.string();
        morvast::config::saveddata_connectionstring = (savedDir_.path() / "saveddata.db").string();
        morvast::db::open();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        morvast::registerEffectsOnce();
        opened_ = true;
    }
    void TearDown() override {
        if (!opened_) return;
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
    }
    // A fit of the hull flown by `pilot`.
    static std::shared_ptr<morvast::Fit> newFit(int hullID, std::shared_ptr<morvast::Character> pilot) {
        auto fit = morvast::Fit::create(morvast::db::getItem(hullID), "real fit");
        fit->setCharacter(std::move(pilot));
        return fit;
    }
    // Fits the module the way the fitting commands do: only when it fits; the charge, when
    // given, must be one the module takes.
    static std::shared_ptr<morvast::Module> add(morvast::Fit& fit, int typeID, morvast::FittingModuleState state,
                                                int chargeID = 0) {
        auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
        EXPECT_TRUE(m->fits(fit)) << typeID;
        m->setState(state);
        if (chargeID) {
            EXPECT_TRUE(m->setCharge(morvast::db::getItem(chargeID))) << chargeID;
        }
        fit.addModule(m);
        return m;
    }
    static void calculate(morvast::Fit& fit) {
        fit.fill();
        fit.calculateModifiedAttributes();
    }
    static double shipAttr(morvast::Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }

    // Whether SetUp opened the game data (false when the test was skipped).
    bool opened() const { return opened_; }
    const std::filesystem::path& savedDir() const { return savedDir_.path(); }

private:
    TempDir savedDir_{"altrix-realdata"};
    bool opened_ = false;
};

}  // namespace altrix::test
