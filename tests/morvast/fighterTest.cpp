// Fighter squadrons on the small drone game database: default abilities, squadron size, tubes,
// how often abilities run, volleys, the refuel-and-rearm cycle plans and the choice between
// them, copies and the stored rows.

#include "morvast/gamedata.h"
#include "morvast/saveddata/fighter.h"
#include "tests/morvast/droneFixture.h"

#include <SQLiteCpp/Database.h>

#include <cmath>
#include <map>
#include <stdexcept>

namespace morvast {
namespace {

using test::DroneFixture;

constexpr int kMissiles = 6431, kEvasive = 6439, kMwd = 6441, kAttack = 6465, kBomb = 6485;

class FighterTest : public DroneFixture {
protected:
    static std::map<int, bool> switches(const Fighter& f) {
        std::map<int, bool> out;
        for (const auto& a : f.abilities()) out[a.effectID] = a.active;
        return out;
    }
    static FighterAbility& ability(Fighter& f, int effectID) {
        for (auto& a : f.abilities())
            if (a.effectID == effectID) return a;
        throw std::runtime_error("no ability " + std::to_string(effectID));
    }
    // One pass of a cycle plan as (active, inactive, count, reload) steps.
    struct Step {
        double active, inactive, count;
        bool reload;
        bool operator==(const Step&) const = default;
    };
    static std::vector<Step> steps(const utils::CycleBase& plan) {
        std::vector<Step> out;
        auto add = [&](const utils::CycleInfo& c) { out.push_back({c.activeTime, c.inactiveTime, c.quantity, c.isInactivityReload}); };
        if (auto* seq = dynamic_cast<const utils::CycleSequence*>(&plan)) {
            for (const auto& part : seq->sequence) add(dynamic_cast<const utils::CycleInfo&>(*part));
        } else {
            add(dynamic_cast<const utils::CycleInfo&>(plan));
        }
        return out;
    }
};

TEST_F(FighterTest, NewSquadronsSwitchOnTheirDefaultAbilities) {
    Fighter light(item(9401));  // missiles, evasive manoeuvres, microwarpdrive, standard attack
    EXPECT_EQ(switches(light), (std::map<int, bool>{{kMissiles, true}, {kEvasive, false}, {kMwd, false}, {kAttack, true}}));
    Fighter bomber(item(9403));  // standard attack, then bomb
    EXPECT_EQ(switches(bomber), (std::map<int, bool>{{kAttack, true}, {kBomb, false}}));
    EXPECT_TRUE(light.active);
    EXPECT_EQ(light.amountStored, -1);
    EXPECT_THROW(Fighter(item(9301)), std::invalid_argument);
    EXPECT_THROW(Fighter(nullptr), std::invalid_argument);
}

TEST_F(FighterTest, AbilityDefinitions) {
    Fighter light(item(9401));
    const auto& missiles = ability(light, kMissiles);
    EXPECT_EQ(missiles.name(), "Missile Attack");
    EXPECT_EQ(missiles.attrPrefix(), "fighterAbilityMissiles");
    EXPECT_TRUE(missiles.hasCharges());
    EXPECT_EQ(missiles.numShots(), 12);  // role 2
    EXPECT_DOUBLE_EQ(missiles.cycleTime(), 4000.0);
    // Refuelling 60 s plus 4 s per shot; a count below the clip still rearms the whole clip.
    EXPECT_DOUBLE_EQ(missiles.reloadTime(), 60000.0 + 4000.0 * 12);
    EXPECT_DOUBLE_EQ(missiles.getReloadTime(3), 60000.0 + 4000.0 * 12);
    const auto& attack = ability(light, kAttack);
    EXPECT_FALSE(attack.hasCharges());
    EXPECT_EQ(attack.numShots(), 0);
    EXPECT_DOUBLE_EQ(attack.getReloadTime(16), 60000.0);
    EXPECT_TRUE(ability(light, kEvasive).grouped());
    EXPECT_EQ(Fighter::numShotsOfRole(7), 0);
    EXPECT_DOUBLE_EQ(Fighter::rearmTimeOfRole(7), 0.0);
}

TEST_F(FighterTest, SquadronSize) {
    Fighter f(item(9401));  // maximum size 9
    struct Row {
        double written;
        int stored, read;
    } rows[] = {{9, -1, 9}, {12, -1, 9}, {4.7, 4, 4}, {-5, 0, 0}, {0, 0, 0}};
    for (const auto& row : rows) {
        f.setAmount(row.written);
        EXPECT_EQ(f.amountStored, row.stored) << row.written;
        EXPECT_EQ(f.amount(), row.read) << row.written;
    }
}

TEST_F(FighterTest, TubesDecideWhereASquadronFits) {
    auto carrier = newFit(9003, 1);
    auto cruiser = newFit(9001, 2);
    carrier->calculateModifiedAttributes();
    cruiser->calculateModifiedAttributes();
    Fighter light(item(9401)), heavy(item(9403));
    EXPECT_EQ(light.slot(), FittingSlot::F_LIGHT);
    EXPECT_EQ(heavy.slot(), FittingSlot::F_HEAVY);
    EXPECT_TRUE(light.fits(*carrier));
    EXPECT_FALSE(heavy.fits(*carrier));
    EXPECT_FALSE(light.fits(*cruiser));
}

// Effect 21 (not grouped) adds capacityBonus 10 to the hull's shield per run; the afterburner
// (grouped) boosts the squadron's speed 1000 by 50 % once.
TEST_F(FighterTest, GroupedAbilitiesRunOnceOthersOncePerFighter) {
    struct Row {
        int amount;
        bool active;
        double shield, speed;
    } rows[] = {{4, true, 1000 + 4 * 10, 1500}, {2, true, 1000 + 2 * 10, 1500}, {4, false, 1000, 1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.amount) + (row.active ? " active" : " inactive"));
        auto fit = newFit(9003);
        auto f = std::make_shared<Fighter>(item(9404));
        f->setAmount(row.amount);
        f->active = row.active;
        fit->addFighter(f);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), row.shield);
        EXPECT_DOUBLE_EQ(f->getModifiedItemAttr("maxVelocity"), row.speed);
    }
}

