// Drone stacks on the small drone game database: how often their effects run, volley and damage
// per second, repairs, mining, ranges, hit points, the fitting and projection checks, copies
// and the stored row.

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "tests/morvast/droneFixture.h"

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace morvast {
namespace {

using test::DroneFixture;

class DroneTest : public DroneFixture {
protected:
    // The amount must be set first: a new Drone holds 0, and setAmountActive refuses more than the
    // amount, so stack(9301, 5, 5) would throw with the two calls swapped. The stack belongs to no
    // fit until a test passes it to addDrone.
    static std::shared_ptr<Drone> stack(int typeID, int amount, int active) {
        auto d = std::make_shared<Drone>(item(typeID));
        d->setAmount(amount);
        d->setAmountActive(active);
        return d;
    }
};

TEST_F(DroneTest, ConstructionRefusesWhatIsNotADrone) {
    EXPECT_THROW(Drone(item(9001)), std::invalid_argument);
    EXPECT_THROW(Drone(nullptr), std::invalid_argument);
    // Written as try and catch because EXPECT_THROW checks only the type, while this case also
    // pins the message. FAIL guards the path on which nothing is thrown.
    try {
        Drone bad(item(9401));
        FAIL() << "a fighter was accepted as a drone";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Passed item is not a Drone");
    }
    // A new stack starts empty, unprojected and without a projection range; the range is an
    // optional, so unset differs from 0.
    Drone fresh(item(9301));
    EXPECT_EQ(fresh.amount, 0);
    EXPECT_EQ(fresh.amountActive, 0);
    EXPECT_FALSE(fresh.projected());
    EXPECT_FALSE(fresh.projectionRange);
}

TEST_F(DroneTest, AmountsAreChecked) {
    Drone d(item(9301));
    d.setAmount(5);
    // Launching exactly the whole stack is the upper limit and is accepted; 6 of 5 below is the
    // first refused value.
    d.setAmountActive(5);
    EXPECT_THROW(d.setAmount(-1), std::invalid_argument);
    try {
        d.setAmountActive(6);
        FAIL() << "more launched than in the bay";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "6 is not a valid value for amountActive");
    }
    EXPECT_THROW(d.setAmountActive(-1), std::invalid_argument);
    // Both refused calls, 6 and -1, must leave the last accepted value in place.
    EXPECT_EQ(d.amountActive, 5);
}

// Effect 21 raises the hull's shield capacity by the drone's capacityBonus (10) per run.
TEST_F(DroneTest, NonGroupedEffectsRunOncePerLaunchedDrone) {
    // The amount stays 5 in each row while the launched count changes, so only the latter can move
    // the shield: 2 launched give 1000 + 2 x 10 = 1020.
    struct Row {
        int amount, active;
        double shield;
    } rows[] = {{5, 5, 1000 + 5 * 10}, {5, 2, 1000 + 2 * 10}, {5, 0, 1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.active) + " of " + std::to_string(row.amount) + " launched");
        // A fresh fit for each row keeps one row's bonus out of the next.
        auto fit = newFit(9001);
        fit->addDrone(stack(9301, row.amount, row.active));
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), row.shield);
    }
}

// Effect 17 (grouped) multiplies the drone's miningAmount 10 by 300 % once, launched or not.
TEST_F(DroneTest, GroupedEffectsRunOnceEvenWithNoneLaunched) {
    // Both counts must give 10 x 3 = 30. Run per launched drone, the effect would leave the amount
    // at 10 when none are out.
    for (int active : {0, 5}) {
        auto fit = newFit(9001);
        auto miner = stack(9302, 5, active);
        fit->addDrone(miner);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(miner->getModifiedItemAttr("miningAmount"), 30.0) << active << " launched";
    }
}

TEST_F(DroneTest, ProjectedStacksRunOnlyProjectedEffects) {
    // The attack drone has no projected effect: as a projected stack it changes nothing.
    auto fit = newFit(9001);
    // The same five launched drones as an ordinary stack would raise the shield to 1050, so a
    // plain 1000 shows that the effect was skipped.
    auto foreign = stack(9301, 5, 5);
    foreign->setProjected(true);
    fit->addDrone(foreign);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 1000.0);
}

