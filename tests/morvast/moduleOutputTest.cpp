// Modules: charges, shot counts, cycle plans with reloads, volleys and damage per second,
// remote repairs, capacitor use, mining and ranges, on the items' own values.

#include "morvast/utils/cycles.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"
#include "morvast/saveddata/targetProfile.h"
#include "tests/morvast/moduleTestSupport.h"

#include <cmath>
#include <limits>

namespace morvast::test {
namespace {

using State = FittingModuleState;

class ModuleOutput : public ModuleFixture {};

TEST_F(ModuleOutput, ChargesTheModuleTakes) {
    auto cannon = module(ids::kAutoCannon);
    struct Case {
        int moduleID;
        int chargeID;
        bool valid;
    };
    const Case cases[] = {
        {ids::kAutoCannon, ids::kEmpS, true},
        {ids::kAutoCannon, ids::kEmpL, false},          // charge size 3 against 1
        {ids::kAutoCannon, ids::kLightMissile, false},  // another charge group
        {ids::kLauncher, ids::kLightMissile, true},
        {ids::kLauncher, ids::kEmpS, false},
        {ids::kDamageControl, ids::kEmpS, false},  // no charge groups at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.moduleID) + " with " + std::to_string(c.chargeID));
        auto m = module(c.moduleID);
        EXPECT_EQ(m->isValidCharge(db::getItem(c.chargeID).get()), c.valid);
        // Loading follows the same test: a refused charge leaves the module as it was.
        EXPECT_EQ(m->setCharge(db::getItem(c.chargeID)), c.valid);
        EXPECT_EQ(m->charge() != nullptr, c.valid);
    }
    EXPECT_TRUE(cannon->isValidCharge(nullptr));
    ASSERT_TRUE(cannon->setCharge(db::getItem(ids::kEmpS)));
    EXPECT_FALSE(cannon->setCharge(db::getItem(ids::kPlagioclase)));  // not a charge
    EXPECT_EQ(cannon->charge()->ID, ids::kEmpS);
    EXPECT_TRUE(cannon->setCharge(nullptr));
    EXPECT_EQ(cannon->charge(), nullptr);
    EXPECT_FALSE(Module::buildEmpty(FittingSlot::HIGH)->setCharge(db::getItem(ids::kEmpS)));

    auto valid = module(ids::kAutoCannon)->getValidCharges();
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0]->ID, ids::kEmpS);
}

