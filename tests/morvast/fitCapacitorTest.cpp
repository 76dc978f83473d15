// The fit's capacitor statistics on a small fit: what it hands the simulator, stability, the
// stable level or the time until empty, use and gain per second, traces, outside drains and
// the caches.

#include "morvast/capSim.h"
#include "tests/morvast/fitTankFixture.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace morvast::test {
namespace {

using State = FittingModuleState;
using altrix::CapActivation;
using altrix::CapSimulator;

class FitCapacitor : public TankFixture {
protected:
    // The tank frigate's capacitor played directly over the given activations.
    static CapSimulator simulate(std::vector<CapActivation> activations, double tMaxMs, bool reload,
                                 bool optimizeRepeats) {
        CapSimulator sim;
        sim.init(std::move(activations));
        sim.capacitorCapacity = 400;
        sim.capacitorRecharge = 100000;
        sim.startingCapacity = 400;
        sim.t_max = tMaxMs;
        sim.reload = reload;
        sim.stagger = true;
        sim.optimize_repeats = optimizeRepeats;
        sim.run();
        return sim;
    }
    static std::vector<std::pair<double, double>> trace(const CapSimulator& sim) {
        std::vector<std::pair<double, double>> out;
        for (const auto& p : sim.saved_changes) out.emplace_back(p.time, p.level);
        return out;
    }
};

TEST_F(FitCapacitor, NothingUsingTheCapacitorIsStableAtFull) {
    auto f = newFit();
    fit(*f, tank::kShieldBooster, State::ONLINE);  // online only: no activations
    fit(*f, tank::kPulseLaser, State::OFFLINE);
    recalc(*f);
    EXPECT_EQ(f->capDelta(), 0.0);  // nothing computed yet
    EXPECT_TRUE(f->capStable());
    EXPECT_EQ(f->capState(), 100.0);
    EXPECT_EQ(f->capUsed(), 0.0);
    EXPECT_DOUBLE_EQ(f->capRecharge(), 10.0);  // 2.5 x 400 GJ / 100 s
    EXPECT_DOUBLE_EQ(f->capDelta(), 10.0);
    EXPECT_TRUE(f->getCapSimData(400).empty());
    EXPECT_TRUE(f->getCapSimData(100).empty());
}

TEST_F(FitCapacitor, PassiveRechargeFormula) {
    auto f = newFit();
    recalc(*f);
    struct Case {
        double percent;
        std::optional<double> capacity, rate;
        double expected;
    };
    const Case cases[] = {
        {Fit::PEAK_RECHARGE, {}, {}, 10.0},                                  // 2.5 x C / T
        {1.0, {}, {}, 0.0},                                                  // full: nothing flows
        {0.0, {}, {}, 0.0},                                                  // empty: nothing flows either
        {0.5, 100.0, 10.0, 10.0 / 10.0 * std::sqrt(0.5) * (1 - std::sqrt(0.5)) * 100.0},
        {Fit::PEAK_RECHARGE, 500.0, {}, 12.5},
        {Fit::PEAK_RECHARGE, {}, 0.0, 0.0},                                   // a hull that never recharges
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_NEAR(f->calculateCapRecharge(c.percent, c.capacity, c.rate), c.expected, 1e-9);
    }
}

TEST_F(FitCapacitor, StableFitReportsItsLevel) {
    auto f = newFit();
    fit(*f, tank::kArmorRepairer);  // 8 GJ/s against a peak of 10 GJ/s
    recalc(*f);
    const CapSimulator sim = simulate({{10000, 80, 0, false, 0, false}}, 21'600'000, false, true);
    const double level = (sim.cap_stable_low + sim.cap_stable_high) / 800.0;
    ASSERT_GT(level, 0.0);
    EXPECT_TRUE(f->capStable());
    EXPECT_NEAR(f->capState(), std::min(100.0, level * 100.0), 1e-9);
    EXPECT_GT(f->capState(), 0.0);
    EXPECT_LE(f->capState(), 100.0);
    EXPECT_DOUBLE_EQ(f->capUsed(), 8.0);
    EXPECT_DOUBLE_EQ(f->capRecharge(), 10.0);
    EXPECT_DOUBLE_EQ(f->capDelta(), 2.0);
}

TEST_F(FitCapacitor, UnstableFitReportsTheTimeItLasts) {
    auto f = newFit();
    fit(*f, tank::kShieldBooster);  // 7.5 GJ/s
    fit(*f, tank::kArmorRepairer);  // 8 GJ/s
    fit(*f, tank::kHullRepairer);   // 4 GJ/s
    recalc(*f);
    const CapSimulator sim = simulate({{4000, 30, 0, false, 0, false},
                                       {10000, 80, 0, false, 0, false},
                                       {10000, 40, 0, false, 0, false}},
                                      21'600'000, false, true);
    ASSERT_EQ(sim.cap_stable_low, 0.0);  // runs dry
    EXPECT_FALSE(f->capStable());
    EXPECT_DOUBLE_EQ(f->capState(), sim.t / 1000.0);
    EXPECT_GT(f->capState(), 10.0);   // 400 GJ do not go in the first seconds
    EXPECT_LT(f->capState(), 120.0);  // nor last two minutes at almost twice the recharge
    EXPECT_DOUBLE_EQ(f->capUsed(), 19.5);
    // The run ended when the capacitor ran dry, not on a repeat: its trace is kept.
    ASSERT_EQ(f->stats.savedCapSimData.count(400.0), 1u);
    EXPECT_EQ(f->stats.savedCapSimData.at(400.0), trace(sim));
}

// Turrets fire together, the capacitor booster is an injector with its clip, the reactivation
// delay lengthens the cycle and an outside drain joins with stagger on: the trace equals that
// of the simulator over exactly these activations.
TEST_F(FitCapacitor, ActivationsHandedToTheSimulator) {
    auto f = newFit();
    fit(*f, tank::kPulseLaser);
    fit(*f, tank::kPulseLaser);
    fit(*f, tank::kShieldBooster);
    fit(*f, tank::kMicrowarpdrive);
    fit(*f, tank::kCapacitorBooster, State::ACTIVE, tank::kCapBooster25);
    auto neut = fit(*f, tank::kNeutralizer, State::ONLINE);
    recalc(*f);
    f->addDrain(*neut, 12000, 100, 0);  // halved: signature 40 against a resolution of 80

    const CapSimulator expected = simulate({{3000, 6, 0, true, 0, false},
                                            {3000, 6, 0, true, 0, false},
                                            {4000, 30, 0, false, 0, false},
                                            {10000, 20, 0, false, 0, false},
                                            {12000, -25, 20, false, 10000, true},
                                            {12000, 50, 0, false, 0, false}},
                                           3'600'000, false, false);
    const auto& data = f->getCapSimData(400);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data, trace(expected));
    // The same with stagger allowed for the turrets differs: the flag is what made them equal.
    const CapSimulator staggered = simulate({{3000, 6, 0, false, 0, false},
                                             {3000, 6, 0, false, 0, false},
                                             {4000, 30, 0, false, 0, false},
                                             {10000, 20, 0, false, 0, false},
                                             {12000, -25, 20, false, 10000, true},
                                             {12000, 50, 0, false, 0, false}},
                                            3'600'000, false, false);
    EXPECT_NE(data, trace(staggered));