// Test Attack Drone: thermal 10, kinetic 5, damage multiplier 2, cycle 4 s.
TEST_F(DroneTest, VolleyAndDpsCountLaunchedDrones) {
    // Volley is damage per drone x launched drones x multiplier, and dps spreads it over the
    // cycle. For 2 launched: 15 x 2 x 2 = 60, and 60 / 4 s = 15 per second.
    struct Row {
        int amount, active;
        double volley, dps;
    } rows[] = {
        {5, 5, (10 + 5) * 5 * 2.0, (10 + 5) * 5 * 2.0 / 4.0},
        {5, 2, (10 + 5) * 2 * 2.0, (10 + 5) * 2 * 2.0 / 4.0},
        {5, 0, 0.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.active) + " launched");
        auto fit = newFit(9001);
        auto d = stack(9301, row.amount, row.active);
        fit->addDrone(d);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(d->getVolley().total(), row.volley);
        // The multiplier applies to each damage type as well as to the total: with 2 launched,
        // thermal is 10 x 2 x 2 = 40 of the 60.
        EXPECT_DOUBLE_EQ(d->getVolley().rawThermal(), 10.0 * row.active * 2.0);
        EXPECT_DOUBLE_EQ(d->getDps().total(), row.dps);
        EXPECT_EQ(d->isDealingDamage(), row.active > 0);
        EXPECT_EQ(d->canDealDamage(), row.active > 0);
        // Passing true ignores how many are launched, so this also holds in the row with none out.
        EXPECT_TRUE(d->canDealDamage(true));
    }
}

TEST_F(DroneTest, CycleParameters) {
    auto attack = stack(9301, 1, 1);
    auto cycle = attack->getCycleParameters();
    ASSERT_TRUE(cycle);
    // Cycle times are in milliseconds, so the 4 s cycle reads 4000. The stack is in no fit here,
    // so the item's unmodified attributes supply the value.
    EXPECT_DOUBLE_EQ(cycle->activeTime, 4000.0);
    EXPECT_DOUBLE_EQ(cycle->inactiveTime, 0.0);
    // An infinite quantity means that the cycle repeats without end.
    EXPECT_TRUE(std::isinf(cycle->quantity));
    EXPECT_FALSE(cycle->isInactivityReload);
    EXPECT_TRUE(attack->getCycleParameters(true));  // drones never reload
    EXPECT_DOUBLE_EQ(attack->getCycleParameters(true)->inactiveTime, 0.0);
    // The missile drone cycles at its launch duration, not its speed.
    EXPECT_DOUBLE_EQ(stack(9305, 1, 1)->cycleTime(), 3000.0);
    // Logistic drones cycle at their duration.
    EXPECT_DOUBLE_EQ(stack(9303, 1, 1)->cycleTime(), 5000.0);
}

TEST_F(DroneTest, MissileDroneTakesItsDamageAndRangeFromTheMissile) {
    auto fit = newFit(9001);
    auto d = stack(9305, 2, 2);
    fit->addDrone(d);
    fit->calculateModifiedAttributes();
    // Ends the test here if no missile was loaded, before charge() is dereferenced below.
    ASSERT_TRUE(d->hasAmmo());
    EXPECT_EQ(d->charge()->ID, 9330);
    EXPECT_TRUE(d->dealsDamage());
    EXPECT_DOUBLE_EQ(d->getVolley().rawEm(), 100.0 * 2);
    // Two missiles of 100 em make a volley of 200, and the 3 s launch cycle turns that into about
    // 66.67 per second.
    EXPECT_DOUBLE_EQ(d->getDps().total(), 200.0 / 3.0);
    // Flight time 2 s x missile speed 5000 m/s.
    ASSERT_TRUE(d->maxRange());
    EXPECT_DOUBLE_EQ(*d->maxRange(), 10000.0);
}

TEST_F(DroneTest, RemoteRepairsLandAtTheirOffsets) {
    auto shield = stack(9303, 4, 2);
    // The keys are offsets into the cycle in milliseconds and the values are what the counted
    // drones repair at that moment. Shield lands at the start, key 0.
    auto shieldAmounts = shield->getRepAmountParameters();
    ASSERT_EQ(shieldAmounts.size(), 1u);
    EXPECT_DOUBLE_EQ(shieldAmounts.at(0.0).shield, 50.0 * 2);
    // The rate divides the amount by the cycle: 2 x 50 = 100 over 5 s is 20 per second.
    EXPECT_DOUBLE_EQ(shield->getRemoteReps().shield, 100.0 / 5.0);
    // With ignoreState the whole stack counts.
    EXPECT_DOUBLE_EQ(shield->getRemoteReps(true).shield, 200.0 / 5.0);
    EXPECT_TRUE(shield->isRemoteRepping());

    auto armor = stack(9304, 3, 0);
    // With none launched the map is empty rather than holding zero amounts.
    EXPECT_TRUE(armor->getRepAmountParameters().empty());
    EXPECT_FALSE(armor->isRemoteRepping());
    EXPECT_FALSE(static_cast<bool>(armor->getRemoteReps()));
    auto armorAmounts = armor->getRepAmountParameters(true);
    // Armor and hull land together at the end of the 6 s cycle, hence key 6000. The count is
    // asserted first because at() throws on an absent key.
    ASSERT_EQ(armorAmounts.count(6000.0), 1u);
    EXPECT_DOUBLE_EQ(armorAmounts.at(6000.0).armor, 40.0 * 3);
    EXPECT_DOUBLE_EQ(armorAmounts.at(6000.0).hull, 10.0 * 3);
    EXPECT_DOUBLE_EQ(armor->getRemoteReps(true).armor, 120.0 / 6.0);
    EXPECT_TRUE(armor->isRemoteRepping(true));
}

