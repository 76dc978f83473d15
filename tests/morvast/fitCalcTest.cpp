// The fit calculation on a small game database: the handler protocol's edge cases, the
// three passes, projections and command bonuses.

#include "morvast/db/db.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/effects/notation.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <memory>
#include <string>

namespace morvast {
namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "fitcalc.json"; }

// A definition written in the table notation with `runtime` late instead of `runTime`: it sets
// a pseudo-attribute that a normal-pass reader can see.
void registerLowercaseRuntimeDefinition() {
    // The table is static because the handler registered below keeps a reference to one of its
    // lines and runs long after this function has returned. A local table would leave that
    // reference dangling.
    static const effects::EffectTable table = [] {
        const effects::TableSource source{
            "fitCalcTest", "900100 fixtureLowercaseRuntime normal passive runtime=late | extra set speedLimit to carrier.speedLimit\n"};
        return effects::parseEffectTable(std::span(&source, 1));
    }();
    // The fixture's constructor comes through here for every test, but the registration must
    // happen once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        // The number must match the one in the table text above, since the result is dereferenced
        // straight away.
        const effects::EffectLine& line = *table.find(900100);
        // The definition takes its settings from the parsed line, so the run time under test comes
        // from the notation and is not set by hand. Just the handler is added here.
        effects::EffectHandlerDef def = effects::definitionOf(line);
        // Captures the line by reference, while the static table needs no capture. The environment
        // is built anew on each call because it wraps the fit, carrier and options of that one
        // run.
        def.handler = [&line](Fit& fit, EffectCarrier& carrier, effects::EffectContext context,
                              std::optional<double> range, const effects::EffectOptions& options) {
            effects::FitHandlerEnv env(fit, carrier, context, range, options);
            effects::runEffectLine(table, line, env);
        };
        effects::registerEffectHandler(std::move(def));
    });
}

class FitCalcTest : public ::testing::Test {
protected:
    // The game database member is initialised before the body runs, so it is open before effects
    // are registered and before a test looks up an item.
    FitCalcTest() : gameDb_("en", fixture()) {
        registerEffectsOnce();
        registerLowercaseRuntimeDefinition();
        // The saved-data lock is held while the tables are created on the shared session.
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    // The ID is set by hand without saving, so that fits can be linked and unlinked by number. A
    // test that stores its fit has to reset the ID first.
    static std::shared_ptr<Fit> newFit(int hullID, int id) {
        auto fit = Fit::create(db::getItem(hullID), "fit " + std::to_string(id));
        fit->ID = id;
        return fit;
    }
    // ONLINE is enough for the passive modules and the beacon. Tests with the disruptor or the
    // burst ask for ACTIVE.
    static std::shared_ptr<Module> module(int typeID, FittingModuleState state = FittingModuleState::ONLINE) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(state);
        return m;
    }
    // Sets both the stack's size and the number launched, so the whole stack counts in the
    // calculation.
    static std::shared_ptr<Drone> drones(int typeID, int count) {
        auto d = std::make_shared<Drone>(db::getItem(typeID));
        d->amount = count;
        d->amountActive = count;
        return d;
    }
    static double shipAttr(Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }

    altrix::test::FixtureGameDb gameDb_;
};

// The exponent of the second-strongest penalised factor.
const double kSecondPenalty = std::exp(-1.0 / 7.1289);

// Each measure builds its own fit and returns one number, so no case depends on another or on
// their order. The name goes into the failure trace.
struct EdgeCase {
    const char* name;
    std::function<double()> measure;
    double expected;
};

