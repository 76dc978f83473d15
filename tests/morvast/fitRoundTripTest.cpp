// Saved fits: written, the data layer reopened on the same files (as after a restart), and
// loaded back equal field by field; removed members leave the saved data; fits whose hull has
// left the game data are kept; projected modules, drones and fighters come back in the order of
// their lists whatever the order their rows were written in; change stamping.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/changeStamping.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"
#include "tests/support/testSeed.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using namespace morvast;

namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

class FitRoundTripTest : public ::testing::Test {
protected:
    // gameDb_ is built in the initialiser list, so the fixture's game data is in place before the
    // body creates the saved data tables. The lock is held because the body reaches into the
    // session's connection directly, and count() and the tests that run their own SQL do the same.
    FitRoundTripTest() : gameDb_("en", fixture()) {
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    // Closes the data layer and opens it again on the same files: nothing loaded survives.
    static void restart() {
        // Objects loaded before this call belong to the session that is closed here. A test
        // therefore lets go of its fit first, by a block's end or fit.reset(), and then asks
        // db::getFit for a new one, so that what it checks has been read from the files.
        db::closeForTests();
        db::open();
    }

    // Takes a statement that yields one number, such as a count(*), since the first column of the
    // first row is what is read. It goes past the loaded objects to the rows themselves, so it
    // also sees rows that a loaded fit leaves out.
    static int count(const std::string& sql) {
        std::lock_guard lock(db::sd_lock());
        return db::saveddata_session().db().execAndGet(sql).getInt();
    }

    altrix::test::FixtureGameDb gameDb_;
};

// The fit is not saved here. Its ID is optional and may be dereferenced once db::save has written
// the fit, so callers save before they use *fit->ID.
std::shared_ptr<Fit> newFit(int hull, const std::string& name) { return Fit::create(db::getItem(hull), name); }

// Plain numbers rather than fit pointers: they stay valid across restart(), and no loaded fit is
// kept alive by the caller.
struct Saved {
    int fitID = 0, sourceID = 0, boosterID = 0;
};

// A fit with every kind of content, a fit projected onto it and one boosting it.
Saved saveFullFit() {
    auto fit = Fit::create(db::getItem(9001), "Round trip");
    auto gun = std::make_shared<Module>(db::getItem(9101));
    gun->setCharge(db::getItem(9102));
    // The gun and the module after it share item 9101 but differ in state, charge and spool
    // settings, so a mix-up of the two rows shows when they are read back by position.
    gun->setState(FittingModuleState::ACTIVE);
    gun->spoolType = SpoolType::CYCLES;
    gun->spoolAmount = 3.0;
    fit->addModule(gun);
    auto offline = std::make_shared<Module>(db::getItem(9101));
    offline->setState(FittingModuleState::OFFLINE);
    offline->projectionRange = 12000.0;
    fit->addModule(offline);
    // The beacon is the third module of this fit, next to the two fitted ones, and
    // OnlyChangedRowsAreWrittenAndStamped relies on there being three module rows.
    auto beacon = std::make_shared<Module>(db::getItem(9501));
    fit->addProjectedModule(beacon);

    auto drones = std::make_shared<Drone>(db::getItem(9301));
    drones->amount = 5;
    // Amount and active amount differ (5 and 2), so a load that took one for the other would fail.
    // The projected stack has 3 of 3 and is told from this one by its amount and its range.
    drones->amountActive = 2;
    fit->addDrone(drones);
    auto projectedDrones = std::make_shared<Drone>(db::getItem(9301));
    projectedDrones->amount = 3;
    projectedDrones->amountActive = 3;
    projectedDrones->projectionRange = 8000.0;
    fit->addProjectedDrone(projectedDrones);

    // A mutated drone takes three items: after loading, 9311 is its own item, 9310 its base item
    // and 9320 its mutaplasmid. Only attribute 37 is given a value here, yet two mutators are
    // expected back, so the one left untouched has to be there as well.
    auto mutated = std::make_shared<Drone>(db::getItem(9311), db::getItem(9310), db::getDynamicItem(9320));
    mutated->amount = 1;
    mutated->mutator(37)->setValue(115.0);
    fit->addDrone(mutated);

    auto fighter = std::make_shared<Fighter>(db::getItem(9401));
    fighter->amountStored = 4;
    fighter->active = false;
    // Exactly the ability with effect 17 is on and the other is off. The loaded fighter must
    // therefore match flag by flag; a load that reset the abilities to one common value would be
    // caught.
    for (auto& ability : fighter->abilities()) ability.active = ability.effectID == 17;
    fit->addFighter(fighter);

    fit->addImplant(std::make_shared<Implant>(db::getItem(9201)));
    auto booster = std::make_shared<Booster>(db::getItem(9202));
    // The booster is off while its side effect is on. Opposite values show that the two flags are
    // stored apart and that neither is derived from the other.
    booster->active = false;
    for (auto& side : booster->sideEffects()) side.active = true;
    fit->addBooster(booster);
    fit->addCargo(std::make_shared<Cargo>(db::getItem(9102), 1000));

    fit->notes = "Notes with 'quotes'";
    fit->ignoreRestrictions = true;
    fit->systemSecurity = FitSystemSecurity::LOWSEC;
    fit->pilotSecurity = -2.5;
    fit->builtinDamagePatternID = -3;
    fit->builtinTargetResistsID = -1;
    fit->setImplantSource(ImplantLocation::FIT);
    fit->setCharacter(Character::getAll5());

    auto source = newFit(9002, "Source");
    auto boosterFit = newFit(9002, "Booster");
    // The three fits are saved before they are linked because the links are looked up by fit ID
    // (victimOf by the source's, boostedOf by the booster's), and a fit has no ID until it is
    // saved. The second save of the first fit then writes the links.
    db::save(fit);
    db::save(source);
    db::save(boosterFit);
    // The source is projected twice, active, at range 5000, while the command link below is
    // inactive. The two kinds of link thus carry different active flags, and the checks after
    // loading can tell them apart.
    fit->addProjectedFit(source, 2, true, 5000.0);
    fit->addCommandFit(boosterFit, false);
    db::save(fit);
    return {*fit->ID, *source->ID, *boosterFit->ID};
}

TEST_F(FitRoundTripTest, EveryKindOfContentComesBackAfterARestart) {
    const Saved saved = saveFullFit();
    std::optional<std::string> created;
    {
        // The creation stamp is copied out inside a block so that this pointer is gone before
        // restart(). Comparing it afterwards shows that neither closing nor loading gives the fit
        // a new creation stamp.
        auto before = db::getFit(saved.fitID);
        ASSERT_TRUE(before);
        created = before->created;
    }
    restart();

    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Round trip");
    EXPECT_EQ(fit->shipID, 9001);
    ASSERT_TRUE(fit->ship());
    EXPECT_EQ(fit->notes, "Notes with 'quotes'");
    EXPECT_TRUE(fit->ignoreRestrictions);
    EXPECT_EQ(fit->systemSecurity, FitSystemSecurity::LOWSEC);
    EXPECT_EQ(fit->pilotSecurity, -2.5);
    EXPECT_EQ(fit->builtinDamagePatternID, -3);
    EXPECT_EQ(fit->builtinTargetResistsID, -1);
    EXPECT_EQ(fit->implantLocation, ImplantLocation::FIT);
    EXPECT_EQ(fit->character().savedName(), "All 5");
    EXPECT_EQ(fit->created, created);

    ASSERT_EQ(fit->modules.size(), 2u);
    const Module& gun = *fit->modules[0];
    ASSERT_TRUE(gun.item());
    EXPECT_EQ(gun.item()->ID, 9101);
    ASSERT_TRUE(gun.charge());
    EXPECT_EQ(gun.charge()->ID, 9102);
    EXPECT_EQ(gun.state(), FittingModuleState::ACTIVE);
    EXPECT_EQ(gun.spoolType, SpoolType::CYCLES);
    EXPECT_EQ(gun.spoolAmount, 3.0);
    EXPECT_EQ(gun.position(), 0);
    const Module& offline = *fit->modules[1];
    EXPECT_EQ(offline.state(), FittingModuleState::OFFLINE);
    EXPECT_FALSE(offline.charge());
    EXPECT_EQ(offline.projectionRange, 12000.0);
    EXPECT_EQ(offline.position(), 1);
    ASSERT_EQ(fit->projectedModules.size(), 1u);
    EXPECT_EQ(fit->projectedModules[0]->item()->ID, 9501);
    EXPECT_TRUE(fit->projectedModules[0]->projected());

    ASSERT_EQ(fit->drones.size(), 2u);
    EXPECT_EQ(fit->drones[0]->amount, 5);
    EXPECT_EQ(fit->drones[0]->amountActive, 2);
    const Drone& mutated = *fit->drones[1];
    EXPECT_EQ(mutated.itemID(), 9311);
    EXPECT_EQ(mutated.baseItemID, 9310);
    EXPECT_EQ(mutated.mutaplasmidID, 9320);
    ASSERT_EQ(mutated.mutators().size(), 2u);
    EXPECT_DOUBLE_EQ(mutated.mutator(37)->value(), 115.0);
    ASSERT_EQ(fit->projectedDrones.size(), 1u);
    EXPECT_EQ(fit->projectedDrones[0]->amount, 3);
    EXPECT_EQ(fit->projectedDrones[0]->projectionRange, 8000.0);

    ASSERT_EQ(fit->fighters.size(), 1u);
    Fighter& fighter = *fit->fighters[0];
    EXPECT_EQ(fighter.amountStored, 4);
    EXPECT_FALSE(fighter.active);
    ASSERT_EQ(fighter.abilities().size(), 2u);
    for (const auto& ability : fighter.abilities()) EXPECT_EQ(ability.active, ability.effectID == 17) << ability.effectID;

    ASSERT_EQ(fit->implants.size(), 1u);
    EXPECT_EQ(fit->implants[0]->itemID(), 9201);
    ASSERT_EQ(fit->boosters.size(), 1u);
    Booster& booster = *fit->boosters[0];
    EXPECT_FALSE(booster.active);
    ASSERT_EQ(booster.sideEffects().size(), 1u);
    EXPECT_TRUE(booster.sideEffects().at(0).active);
    ASSERT_EQ(fit->cargo.size(), 1u);
    EXPECT_EQ(fit->cargo[0]->itemID(), 9102);
    EXPECT_EQ(fit->cargo[0]->amount, 1000);

    ASSERT_EQ(fit->victimOf.size(), 1u);
    // The map is keyed by the projecting fit's ID, and at() throws when the key is absent, so a
    // link stored under another fit ends the test here instead of passing unseen.
    const ProjectedFit& projection = *fit->victimOf.at(saved.sourceID);
    EXPECT_EQ(projection.amount, 2);
    EXPECT_TRUE(projection.active);
    EXPECT_EQ(projection.projectionRange, 5000.0);
    ASSERT_EQ(fit->projectedFits().size(), 1u);
    EXPECT_EQ(fit->projectedFits().at(0)->name, "Source");
    ASSERT_EQ(fit->boostedOf.size(), 1u);
    EXPECT_FALSE(fit->boostedOf.at(saved.boosterID)->active);
    // The link must be visible from its other end too: the source, looked up by itself, lists the
    // fit it is projected onto.
    auto source = db::getFit(saved.sourceID);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->projectedOnto.count(saved.fitID), 1u);
}