// Mining amount 30 after the grouped bonus, 60 s cycle, waste 50 % x 1.
TEST_F(DroneTest, MiningCountsTheWholeStackOnceAnyIsLaunched) {
    // Unlike damage, mining uses the launched count only as a switch. With 2 of 5 out the yield is
    // 30 x 5 / 60 = 2.5 per second, not 1.0, and the drain adds 50 % waste for 3.75.
    struct Row {
        int active;
        bool ignoreState;
        double yield, drain;
    } rows[] = {
        {2, false, 30.0 * 5 / 60.0, 30.0 * 5 / 60.0 * 1.5},
        {0, false, 0.0, 0.0},
        {0, true, 30.0 * 5 / 60.0, 30.0 * 5 / 60.0 * 1.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.active) + (row.ignoreState ? " ignoring state" : ""));
        auto fit = newFit(9001);
        auto miner = stack(9302, 5, row.active);
        fit->addDrone(miner);
        fit->calculateModifiedAttributes();
        EXPECT_TRUE(miner->mines());
        EXPECT_DOUBLE_EQ(miner->getMiningYPS(row.ignoreState), row.yield);
        EXPECT_DOUBLE_EQ(miner->getMiningDPS(row.ignoreState), row.drain);
        // Mining must not show up as damage, even while drones are launched.
        EXPECT_DOUBLE_EQ(miner->getVolley().total(), 0.0);
    }
    EXPECT_FALSE(stack(9301, 1, 1)->mines());
    EXPECT_DOUBLE_EQ(stack(9301, 1, 1)->getMiningYPS(), 0.0);
}

TEST_F(DroneTest, RangesAndHitPoints) {
    auto fit = newFit(9001);
    auto d = stack(9301, 1, 1);
    fit->addDrone(d);
    fit->calculateModifiedAttributes();
    // Comparing the optional directly makes an unset range a failed check instead of an invalid
    // dereference.
    EXPECT_EQ(d->maxRange(), 3000.0);
    EXPECT_EQ(d->falloff(), 1500.0);
    // A drone without an optimal range or falloff answers with an empty optional, not 0.
    EXPECT_FALSE(stack(9303, 1, 1)->maxRange());
    EXPECT_FALSE(stack(9303, 1, 1)->falloff());
    auto hp = d->hp();
    EXPECT_DOUBLE_EQ(hp.at("shield"), 400.0);
    EXPECT_DOUBLE_EQ(hp.at("armor"), 300.0);
    EXPECT_DOUBLE_EQ(hp.at("hull"), 200.0);
    // Without resonance attributes the uniform pattern leaves hit points as they are.
    EXPECT_DOUBLE_EQ(d->ehp().at("shield"), 400.0);
    // 2.5 x 400 / 100 s.
    EXPECT_DOUBLE_EQ(d->calculateShieldRecharge(), 10.0);
    EXPECT_DOUBLE_EQ(stack(9303, 1, 1)->calculateShieldRecharge(), 0.0);
}

TEST_F(DroneTest, HullsWithAllowedGroupsAcceptOnlyThose) {
    // The stacks are never added to either fit: fits() answers for a candidate beforehand. Hull
    // 9001 takes both drone groups, while 9002 is the restricted one.
    auto any = newFit(9001, 1);
    auto picky = newFit(9002, 2);
    picky->calculateModifiedAttributes();
    any->calculateModifiedAttributes();
    EXPECT_TRUE(stack(9301, 1, 0)->fits(*any));
    EXPECT_TRUE(stack(9302, 1, 0)->fits(*any));
    EXPECT_TRUE(stack(9301, 1, 0)->fits(*picky));   // Combat Drone, the allowed group
    EXPECT_FALSE(stack(9302, 1, 0)->fits(*picky));  // Mining Drone
}