TEST_F(FitCalcTest, HandlerProtocolEdgeCases) {
    const EdgeCase cases[] = {
        {"an effect without definition changes nothing",
         [] {
             // The module is fitted normally and only its effect lacks a definition, so the result
             // must be the hull's own speed of 400 and the calculation must not fail.
             auto fit = newFit(9001, 1);
             fit->addModule(module(9103));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "maxVelocity");
         },
         400.0},
        {"a definition that sets runtime late runs in the normal pass",
         [] {
             // Packs two checks into one number: 1000 if the effect reports the normal run time,
             // plus the speed limit the reader picked up. 1300 means both hold; 300 would mean a
             // wrong run time, 1000 a value that never arrived.
             auto effect = db::getItem(9105)->effects().find("fixtureLowercaseRuntime");
             auto fit = newFit(9001, 1);
             fit->addModule(module(9105));
             fit->calculateModifiedAttributes();
             return (effect->runTime() == effects::RunTime::Normal ? 1000.0 : 0.0) + shipAttr(*fit, "speedLimit");
         },
         1000.0 + 300.0},
        {"a skill-context effect carried by an implant applies once",
         // All 5: Navigation 5 % x 5 = +25 %; the implant's 5 % once, not x level.
         [] {
             // 400 x 1.25 x 1.05 = 525. Were the implant's 5 % multiplied by a skill level of 5 as
             // well, the result would be 400 x 1.25 x 1.25 = 625.
             auto fit = newFit(9001, 1);
             fit->setCharacter(Character::getAll5());
             fit->addImplant(std::make_shared<Implant>(db::getItem(9201)));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "maxVelocity");
         },
         400.0 * 1.25 * 1.05},
        {"module bonuses are stacking-penalised, the skill bonus is not",
         // 400 x 1.25 (skill, unpenalised) x 1.10 x (1 + 0.10 x e^(-1/7.1289)).
         [] {
             // Two copies of one module are needed because the strongest bonus counts in full: 400
             // x 1.25 x 1.10 = 550, then x 1.0869 gives about 597.8. Without the penalty it would
             // be 605.
             auto fit = newFit(9001, 1);
             fit->setCharacter(Character::getAll5());
             fit->addModule(module(9101));
             fit->addModule(module(9101));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "maxVelocity");
         },
         400.0 * 1.25 * 1.10 * (1.0 + 0.10 * kSecondPenalty)},
        {"a hostile projected effect onto a ship that disallows it changes nothing",
         [] {
             // Differs from the next case in the hull alone. Together they show that the hull
             // blocks the effect and that the module itself works.
             auto fit = newFit(9002, 1);
             fit->addProjectedModule(module(9102, FittingModuleState::ACTIVE));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "warpScrambleStatus");
         },
         0.0},
        {"the same projected effect onto an ordinary ship applies",
         [] {
             auto fit = newFit(9001, 1);
             fit->addProjectedModule(module(9102, FittingModuleState::ACTIVE));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "warpScrambleStatus");
         },
         1.0},
        {"a non-grouped drone effect applies once per launched drone",
         [] {
             auto fit = newFit(9001, 1);
             fit->addDrone(drones(9301, 5));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "shieldCapacity");
         },
         500.0 + 5 * 10.0},
        {"a grouped drone effect applies once for the stack",
         [] {
             // The stack is kept in a variable because the effect changes the drone's own
             // attribute, not the ship's. One application gives 30, whatever the number of drones.
             auto fit = newFit(9001, 1);
             auto stack = drones(9302, 5);
             fit->addDrone(stack);
             fit->calculateModifiedAttributes();
             return stack->getModifiedItemAttr("miningAmount");
         },
         10.0 * 300 / 100},
        {"a beacon's buff is recorded early and applied to the hull",
         [] {
             // The beacon is added as a projected module, so its buff has to be recorded before
             // the step that applies buffs to the hull: 500 x 1.20 = 600.
             auto fit = newFit(9001, 1);
             fit->addProjectedModule(module(9401));
             fit->calculateModifiedAttributes();
             return shipAttr(*fit, "shieldCapacity");
         },
         500.0 * 1.20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.measure(), c.expected, 1e-9);
    }
}

TEST_F(FitCalcTest, RecalculationStartsFromCleanStores) {
    auto fit = newFit(9001, 1);
    fit->setCharacter(Character::getAll5());
    fit->addDrone(drones(9301, 2));
    // The first round only sets the baseline; the later ones catch leftovers. If the drones' bonus
    // survived a round, the shield would read 540 instead of 500 + 2 x 10 = 520.
    for (int i = 0; i < 3; ++i) {
        fit->clear();
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 520.0);
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "maxVelocity"), 500.0);
    }
    EXPECT_TRUE(fit->calculated());
    // The pseudo-attributes start from their seeds again.
    EXPECT_DOUBLE_EQ(fit->extraAttributes().get("droneControlRange").value_or(-1), 20000.0);
    // The fallback of -1 is no valid seed, so a missing pseudo-attribute fails the comparison
    // instead of passing as zero.
    EXPECT_DOUBLE_EQ(fit->extraAttributes().get("maxTargetsLockedFromSkills").value_or(-1), 2.0);
    EXPECT_DOUBLE_EQ(fit->extraAttributes().get("cloaked").value_or(-1), 0.0);
}