// Squadron of 9: missiles 100 kinetic x 9, standard attack 50 thermal x 9 x 2.
TEST_F(FighterTest, VolleysPerAbility) {
    auto fit = newFit(9003);
    auto f = std::make_shared<Fighter>(item(9401));
    fit->addFighter(f);
    fit->calculateModifiedAttributes();
    auto volleys = f->getVolleyPerEffect();
    EXPECT_DOUBLE_EQ(volleys.at(kMissiles).rawKinetic(), 900.0);
    EXPECT_DOUBLE_EQ(volleys.at(kAttack).rawThermal(), 900.0);
    EXPECT_DOUBLE_EQ(volleys.at(kEvasive).total(), 0.0);
    EXPECT_DOUBLE_EQ(f->getVolley().total(), 1800.0);
    EXPECT_TRUE(f->isDealingDamage());
    EXPECT_TRUE(f->canDealDamage());

    f->active = false;
    EXPECT_TRUE(f->getVolleyPerEffect().empty());
    EXPECT_DOUBLE_EQ(f->getDps().total(), 0.0);
    EXPECT_FALSE(f->isDealingDamage());
    EXPECT_FALSE(f->canDealDamage());
    EXPECT_TRUE(f->canDealDamage(true));
}

TEST_F(FighterTest, BombsComeFromTheBombCharge) {
    auto fit = newFit(9003);
    auto f = std::make_shared<Fighter>(item(9403));
    ability(*f, kBomb).active = true;
    fit->addFighter(f);
    fit->calculateModifiedAttributes();
    ASSERT_TRUE(f->hasAmmo());
    EXPECT_EQ(f->charge()->ID, 9331);
    // 5000 EM per bomb x 3 fighters.
    EXPECT_DOUBLE_EQ(f->getVolleyPerEffect().at(kBomb).rawEm(), 15000.0);
    // No range attribute: bomb flight time 10 s x 3000 m/s.
    EXPECT_EQ(f->maxRange(), 30000.0);
    EXPECT_FALSE(f->falloff());
}

// Role 2: 12 missile shots at 4 s, standard attack at 3 s, refuelling 60 s, rearming 4 s a shot.
TEST_F(FighterTest, CyclePlanWithRefuelling) {
    Fighter f(item(9401));
    auto plans = f.getCycleParametersPerEffect(true);
    // Time until refuel 48 s; refuel time 60 s + 4 s x 12 = 108 s.
    EXPECT_EQ(steps(*plans.at(kMissiles)), (std::vector<Step>{{4000, 0, 11, false}, {4000, 108000, 1, true}}));
    EXPECT_EQ(steps(*plans.at(kAttack)), (std::vector<Step>{{3000, 0, 15, false}, {3000, 108000, 1, true}}));
    EXPECT_EQ(plans.count(kEvasive), 0u) << "abilities without a cycle time take no part";
    EXPECT_TRUE(std::isinf(dynamic_cast<const utils::CycleSequence&>(*plans.at(kAttack)).quantity)) << "repeated without end";

    // A 5 s attack fires 9 whole cycles and a last shot of 3 s before the refuel.
    Fighter slow(item(9405));
    auto slowPlans = slow.getCycleParametersPerEffect(true);
    EXPECT_EQ(steps(*slowPlans.at(kAttack)), (std::vector<Step>{{5000, 0, 9, false}, {3000, 108000, 1, true}}));

    // Without reloads counted every ability cycles without pause.
    const std::map<int, double> cycleTimes{{kMissiles, 4000.0}, {kAttack, 3000.0}};
    auto plain = f.getCycleParametersPerEffect(false);
    ASSERT_EQ(plain.size(), cycleTimes.size());
    for (const auto& [effectID, time] : cycleTimes)
        EXPECT_EQ(steps(*plain.at(effectID)), (std::vector<Step>{{time, 0, utils::kInfiniteCycles, false}}));
    auto unlimited = f.getCycleParametersPerEffectInfinite();
    EXPECT_EQ(unlimited.size(), 1u);
    EXPECT_EQ(unlimited.count(kAttack), 1u);
}