TEST_F(DroneTest, ProtectedHullsRefuseHostileAndAssistingStacks) {
    auto open = newFit(9001, 1);
    auto sanctuary = newFit(9004, 2);
    open->calculateModifiedAttributes();
    sanctuary->calculateModifiedAttributes();
    // The same stack is tried on both hulls, so only the target can explain the different answers.
    auto hostile = stack(9306, 1, 1);  // targetAttack is offensive
    EXPECT_TRUE(hostile->canBeApplied(*open));
    EXPECT_FALSE(hostile->canBeApplied(*sanctuary));
    EXPECT_TRUE(stack(9303, 1, 1)->canBeApplied(*sanctuary));  // neither offensive nor assistive
}

TEST_F(DroneTest, ClearDropsCachedFigures) {
    auto fit = newFit(9001);
    auto d = stack(9301, 5, 5);
    fit->addDrone(d);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(d->getVolley().total(), 150.0);
    // Written straight to the field, this leaves the cached volley of 15 x 5 x 2 = 150 untouched;
    // the next calculation drops it and gives 15 x 1 x 2 = 30.
    d->amountActive = 1;
    EXPECT_DOUBLE_EQ(d->getVolley().total(), 150.0) << "kept until the next calculation";
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(d->getVolley().total(), 30.0);
}

TEST_F(DroneTest, CopyAndRebaseKeepAmountsAndRange) {
    auto d = stack(9301, 5, 3);
    // Both are set before copying to separate what is carried over from what is not: the range
    // goes along with the amounts, but the copy starts unprojected.
    d->projectionRange = 12000.0;
    d->setProjected(true);
    auto twin = d->copy();
    EXPECT_EQ(twin->itemID(), 9301);
    EXPECT_EQ(twin->amount, 5);
    EXPECT_EQ(twin->amountActive, 3);
    EXPECT_EQ(twin->projectionRange, 12000.0);
    EXPECT_FALSE(twin->projected());
    EXPECT_EQ(twin->owner(), nullptr);

    // Rebasing swaps the item within the same stack, so amounts and range must survive the change.
    d->rebase(item(9306));
    EXPECT_EQ(d->itemID(), 9306);
    EXPECT_EQ(d->amount, 5);
    EXPECT_EQ(d->amountActive, 3);
    EXPECT_EQ(d->projectionRange, 12000.0);
    EXPECT_THROW(d->rebase(item(9401)), std::invalid_argument);
    EXPECT_EQ(d->itemID(), 9306) << "a refused rebase leaves the stack as it was";
}

TEST_F(DroneTest, StoredRowsComeBack) {
    auto fit = newFit(9001);
    // newFit assigns an ID by hand; clearing it lets the fit be saved as one not yet stored.
    fit->ID.reset();
    auto d = stack(9301, 4, 2);
    d->projectionRange = 5000.0;
    fit->addDrone(d);
    {
        // The saved-data lock covers the save only and is released at the end of this block.
        std::lock_guard lock(db::sd_lock());
        db::save(fit);
    }
    // Only the fit was passed to save, so an ID on the stack shows that its drones are written
    // along with it.
    ASSERT_TRUE(d->ID);
    SQLite::Statement q(savedDb(), "SELECT itemID, amount, amountActive, projectionRange, baseItemID FROM drones");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getInt(), 9301);
    EXPECT_EQ(q.getColumn(1).getInt(), 4);
    EXPECT_EQ(q.getColumn(2).getInt(), 2);
    EXPECT_DOUBLE_EQ(q.getColumn(3).getDouble(), 5000.0);
    EXPECT_TRUE(q.getColumn(4).isNull());

    // The row is filled by hand with the values just checked, so this half tests only how a stack
    // is rebuilt from a row.
    DroneRow row;
    row.ID = *d->ID;
    row.itemID = 9301;
    row.amount = 4;
    row.amountActive = 2;
    row.projectionRange = 5000.0;
    auto back = Drone::fromStored(row);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->amountActive, 2);
    EXPECT_EQ(back->projectionRange, 5000.0);

    row.itemID = 424242;
    // Unlike the constructor, which throws, loading answers null for an unknown item or a
    // non-drone, so callers must check the result.
    EXPECT_EQ(Drone::fromStored(row), nullptr) << "a missing item";
    row.itemID = 9401;
    EXPECT_EQ(Drone::fromStored(row), nullptr) << "not a drone";
}

}  // namespace
}  // namespace morvast
