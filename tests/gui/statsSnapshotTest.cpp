// The statistics panels' snapshot read from a calculated fit on a small fixture game database
// (tests/fixtures/gamedata/statsPanels.json), and the texts the panels make of it. Every
// expected figure is derived below from the fixture's base values.
#include "gui/builtinStatsViews/statsSnapshot.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/gui/fixtureFitTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace altrix::gui;
using State = morvast::FittingModuleState;

namespace {

namespace ids {
constexpr int kFrigate = 9601, kAutocannon = 9611, kLauncher = 9612, kArmorRepairer = 9613, kArmorRig = 9614,
              kDrone = 9621, kAmmo = 9631;
}

constexpr std::size_t idx(Resource r) { return static_cast<std::size_t>(r); }

// The hull's resonances (shield, armour, hull by em, thermal, kinetic, explosive).
constexpr std::array<std::array<double, 4>, 3> kResonance{{
    {1.0, 0.8, 0.6, 0.5},
    {0.5, 0.65, 0.75, 0.9},
    {0.67, 0.67, 0.67, 0.67},
}};
// Under the default pattern (25 of each type) a layer's effective hit points are its raw ones
// over the mean of its four resonances.
constexpr double kShieldMean = (1.0 + 0.8 + 0.6 + 0.5) / 4;    // 0.725
constexpr double kArmorMean = (0.5 + 0.65 + 0.75 + 0.9) / 4;   // 0.7
constexpr double kHullMean = 0.67;

class StatsSnapshotTest : public altrix::test::FixtureFitTest {
protected:
    StatsSnapshotTest() : FixtureFitTest("statsPanels.json", ids::kFrigate, "stats") {}

    // Three turrets online and one offline on three hardpoints, the launcher, the armour
    // repairer running, the rig; three drones in the bay, two of them out; four rounds of
    // ammunition in the cargo.
    void fitEverything() {
        for (int i = 0; i < 3; ++i) fitted(ids::kAutocannon, State::ONLINE);
        fitted(ids::kAutocannon, State::OFFLINE);
        fitted(ids::kLauncher, State::ONLINE);
        fitted(ids::kArmorRepairer, State::ACTIVE);
        fitted(ids::kArmorRig, State::ONLINE);
        auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kDrone));
        drones->amount = 3;
        drones->amountActive = 2;
        fit_->addDrone(drones);
        fit_->addCargo(std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kAmmo), 4));
    }
    void calculate() {
        fit_->clear();
        fit_->calculateModifiedAttributes();
    }
};

TEST_F(StatsSnapshotTest, ReadsEveryFigureOfACalculatedFit) {
    fitEverything();
    calculate();
    const StatsSnapshot s = snapshotOf(*fit_);

    struct Case {
        Resource figure;
        double used, total;
    };
    const Case cases[] = {
        // Every fitted turret takes a hardpoint, the offline one too.
        {Resource::Turret, 4, 3},
        {Resource::Launcher, 1, 1},
        // Two drones out; without skills the pilot controls none.
        {Resource::Drones, 2, 0},
        {Resource::Fighters, 0, 2},
        {Resource::Calibration, 150, 400},
        // Online modules only: 3 x 12.5 + 20.333 + 10 = 67.833, kept to two decimals.
        {Resource::Cpu, 67.83, 150},
        // 3 x 4.75 + 6 + 8.
        {Resource::Power, 28.25, 40},
        // 4 rounds of 2.5 m3.
        {Resource::CargoBay, 10, 135},
        // Three drones of 5 m3 in the bay, two of 5 mbit/s out.
        {Resource::DroneBay, 15, 25},
        {Resource::FighterBay, 0, 800},
        {Resource::Bandwidth, 10, 10},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(s.used[idx(c.figure)], c.used, 1e-9) << idx(c.figure);
        EXPECT_NEAR(s.total[idx(c.figure)], c.total, 1e-9) << idx(c.figure);
    }

    for (std::size_t layer = 0; layer < 3; ++layer)
        for (std::size_t type = 0; type < 4; ++type)
            EXPECT_DOUBLE_EQ(s.resonance[layer][type], kResonance[layer][type]) << layer << "/" << type;

    EXPECT_EQ(s.hp, (morvast::LayerFigures{.shield = 1000, .armor = 800, .hull = 600}));
    EXPECT_NEAR(s.ehp.shield, 1000 / kShieldMean, 1e-9);  // 1379.31
    EXPECT_NEAR(s.ehp.armor, 800 / kArmorMean, 1e-9);     // 1142.86
    EXPECT_NEAR(s.ehp.hull, 600 / kHullMean, 1e-9);       // 895.52

    // Passive shield: 10 x 1000 / 400 s x (sqrt(0.25) - 0.25) = 6.25 per second. The armour
    // repairer gives 100 every 10 s; its 8 GJ/s stay under the capacitor's peak of 10 GJ/s
    // (400 GJ over 100 s x 2.5), so the sustained rates are the reinforced ones.
    EXPECT_NEAR(s.tank.passiveShield, 6.25, 1e-9);
    EXPECT_NEAR(s.tank.armorRepair, 10, 1e-9);
    EXPECT_NEAR(s.tank.shieldRepair, 0, 1e-9);
    EXPECT_NEAR(s.tank.hullRepair, 0, 1e-9);
    EXPECT_EQ(s.sustainableTank, s.tank);
    EXPECT_NEAR(s.effectiveTank.passiveShield, 6.25 / kShieldMean, 1e-9);
    EXPECT_NEAR(s.effectiveTank.armorRepair, 10 / kArmorMean, 1e-9);
    EXPECT_EQ(s.effectiveSustainableTank, s.effectiveTank);

    EXPECT_EQ(s.damagePattern, (std::array<double, 4>{25, 25, 25, 25}));
}