TEST_F(FitRoundTripTest, LookUpsAnswerTheHeldFitUntilItIsRemoved) {
    const Saved saved = saveFullFit();
    restart();
    auto first = db::getFit(saved.fitID);
    ASSERT_TRUE(first);
    // This compares pointers, not contents: while `first` is held, a second look-up must give the
    // same object. Two copies of one fit could be changed separately and overwrite each other when
    // saved.
    EXPECT_EQ(db::getFit(saved.fitID), first);
    EXPECT_NE(db::getFit(saved.fitID, false), nullptr);
    db::remove(first);
    EXPECT_EQ(db::getFit(saved.fitID), nullptr);
    // Every row of the fit went with it, and the links on both sides.
    for (const char* table : {"modules", "drones", "fighters", "cargo", "boosters"})
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE fitID = " + std::to_string(saved.fitID)), 0)
            << table;
    // These counts need no fitID filter. The source and booster fits have no contents, and the one
    // projection and one command link both involve the removed fit, so the whole tables must be
    // empty.
    EXPECT_EQ(count("SELECT count(*) FROM fitImplants"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM fightersAbilities"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM mutatorsDrones"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM boosterSideEffects"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM commandFits"), 0);
}

TEST_F(FitRoundTripTest, RemovedMembersAndLinksLeaveTheSavedData) {
    const Saved saved = saveFullFit();
    restart();
    {
        auto fit = db::getFit(saved.fitID);
        ASSERT_TRUE(fit);
        fit->modules.remove(fit->modules[1]);
        fit->cargo.remove(fit->cargo[0]);
        fit->drones.remove(fit->drones[0]);
        // Index 0 is used twice on purpose: once the stack of five is removed, the mutated drone
        // moves from index 1 to index 0. Taking out index 1 here would reach past the end of a
        // list of one.
        fit->drones.remove(fit->drones[0]);
        fit->implants.remove(fit->implants[0]);
        fit->removeProjectedFit(saved.sourceID);
        // No db::save is needed, since the fit was loaded through the session and the commit picks
        // up its changes. The block then ends, which releases the fit before the restart.
        db::commit();
    }
    restart();
    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->modules.size(), 1u);
    EXPECT_TRUE(fit->cargo.empty());
    EXPECT_TRUE(fit->drones.empty());
    EXPECT_TRUE(fit->implants.empty());
    EXPECT_TRUE(fit->victimOf.empty());
    EXPECT_EQ(fit->boostedOf.size(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM mutatorsDrones"), 0);
}

TEST_F(FitRoundTripTest, AFitWhoseHullLeftTheGameDataIsKeptButNotListed) {
    const Saved saved = saveFullFit();
    {
        // The lock sits in a block of its own, so it is released before restart() closes the data
        // layer. The row is changed by SQL because the missing hull has to be met by the load, not
        // by an object already in memory.
        std::lock_guard lock(db::sd_lock());
        // The hull and a module's item vanish, as with an older or partial game data.
        db::saveddata_session().db().exec("UPDATE fits SET shipID = 777777 WHERE ID = " + std::to_string(saved.sourceID));
    }
    restart();
    EXPECT_EQ(db::getFit(saved.sourceID), nullptr);
    auto fits = db::getFitList();
    // Three fits were saved. The list holds the two whose hull is known, while countAllFits still
    // answers 3, so the two numbers may differ and neither can stand in for the other.
    EXPECT_EQ(fits.size(), 2u);
    for (const auto& f : fits) EXPECT_NE(f->ID, saved.sourceID);
    EXPECT_EQ(db::countAllFits(), 3);
    // The fit it was projected onto loads without the projection, and saving it keeps the link row.
    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->victimOf.empty());
    // The change gives the save something to write. At this point victimOf is empty in memory
    // while its row still exists, and the save must not take the absent entry for a removal and
    // delete the row.
    fit->notes = "changed";
    db::save(fit);
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE ID = " + std::to_string(saved.sourceID)), 1);
}

