#pragma once
// The small game database of the capacitor and tank statistics tests
// (tests/fixtures/gamedata/tank.json) and helpers to build and calculate fits on it.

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

// Type identifiers of tests/fixtures/gamedata/tank.json.
namespace tank {
// Hull: capacitor 400 GJ recharging in 100 s (peak 10 GJ/s); shield 1000 recharging in 400 s,
// armour 800, hull 600, signature radius 40.
constexpr int kFrigate = 9501;
constexpr int kShieldBooster = 9511;           // 60 per 4 s for 30 GJ
constexpr int kArmorRepairer = 9512;           // 100 per 10 s for 80 GJ
constexpr int kHullRepairer = 9513;            // 50 per 10 s for 40 GJ
constexpr int kAncillaryShieldBooster = 9514;  // 100 per 5 s, no capacitor; 10 charges, 60 s reload
constexpr int kAncillaryArmorRepairer = 9515;  // 50 (x3 with paste) per 5 s for 30 GJ; 8 charges, 60 s reload
constexpr int kCapacitorBooster = 9516;        // 12 s cycle; 20 charges, 10 s reload
constexpr int kPulseLaser = 9517;              // turret: 6 GJ per 3 s
constexpr int kNeutralizer = 9518;             // signature resolution 80
constexpr int kMicrowarpdrive = 9519;          // 20 GJ per 5 s, plus 5 s reactivation delay
constexpr int kCapacitorBattery = 9520;        // +100 GJ capacitor
constexpr int kRemoteArmorRepairer = 9523;     // 100 per 5 s
constexpr int kCapBooster25 = 9521;            // 25 GJ charge
constexpr int kNanitePaste = 9522;
constexpr int kLogisticDrone = 9531;           // 20 armour per 5 s
}  // namespace tank

class TankFixture : public ::testing::Test {
protected:
    TankFixture() : gameDb_("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "tank.json") {
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    static std::shared_ptr<Fit> newFit() { return Fit::create(db::getItem(tank::kFrigate), "tank"); }
    // Fits the module (with its charge when one is given) in the given state and returns it.
    static std::shared_ptr<Module> fit(Fit& f, int typeID, FittingModuleState state = FittingModuleState::ACTIVE,
                                       int chargeID = 0) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(state);
        if (chargeID) {
            EXPECT_TRUE(m->setCharge(db::getItem(chargeID)));
        }
        f.addModule(m);
        return m;
    }
    // A fresh calculation, as the fit service runs one.
    static void recalc(Fit& f, bool factorReload = false) {
        f.factorReload = factorReload;
        f.clear();
        f.calculateModifiedAttributes();
    }

    altrix::test::FixtureGameDb gameDb_;
};

}  // namespace morvast::test