TEST_F(StatsSnapshotTest, PanelsShowTheCalculatedFit) {
    fitEverything();
    calculate();
    const StatsSnapshot s = snapshotOf(*fit_);

    const ResourcesDisplay resources = resourcesDisplay(&s);
    EXPECT_EQ(resources.used[idx(Resource::Turret)], (LabelText{"4", "4.0"}));
    EXPECT_EQ(resources.total[idx(Resource::Turret)], (LabelText{"3", "3.0"}));
    EXPECT_EQ(resources.used[idx(Resource::Cpu)], (LabelText{"67.83", "67.8"}));
    EXPECT_EQ(resources.total[idx(Resource::Cpu)], (LabelText{"150", "150.0"}));
    EXPECT_EQ(resources.used[idx(Resource::Power)], (LabelText{"28.25", "28.2"}));
    // Over: four turrets on three hardpoints, two drones with none allowed. Full is no warning.
    EXPECT_EQ(resources.over, (std::array<bool, kCounterCount>{true, false, true, false, false}));
    EXPECT_EQ(resources.gauges[idx(Resource::Cpu) - kCounterCount], (GaugeSetting{67.83, 150}));
    EXPECT_EQ(resources.gauges[idx(Resource::Bandwidth) - kCounterCount], (GaugeSetting{10, 10}));

    const ResistancesDisplay resist = resistancesDisplay(&s, true);
    // Resistance = (1 - resonance) x 100.
    EXPECT_NEAR(resist.resist[0][2], 40, 1e-9);
    EXPECT_NEAR(resist.resist[1][0], 50, 1e-9);
    EXPECT_NEAR(resist.resist[2][3], 33, 1e-9);
    EXPECT_EQ(resist.layerText, (std::array<std::string, 3>{"1.38k", "1.14k", "896"}));
    // Multiplier: effective over raw = 1 / mean resonance (1.379, 1.429, 1.493).
    EXPECT_EQ(resist.layerTooltip[0], "Shield: 1379\nResist Multiplier: 1.38x");
    EXPECT_EQ(resist.layerTooltip[1], "Armor: 1142\nResist Multiplier: 1.43x");
    EXPECT_EQ(resist.layerTooltip[2], "Hull: 895\nResist Multiplier: 1.49x");
    // 1379.31 + 1142.86 + 895.52 = 3417.69.
    EXPECT_EQ(resist.total, (LabelText{"3.42k", "Effective: 3417 HP"}));

    const RechargeDisplay recharge = rechargeDisplay(&s, true);
    EXPECT_EQ(recharge.reinforced[1], (LabelText{"14.3", ""}));  // 10 / 0.7 = 14.29
    EXPECT_EQ(recharge.sustained[1], (LabelText{"14.3", ""}));
    EXPECT_EQ(recharge.passive, (LabelText{"8.62", "8.621"}));   // 6.25 / 0.725 = 8.6207
}

TEST_F(StatsSnapshotTest, AnEmptyHullAndAnotherDamagePattern) {
    fit_->setDamagePattern(morvast::DamagePattern::oneType("explosive", 10));
    calculate();
    const StatsSnapshot s = snapshotOf(*fit_);
    for (std::size_t i = 0; i < kResourceCount; ++i) EXPECT_EQ(s.used[i], 0) << i;
    EXPECT_EQ(s.damagePattern, (std::array<double, 4>{0, 0, 0, 10}));
    // All damage explosive: each layer's hit points over its explosive resonance.
    EXPECT_NEAR(s.ehp.shield, 1000 / 0.5, 1e-9);
    EXPECT_NEAR(s.ehp.armor, 800 / 0.9, 1e-9);
    EXPECT_NEAR(s.tank.armorRepair, 0, 1e-9);

    const ResistancesDisplay resist = resistancesDisplay(&s, true);
    EXPECT_EQ(resist.pattern[3], (GaugeSetting{10, 10}));
    EXPECT_EQ(resist.pattern[0], (GaugeSetting{0, 10}));
}

}  // namespace