TEST_F(FitRoundTripTest, ContentRowsWhoseItemIsMissingAreKept) {
    const Saved saved = saveFullFit();
    {
        std::lock_guard lock(db::sd_lock());
        db::saveddata_session().db().exec("UPDATE cargo SET itemID = 888888");
        // Position 1 is the offline module. The gun at position 0 keeps its item, so one of the
        // two fitted modules still loads, and the count at the end finds the other by its unknown
        // item number.
        db::saveddata_session().db().exec("UPDATE modules SET itemID = 888888 WHERE position = 1");
    }
    restart();
    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->cargo.empty());
    EXPECT_EQ(fit->modules.size(), 1u);
    // Saving a changed fit is the risky moment for the rows that were skipped on loading: they are
    // in neither of the fit's lists, and must still be there afterwards.
    fit->name = "Renamed";
    db::save(fit);
    EXPECT_EQ(count("SELECT count(*) FROM cargo"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM modules WHERE itemID = 888888"), 1);
}

// ---------------------------------------------------------------- the order of the lists

constexpr int kWeb = 9111, kScram = 9112;

std::vector<int> projectedItems(const Fit& fit) {
    std::vector<int> items;
    for (const auto& m : fit.projectedModules) items.push_back(m->item()->ID);
    return items;
}

// Places the module at a chosen index, which appending could not do, and sets its owner before it
// goes into the list. The index may equal the list's size, as in the first insertion at 0 into an
// empty list. The module is returned so that the caller can remove it again.
std::shared_ptr<Module> projectedOnto(Fit& fit, int item, std::size_t index) {
    auto module = std::make_shared<Module>(db::getItem(item));
    module->setOwner(&fit);
    fit.projectedModules.insert(index, module);
    return module;
}

// A web projected, then a scram; the web taken away and put back in its place (as undoing its
// removal does), which writes it anew after the scram.
TEST_F(FitRoundTripTest, ProjectedModulesComeBackInTheirOrder) {
    auto fit = newFit(9001, "Tackled");
    auto web = projectedOnto(*fit, kWeb, 0);
    projectedOnto(*fit, kScram, 1);
    db::save(fit);
    fit->projectedModules.remove(web);
    db::save(fit);
    projectedOnto(*fit, kWeb, 0);
    db::save(fit);
    const int fitID = *fit->ID;
    // The order in memory is checked first, so a failure after the restart points at writing or
    // reading. Rows taken in the order they were added would give scram, web; the places must give
    // web, scram.
    ASSERT_EQ(projectedItems(*fit), (std::vector<int>{kWeb, kScram}));
    fit.reset();
    restart();
    auto loaded = db::getFit(fitID);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(projectedItems(*loaded), (std::vector<int>{kWeb, kScram}));
}

// A file written before places were kept: its projected modules, drones and fighters load in the
// order their rows were added, and saving the fit keeps that order.
TEST_F(FitRoundTripTest, ListsWrittenWithoutPlacesLoadInTheOrderTheyWereAdded) {
    auto fit = newFit(9001, "Old file");
    projectedOnto(*fit, kScram, 0);
    projectedOnto(*fit, kWeb, 1);
    // The two stacks have the same item, so their amounts, 2 and 3, are what tells their order.
    for (int amount : {2, 3}) {
        auto drone = std::make_shared<Drone>(db::getItem(9301));
        drone->amount = amount;
        fit->addDrone(drone);
    }
    db::save(fit);
    const int fitID = *fit->ID;
    fit.reset();
    {
        std::lock_guard lock(db::sd_lock());
        for (const char* table : {"modules", "drones", "fighters"})
            db::saveddata_session().db().exec(std::string("UPDATE ") + table + " SET position = NULL");
    }
    // Round 0 loads rows without any place and saves the fit. Round 1 loads what that save left
    // behind, which shows that saving did not disturb the order.
    for (int round = 0; round < 2; ++round) {
        restart();
        auto loaded = db::getFit(fitID);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(projectedItems(*loaded), (std::vector<int>{kScram, kWeb})) << "round " << round;
        ASSERT_EQ(loaded->drones.size(), 2u);
        EXPECT_EQ(loaded->drones[0]->amount, 2) << "round " << round;
        EXPECT_EQ(loaded->drones[1]->amount, 3) << "round " << round;
        loaded->notes = "saved again";
        db::save(loaded);
    }
}

// Whatever members are put anywhere into (and taken out of) a fit's projected modules, projected
// drones, projected fighters, drones and fighters, saved at any moment, the fit reopened after a
// restart holds each list in the same order; and again after more of the same on the reopened
// fit. Each member is told by a range of its own. The seed is printed; ALTRIX_TEST_SEED sets another.
TEST_F(FitRoundTripTest, AnyOrderOfTheListsComesBackAfterARestart) {
    const std::uint32_t seed = altrix::test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Gives an index from 0 to count - 1. The count must be at least 1, because 0 - 1 wraps round
    // to the largest size_t; callers check for an empty list first or pass size + 1.
    auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };

    // One list of the fit: its members' ranges in order, a new member put at an index, a member
    // taken out.
    struct List {
        // The five lists hold different member types. Hiding each behind the same three functions
        // lets one loop work on whichever list is drawn.
        const char* name;
        std::function<std::vector<double>(const Fit&)> ranges;
        std::function<void(Fit&, std::size_t index, double range)> put;
        std::function<void(Fit&, std::size_t index)> take;
    };
    // A member whose range is missing gives -1. The ranges handed out start at 1000, so a range
    // lost in storage can never look like an expected one.
    auto rangesOf = [](const auto& list) {
        std::vector<double> out;
        for (const auto& m : list) out.push_back(m->projectionRange.value_or(-1));
        return out;
    };
    // A list of the fit, whose new members `make` builds with a range.
    auto listOf = [&](const char* name, auto Fit::*list, auto make) {
        // The functions capture by value, because they outlive this call and its parameters `list`
        // and `make`. The fit is passed in at each call instead, since every restart replaces the
        // fit object.
        return List{name, [=](const Fit& f) { return rangesOf(f.*list); },
                    [=](Fit& f, std::size_t i, double range) {
                        auto member = make(range);
                        member->setOwner(&f);
                        (f.*list).insert(i, member);
                    },
                    [=](Fit& f, std::size_t i) { (f.*list).remove((f.*list)[i]); }};
    };
    // The item is drawn at random, so neighbours may be of the same kind. The range, not the item,
    // is what identifies a member.
    auto module = [&](double range) {
        auto m = std::make_shared<Module>(db::getItem(pick(2) ? kWeb : kScram));
        m->projectionRange = range;
        return m;
    };
    auto drone = [](double range) {
        auto d = std::make_shared<Drone>(db::getItem(9301));
        d->amount = 1;
        d->projectionRange = range;
        return d;
    };
    auto fighter = [](int item) {
        return [item](double range) {
            auto f = std::make_shared<Fighter>(db::getItem(item));
            f->projectionRange = range;
            return f;
        };
    };
    const std::vector<List> lists = {
        listOf("projected modules", &Fit::projectedModules, module),
        listOf("projected drones", &Fit::projectedDrones, drone),
        listOf("projected fighters", &Fit::projectedFighters, fighter(9402)),
        listOf("drones", &Fit::drones, drone),
        listOf("fighters", &Fit::fighters, fighter(9401)),
    };

    // Declared outside the trials and raised after each insertion, so no range occurs twice in the
    // whole test. Two equal ranges would let a swapped pair pass.
    double nextRange = 1000;
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::shared_ptr<Fit> fit = newFit(9001, "Order " + std::to_string(trial));
        // One vector of ranges for each list, at the same index as in `lists`. It receives the
        // same insertions and removals as the fit and never goes through storage, so it holds the
        // right order after each restart.
        std::vector<std::vector<double>> expected(lists.size());
        for (int round = 0; round < 3; ++round) {
            const std::size_t steps = 1 + pick(12);
            for (std::size_t step = 0; step < steps; ++step) {
                const std::size_t l = pick(lists.size());
                auto& model = expected[l];
                // A list that has members loses one in about a quarter of the steps and gains one
                // otherwise; an empty list always gains one, which keeps pick() from being called
                // with 0.
                if (!model.empty() && pick(4) == 0) {
                    const std::size_t at = pick(model.size());
                    lists[l].take(*fit, at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                } else {
                    // One more than the size is allowed, so that a member can also go at the end:
                    // with 3 members, pick(4) gives 0 to 3, and 3 appends.
                    const std::size_t at = pick(model.size() + 1);
                    lists[l].put(*fit, at, nextRange);
                    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), nextRange);
                    nextRange += 1;
                }
                // Saving after about a third of the steps leaves some members with rows already
                // written when others are put before them or taken out, while others are first
                // written together. Both ways must end in the same order.
                if (pick(3) == 0) db::save(fit);
            }
            db::save(fit);
            // A mismatch here lies in the lists in memory or in what saving did to them, before
            // anything is read back, so the test stops instead of blaming the load.
            for (std::size_t l = 0; l < lists.size(); ++l) ASSERT_EQ(lists[l].ranges(*fit), expected[l]) << lists[l].name;
            const int fitID = *fit->ID;
            fit.reset();
            restart();
            // The next round goes on with this loaded fit, so insertions and removals are also
            // tried on lists that came from storage.
            fit = db::getFit(fitID);
            ASSERT_TRUE(fit);
            for (std::size_t l = 0; l < lists.size(); ++l)
                EXPECT_EQ(lists[l].ranges(*fit), expected[l]) << lists[l].name << " after round " << round;
        }
    }
}

