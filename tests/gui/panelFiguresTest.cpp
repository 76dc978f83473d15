// The figures the capacitor, price, bombing, mining and remote-repairs panels copy out of a
// calculated fit on the small fixture game database (tests/fixtures/gamedata/statsPanels.json),
// without a display. Every expected figure is derived below from the fixture's base values.
#include "gui/builtinStatsViews/panelTexts.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/gui/fixtureFitTest.h"

#include <gtest/gtest.h>

using namespace altrix::gui;
using State = morvast::FittingModuleState;

namespace {

namespace ids {
constexpr int kFrigate = 9601, kAutocannon = 9611, kArmorRepairer = 9613, kArmorRig = 9614, kDrone = 9621,
              kAmmo = 9631;
}

// Each test adds its items to fit_, calls calculate() and then reads one panel's figures from the
// calculated fit.
class PanelFiguresTest : public altrix::test::FixtureFitTest {
protected:
    // The last argument is the fit's name; the bombing test reads it back as fitName.
    PanelFiguresTest() : FixtureFitTest("statsPanels.json", ids::kFrigate, "figures") {}
    // Call this after the items are added and before any figures are read. clear() leaves the
    // fitted items in place: ItemsThePricesCount adds its items first and still finds them
    // afterwards.
    void calculate() {
        fit_->clear();
        fit_->calculateModifiedAttributes();
    }
};

// The frigate: capacitorCapacity 400, rechargeRate 100000 ms, no energyWarfareResistance; the
// armour repairer needs 80 GJ every 10 s.
TEST_F(PanelFiguresTest, CapacitorOfARunningRepairer) {
    fitted(ids::kArmorRepairer, State::ACTIVE);
    calculate();
    const CapacitorFigures f = capacitorFigures(*fit_);
    EXPECT_DOUBLE_EQ(f.capacity, 400);
    EXPECT_NEAR(f.recharge, 10 * 400.0 / 100 * 0.25, 1e-9);  // peak recharge 10 GJ/s
    EXPECT_NEAR(f.used, 80.0 / 10, 1e-9);
    EXPECT_NEAR(f.delta, 2, 1e-9);
    EXPECT_TRUE(f.stable);
    // The level at which the capacitor settles is not derived here, so only its range is checked:
    // for a stable fit the state is a percentage, above 0 and at most 100.
    EXPECT_GT(f.state, 0);
    EXPECT_LE(f.state, 100);
    EXPECT_DOUBLE_EQ(f.resonance, 1);  // the hull lacks the attribute
    const CapacitorDisplay d = capacitorDisplay(&f);
    EXPECT_EQ(d.capacity, (LabelText{"400", "400.0"}));
    // Recharge 10 less use 8 gives +2. With a resonance of 1 the tooltip has no line for the
    // effective excessive gain.
    EXPECT_EQ(d.delta, (LabelText{"+2 GJ/s", "Capacitor delta:\n  +10 GJ/s\n  -8 GJ/s"}));
    EXPECT_EQ(d.state, "Stable: ");
}

TEST_F(PanelFiguresTest, NothingUsesTheCapacitor) {
    calculate();
    const CapacitorFigures f = capacitorFigures(*fit_);
    const CapacitorDisplay d = capacitorDisplay(&f);
    EXPECT_EQ(d.state, "Stable: ");
    // With no module fitted nothing drains the capacitor, so it stays full and the state reads 100
    // %.
    EXPECT_EQ(d.time, "100.0%");
}

TEST_F(PanelFiguresTest, ItemsThePricesCount) {
    fitted(ids::kAutocannon, State::ONLINE);
    fitted(ids::kArmorRig, State::ONLINE);
    auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kDrone));
    // The stack of 3 comes back as one pair of id and count, not as three entries.
    drones->amount = 3;
    fit_->addDrone(drones);
    fit_->addCargo(std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kAmmo), 4));
    calculate();
    const PriceItems items = priceItems(*fit_);
    EXPECT_EQ(items.ship, ids::kFrigate);
    // The rig is listed among the modules, and comparing vectors makes the order of fitting count.
    EXPECT_EQ(items.modules, (std::vector<int>{ids::kAutocannon, ids::kArmorRig}));
    EXPECT_EQ(items.drones, (std::vector<std::pair<int, double>>{{ids::kDrone, 3}}));
    EXPECT_EQ(items.cargo, (std::vector<std::pair<int, double>>{{ids::kAmmo, 4}}));
    EXPECT_TRUE(items.fighters.empty());
    EXPECT_TRUE(items.boosters.empty());
    EXPECT_TRUE(items.implants.empty());

    const std::map<int, double> prices{{ids::kFrigate, 1e6}, {ids::kAutocannon, 1000}, {ids::kArmorRig, 500},
                                       {ids::kDrone, 2000}, {ids::kAmmo, 10}};
    // prices.at() throws for an id outside the map, so a request for an unexpected item fails the
    // test. The empty switches are the defaults, under which drones and cargo count towards the
    // total.
    const auto d = priceDisplay(&items, [&](int id) { return std::optional<double>(prices.at(id)); }, {});
    EXPECT_EQ(d[static_cast<std::size_t>(PriceFigure::Fittings)], (LabelText{"1.5k ISK", "1,500.00 ISK"}));
    EXPECT_EQ(d[static_cast<std::size_t>(PriceFigure::Drones)], (LabelText{"6k ISK", "6,000.00 ISK"}));
    EXPECT_EQ(d[static_cast<std::size_t>(PriceFigure::Cargo)], (LabelText{"40 ISK", "40.00 ISK"}));
    // 1,000,000 + 1,500 + 6,000 + 40.
    EXPECT_EQ(d[static_cast<std::size_t>(PriceFigure::Total)], (LabelText{"1.01M ISK", "1,007,540.00 ISK"}));
}