TEST_F(ModuleOutput, ChargeCountsAndShots) {
    struct Case {
        const char* what;
        int moduleID;
        int chargeID;
        int charges;
        int shots;
    };
    const Case cases[] = {
        {"launcher of capacity 2.3 with charges of volume 0.1", ids::kLauncher, ids::kLightMissile, 23, 23},
        {"autocannon 1.0 / 0.01", ids::kAutoCannon, ids::kEmpS, 100, 100},
        // One crystal of 1 hp losing 0.5 hp with chance 0.25 per cycle: 1 x 1 / 0.125.
        {"crystal", ids::kPulseLaser, ids::kCrystal, 1, 8},
        {"ancillary repairer with paste 0.08 / 0.01", ids::kAncillaryRemoteArmorRepairer, ids::kNanitePaste, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = loaded(c.moduleID, c.chargeID);
        EXPECT_EQ(m->numCharges(), c.charges);
        EXPECT_EQ(m->numShots(), c.shots);
    }
    EXPECT_EQ(module(ids::kAutoCannon)->numShots(), 0);
    // 100 armour per cycle for 8 cycles before the paste runs out.
    EXPECT_DOUBLE_EQ(loaded(ids::kAncillaryRemoteArmorRepairer, ids::kNanitePaste)->hpBeforeReload(), 800.0);
    EXPECT_DOUBLE_EQ(module(ids::kAncillaryRemoteArmorRepairer)->hpBeforeReload(), 0.0);
}

TEST_F(ModuleOutput, CyclePlans) {
    const double inf = std::numeric_limits<double>::infinity();
    auto fit = newFit();
    // 23 shots of 5 s, then a 10 s reload.
    auto launcher = fitted(*fit, loaded(ids::kLauncher, ids::kLightMissile));
    EXPECT_DOUBLE_EQ(launcher->getCycleParameters(false)->averageTime(), 5000.0);
    auto plan = launcher->getCycleParameters(true);
    auto* sequence = dynamic_cast<const utils::CycleSequence*>(plan.get());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->quantity, inf);
    ASSERT_EQ(sequence->sequence.size(), 2u);
    auto* run = dynamic_cast<const utils::CycleInfo*>(sequence->sequence[0].get());
    auto* last = dynamic_cast<const utils::CycleInfo*>(sequence->sequence[1].get());
    ASSERT_TRUE(run && last);
    EXPECT_EQ(run->quantity, 22.0);
    EXPECT_FALSE(run->isInactivityReload);
    EXPECT_EQ(last->inactiveTime, 10000.0);
    EXPECT_TRUE(last->isInactivityReload);
    EXPECT_DOUBLE_EQ(plan->averageTime(), (23 * 5000.0 + 10000.0) / 23);

    // The fit's choice applies when nothing overrides it; a forced reload always counts.
    EXPECT_DOUBLE_EQ(launcher->getCycleParameters()->averageTime(), 5000.0);
    fit->factorReload = true;
    EXPECT_DOUBLE_EQ(launcher->getCycleParameters()->averageTime(), (23 * 5000.0 + 10000.0) / 23);
    fit->factorReload = false;
    launcher->setForceReload(true);
    EXPECT_DOUBLE_EQ(launcher->getCycleParameters()->averageTime(), (23 * 5000.0 + 10000.0) / 23);
    launcher->setForceReload(false);

    // A reactivation delay at least the reload time: one endless cycle, a reload when counted.
    launcher->itemModifiedAttributes()->assign("moduleReactivationDelay", 20000);
    auto delayed = std::dynamic_pointer_cast<const utils::CycleInfo>(launcher->getCycleParameters(true));
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->inactiveTime, 20000.0);
    EXPECT_EQ(delayed->quantity, inf);
    EXPECT_TRUE(delayed->isInactivityReload);
    auto uncounted = std::dynamic_pointer_cast<const utils::CycleInfo>(launcher->getCycleParameters(false));
    ASSERT_TRUE(uncounted);
    EXPECT_FALSE(uncounted->isInactivityReload);

    // A one-shot weapon: every cycle is followed by the reload.
    auto oneShot = std::dynamic_pointer_cast<const utils::CycleInfo>(
        loaded(ids::kBreacherLauncher, ids::kBreacherPod)->getCycleParameters(true));
    ASSERT_TRUE(oneShot);
    EXPECT_EQ(oneShot->activeTime, 10000.0);
    EXPECT_EQ(oneShot->inactiveTime, 10000.0);
    EXPECT_TRUE(oneShot->isInactivityReload);

    // No cycle attribute: no plan, nothing per second.
    auto passive = module(ids::kDamageControl, State::ACTIVE);
    EXPECT_EQ(passive->getCycleParameters(), nullptr);
    EXPECT_FALSE(passive->getDps());
    EXPECT_EQ(passive->capUse(), 0.0);
    EXPECT_EQ(passive->getMiningYPS(), 0.0);
}

