// The fit's defence on a small fit: hit points and effective hit points, passive recharge,
// received remote repairs with diminishing returns, the tank and the share of it the
// capacitor sustains, the effective rates, outgoing remote repairs and the caches.

#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/utils/stats.h"
#include "tests/morvast/fitTankFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace morvast::test {
namespace {

using State = FittingModuleState;

class FitTank : public TankFixture {};

// Uniform pattern: the resonances of a layer averaged.
constexpr double kShieldUniform = (1.0 + 0.8 + 0.6 + 0.5) / 4;    // 0.725
constexpr double kArmorUniform = (0.5 + 0.65 + 0.75 + 0.9) / 4;   // 0.7
constexpr double kHullUniform = 0.67;

TEST_F(FitTank, HitPointsAndEffectiveHitPoints) {
    auto f = newFit();
    recalc(*f);
    const auto hp = f->hp();
    EXPECT_EQ(hp.at("shield"), 1000.0);
    EXPECT_EQ(hp.at("armor"), 800.0);
    EXPECT_EQ(hp.at("hull"), 600.0);

    // No pattern chosen: the default uniform pattern.
    const auto& ehp = f->ehp();
    EXPECT_NEAR(ehp.at("shield"), 1000.0 / kShieldUniform, 1e-9);
    EXPECT_NEAR(ehp.at("armor"), 800.0 / kArmorUniform, 1e-9);
    EXPECT_NEAR(ehp.at("hull"), 600.0 / kHullUniform, 1e-9);

    // A new pattern drops the cached figures: explosive damage meets the explosive resonances.
    f->setDamagePattern(DamagePattern::oneType("explosive"));
    EXPECT_NEAR(f->ehp().at("shield"), 1000.0 / 0.5, 1e-9);
    EXPECT_NEAR(f->ehp().at("armor"), 800.0 / 0.9, 1e-9);
    EXPECT_NEAR(f->ehp().at("hull"), 600.0 / 0.67, 1e-9);
}

TEST_F(FitTank, AppliedRemoteRepairs) {
    using Entries = std::vector<RepairEntry>;
    // Two equal entries: rate 60 each, shifted 7000 + 60 x 20 = 8200, factor
    // 1 - ((60 + 8200) / (120 + 8200) - 1)^2.
    const double pairFactor = 1.0 - std::pow(8260.0 / 8320.0 - 1.0, 2);
    struct Case {
        const char* name;
        Entries entries;
        double expected;
    };
    const Case cases[] = {
        {"none", {}, 0.0},
        {"one entry in full", {{300, 5}}, 60.0},
        {"two entries slightly less", {{300, 5}, {300, 5}}, 120.0 * pairFactor},
        // The rate that weighs uses the cycle cut to whole seconds, the amount per second the
        // cycle as it is; a single entry keeps factor 1.
        {"fractional cycle", {{300, 5.5}}, 300.0 / 5.5},
        {"under a second", {{10, 0.5}}, 20.0},
        {"no cycle", {{10, 0.0}}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Fit::getAppliedRr(c.entries), c.expected, 1e-9);
    }
    EXPECT_GT(pairFactor, 0.9999);
    EXPECT_LT(pairFactor, 1.0);

    // A small repair next to a large one loses more than the large one.
    const double small = 50.0 / 5, large = 1000.0 / 5, total = small + large;
    auto factor = [&](double rate) {
        const double shifted = 7000 + rate * 20;
        return 1.0 - std::pow((rate + shifted) / (total + shifted) - 1.0, 2);
    };
    EXPECT_NEAR(Fit::getAppliedRr({{50, 5}, {1000, 5}}), small * factor(small) + large * factor(large), 1e-9);
    EXPECT_LT(factor(small), factor(large));
}

TEST_F(FitTank, TankAddsReceivedRepairsToLocalRepairers) {
    auto f = newFit();
    fit(*f, tank::kShieldBooster);  // 15 per second
    fit(*f, tank::kArmorRepairer);  // 10 per second
    fit(*f, tank::kHullRepairer);   // 5 per second
    recalc(*f);
    f->_shieldRr = {{300, 5}};
    f->_armorRr = {{200, 5}};
    f->_armorRrPreSpool = {{100, 5}};
    f->_armorRrFullSpool = {{400, 5}};
    f->_hullRr = {{50, 10}};

    const auto tank = f->tank();
    // Passive: 10 / 400 s x 0.5 x 0.5 x 1000.
    EXPECT_NEAR(f->calculateShieldRecharge(), 6.25, 1e-9);
    EXPECT_NEAR(tank.at("passiveShield"), 6.25, 1e-9);
    EXPECT_NEAR(tank.at("shieldRepair"), 15.0 + 60.0, 1e-9);
    EXPECT_NEAR(tank.at("armorRepair"), 10.0 + 40.0, 1e-9);
    EXPECT_NEAR(tank.at("armorRepairPreSpool"), 10.0 + 20.0, 1e-9);
    EXPECT_NEAR(tank.at("armorRepairFullSpool"), 10.0 + 80.0, 1e-9);
    EXPECT_NEAR(tank.at("hullRepair"), 5.0 + 5.0, 1e-9);

    const auto& effective = f->effectiveTank();
    EXPECT_NEAR(effective.at("passiveShield"), 6.25 / kShieldUniform, 1e-9);
    EXPECT_NEAR(effective.at("shieldRepair"), 75.0 / kShieldUniform, 1e-9);
    EXPECT_NEAR(effective.at("armorRepairFullSpool"), 90.0 / kArmorUniform, 1e-9);
    EXPECT_NEAR(effective.at("hullRepair"), 10.0 / kHullUniform, 1e-9);
    f->setDamagePattern(DamagePattern::oneType("em"));
    EXPECT_NEAR(f->effectiveTank().at("shieldRepair"), 75.0 / 1.0, 1e-9);
    EXPECT_NEAR(f->effectiveTank().at("armorRepair"), 50.0 / 0.5, 1e-9);
}

TEST_F(FitTank, StableCapacitorSustainsTheWholeTank) {
    auto f = newFit();
    fit(*f, tank::kArmorRepairer);  // 8 GJ/s against 10
    recalc(*f);
    f->_shieldRr = {{300, 5}};
    ASSERT_TRUE(f->capStable());
    EXPECT_EQ(f->sustainableTank(), f->tank());
    EXPECT_EQ(f->effectiveSustainableTank(), f->effectiveTank());
}

// Capacitor 10 GJ/s. Shield booster 15 hp/s for 7.5 GJ/s (2 hp per GJ), armour repairer
// 10 hp/s for 8 GJ/s (1.25), hull repairer 5 hp/s for 4 GJ/s (1.25): the booster runs in full,
// the armour repairer on the 2.5 GJ/s left (2.5 / 8 of its 10 hp/s), the hull repairer not at all.
TEST_F(FitTank, UnstableCapacitorSustainsTheBestRepairersFirst) {
    auto f = newFit();
    fit(*f, tank::kHullRepairer);
    fit(*f, tank::kArmorRepairer);
    fit(*f, tank::kShieldBooster);
    recalc(*f);
    // Received repairs need no capacitor and stay.
    f->_armorRr = f->_armorRrPreSpool = f->_armorRrFullSpool = {{200, 5}};
    ASSERT_FALSE(f->capStable());
    const auto& sustainable = f->sustainableTank();
    EXPECT_NEAR(sustainable.at("passiveShield"), 6.25, 1e-9);
    EXPECT_NEAR(sustainable.at("shieldRepair"), 15.0, 1e-9);
    const double armor = 10.0 * 2.5 / 8.0 + 40.0;
    for (const char* key : {"armorRepair", "armorRepairPreSpool", "armorRepairFullSpool"}) {
        SCOPED_TRACE(key);
        EXPECT_NEAR(sustainable.at(key), armor, 1e-9);
    }
    EXPECT_NEAR(sustainable.at("hullRepair"), 0.0, 1e-9);
    EXPECT_NEAR(f->effectiveSustainableTank().at("armorRepair"), armor / kArmorUniform, 1e-9);
}

// The plain figures and the maps agree key for key, also after a new damage pattern has
// dropped the cached ones, and the effective figures are what the pattern's map functions give.
TEST_F(FitTank, FiguresHoldWhatTheMapsHold) {
    auto f = newFit();
    fit(*f, tank::kHullRepairer);
    fit(*f, tank::kArmorRepairer);
    fit(*f, tank::kShieldBooster);
    recalc(*f);
    f->_armorRr = {{200, 5}};
    f->_armorRrFullSpool = {{300, 5}};
    f->_hullRr = {{100, 4}};
    auto sameLayers = [](const LayerFigures& figures, const std::map<std::string, double>& map) {
        ASSERT_EQ(map.size(), 3u);
        for (std::size_t layer = 0; layer < 3; ++layer)
            EXPECT_EQ(figures[layer], map.at(std::string(kLayerKeys[layer]))) << kLayerKeys[layer];
    };
    auto sameTank = [](const TankFigures& figures, const std::map<std::string, double>& map) {
        ASSERT_EQ(map.size(), 6u);
        for (const TankField& field : kTankFields)
            EXPECT_EQ(figures.*field.value, map.at(std::string(field.key))) << field.key;
    };
    for (std::shared_ptr<const DamagePattern> pattern :
         {DamagePattern::getDefaultBuiltin(), std::shared_ptr<const DamagePattern>(DamagePattern::oneType("kinetic"))}) {
        SCOPED_TRACE(pattern->name());
        f->setDamagePattern(pattern);
        sameLayers(f->hpFigures(), f->hp());
        sameLayers(f->ehpFigures(), f->ehp());
        sameTank(f->cachedTank(), f->tank());
        sameTank(f->effectiveTankFigures(), f->effectiveTank());
        sameTank(f->sustainableTankFigures(), f->sustainableTank());
        sameTank(f->effectiveSustainableTankFigures(), f->effectiveSustainableTank());
        // The effective figures are the raw ones through the same pattern's map function.
        sameTank(f->effectiveTankFigures(), pattern->calculateEffectiveTank(*f->ship(), f->tank()));
        sameLayers(f->ehpFigures(), pattern->calculateEhp(*f->ship()));
    }
    EXPECT_NEAR(f->ehpFigures().armor, 800.0 / 0.75, 1e-9);
    EXPECT_NE(f->sustainableTankFigures(), f->cachedTank());  // the capacitor does not sustain all
}

// The ancillary armour repairer with paste repairs 50 x 3 per 5 s for 6 GJ/s and comes first
// (150 hp per 30 GJ); the shield booster gets the 4 GJ/s left.
TEST_F(FitTank, NanitePasteCountsTheChargedMultiplier) {
    auto f = newFit();
    fit(*f, tank::kShieldBooster);
    fit(*f, tank::kAncillaryArmorRepairer, State::ACTIVE, tank::kNanitePaste);
    recalc(*f);
    ASSERT_NEAR(f->tank().at("armorRepair"), 30.0, 1e-9);
    ASSERT_FALSE(f->capStable());
    const auto& sustainable = f->sustainableTank();
    EXPECT_NEAR(sustainable.at("armorRepair"), 30.0, 1e-9);
    EXPECT_NEAR(sustainable.at("shieldRepair"), 15.0 * 4.0 / 7.5, 1e-9);

    // With reloads counted: the repairer uses 30 GJ per (8 x 5 s + 60 s) / 8 = 12.5 s and is on
    // 40 s of every 100 s; together with the booster 9.9 GJ/s, under the recharge.
    f->factorReload = true;
    f->clearFactorReloadDependentData();
    const auto& reloading = f->sustainableTank();
    EXPECT_NEAR(reloading.at("armorRepair"), 150.0 * 0.4 / 5.0, 1e-9);
    EXPECT_NEAR(reloading.at("shieldRepair"), 15.0, 1e-9);
}

// 100 hp per 5 s on charges, ten shots and a 60 s reload: with reloads counted it repairs
// 50 s of every 110 s. It uses no capacitor, so it is never put back in the queue.
TEST_F(FitTank, AncillaryShieldBoosterLosesItsReloadTime) {
    auto f = newFit();
    fit(*f, tank::kAncillaryShieldBooster, State::ACTIVE, tank::kCapBooster25);
    recalc(*f, true);
    ASSERT_NEAR(f->tank().at("shieldRepair"), 20.0, 1e-9);
    ASSERT_TRUE(f->capStable());
    EXPECT_NEAR(f->sustainableTank().at("shieldRepair"), 20.0 * 50.0 / 110.0, 1e-9);

    recalc(*f, false);  // stable and no reloads: the whole tank
    EXPECT_NEAR(f->sustainableTank().at("shieldRepair"), 20.0, 1e-9);
}

TEST_F(FitTank, CachesAndTheirSetters) {
    auto f = newFit();
    fit(*f, tank::kShieldBooster);
    fit(*f, tank::kArmorRepairer);
    fit(*f, tank::kHullRepairer);
    recalc(*f);
    f->ehp();
    f->effectiveTank();
    f->sustainableTank();
    f->effectiveSustainableTank();
    ASSERT_TRUE(f->stats.ehp && f->stats.effectiveTank && f->stats.sustainableTank &&
                f->stats.effectiveSustainableTank);

    f->clearFactorReloadDependentData();
    EXPECT_TRUE(f->stats.ehp && f->stats.effectiveTank);
    EXPECT_FALSE(f->stats.sustainableTank || f->stats.effectiveSustainableTank);

    f->sustainableTank();
    f->effectiveSustainableTank();
    f->setDamagePattern(DamagePattern::oneType("kinetic"));
    EXPECT_FALSE(f->stats.ehp || f->stats.effectiveTank || f->stats.effectiveSustainableTank);
    EXPECT_TRUE(f->stats.sustainableTank);

    f->ehp();
    f->clear();
    EXPECT_FALSE(f->stats.ehp || f->stats.sustainableTank);
    EXPECT_TRUE(f->_shieldRr.empty());
}

TEST_F(FitTank, OutgoingRemoteRepairs) {
    auto f = newFit();
    fit(*f, tank::kRemoteArmorRepairer);                // 100 per 5 s
    fit(*f, tank::kRemoteArmorRepairer, State::ONLINE);  // not running
    auto drones = std::make_shared<Drone>(db::getItem(tank::kLogisticDrone));
    drones->setAmount(2);
    drones->setAmountActive(2);  // 2 x 20 per 5 s
    f->addDrone(drones);
    recalc(*f);
    const utils::RRTypes reps = f->getRemoteReps();
    EXPECT_NEAR(reps.armor, 20.0 + 8.0, 1e-9);
    EXPECT_EQ(reps.shield, 0.0);
    EXPECT_EQ(reps.hull, 0.0);
    EXPECT_EQ(reps.capacitor, 0.0);
    EXPECT_EQ(f->stats.remoteRepMap.size(), 1u);
    f->clearFactorReloadDependentData();
    EXPECT_TRUE(f->stats.remoteRepMap.empty());

    auto bare = newFit();
    recalc(*bare);
    EXPECT_FALSE(static_cast<bool>(bare->getRemoteReps()));
}

}  // namespace
}  // namespace morvast::test
