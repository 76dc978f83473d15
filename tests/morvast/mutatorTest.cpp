// Mutated drones on the small drone game database: the merged item, one mutator per mutated
// attribute, clamping to the mutaplasmid's range, the mutated values as base values of the
// store, copies, and mutators stored and loaded back (clamped again).

#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/mutator.h"
#include "tests/morvast/droneFixture.h"

#include <SQLiteCpp/Database.h>

#include <set>
#include <string>

namespace morvast {
namespace {

using test::DroneFixture;

// Attributes of the fixture mutaplasmid 9320 (base drone 9310, result 9311).
constexpr int kMaxVelocity = 37, kSpeedFactor = 20, kArmorHP = 265, kDamageMultiplier = 64, kShieldCapacity = 263;

class MutatorTest : public DroneFixture {
protected:
    std::shared_ptr<Drone> mutated() {
        return std::make_shared<Drone>(item(9311), item(9310), db::getDynamicItem(9320));
    }
    static std::set<int> attrIDs(const MutatedMixin& host) {
        std::set<int> out;
        for (const auto& [attrID, mutator] : host.mutators()) out.insert(attrID);
        return out;
    }
};

TEST_F(MutatorTest, ANewMutatedDroneGetsOneMutatorPerMutatedAttribute) {
    auto d = mutated();
    EXPECT_TRUE(d->isMutated());
    EXPECT_EQ(*d->baseItemID, 9310);
    EXPECT_EQ(*d->mutaplasmidID, 9320);
    EXPECT_FALSE(d->isInvalid());
    // Shield capacity is in the mutaplasmid but not on the base item: it leaves the host.
    EXPECT_EQ(attrIDs(*d), (std::set<int>{kSpeedFactor, kMaxVelocity, kDamageMultiplier, kArmorHP}));
    EXPECT_DOUBLE_EQ(d->mutator(kMaxVelocity)->value(), 100.0);
    EXPECT_DOUBLE_EQ(d->mutator(kSpeedFactor)->value(), -10.0);
    // The merged item: the base item's attributes with the result's own laid over them.
    EXPECT_DOUBLE_EQ(d->getModifiedItemAttr("thermalDamage"), 10.0);
    EXPECT_DOUBLE_EQ(d->getModifiedItemAttr("shieldCapacity"), 50.0);
}

TEST_F(MutatorTest, RangeFactorsAreRoundedToThreeDecimals) {
    auto d = mutated();
    const MutatorBase& m = *d->mutator(kMaxVelocity);  // stored as 0.79999 and 1.20001
    EXPECT_DOUBLE_EQ(m.minMod(), 0.8);
    EXPECT_DOUBLE_EQ(m.maxMod(), 1.2);
    EXPECT_DOUBLE_EQ(m.baseValue(), 100.0);
    EXPECT_DOUBLE_EQ(m.minValue(), 80.0);
    EXPECT_DOUBLE_EQ(m.maxValue(), 120.0);
    EXPECT_TRUE(m.highIsGood());
}

TEST_F(MutatorTest, AssignmentsAreClampedToTheRange) {
    struct Row {
        int attrID;
        double assigned, kept;
    } rows[] = {
        {kMaxVelocity, 110, 110}, {kMaxVelocity, 130, 120}, {kMaxVelocity, 50, 80}, {kMaxVelocity, 120.00001, 120},
        // A negative base value turns the limits around.
        {kSpeedFactor, -11, -11}, {kSpeedFactor, -15, -12}, {kSpeedFactor, -5, -8}, {kSpeedFactor, 3, -8},
        // A base value of 0 makes every value 0.
        {kArmorHP, 25, 0},
    };
    auto d = mutated();
    for (const auto& row : rows) {
        d->mutator(row.attrID)->setValue(row.assigned);
        EXPECT_DOUBLE_EQ(d->mutator(row.attrID)->value(), row.kept) << row.attrID << " = " << row.assigned;
    }
}

// Damage multiplier 2 mutated to 2.4 (the top of its range): the thermal volley follows.
TEST_F(MutatorTest, MutatedValuesAreTheStoresBaseValues) {
    auto fit = newFit(9001);
    auto d = mutated();
    d->setAmount(2);
    d->setAmountActive(2);
    d->mutator(kDamageMultiplier)->setValue(3.0);
    fit->addDrone(d);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(d->getModifiedItemAttr("damageMultiplier"), 2.4);
    EXPECT_DOUBLE_EQ(d->getVolley().rawThermal(), 10.0 * 2 * 2.4);
    EXPECT_DOUBLE_EQ(d->getItemBaseAttrValue("damageMultiplier"), 2.4);
}

TEST_F(MutatorTest, MutationValidity) {
    // A mutated result type without a base item and mutaplasmid is not a valid drone.
    EXPECT_THROW(Drone(item(9311)), std::invalid_argument);
    DroneRow row;
    row.ID = 1;
    row.itemID = 9311;
    EXPECT_EQ(Drone::fromStored(row), nullptr);
    // A missing base item.
    row.baseItemID = 424242;
    row.mutaplasmidID = 9320;
    EXPECT_EQ(Drone::fromStored(row), nullptr);
    // A missing mutaplasmid.
    row.baseItemID = 9310;
    row.mutaplasmidID = 424243;
    EXPECT_EQ(Drone::fromStored(row), nullptr);
    // A plain drone is neither mutated nor invalid.
    Drone plain(item(9310));
    EXPECT_FALSE(plain.isMutated());
    EXPECT_TRUE(plain.mutators().empty());
    EXPECT_EQ(plain.fullName(), "Test Mutable Drone");
}

TEST_F(MutatorTest, CopiesAndRebasesKeepTheValues) {
    auto d = mutated();
    d->mutator(kMaxVelocity)->setValue(115.0);
    d->setAmount(3);
    auto twin = d->copy();
    EXPECT_TRUE(twin->isMutated());
    EXPECT_EQ(twin->amount, 3);
    EXPECT_DOUBLE_EQ(twin->mutator(kMaxVelocity)->value(), 115.0);
    EXPECT_DOUBLE_EQ(twin->mutator(kSpeedFactor)->value(), -10.0);
    twin->mutator(kMaxVelocity)->setValue(90.0);
    EXPECT_DOUBLE_EQ(d->mutator(kMaxVelocity)->value(), 115.0) << "the copy has mutators of its own";

    d->rebase(item(9311));
    EXPECT_TRUE(d->isMutated());
    EXPECT_EQ(d->amount, 3);
    EXPECT_DOUBLE_EQ(d->mutator(kMaxVelocity)->value(), 115.0);
}

TEST_F(MutatorTest, StoredValuesAreClampedAndPersisted) {
    auto fit = newFit(9001);
    fit->ID.reset();
    auto d = mutated();
    d->mutator(kMaxVelocity)->setValue(250.0);  // clamped to 120 at once
    fit->addDrone(d);
    {
        std::lock_guard lock(db::sd_lock());
        db::save(fit);
    }
    ASSERT_TRUE(d->ID);
    auto stored = [&](int attrID) {
        SQLite::Statement q(savedDb(), "SELECT value FROM mutatorsDrones WHERE groupID = ? AND attrID = ?");
        q.bind(1, *d->ID);
        q.bind(2, attrID);
        return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
    };
    EXPECT_DOUBLE_EQ(stored(kMaxVelocity), 120.0);
    EXPECT_DOUBLE_EQ(stored(kSpeedFactor), -10.0);
    EXPECT_EQ(savedDb().execAndGet("SELECT COUNT(*) FROM mutatorsDrones").getInt(), 4);
    EXPECT_EQ(savedDb().execAndGet("SELECT baseItemID FROM drones").getInt(), 9310);
    EXPECT_EQ(savedDb().execAndGet("SELECT mutaplasmidID FROM drones").getInt(), 9320);

    // A value outside today's range (the game data changed since) is clamped on load, one of an
    // attribute the game data no longer has is ignored, and missing attributes are filled in.
    DroneRow row;
    row.ID = *d->ID;
    row.itemID = 9311;
    row.baseItemID = 9310;
    row.mutaplasmidID = 9320;
    row.amount = 1;
    auto storedRow = [](int attrID, double value) {
        MutatorRow m;
        m.attrID = attrID;
        m.value = value;
        return m;
    };
    auto back = Drone::fromStored(row, {storedRow(kMaxVelocity, 300.0), storedRow(kSpeedFactor, -11.0), storedRow(777777, 5.0)});
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->mutator(kMaxVelocity)->value(), 120.0);
    EXPECT_DOUBLE_EQ(back->mutator(kSpeedFactor)->value(), -11.0);
    EXPECT_DOUBLE_EQ(back->mutator(kDamageMultiplier)->value(), 2.0);
    ASSERT_TRUE(back->mutator(777777));
    EXPECT_TRUE(back->mutator(777777)->isInvalid());
    EXPECT_DOUBLE_EQ(back->getModifiedItemAttr("maxVelocity"), 120.0);

    // Writing it back stores the clamped value.
    back->setOwner(fit.get());
    {
        std::lock_guard lock(db::sd_lock());
        back->flushTo(savedDb());
    }
    EXPECT_DOUBLE_EQ(stored(kMaxVelocity), 120.0);
    EXPECT_DOUBLE_EQ(stored(kSpeedFactor), -11.0);

    {
        std::lock_guard lock(db::sd_lock());
        db::remove(fit);
    }
    EXPECT_EQ(savedDb().execAndGet("SELECT COUNT(*) FROM mutatorsDrones").getInt(), 0);
}

}  // namespace
}  // namespace morvast