TEST_F(FitCalcTest, ProjectedFitsApplyAfterTheTargetsPassesTimesTheirAmount) {
    auto target = newFit(9001, 1);
    auto source = newFit(9001, 2);
    source->addModule(module(9102, FittingModuleState::ACTIVE));

    struct Row {
        int amount;
        bool active;
        std::optional<double> range;
        double expected;
    };
    // The amount multiplies the effect, 3 x 1 = 3, but the active flag overrides it, hence 0 for
    // two inactive copies. Without a range no distance check cuts the effect off; the last two
    // rows lie on either side of the disruptor's range.
    const Row rows[] = {
        {1, true, std::nullopt, 1.0},
        {3, true, std::nullopt, 3.0},
        {2, false, std::nullopt, 0.0},        // an inactive link contributes nothing
        {1, true, 15000.0, 1.0},              // within range
        {1, true, 25000.0, 0.0},              // beyond the disruptor's range
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.amount) + (row.active ? " active" : " inactive"));
        // The link is replaced on every row, so amounts do not add up across rows. In the first
        // row there is no link yet, and removing it must do no harm.
        target->removeProjectedFit(2);
        target->addProjectedFit(source, row.amount, row.active, row.range);
        // The target was calculated in the previous row; its results are dropped before the new
        // link is measured.
        target->clear();
        target->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*target, "warpScrambleStatus"), row.expected);
        // The source's own hull is not disrupted: its module runs projected only onto the target.
        EXPECT_DOUBLE_EQ(shipAttr(*source, "warpScrambleStatus"), 0.0);
    }
}

TEST_F(FitCalcTest, SelfProjectionAndMutualProjectionDoNotRecurse) {
    auto a = newFit(9001, 1);
    auto b = newFit(9001, 2);
    a->addModule(module(9102, FittingModuleState::ACTIVE));
    b->addModule(module(9102, FittingModuleState::ACTIVE));
    // Builds both kinds of loop: a projects onto itself, and a and b project onto each other. The
    // calculation has to end although each fit is a source of the other.
    a->addProjectedFit(a);
    a->addProjectedFit(b);
    b->addProjectedFit(a);
    a->calculateModifiedAttributes();
    // Once from itself and once from b.
    EXPECT_DOUBLE_EQ(shipAttr(*a, "warpScrambleStatus"), 2.0);
    // b was calculated as a source only: its own projected fits did not run, so it is not
    // taken for calculated (shown, it is calculated with them).
    EXPECT_DOUBLE_EQ(shipAttr(*b, "warpScrambleStatus"), 0.0);
    EXPECT_TRUE(a->calculated());
    EXPECT_FALSE(b->calculated());
    // Calculated in its own right, b now receives a's disruptor once. Its earlier run as a source
    // must neither block this nor add to it.
    b->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(shipAttr(*b, "warpScrambleStatus"), 1.0);
}

TEST_F(FitCalcTest, ALocalCalculationMarksTheFitsItProjectsOntoOrBoostsStale) {
    auto a = newFit(9001, 1);
    auto victim = newFit(9001, 2);
    auto boosted = newFit(9001, 3);
    victim->addProjectedFit(a);
    boosted->addCommandFit(a);
    // Both fits are calculated before either is checked. Calculating the second runs a as its
    // command source, and that must not mark the first one stale; only a's own calculation further
    // down may.
    victim->calculateModifiedAttributes();
    boosted->calculateModifiedAttributes();
    ASSERT_TRUE(victim->calculated());
    ASSERT_TRUE(boosted->calculated());
    a->calculateModifiedAttributes();
    EXPECT_FALSE(victim->calculated());
    EXPECT_FALSE(boosted->calculated());
}

TEST_F(FitCalcTest, CommandBonusesKeepTheLargestMagnitudeAndApplyOncePerRunTime) {
    auto fit = newFit(9001, 1);
    auto beacon = module(9401);
    // The same carrier and effect serve every bonus below, so the buff number and the value alone
    // decide which bonus is kept.
    const gamedata::Effect* gang = db::getItem(9401)->effects().find("altrixCustomSuppressionTackleRange").get();

    // Buff 12 goes from -10 to 15, as 15 is larger than 10 in magnitude, and then stays at 15
    // because -15 only ties. The list holds one entry per buff, not one per call.
    fit->addCommandBonus(12, -10, beacon.get(), gang);
    fit->addCommandBonus(12, 15, beacon.get(), gang);  // larger magnitude of the other sign replaces
    fit->addCommandBonus(12, -15, beacon.get(), gang);  // a tie keeps the first
    ASSERT_EQ(fit->commandBonuses().size(), 1u);
    EXPECT_DOUBLE_EQ(fit->commandBonuses()[0].second.value, 15);
    fit->addCommandBonus(9999, 50, beacon.get(), gang);  // no such buff: consumed without effect
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 500.0 * 1.15);
    EXPECT_TRUE(fit->commandBonuses().empty());
    // Runs again without clear(): the first calculation used up the bonuses, so the shield falls
    // back from 575 to the hull's 500.
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 500.0);
}

