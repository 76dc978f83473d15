/*
 * Gives tests a fixture that prepares the game data and the saved-data tables, plus static helpers
 * that chain into a fitted module. A type identifier goes through db::getItem into a Module, which
 * can then take a charge and join a Fit. The helpers do not save anything themselves; they hand
 * back shared pointers that the test may go on changing.
 */
#pragma once
// The small game database of the module and fit statistics tests, and helpers to build fits
// and modules from it. Nothing here calculates: the stores hold the items' own values.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace morvast::test {

// Type identifiers of tests/fixtures/gamedata/modules.json.
namespace ids {
constexpr int kFrigate = 9001, kDreadnought = 9002, kCitadel = 9003, kBlindFrigate = 9004;
constexpr int kAutoCannon = 9101, kLauncher = 9102, kDamageControl = 9103, kShieldBooster = 9104, kSmallRig = 9105,
              kLargeRig = 9106, kSiegeModule = 9107, kSubsystemA = 9108, kSubsystemB = 9109, kSubsystemC = 9110,
              kMiner = 9111, kCruiserModule = 9112, kFrigateModule = 9113, kServiceModule = 9114, kQuantumCore = 9115,
              kBeacon = 9116, kShipScanner = 9117, kRemoteArmorRepairer = 9118, kRemoteShieldBooster = 9119,
              kAncillaryRemoteArmorRepairer = 9120, kDoomsday = 9121, kSlashDoomsday = 9122, kBreacherLauncher = 9123,
              kDisintegrator = 9124, kSensorDampener = 9125, kPulseLaser = 9126, kUnslotted = 9127,
              kRemoteTrackingLink = 9128, kWarpScrambler = 9129;
constexpr int kEmpS = 9201, kEmpL = 9202, kLightMissile = 9203, kCrystal = 9204, kBreacherPod = 9205,
              kNanitePaste = 9206, kPlagioclase = 9207, kFofMissile = 9208, kDrone = 9301;
}  // namespace ids

class ModuleFixture : public ::testing::Test {
protected:
    // gameDb_ is a member, so it is built before this body runs. GoogleTest creates a new fixture
    // object for each test, so these steps run every time.
    ModuleFixture()
        : gameDb_("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "modules.json") {
        registerEffectsOnce();
        // The saved-data session is shared, so its lock is held from here to the end of the
        // constructor, covering the table creation.
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    static std::shared_ptr<Fit> newFit(int hullID = ids::kFrigate) { return Fit::create(db::getItem(hullID), "test"); }
    static std::shared_ptr<Module> module(int typeID, FittingModuleState state = FittingModuleState::ONLINE) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(state);
        return m;
    }
    static std::shared_ptr<Module> loaded(int typeID, int chargeID,
                                          FittingModuleState state = FittingModuleState::ACTIVE) {
        auto m = module(typeID, state);
        // EXPECT_TRUE records a refused charge as a test failure but does not stop, so the module
        // is still returned.
        EXPECT_TRUE(m->setCharge(db::getItem(chargeID)));
        return m;
    }
    // Adds the module to the fit's own list and returns it.
    static std::shared_ptr<Module> fitted(Fit& fit, std::shared_ptr<Module> m) {
        // Passes a copy of the pointer, so the caller's module and the one handed to the fit are
        // the same object.
        fit.addModule(m);
        return m;
    }

    altrix::test::FixtureGameDb gameDb_;
};

}  // namespace morvast::test