    // Use: turrets 2 x 2, booster 7.5, microwarpdrive 20 per 10 s, neutraliser 50 per 12 s.
    EXPECT_NEAR(f->capUsed(), 4.0 + 7.5 + 2.0 + 50.0 / 12.0, 1e-9);
    // Gain: peak recharge plus the booster's 25 GJ over its average cycle with the forced
    // reload, (20 x 12 s + 10 s) / 20 = 12.5 s.
    EXPECT_NEAR(f->capRecharge(), 10.0 + 2.0, 1e-9);
    // The trace from another level is cached under that level.
    const auto& fromHalf = f->getCapSimData(200);
    EXPECT_NE(fromHalf, data);
    EXPECT_EQ(&f->getCapSimData(200), &fromHalf);
}

TEST_F(FitCapacitor, OutsideDrainsAndFeeds) {
    auto f = newFit();
    auto neut = fit(*f, tank::kNeutralizer, State::ONLINE);
    auto booster = fit(*f, tank::kShieldBooster, State::ONLINE);  // no signature resolution
    recalc(*f);

    f->addDrain(*neut, 12000, 100, 0);
    f->addDrain(*booster, 5000, -50, 0);  // a capacitor transmitter feeding 10 GJ/s
    f->addDrain(*booster, 5000, 0, 0);    // nothing: dropped
    ASSERT_EQ(f->iterDrains().size(), 2u);
    EXPECT_DOUBLE_EQ(f->iterDrains()[0].amount, 50.0);
    EXPECT_DOUBLE_EQ(f->iterDrains()[1].amount, -50.0);
    EXPECT_NEAR(f->capUsed(), 50.0 / 12.0, 1e-9);
    EXPECT_NEAR(f->capRecharge(), 10.0 + 10.0, 1e-9);
    EXPECT_TRUE(f->capStable());

    f->removeDrain(1);
    ASSERT_EQ(f->iterDrains().size(), 1u);
    EXPECT_THROW(f->removeDrain(1), std::out_of_range);
    recalc(*f);  // a calculation starts from no outside drains
    EXPECT_TRUE(f->iterDrains().empty());
}