// A burst records its bonus on its own fit too when that fit is calculated only as the command
// source of another; that bonus waits for the fit's own calculation. Once the burst has left
// its fit, nothing may still reach it through that bonus, and it boosts nothing.
class PendingBurstBonus : public FitCalcTest {
protected:
    // Set up here and not in a constructor because the fatal assertions return early, which works
    // only in a function returning void. If one fails, the test body does not run.
    void SetUp() override {
        burst = module(9501, FittingModuleState::ACTIVE);
        // The burst needs its charge to give a bonus, so a refused charge must stop the test.
        // Otherwise the checks for an absent bonus would pass for nothing.
        ASSERT_TRUE(burst->setCharge(db::getItem(9502)));
        source->addModule(burst);
        boosted->addCommandFit(source);
        // Only the boosted fit is calculated. This runs the source as a command source and leaves
        // the source's own bonus waiting, which is the state both tests start from.
        boosted->calculateModifiedAttributes();
        ASSERT_DOUBLE_EQ(shipAttr(*boosted, "shieldCapacity"), 500.0 * 1.25);
        ASSERT_EQ(source->commandBonuses().size(), 1u);  // its own bonus, left pending
    }
    // The source calculated on its own: its shield at the hull's value, nothing left pending.
    void expectNothingApplied() {
        // The pending bonus still names the burst that has left, so this run has to drop it
        // without using the module. Had it been applied, the shield would read 625.
        source->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*source, "shieldCapacity"), 500.0);
        EXPECT_TRUE(source->commandBonuses().empty());
    }

    // These initialisers run after the base fixture's constructor, so the game database is open
    // and the effects are registered when the hulls are looked up.
    std::shared_ptr<Fit> source = newFit(9001, 1);
    std::shared_ptr<Fit> boosted = newFit(9001, 2);
    std::shared_ptr<Module> burst;
};

// Removed, and its removal written (which frees it).
TEST_F(PendingBurstBonus, RemovedAndFreed) {
    ASSERT_TRUE(source->modules.remove(burst));
    std::weak_ptr<Module> watch = burst;
    // Gives up the fixture's own reference after taking a weak one. Otherwise the burst would stay
    // alive whatever the data layer does, and the test could not tell.
    burst.reset();
    db::flush();
    db::commit();  // a removed record is kept until its removal is committed
    EXPECT_TRUE(watch.expired()) << "the data layer should have let go of the removed burst";
    expectNothingApplied();
}

// Taken off its slot (an empty placeholder in its place) while still held, as an undo step
// would hold it.
TEST_F(PendingBurstBonus, TakenOffItsSlotButStillHeld) {
    auto index = source->modules.indexOf(burst.get());
    ASSERT_TRUE(index);
    // Frees the slot, not the module: the fixture still owns the burst. The object is therefore
    // alive but no longer part of the fit, so a check for a live pointer alone would not be
    // enough.
    source->modules.free(*index);
    ASSERT_FALSE(source->modules.contains(burst.get()));
    expectNothingApplied();
}

TEST_F(FitCalcTest, AStructureRunsNoDronesImplantsOrBoosters) {
    auto fit = newFit(9003, 1);
    ASSERT_TRUE(fit->isStructure());
    fit->addDrone(drones(9301, 5));
    fit->addProjectedModule(module(9401));
    // Five drones would add 5 x 10 if they ran; 1200 shows that just the beacon's 20 % reached the
    // hull's 1000.
    fit->calculateModifiedAttributes();
    // The drones add nothing; the projected beacon still applies.
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 1000.0 * 1.20);
}

