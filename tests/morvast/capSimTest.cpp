/*
 * Checks the capacitor simulation in two layers: how a list of activations becomes a schedule with
 * a repeat period, and how a run plays that schedule on a capacitor. Many runs use a recharge time
 * so long that the expected levels are plain subtraction; the later tests bring the recharge curve
 * in and compare it with a second implementation kept here. A simulator is set up through its
 * public fields, and those settings stay in place between runs of the same object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "morvast/capSim.h"
#include "morvast/capSimDetail.h"
#include "morvast/utils/float.h"

namespace altrix {
namespace {

using capsim_detail::ScheduleEntry;

// A recharge time so long that the capacitor does not measurably recharge between activations.
constexpr double kNoRecharge = 1e18;
// Six hours in milliseconds, 6 * 3600 * 1000. The schedule cases pass it as the time limit and
// expect it back as the period when no shorter repeat can be used.
constexpr double kSixHours = 21'600'000.0;

CapActivation module(std::int64_t duration, double need, int clip = 0, double reload = 0.0,
                     bool disableStagger = false) {
    // The braces fill CapActivation by position, and disableStagger comes before reload there but
    // after it in the parameter list above.
    return {duration, need, clip, disableStagger, reload, false};
}

// An injector is stored as a negative need, so a charge of 400 becomes -400. The last flag is what
// marks it: module(6000, -50) in the run cases also adds charge, but as a plain periodic gain that
// does not wait for room.
CapActivation injector(std::int64_t duration, double charge, int clip = 0, double reload = 0.0) {
    return {duration, -charge, clip, false, reload, true};
}

// The game's recharge curve, for expectations.
double recharged(double cap, double capacity, double rechargeMs, double dtMs) {
    // The square root of the fill level approaches 1 with a time constant of a fifth of the
    // recharge time. From empty, 1000 ms of a 10000 ms recharge give exp(-0.5) = 0.607, a root of
    // 0.393 and so 15.48 % of the capacity.
    const double root = 1.0 + (std::sqrt(cap / capacity) - 1.0) * std::exp(-dtMs / (rechargeMs / 5.0));
    return root * root * capacity;
}

TEST(CapSimSchedule, GroupsStaggersAndFindsThePeriod) {
    struct Case {
        const char* name;
        std::vector<CapActivation> modules;
        bool reload;
        bool stagger;
        std::vector<ScheduleEntry> entries;
        double period;
        bool periodCheck;
    };
    // Entries begin with start time, cycle and need, and end with clip, reload and the injector
    // flag. Two modules of 5000 ms share one entry every 2500 ms; three of 10000 ms get 3333, the
    // fraction dropped. When clips count, a staggered pair keeps two entries, the second starting
    // at (4 * 1000 + 6000) / (2 * 4) = 1250 ms. The period is the least common multiple of the
    // entry cycles, so 3000 and 4000 give 12000; a clip that is kept replaces it with the limit
    // and clears periodCheck.
    const std::vector<Case> cases = {
        {"two identical staggered share one entry of half the cycle",
         {module(5000, 10), module(5000, 10)}, false, true,
         {{0, 2500, 10, 0, 0, 0, false}}, 2500, true},
        {"turrets fire together with twice the need",
         {module(5000, 10, 0, 0, true), module(5000, 10, 0, 0, true)}, false, true,
         {{0, 5000, 20, 0, 0, 0, false}}, 5000, true},
        {"three staggered round the cycle down",
         {module(10000, 10), module(10000, 10), module(10000, 10)}, false, true,
         {{0, 3333, 10, 0, 0, 0, false}}, 3333, true},
        {"stagger off fires a group together",
         {module(5000, 10), module(5000, 10)}, false, false,
         {{0, 5000, 20, 0, 0, 0, false}}, 5000, true},
        {"period is the least common multiple",
         {module(4000, 5), module(6000, 7)}, false, true,
         {{0, 4000, 5, 0, 0, 0, false}, {0, 6000, 7, 0, 0, 0, false}}, 12000, true},
        {"groups keep the order of first appearance",
         {module(6000, 7), module(4000, 5), module(6000, 7)}, false, true,
         {{0, 3000, 7, 0, 0, 0, false}, {0, 4000, 5, 0, 0, 0, false}}, 12000, true},
        {"reload ignored drops the clip",
         {module(5000, 10, 8, 10000)}, false, true,
         {{0, 5000, 10, 0, 0, 0, false}}, 5000, true},
        {"reload factored keeps the clip and turns the period check off",
         {module(5000, 10, 8, 10000)}, true, true,
         {{0, 5000, 10, 0, 8, 10000, false}}, kSixHours, false},
        {"staggered clips start spread over clip and reload",
         {module(1000, 10, 4, 6000), module(1000, 10, 4, 6000)}, true, true,
         {{0, 1000, 10, 0, 4, 6000, false}, {1250, 1000, 10, 0, 4, 6000, false}}, kSixHours, false},
        {"injectors keep clip and reload, one entry each, outside the period",
         {injector(12000, 400, 1, 10000), module(5000, 10), injector(12000, 400, 1, 10000)}, false, true,
         {{0, 12000, -400, 0, 1, 10000, true}, {0, 12000, -400, 0, 1, 10000, true},
          {0, 5000, 10, 0, 0, 0, false}}, kSixHours, false},
        {"injector without clip leaves the period to the modules",
         {injector(12000, 400), module(5000, 10)}, false, true,
         {{0, 12000, -400, 0, 0, 0, true}, {0, 5000, 10, 0, 0, 0, false}}, 5000, true},
        {"only injectors leave the period at one",
         {injector(12000, 400)}, false, true,
         {{0, 12000, -400, 0, 0, 0, true}}, 1, true},
        {"a period beyond the time limit is never reached",
         {module(4999, 1), module(5003, 1), module(5009, 1), module(7919, 1), module(7927, 1)}, false, true,
         {{0, 4999, 1, 0, 0, 0, false}, {0, 5003, 1, 0, 0, 0, false}, {0, 5009, 1, 0, 0, 0, false},
          {0, 7919, 1, 0, 0, 0, false}, {0, 7927, 1, 0, 0, 0, false}}, kSixHours, true},
        {"activations without duration are dropped, a staggered cycle stays at least 1 ms",
         {module(0, 50), module(2, 1), module(2, 1), module(2, 1)}, false, true,
         {{0, 1, 1, 0, 0, 0, false}}, 1, true},
        {"nothing to simulate", {}, false, true, {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto schedule = capsim_detail::buildSchedule(c.modules, c.reload, c.stagger, kSixHours);
        EXPECT_EQ(schedule.entries, c.entries);
        EXPECT_EQ(schedule.period, c.period);
        EXPECT_EQ(schedule.periodCheck, c.periodCheck);
    }
}

TEST(CapSimSchedule, PicksWaitingInjectors) {
    // Both pickers answer an index into this list. The charge 100 is there twice to show that the
    // earlier of two equals wins.
    const std::vector<double> charges = {200, 100, 300, 100};
    struct Case {
        const char* name;
        double shortfall;
        std::size_t expected;
    };
    // A shortfall of 150 could be met by 200 or 300, and the smaller is spent. When even 300 is
    // not enough for 450, the largest is still chosen instead of none.
    const std::vector<Case> shortfallCases = {
        {"smallest that covers", 150, 0},
        {"exact charge covers", 300, 2},
        {"first of equal smallest", 50, 1},
        {"none covers: largest", 450, 2},
    };
    for (const Case& c : shortfallCases)
        EXPECT_EQ(capsim_detail::pickInjectorForShortfall(charges, c.shortfall), c.expected) << c.name;

    // The shortfall field holds the free room here. The largest charge that does not exceed it
    // wins, and when nothing fits the answer is the list's size, which callers must not use as an
    // index.
    const std::vector<Case> roomCases = {
        {"largest that fits", 250, 0},
        {"exact fit", 300, 2},
        {"first of equal fits", 150, 1},
        {"none fits", 99, charges.size()},
    };
    for (const Case& c : roomCases)
        EXPECT_EQ(capsim_detail::pickInjectorForRoom(charges, c.shortfall), c.expected) << c.name;
}

// 990.25 and 990.75 are exact in binary, so they are true ties at one decimal and go to the even
// digit, down to 990.2 and up to 990.8.
TEST(CapSimSchedule, RoundsHalvesToEven) {
    EXPECT_EQ(morvast::utils::roundHalfEven(990.25, 1), 990.2);
    EXPECT_EQ(morvast::utils::roundHalfEven(990.75, 1), 990.8);
    EXPECT_EQ(morvast::utils::roundHalfEven(990.04, 1), 990.0);
    EXPECT_EQ(morvast::utils::roundHalfEven(2.5, 0), 2.0);
}

// Units are mixed: recharge, tMax and t are in milliseconds, while the times in changes are in
// seconds.
struct RunCase {
    const char* name;
    std::vector<CapActivation> modules;
    double capacity;
    double recharge;
    double start;
    double tMax;
    bool reload;
    bool optimize;
    // expectations
    std::vector<CapLevelPoint> changes;
    double t;
    // The lowest level, taken right after an activation, and in high the level right before that
    // same activation. In the repeated-state case the drain at 12 s goes from 990 to 980 before
    // the gain refills the capacitor, so the pair is 980 and 990 although the record at 12 s says
    // 1000.
    double low;
    double high;
    bool optimized;
};

void runCase(const RunCase& c) {
    SCOPED_TRACE(c.name);
    CapSimulator sim;
    sim.init(c.modules);
    sim.capacitorCapacity = c.capacity;
    sim.capacitorRecharge = c.recharge;
    sim.startingCapacity = c.start;
    sim.t_max = c.tMax;
    sim.reload = c.reload;
    sim.stagger = true;
    sim.optimize_repeats = c.optimize;
    sim.run();

    // A wrong count leaves this function alone, which keeps the indexing below in range and lets
    // the remaining cases run.
    ASSERT_EQ(sim.saved_changes.size(), c.changes.size());
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        EXPECT_NEAR(sim.saved_changes[i].time, c.changes[i].time, 1e-9) << "record " << i;
        EXPECT_NEAR(sim.saved_changes[i].level, c.changes[i].level, 1e-6) << "record " << i;
    }
    EXPECT_EQ(sim.t, c.t);
    EXPECT_NEAR(sim.cap_stable_low, c.low, 1e-6);
    EXPECT_NEAR(sim.cap_stable_high, c.high, 1e-6);
    EXPECT_EQ(sim.result_optimized_repeats, c.optimized);
}

TEST(CapSimulator, PlaysActivationsForward) {
    // An activation exactly at tMax is not played, so rows that want the one at 10 s set 10001. A
    // clip of 2 with a 5 s reload fires at 0, 1 and then 1 + 1 + 5 = 7 s. The waiting injector
    // sees room for 100, 200, then 300, so its 250 goes in at 2 s: 700 + 250 = 950. The one used
    // early is cut at the capacity: 300 + 800 becomes 1000, and paying 700 leaves 300.
    const std::vector<RunCase> cases = {
        {"staggered pair fires every half cycle",
         {module(5000, 10), module(5000, 10)}, 1000, kNoRecharge, 1000, 10001, false, false,
         {{0, 990}, {2.5, 980}, {5, 970}, {7.5, 960}, {10, 950}}, 10000, 950, 960, false},
        {"turret pair fires together",
         {module(5000, 10, 0, 0, true), module(5000, 10, 0, 0, true)}, 1000, kNoRecharge, 1000, 10001, false, false,
         {{0, 980}, {5, 960}, {10, 940}}, 10000, 940, 960, false},
        {"three staggered every 3333 ms",
         {module(10000, 10), module(10000, 10), module(10000, 10)}, 1000, kNoRecharge, 1000, 10000, false, false,
         {{0, 990}, {3.333, 980}, {6.666, 970}, {9.999, 960}}, 9999, 960, 970, false},
        {"clip reloads after its last shot",
         {module(1000, 10, 2, 5000)}, 1000, kNoRecharge, 1000, 15000, true, true,
         {{0, 990}, {1, 980}, {7, 970}, {8, 960}, {14, 950}}, 14000, 950, 960, false},
        {"reload not factored: the clip is ignored",
         {module(1000, 10, 2, 5000)}, 1000, kNoRecharge, 1000, 5000, false, false,
         {{0, 990}, {1, 980}, {2, 970}, {3, 960}, {4, 950}}, 4000, 950, 960, false},
        {"runs dry at the activation that empties it",
         {module(1000, 30)}, 100, kNoRecharge, 100, kSixHours, false, true,
         {{0, 70}, {1, 40}, {2, 10}, {3, 0}}, 3000, 0, 0, false},
        {"repeated state stops at the second boundary",
         // The level at 12 s is remembered; at 24 s it has not fallen below it.
         {module(4000, 10), module(6000, -50)}, 1000, kNoRecharge, 1000, kSixHours, false, true,
         {{0, 1000}, {4, 990}, {6, 1000}, {8, 990}, {12, 1000}, {16, 990}, {18, 1000}, {20, 990}},
         20000, 980, 990, true},
        {"without repeat detection it runs to the time limit",
         {module(4000, 10), module(6000, -50)}, 1000, kNoRecharge, 1000, 30000, false, false,
         {{0, 1000}, {4, 990}, {6, 1000}, {8, 990}, {12, 1000}, {16, 990}, {18, 1000}, {20, 990},
          {24, 1000}, {28, 990}},
         28000, 980, 990, false},
        {"injector on a full capacitor waits until its whole charge fits",
         {module(1000, 100), injector(10000, 250)}, 1000, kNoRecharge, 1000, 5500, false, false,
         {{0, 900}, {1, 800}, {2, 950}, {3, 850}, {4, 750}, {5, 650}}, 5000, 650, 750, false},
        {"injector is used early when an activation cannot be paid",
         {module(1000, 700), injector(20000, 800)}, 1000, kNoRecharge, 1000, kSixHours, false, true,
         {{0, 300}, {1, 300}, {2, 0}}, 2000, 0, 0, false},
        {"injector keeps its clip and reload when reloads are not factored",
         // The booster tops up at 0, then is reloading until 5 s, so the drain empties the capacitor.
         {module(1000, 400), injector(1000, 400, 1, 4000)}, 1000, kNoRecharge, 1000, kSixHours, false, true,
         {{0, 1000}, {1, 600}, {2, 200}, {3, 0}}, 3000, 0, 0, false},
        {"injector without a clip comes back every cycle",
         {module(1000, 400), injector(1000, 400)}, 1000, kNoRecharge, 1000, 3500, false, false,
         {{0, 1000}, {1, 1000}, {2, 1000}, {3, 1000}}, 3000, 600, 1000, false},
        {"nothing to simulate", {}, 1000, 100000, 800, kSixHours, false, true, {}, 0, 800, 800, false},
        {"a hull without capacitor runs dry at once",
         {module(1000, 5)}, 0, 0, 0, kSixHours, false, true, {{0, 0}}, 0, 0, 0, false},
    };
    for (const RunCase& c : cases) runCase(c);
}

TEST(CapSimulator, RechargesAlongTheCurve) {
    CapSimulator sim;
    sim.init({module(10000, 100)});
    sim.capacitorCapacity = 1000;
    sim.capacitorRecharge = 10000;
    sim.startingCapacity = 250;
    sim.t_max = 10001;
    sim.optimize_repeats = false;
    sim.run();
    ASSERT_EQ(sim.saved_changes.size(), 2u);
    // The first activation is at time 0, before any recharge: 250 - 100.
    EXPECT_DOUBLE_EQ(sim.saved_changes[0].level, 150);
    EXPECT_NEAR(sim.saved_changes[1].level, recharged(150, 1000, 10000, 10000) - 100, 1e-9);
    // The literal checks the helper as well: 150 recharges to 991.76 in 10 s, less the 100
    // drained.
    EXPECT_NEAR(sim.saved_changes[1].level, 891.76, 0.01);
    // An empty capacitor recharges too.
    sim.init({module(1000, 0)});
    // The 10 s recharge time and the disabled repeat detection carry over from the run above. A
    // need of 0 can be paid at level 0, so the run goes on and its records show the bare recharge.
    sim.capacitorCapacity = 100;
    sim.startingCapacity = 0;
    sim.t_max = 2001;
    sim.run();
    ASSERT_EQ(sim.saved_changes.size(), 3u);
    EXPECT_EQ(sim.saved_changes[0].level, 0);
    const double afterOne = recharged(0, 100, 10000, 1000);
    EXPECT_NEAR(afterOne, 15.48, 0.01);
    EXPECT_NEAR(sim.saved_changes[1].level, afterOne, 1e-9);
    EXPECT_NEAR(sim.saved_changes[2].level, recharged(afterOne, 100, 10000, 1000), 1e-9);
}

TEST(CapSimulator, StableFitReportsItsLevelAndUnstableItsTime) {
    // One module draining 10 GJ/s against a peak recharge of 25 GJ/s: stable.
    CapSimulator sim;
    sim.init({module(5000, 50)});
    sim.capacitorCapacity = 1000;
    sim.capacitorRecharge = 100000;
    sim.startingCapacity = 1000;
    sim.t_max = kSixHours;
    sim.run();
    EXPECT_TRUE(sim.result_optimized_repeats);
    EXPECT_LT(sim.t, kSixHours);
    // The period is the single 5000 ms cycle, so a run ended by repetition stops on a whole
    // multiple of it.
    EXPECT_EQ(std::fmod(sim.t, 5000.0), 0.0);
    // The steady state: the level before an activation that recharges back to itself.
    double steady = 1000;
    // Repeating drain and recharge settles at a fixed point of about 811 GJ, whatever the
    // simulator itself computes.
    for (int i = 0; i < 10000; ++i) steady = recharged(steady - 50, 1000, 100000, 5000);
    EXPECT_NEAR(sim.cap_stable_high, steady, 0.2);
    EXPECT_NEAR(sim.cap_stable_low, steady - 50, 0.2);
    const double stablePercent = (sim.cap_stable_low + sim.cap_stable_high) / (2 * 1000) * 100;
    EXPECT_GT(stablePercent, 0);
    EXPECT_LT(stablePercent, 100);

    // 21 GJ every second from 100 GJ: recharge buys one more second than the 4 s without it.
    sim.init({module(1000, 21)});
    // The recharge time and the limit are still those of the stable run.
    sim.capacitorCapacity = 100;
    sim.startingCapacity = 100;
    sim.run();
    EXPECT_FALSE(sim.result_optimized_repeats);
    EXPECT_EQ(sim.t, 5000);
    EXPECT_EQ(sim.cap_stable_low, 0);
    EXPECT_EQ(sim.cap_stable_high, 0);
    EXPECT_EQ(sim.saved_changes.back().level, 0);

    // Without recharge 79, 58, 37 and 16 remain, so the activation at 4 s cannot be paid. No new
    // init() is needed to run the same modules again.
    sim.capacitorRecharge = kNoRecharge;
    sim.run();
    EXPECT_EQ(sim.t, 4000);
}

TEST(CapSimulator, RunResetsPreviousResults) {
    CapSimulator sim;
    sim.init({module(1000, 30)});
    sim.capacitorCapacity = 100;
    sim.capacitorRecharge = kNoRecharge;
    sim.startingCapacity = 100;
    sim.run();
    const auto first = sim.saved_changes;
    // Records left over from the first run would lengthen the list, and a leftover level would
    // start this run empty instead of at 100.
    sim.run();
    EXPECT_EQ(sim.saved_changes, first);
    EXPECT_EQ(sim.t, 3000);
}

}  // namespace
}  // namespace altrix