// The statements that read a fit's rows from the saved data, as they run while the fit loads:
// each statement's handle with its SQL.
class ContentReads {
public:
    // The raw handle belongs to the connection open now, so this object must be made after
    // restart() and be gone before the data layer closes. SQLite keeps `this` as the callback's
    // context, which is why the object cannot be copied.
    ContentReads() : handle_(db::saveddata_session().db().getHandle()) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &ContentReads::traced, this);
    }
    // An empty mask takes the callback off the connection. Without it, the next statement run
    // there would call back into a destroyed object.
    ~ContentReads() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    ContentReads(const ContentReads&) = delete;
    ContentReads& operator=(const ContentReads&) = delete;

    using Read = std::pair<sqlite3_stmt*, std::string>;
    // What ran since the last call, each once.
    std::set<Read> take() { return std::exchange(reads_, {}); }
    // The statements prepared on the connection now.
    std::set<Read> prepared() const {
        // Starting from a null statement, sqlite3_next_stmt walks through the statements on the
        // connection that have not been finalised, whether or not they have run.
        std::set<Read> out;
        for (sqlite3_stmt* s = sqlite3_next_stmt(handle_, nullptr); s; s = sqlite3_next_stmt(handle_, s))
            out.emplace(s, sqlite3_sql(s));
        return out;
    }