// The timings read once give what the plan built from them gives, for every kind of plan.
TEST_F(ModuleOutput, CycleTimingsAgreeWithThePlan) {
    auto fit = newFit();
    auto launcher = fitted(*fit, loaded(ids::kLauncher, ids::kLightMissile));
    auto delayed = fitted(*fit, loaded(ids::kLauncher, ids::kLightMissile));
    delayed->itemModifiedAttributes()->assign("moduleReactivationDelay", 20000);
    auto breacher = loaded(ids::kBreacherLauncher, ids::kBreacherPod);
    auto booster = module(ids::kShieldBooster, State::ACTIVE);
    auto passive = module(ids::kDamageControl, State::ACTIVE);
    struct Case {
        const char* what;
        Module* module;
        std::optional<bool> reload;
    };
    const Case cases[] = {
        {"clip closed by a reload", launcher.get(), true},
        {"clip, reloads not counted", launcher.get(), false},
        {"clip, the fit's choice", launcher.get(), std::nullopt},
        {"delay at least the reload", delayed.get(), true},
        {"one shot per reload", breacher.get(), true},
        {"no charges", booster.get(), true},
        {"no cycle", passive.get(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Module::CycleTiming timing = c.module->cycleTiming(c.reload);
        const auto plan = c.module->getCycleParameters(c.reload);
        EXPECT_EQ(timing.active, c.module->rawCycleTime());
        EXPECT_EQ(timing.averageTime(), plan ? plan->averageTime() : 0.0);
        EXPECT_EQ(timing.perSecond(30.0), plan ? 30.0 / (plan->averageTime() / 1000.0) : 0.0);
    }
    EXPECT_EQ(launcher->cycleTiming(true).averageTime(), (22 * 5000.0 + 15000.0) / 23);
    // Capacitor use at timings read before gives what it gives on its own.
    EXPECT_EQ(booster->capUse(booster->cycleTiming()), booster->capUse());
    EXPECT_DOUBLE_EQ(booster->capUse(booster->cycleTiming()), 10.0);
    booster->setState(State::ONLINE);
    EXPECT_EQ(booster->capUse(booster->cycleTiming()), 0.0);
}

TEST_F(ModuleOutput, VolleysAndDamagePerSecond) {
    auto fit = newFit();
    auto cannon = fitted(*fit, loaded(ids::kAutoCannon, ids::kEmpS));
    // EMP S: 9 em, 1 kinetic, 2 explosive, times the cannon's damageMultiplier 2.
    auto volley = cannon->getVolley();
    EXPECT_DOUBLE_EQ(volley.em(), 18.0);
    EXPECT_DOUBLE_EQ(volley.kinetic(), 2.0);
    EXPECT_DOUBLE_EQ(volley.explosive(), 4.0);
    EXPECT_DOUBLE_EQ(volley.total(), 24.0);
    // Without reload: 24 every 2 s. With reload: 100 shots then 10 s, (100 x 2 + 10) / 100 s.
    EXPECT_DOUBLE_EQ(cannon->getDps().total(), 12.0);
    fit->factorReload = true;
    EXPECT_DOUBLE_EQ(cannon->getDps().total(), 24.0 / 2.1);
    EXPECT_TRUE(cannon->isDealingDamage());

    // Online: nothing, unless the state is ignored.
    cannon->setState(State::ONLINE);
    EXPECT_EQ(cannon->getVolley().total(), 0.0);
    EXPECT_EQ(cannon->getDps().total(), 0.0);
    EXPECT_FALSE(cannon->isDealingDamage());
    EXPECT_DOUBLE_EQ(cannon->getVolley(std::nullopt, nullptr, true).total(), 24.0);
    EXPECT_FALSE(Module::buildEmpty(FittingSlot::HIGH)->getVolley(std::nullopt, nullptr, true));

    // Against a profile with 25 % em resist.
    auto profile = std::make_shared<TargetProfile>(0.25, 0.0, 0.0, 0.0);
    fit->setTargetProfile(profile);
    cannon->setState(State::ACTIVE);
    EXPECT_DOUBLE_EQ(cannon->getVolley(std::nullopt, fit->damageProfile()).em(), 18.0 * 0.75);
}

TEST_F(ModuleOutput, DoomsdaysBreachersAndSpoolUp) {
    // Warning 10 s, then a hit every second for 5 s: five hits at 10 to 14 s.
    auto doomsday = module(ids::kDoomsday, State::ACTIVE);
    auto volleys = doomsday->getVolleyParameters();
    std::vector<double> offsets;
    for (const auto& [offset, v] : volleys) offsets.push_back(offset);
    EXPECT_EQ(offsets, (std::vector<double>{10000, 11000, 12000, 13000, 14000}));
    EXPECT_DOUBLE_EQ(doomsday->getVolley().em(), 1000.0);
    EXPECT_DOUBLE_EQ(doomsday->getDps().em(), 5 * 1000.0 / 60.0);  // one 60 s cycle
    auto slash = module(ids::kSlashDoomsday, State::ACTIVE)->getVolleyParameters();
    ASSERT_EQ(slash.size(), 1u);
    EXPECT_EQ(slash.begin()->first, 10000.0);

    // A 50 s breacher pod: ticks 1 to 50; a tick's damage per second is the tick.
    auto breacher = loaded(ids::kBreacherLauncher, ids::kBreacherPod);
    EXPECT_TRUE(breacher->isBreacher());
    auto ticks = breacher->getVolleyParameters();
    ASSERT_EQ(ticks.size(), 50u);
    EXPECT_EQ(ticks.begin()->first, 1.0);
    EXPECT_EQ(ticks.rbegin()->first, 50.0);
    EXPECT_DOUBLE_EQ(breacher->getDps().pure(), 100.0);
    // Against 1000 hp: min(100, 0.5 % x 1000) = 5.
    auto sturdy = std::make_shared<TargetProfile>(0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, 1000.0);
    auto fit = newFit();
    fit->setTargetProfile(sturdy);
    EXPECT_DOUBLE_EQ(breacher->getDps(std::nullopt, fit->damageProfile()).pure(), 5.0);
    auto forDps = std::dynamic_pointer_cast<const utils::CycleInfo>(breacher->getCycleParametersForDps());
    ASSERT_TRUE(forDps);
    EXPECT_EQ(forDps->averageTime(), 1000.0);

    // Spool-up at 0 and 1 of the scale: base volley and base x (1 + maximum bonus).
    auto disintegrator = module(ids::kDisintegrator, State::ACTIVE);
    using utils::SpoolOptions;
    EXPECT_DOUBLE_EQ(disintegrator->getVolley().em(), 100.0);
    EXPECT_DOUBLE_EQ(disintegrator->getVolley(SpoolOptions{SpoolType::SPOOL_SCALE, 0.0, true}).em(), 100.0);
    EXPECT_DOUBLE_EQ(disintegrator->getVolley(SpoolOptions{SpoolType::SPOOL_SCALE, 1.0, true}).em(), 200.0);
    // The module's own choice wins over unforced options.
    disintegrator->spoolType = SpoolType::SPOOL_SCALE;
    disintegrator->spoolAmount = 1.0;
    EXPECT_DOUBLE_EQ(disintegrator->getVolley(SpoolOptions{SpoolType::SPOOL_SCALE, 0.0, false}).em(), 200.0);
    // 1.0 / 0.07 per cycle: 15 cycles of 4 s to reach the top.
    auto [cycles, seconds] = disintegrator->getSpoolData(SpoolOptions{SpoolType::SPOOL_SCALE, 1.0, true});
    EXPECT_EQ(cycles, 15.0);
    EXPECT_DOUBLE_EQ(seconds, 60.0);
}

TEST_F(ModuleOutput, RemoteRepairsAndCapacitor) {
    auto armour = module(ids::kRemoteArmorRepairer, State::ACTIVE);
    auto amounts = armour->getRepAmountParameters();
    ASSERT_EQ(amounts.size(), 1u);
    EXPECT_EQ(amounts.begin()->first, 5000.0);  // lands when the cycle ends
    EXPECT_DOUBLE_EQ(amounts.begin()->second.armor, 100.0);
    EXPECT_DOUBLE_EQ(armour->getRemoteReps().armor, 20.0);
    EXPECT_TRUE(armour->isRemoteRepping());

    auto shield = module(ids::kRemoteShieldBooster, State::ACTIVE)->getRepAmountParameters();
    ASSERT_EQ(shield.size(), 1u);
    EXPECT_EQ(shield.begin()->first, 0.0);  // lands when the cycle starts
    EXPECT_DOUBLE_EQ(shield.begin()->second.shield, 50.0);

    auto ancillary = loaded(ids::kAncillaryRemoteArmorRepairer, ids::kNanitePaste);
    EXPECT_DOUBLE_EQ(ancillary->getRepAmountParameters().begin()->second.armor, 300.0);
    EXPECT_DOUBLE_EQ(module(ids::kAncillaryRemoteArmorRepairer, State::ACTIVE)
                         ->getRepAmountParameters()
                         .begin()
                         ->second.armor,
                     100.0);

    armour->setState(State::ONLINE);
    EXPECT_TRUE(armour->getRepAmountParameters().empty());
    EXPECT_FALSE(armour->getRemoteReps());
    EXPECT_FALSE(armour->getRepAmountParameters(std::nullopt, true).empty());

    // 30 GJ every 3 s.
    auto booster = module(ids::kShieldBooster, State::ACTIVE);
    EXPECT_DOUBLE_EQ(booster->capUse(), 10.0);
    booster->setState(State::ONLINE);
    EXPECT_EQ(booster->capUse(), 0.0);
}

TEST_F(ModuleOutput, MiningWithWasteAndCriticalSuccesses) {
    auto miner = module(ids::kMiner, State::ACTIVE);
    // 60 m3 per 60 s = 1 m3/s. Waste chance 150 % counts as 1, wasting 1 x the volume: drain 2.
    // Critical successes: 1 + 1 x 0.01 x 2.
    EXPECT_DOUBLE_EQ(miner->getMiningDPS(), 2.0);
    EXPECT_DOUBLE_EQ(miner->getMiningYPS(), 1.02);
    miner->setState(State::ONLINE);
    EXPECT_EQ(miner->getMiningYPS(), 0.0);
    EXPECT_EQ(miner->getMiningDPS(), 0.0);
    EXPECT_DOUBLE_EQ(miner->getMiningYPS(true), 1.02);
}

TEST_F(ModuleOutput, Ranges) {
    auto fit = newFit();  // hull radius 500 m
    // Flight time 5 s + 500 m / 1000 m/s = 5.5 s, accelerating for 1 s: 500 + 1000 x (T - 1) m.
    auto launcher = fitted(*fit, loaded(ids::kLauncher, ids::kLightMissile));
    auto missile = launcher->missileMaxRangeData();
    ASSERT_TRUE(missile);
    EXPECT_DOUBLE_EQ(missile->lower, 4500.0 - 500.0);
    EXPECT_DOUBLE_EQ(missile->higher, 5500.0 - 500.0);
    EXPECT_DOUBLE_EQ(missile->higherChance, 0.5);
    EXPECT_DOUBLE_EQ(*launcher->maxRange(), 4500.0);

    // Friend-or-foe missiles stop at their targeting range (3000 m, less the hull's radius).
    auto fof = fitted(*fit, loaded(ids::kLauncher, ids::kFofMissile));
    EXPECT_DOUBLE_EQ(*fof->maxRange(), 2500.0);

    EXPECT_DOUBLE_EQ(*module(ids::kShipScanner)->maxRange(), 30000.0);
    EXPECT_EQ(module(ids::kDamageControl)->maxRange(), std::nullopt);
    EXPECT_EQ(module(ids::kDamageControl)->falloff(), std::nullopt);
    EXPECT_EQ(module(ids::kAutoCannon)->missileMaxRangeData(), std::nullopt);
}

}  // namespace
}  // namespace morvast::test