TEST_F(FitCalcTest, FitWithoutCharacterUsesAll0AndBuiltinsAreStored) {
    auto fit = newFit(9001, 1);
    EXPECT_EQ(fit->character().savedName(), "All 0");
    // All 0 is a fallback found on reading; it is not written into the fit as its chosen
    // character.
    EXPECT_FALSE(fit->characterID.has_value());
    auto all5 = Character::getAll5();
    // Repeated calls return the same object while it is held, so fits with All 5 share one
    // character. That is why it is read-only and refuses to save levels.
    EXPECT_EQ(all5.get(), Character::getAll5().get());
    EXPECT_EQ(all5->getSkill("Navigation").level(), 5);
    EXPECT_DOUBLE_EQ(all5->secStatus(), 5.0);
    EXPECT_TRUE(all5->ro());
    EXPECT_THROW(all5->saveLevels(), ReadOnlyException);
    EXPECT_THROW(all5->getSkill("No Such Skill"), UnknownSkillError);
    // Stored: a fresh look-up by name after forgetting the object finds the row and its skills.
    int id = *all5->ID;
    all5.reset();
    auto again = Character::getCharacter("All 5");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->ID, id);
    EXPECT_EQ(again->getSkill(3449).level(), 5);
}

TEST_F(FitCalcTest, HullChoiceAndInvalidFits) {
    EXPECT_TRUE(makeHull(db::getItem(9001)));
    auto citadel = makeHull(db::getItem(9003));
    ASSERT_TRUE(citadel);
    EXPECT_TRUE(dynamic_cast<Citadel*>(citadel.get()));
    // A module item is no hull: the result is null, not an exception.
    EXPECT_FALSE(makeHull(db::getItem(9101)));

    FitRow row;
    row.ID = 7;
    row.shipID = 123456;  // no such item
    row.name = "lost";
    // An unknown ship still yields a fit object, marked invalid, so loading a row does not fail.
    // Adding it as a projection is then ignored without an error.
    auto lost = Fit::fromRow(row);
    EXPECT_TRUE(lost->isInvalid());
    auto target = newFit(9001, 1);
    target->addProjectedFit(lost);
    EXPECT_TRUE(target->projectedFits().empty());
}

TEST_F(FitCalcTest, FitsAndTheirContentsAreStored) {
    auto fit = newFit(9001, 1);
    // Without an ID the fit counts as new, and saving has to insert it and assign one. The check
    // after the save relies on this.
    fit->ID.reset();
    fit->setCharacter(Character::getAll5());
    fit->addModule(module(9101));
    fit->addDrone(drones(9301, 3));
    fit->addImplant(std::make_shared<Implant>(db::getItem(9201)));
    {
        // The lock covers the save alone and is released at the end of this block, before the row
        // counts and the removal.
        std::lock_guard lock(db::sd_lock());
        db::save(fit);
    }
    ASSERT_TRUE(fit->ID);
    auto& sql = db::saveddata_session().db();
    // The counts mostly span whole tables, so a row left behind by another test would upset them.
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM fits").getInt(), 1);
    EXPECT_EQ(sql.execAndGet("SELECT shipID FROM fits").getInt(), 9001);
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM modules WHERE fitID = " + std::to_string(*fit->ID)).getInt(), 1);
    EXPECT_EQ(sql.execAndGet("SELECT amount FROM drones").getInt(), 3);
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM fitImplants").getInt(), 1);
    // Only the fit is removed here; the rows of its modules and drones have to go with it.
    db::remove(fit);
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM fits").getInt(), 0);
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM modules").getInt(), 0);
    EXPECT_EQ(sql.execAndGet("SELECT COUNT(*) FROM drones").getInt(), 0);
}

TEST_F(FitCalcTest, PilotSecurityIsLimitedAndAnUnreadableStatusStaysUnreadable) {
    auto fit = newFit(9001, 1);
    EXPECT_DOUBLE_EQ(fit->getPilotSecurity(), 0.0) << "All 0 flies a fit without a character";
    // Below the default lower limit, so it reads as -10. With limits of 0 and 5 the same -12 reads
    // as 0; the stored value itself is not limited.
    fit->pilotSecurity = -12.0;
    EXPECT_DOUBLE_EQ(fit->getPilotSecurity(), -10.0);
    EXPECT_DOUBLE_EQ(fit->getPilotSecurity(0.0, 5.0), 0.0);
    // Every comparison with NaN is false, so a limit written as std::max(low, value) would quietly
    // return the lower limit. The status has to come back as NaN instead.
    fit->pilotSecurity = std::nan("");
    EXPECT_TRUE(std::isnan(fit->getPilotSecurity())) << "NaN must not turn into a limit";
}

}  // namespace
}  // namespace morvast