private:
    // Static because SQLite takes a plain C function; the object arrives as the context pointer.
    // For this trace event the third argument is the statement that is starting to run.
    static int traced(unsigned, void* self, void* statement, void*) {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        const std::string sql = sqlite3_sql(stmt);
        // The spaces round each name keep it from matching inside a longer one. The space added to
        // the SQL lets a name at its very end match too: "... FROM drones" becomes "... FROM
        // drones " and contains "FROM drones ". The match is on the table right after FROM, so
        // other statements are ignored.
        for (const char* table : {" modules ", " mutators ", " drones ", " mutatorsDrones ", " fighters ",
                                  " fightersAbilities ", " cargo ", " boosters ", " boosterSideEffects ", " implants "})
            if ((sql + " ").find(std::string("FROM") + table) != std::string::npos) {
                static_cast<ContentReads*>(self)->reads_.emplace(stmt, sql);
                break;
            }
        return 0;
    }
    sqlite3* handle_;
    std::set<Read> reads_;
};

// Fits loaded one after another: the statements that read the first fit's rows stay prepared
// and read the second's too (none is prepared anew for it), and each fit gets its own rows.
TEST_F(FitRoundTripTest, FitsLoadedOneAfterAnotherShareTheStatementsThatReadThem) {
    const Saved first = saveFullFit();
    const Saved second = saveFullFit();
    {
        // Both fits start out identical, so one value of each of five kinds is changed in the
        // second. If a reused statement kept the first fit's ID or rows, these values would come
        // back wrong.
        auto fit = db::getFit(second.fitID);
        ASSERT_TRUE(fit);
        fit->drones[0]->amount = 7;
        fit->drones[1]->mutator(37)->setValue(120.0);
        fit->fighters[0]->amountStored = 2;
        fit->cargo[0]->amount = 50;
        fit->modules[0]->setState(FittingModuleState::ONLINE);
        db::save(fit);
    }
    restart();
    std::lock_guard lock(db::sd_lock());
    ContentReads reads;
    auto a = db::getFit(first.fitID);
    ASSERT_TRUE(a);
    // Emptying the record between the two loads keeps the statements of each fit apart. Nothing
    // else may be loaded in between, or its reads would be counted too.
    const auto readsOfFirst = reads.take();
    auto b = db::getFit(second.fitID);
    ASSERT_TRUE(b);
    const auto readsOfSecond = reads.take();
    ASSERT_FALSE(readsOfFirst.empty());
    // Listed after both loads, so a statement that was finalised at any point up to here is
    // missing from it.
    const auto prepared = reads.prepared();
    for (const auto& read : readsOfFirst)
        EXPECT_TRUE(prepared.count(read)) << "not kept prepared: " << read.second;
    // Each entry pairs the statement's handle with its text. Equal sets mean that the second load
    // ran the same prepared statements; the same text under another handle would count as a
    // difference.
    EXPECT_EQ(readsOfSecond, readsOfFirst);

    // The first row repeats what saveFullFit sets, the second the changes made above, each value
    // in the order of the names bound here.
    for (const auto& [fit, amount, value, stored, cargo, state] :
         {std::tuple{a, 5, 115.0, 4, 1000, FittingModuleState::ACTIVE},
          std::tuple{b, 7, 120.0, 2, 50, FittingModuleState::ONLINE}}) {
        SCOPED_TRACE(fit->ID == first.fitID ? "the first fit" : "the second fit");
        ASSERT_EQ(fit->drones.size(), 2u);
        EXPECT_EQ(fit->drones[0]->amount, amount);
        EXPECT_DOUBLE_EQ(fit->drones[1]->mutator(37)->value(), value);
        ASSERT_EQ(fit->fighters.size(), 1u);
        EXPECT_EQ(fit->fighters[0]->amountStored, stored);
        ASSERT_EQ(fit->cargo.size(), 1u);
        EXPECT_EQ(fit->cargo[0]->amount, cargo);
        ASSERT_EQ(fit->modules.size(), 2u);
        EXPECT_EQ(fit->modules[0]->state(), state);
        EXPECT_EQ(fit->boosters.size(), 1u);
        EXPECT_EQ(fit->implants.size(), 1u);
    }
}