TEST_F(FighterTest, DpsTakesTheBetterPlan) {
    struct Row {
        int typeID;
        bool reload;
        double dps;
    } rows[] = {
        // Missiles of 100: refuelling costs more than they add; the attack alone, 900 / 3 s.
        {9401, true, 300.0},
        // Missiles of 1000: 9000 per 13 s average plus the attack's 900 per 9.75 s average.
        {9402, true, 9000.0 / 13.0 + 900.0 / 9.75},
        // Without reloads everything fires without pause.
        {9402, false, 9000.0 / 4.0 + 900.0 / 3.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.typeID) + (row.reload ? " with reload" : ""));
        auto fit = newFit(9003);
        fit->factorReload = row.reload;
        auto f = std::make_shared<Fighter>(item(row.typeID));
        fit->addFighter(f);
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(f->getDps().total(), row.dps, 1e-9);
    }
}

TEST_F(FighterTest, SwitchedOffAbilitiesStillSetTheRefuelTime) {
    Fighter f(item(9401));
    ability(f, kMissiles).active = false;
    auto plans = f.getCycleParametersPerEffect(true);
    EXPECT_DOUBLE_EQ(steps(*plans.at(kAttack)).back().inactive, 108000.0);
    EXPECT_DOUBLE_EQ(ability(f, kMissiles).getVolley().total(), 0.0);
}

TEST_F(FighterTest, CopyAndRebaseKeepSwitches) {
    Fighter f(item(9401));
    f.setAmount(5);
    ability(f, kEvasive).active = true;
    ability(f, kAttack).active = false;
    f.projectionRange = 30000.0;
    auto twin = f.copy();
    EXPECT_EQ(switches(*twin), switches(f));
    EXPECT_EQ(twin->amountStored, 5);
    EXPECT_EQ(twin->projectionRange, 30000.0);

    f.rebase(item(9402));  // missiles and standard attack only
    EXPECT_EQ(switches(f), (std::map<int, bool>{{kMissiles, true}, {kAttack, false}}));
    EXPECT_EQ(f.amountStored, 5);
    EXPECT_EQ(f.projectionRange, 30000.0);
}

TEST_F(FighterTest, StoredSquadronsComeBack) {
    auto fit = newFit(9003);
    fit->ID.reset();
    auto f = std::make_shared<Fighter>(item(9401));
    f->setAmount(6);
    ability(*f, kMwd).active = true;
    fit->addFighter(f);
    {
        std::lock_guard lock(db::sd_lock());
        db::save(fit);
    }
    ASSERT_TRUE(f->ID);
    EXPECT_EQ(savedDb().execAndGet("SELECT amount FROM fighters").getInt(), 6);
    EXPECT_EQ(savedDb().execAndGet("SELECT COUNT(*) FROM fightersAbilities WHERE active = 1").getInt(), 3);

    FighterRow row;
    row.ID = *f->ID;
    row.itemID = 9401;
    row.amount = 6;
    SQLite::Statement q(savedDb(), "SELECT effectID, active FROM fightersAbilities ORDER BY effectID");
    while (q.executeStep()) row.abilities.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).getInt() != 0);
    auto back = Fighter::fromStored(row);
    ASSERT_TRUE(back);
    EXPECT_EQ(switches(*back), switches(*f));
    EXPECT_EQ(back->amount(), 6);

    // The item's effects changed since: every switch starts off.
    row.abilities = {{kMissiles, true}, {9999, true}};
    auto changed = Fighter::fromStored(row);
    ASSERT_TRUE(changed);
    EXPECT_EQ(switches(*changed), (std::map<int, bool>{{kMissiles, false}, {kEvasive, false}, {kMwd, false}, {kAttack, false}}));

    row.itemID = 9301;
    EXPECT_EQ(Fighter::fromStored(row), nullptr);
    row.itemID = 424242;
    EXPECT_EQ(Fighter::fromStored(row), nullptr);
}

}  // namespace
}  // namespace morvast