// shieldCapacity 1000, armorHP 800, hp 600; em resonances shield 1.0, armour 0.5, hull 0.67.
// The fixture holds no bombs: no figure, whatever the hull.
TEST_F(PanelFiguresTest, BombingWithoutBombsInTheData) {
    calculate();
    const BombingFigures f = bombingFigures(*fit_);
    EXPECT_EQ(f.fitName, "figures");
    // The layers run hull, armour, shield, here and in the first index of resonance; the second
    // index is the damage type, with em at 0.
    EXPECT_EQ(f.hp, (std::array<double, 3>{600, 800, 1000}));
    EXPECT_DOUBLE_EQ(f.resonance[0][0], 0.67);
    EXPECT_DOUBLE_EQ(f.resonance[1][0], 0.5);
    EXPECT_DOUBLE_EQ(f.resonance[2][0], 1.0);
    EXPECT_DOUBLE_EQ(f.environment, 1);
    for (const auto& bomb : f.bombs) EXPECT_FALSE(bomb);
    const auto cells = bombingDisplay(&f);
    // Ends the test when there are no cells, because the loop below dereferences the optional.
    ASSERT_TRUE(cells);
    for (const auto& row : *cells)
        for (const auto& cell : row) EXPECT_EQ(cell, (LabelText{"", ""}));
}

TEST_F(PanelFiguresTest, NoMinersNoRemoteRepairsNoWeaponsOnline) {
    fitted(ids::kArmorRepairer, State::ACTIVE);
    calculate();
    const MiningFigures mining = miningFigures(*fit_);
    for (const auto& [yield, drain] : mining.rows) {
        EXPECT_EQ(yield, 0);
        EXPECT_EQ(drain, 0);
    }
    // A local repairer repairs nobody else.
    for (const auto& v : remoteRepairFigures(*fit_, 1.0).figures) EXPECT_EQ(v.current, 0);
    const FirepowerFigures firepower = firepowerFigures(*fit_, 1.0);
    EXPECT_FALSE(firepower.targetProfile);
    for (const auto& figure : firepower.figures) EXPECT_EQ(figure.current.total, 0);
    // The cargo row: capacity 135 and no special hold.
    const TargetingFigures targeting = targetingFigures(*fit_);
    // at() throws if the main value is absent. The size checked next shows that every hold has its
    // entry, even on a hull without any special hold.
    EXPECT_EQ(targeting.values[static_cast<std::size_t>(TargetingRow::Cargo)].at("main"), 135);
    EXPECT_EQ(targeting.values[static_cast<std::size_t>(TargetingRow::Cargo)].size(), 1 + kHoldCount);
}

}  // namespace