// ---------------------------------------------------------------- change stamping

class ChangeStampingTest : public FitRoundTripTest {
protected:
    // The base constructor has already run, so the game data and the saved data tables are there
    // when stamping is installed.
    ChangeStampingTest() { installChangeStamping(); }

    // Saves the fits, then waits so that a later stamp differs.
    static std::string stampOf(int fitID) {
        std::lock_guard lock(db::sd_lock());
        // The stamp is read from the row, not from a loaded fit, so it shows what was really
        // written.
        SQLite::Statement q(db::saveddata_session().db(), "SELECT modified FROM fits WHERE ID = ?");
        q.bind(1, fitID);
        q.executeStep();
        return q.getColumn(0).getString();
    }
    // Two writes in quick succession could get equal stamps, and a fit that was stamped would then
    // look untouched. Call it between reading the old stamp and making the change.
    static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
};

TEST_F(ChangeStampingTest, ChangingWhatAFitHoldsStampsIt) {
    const Saved saved = saveFullFit();
    restart();
    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    struct Case {
        const char* what;
        std::function<void(Fit&)> change;
        bool stamps;
    };
    // The cases run in order on one fit, each starting from what the earlier ones left. "same
    // state again" has to come before "module state": the gun is loaded as ACTIVE, and once it is
    // ONLINE, setting ACTIVE would be a real change.
    const std::vector<Case> cases = {
        {"nothing", [](Fit&) {}, false},
        {"same state again", [](Fit& f) { f.modules[0]->setState(FittingModuleState::ACTIVE); }, false},
        {"module state", [](Fit& f) { f.modules[0]->setState(FittingModuleState::ONLINE); }, true},
        {"charge", [](Fit& f) { f.modules[0]->setCharge(nullptr); }, true},
        {"drone amount", [](Fit& f) { f.drones[0]->amountActive = 1; }, true},
        {"mutated value", [](Fit& f) { f.drones[1]->mutator(37)->setValue(90.0); }, true},
        {"fighter ability", [](Fit& f) { f.fighters[0]->abilities().at(0).active = true; }, true},
        {"booster side effect", [](Fit& f) { f.boosters[0]->sideEffects().at(0).active = false; }, true},
        {"implant", [](Fit& f) { f.implants[0]->active = false; }, true},
        {"cargo added", [](Fit& f) { f.addCargo(std::make_shared<Cargo>(db::getItem(9201), 1)); }, true},
        {"cargo amount", [](Fit& f) { f.cargo[0]->amount = 7; }, true},
        {"empty placeholder added", [](Fit& f) { f.modules.append(Module::buildEmpty(FittingSlot::LOW)); }, false},
        {"projection removed", [&](Fit& f) { f.removeProjectedFit(saved.sourceID); }, true},
        {"command link changed", [&](Fit& f) { f.boostedOf.at(saved.boosterID)->active = true; }, true},
    };
    for (const auto& c : cases) {
        const std::string before = stampOf(saved.fitID);
        tick();
        c.change(*fit);
        db::commit();
        const std::string after = stampOf(saved.fitID);
        EXPECT_EQ(after != before, c.stamps) << c.what;
        // The fit in memory must carry the same stamp as its row, also in the cases that stamp
        // nothing.
        EXPECT_EQ(fit->modified, after) << c.what;
    }
}