TEST_F(FitCapacitor, ReloadFactoringPlaysClipsAndReloads) {
    auto f = newFit();
    fit(*f, tank::kAncillaryArmorRepairer, State::ACTIVE, tank::kNanitePaste);  // 8 shots, 60 s reload
    recalc(*f);
    EXPECT_DOUBLE_EQ(f->capUsed(), 6.0);  // 30 GJ per 5 s
    const auto plain = f->getCapSimData(400);
    EXPECT_EQ(plain, trace(simulate({{5000, 30, 8, false, 60000, false}}, 3'600'000, false, false)));

    // The reload choice changes: only the reload-dependent caches go.
    f->factorReload = true;
    f->clearFactorReloadDependentData();
    EXPECT_FALSE(f->stats.capUsed.has_value());
    EXPECT_TRUE(f->stats.savedCapSimData.empty());
    const auto reloading = f->getCapSimData(400);
    EXPECT_EQ(reloading, trace(simulate({{5000, 30, 8, false, 60000, false}}, 3'600'000, true, false)));
    EXPECT_NE(reloading, plain);
    EXPECT_DOUBLE_EQ(f->capUsed(), 30.0 / 12.5);  // (8 x 5 s + 60 s) / 8 per activation
    // With a clip the state never repeats: the statistics run plays all six hours and leaves
    // its trace under the full level.
    EXPECT_EQ(f->stats.savedCapSimData.at(400.0),
              trace(simulate({{5000, 30, 8, false, 60000, false}}, 21'600'000, true, true)));
}

TEST_F(FitCapacitor, CachesLastUntilClearOrReloadChange) {
    auto f = newFit();
    fit(*f, tank::kArmorRepairer);
    recalc(*f);
    EXPECT_TRUE(f->capStable());
    EXPECT_TRUE(f->stats.capStable && f->stats.capState && f->stats.capUsed && f->stats.capRecharge);
    // A drain added after the simulation is not seen until the caches go.
    auto neut = fit(*f, tank::kNeutralizer, State::ONLINE);
    f->addDrain(*neut, 1000, 1000, 0);  // 500 GJ after scaling: more than the capacitor holds
    EXPECT_TRUE(f->capStable());
    f->clearFactorReloadDependentData();
    EXPECT_FALSE(f->capStable());
    EXPECT_EQ(f->capState(), 0.0);  // the first activation empties it
    f->clear();
    EXPECT_FALSE(f->stats.capStable.has_value());
    EXPECT_TRUE(f->stats.savedCapSimData.empty());
}

TEST_F(FitCapacitor, RegenGainFromAModule) {
    auto f = newFit();
    auto battery = fit(*f, tank::kCapacitorBattery, State::ONLINE);
    auto booster = fit(*f, tank::kShieldBooster, State::ONLINE);
    recalc(*f);
    ASSERT_DOUBLE_EQ(f->ship()->getModifiedItemAttr("capacitorCapacity"), 500.0);
    EXPECT_NEAR(f->getCapRegenGainFromMod(*battery), 2.5 * 100.0 / 100.0, 1e-9);
    EXPECT_EQ(f->getCapRegenGainFromMod(*booster), 0.0);
}

}  // namespace
}  // namespace morvast::test