TEST_F(ChangeStampingTest, OnlyChangedRowsAreWrittenAndStamped) {
    const Saved saved = saveFullFit();
    restart();
    auto moduleStamps = [] {
        std::vector<std::string> stamps;
        std::lock_guard lock(db::sd_lock());
        // A module that was never stamped has a null here, which coalesce turns into an empty
        // string so that it can be compared like the rest. Ordering by ID keeps each module at the
        // same index between calls.
        SQLite::Statement q(db::saveddata_session().db(), "SELECT coalesce(modified, '') FROM modules ORDER BY ID");
        while (q.executeStep()) stamps.push_back(q.getColumn(0).getString());
        return stamps;
    };
    auto fit = db::getFit(saved.fitID);
    ASSERT_TRUE(fit);
    const auto before = moduleStamps();
    tick();
    fit->name = "Renamed";
    db::commit();
    // The name belongs to the fit's own row, so writing it must leave the module rows alone.
    EXPECT_EQ(moduleStamps(), before);
    tick();
    // This module was loaded as OFFLINE, so ONLINE is a real change. Of the three module rows, the
    // one at index 1 must get a new stamp, while the gun's at 0 and the beacon's at 2 keep theirs.
    fit->modules[1]->setState(FittingModuleState::ONLINE);
    db::commit();
    const auto after = moduleStamps();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(ChangeStampingTest, AProjectionStampsTheFitItLandsOnNotTheProjectingFit) {
    auto a = newFit(9001, "A");
    auto b = newFit(9002, "B");
    db::save(a);
    db::save(b);
    const std::string aBefore = stampOf(*a->ID), bBefore = stampOf(*b->ID);
    tick();
    a->addProjectedFit(b);
    // Both fits are added to the same commit, so b keeps its stamp although it takes part, not
    // because it was left out.
    db::add(a);
    db::add(b);
    db::commit();
    EXPECT_NE(stampOf(*a->ID), aBefore);
    EXPECT_EQ(stampOf(*b->ID), bBefore);
}

TEST_F(ChangeStampingTest, ACharactersImplantAndAnItemOutsideAFitStampNothing) {
    auto fit = newFit(9001, "A");
    db::save(fit);
    const std::string before = stampOf(*fit->ID);
    tick();
    // This module is given no owner and put into no list, so its change of state has no fit to
    // stamp.
    auto loose = std::make_shared<Module>(db::getItem(9101));
    loose->setState(FittingModuleState::OFFLINE);
    auto character = Character::getAll5();
    auto implant = std::make_shared<Implant>(db::getItem(9201));
    // The implant goes into the character's list and not into the fit's. The fit is then saved
    // without a change of its own, and its stamp must stay as it was.
    character->implants().append(implant);
    db::save(character);
    db::save(fit);
    EXPECT_EQ(stampOf(*fit->ID), before);
}

}  // namespace
