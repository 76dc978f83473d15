// The fit service over a fresh saved-data file and a small game database
// (tests/fixtures/gamedata/fitService.json): the Rifter (4 high, 3 medium, 3 low, 3 rig
// slots), a hull that refuses offensive modules (9002), a structure (Astrahus), a passive
// module (9101), an offensive projectable module without overheating (9102), a shield booster
// limited to one active per fit (9110) and an offensive projectable drone (9301).

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/db/saveddata/databaseRepairer.h"
#include "service/character.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/targetProfile.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"
#include "utils/logging.h"
#include "tests/support/logCapture.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace fs = std::filesystem;
using FitService = altrix::service::Fit;
using morvast::FittingModuleState;
using morvast::FittingSlot;

namespace {

const fs::path kFixture = fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "fitService.json";

constexpr int kSanctuary = 9002;
constexpr int kOverdrive = 9101;
constexpr int kDisruptor = 9102;
constexpr int kBooster = 9110;
constexpr int kTackleDrone = 9301;

using altrix::test::LogCapture;

// The tests call service() for the one shared instance and compare three views of a fit: the
// object in memory, the stored row read through count and text, and the number of calculations
// found in the log.
class FitServiceTest : public altrix::test::ServiceTest<FitService, altrix::service::Character> {
protected:
    FitServiceTest() : ServiceTest(kFixture, "altrix-fit-service") {}

    FitService& service() { return FitService::getInstance(); }

    // Reads the first column of the first row, so it serves for count(*) as well as for a single
    // identifier column. The query has to yield a row.
    int count(const std::string& sql) {
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet(sql).getInt();
    }
    // A NULL column reads as empty text here, so queries that must tell the two apart wrap the
    // column in coalesce.
    std::string text(const std::string& sql) {
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet(sql).getString();
    }
    // How often the service calculated the named fit.
    int recalcs(const std::string& fitName) const { return logs.count("==========recalc: " + fitName + "=========="); }

    // The state is set without asking whether the item allows it. The state checks below depend on
    // that, as they need modules in states that checkStates has to correct.
    static std::shared_ptr<morvast::Module> module(int typeID, FittingModuleState state) {
        auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
        m->setState(state);
        return m;
    }

    // As a member it exists before SetUp runs, so it also holds what creating fits logs; tests
    // clear it right before the step they measure.
    LogCapture logs;
};

// ---------------------------------------------------------------- new fits

TEST_F(FitServiceTest, NewFitForTheRifterHasTheHullsEmptySlots) {
    const int id = service().newFit(kRifter);
    EXPECT_EQ(text("SELECT name FROM fits WHERE ID = " + std::to_string(id)), "New Rifter");
    // Creating the fit already calculates it once, before anyone asks for it with getFit.
    EXPECT_EQ(recalcs("New Rifter"), 1);

    auto fit = service().getFit(id);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "New Rifter");
    std::map<FittingSlot, int> slots;
    // Free slots are entries of their own in the module list: 4 high, 3 medium, 3 low and 3 rig
    // slots make the 13 entries expected below.
    for (const auto& m : fit->modules) {
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->isEmpty());
        ++slots[m->slot()];
    }
    const std::map<FittingSlot, int> expected{
        {FittingSlot::HIGH, 4}, {FittingSlot::MED, 3}, {FittingSlot::LOW, 3}, {FittingSlot::RIG, 3}};
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(fit->modules.size(), 13u);
}

TEST_F(FitServiceTest, NewFitTakesTheCurrentChoices) {
    // Nobody chooses this pattern; the checks below expect the service to find the stored
    // "Uniform" and use it as its current pattern.
    auto uniform = altrix::service::DamagePattern::newPattern("Uniform");
    auto& fits = service();
    ASSERT_TRUE(fits.pattern());
    EXPECT_EQ(fits.pattern()->ID, uniform->ID);
    ASSERT_TRUE(fits.character());
    EXPECT_EQ(fits.character()->name(), "All 5");

    auto fit = fits.getFit(fits.newFit(kRifter, std::string("Brawler")));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Brawler");
    EXPECT_EQ(fit->characterID, fits.character()->ID);
    EXPECT_EQ(fit->damagePatternID, uniform->ID);
    EXPECT_FALSE(fit->targetProfile());
    EXPECT_FALSE(fit->booster);
    EXPECT_EQ(fit->implantLocation, morvast::ImplantLocation::CHARACTER);

    // The option is read when a fit is made, so the second fit takes its implants from the fit
    // while the first was made with those of the character.
    fits.serviceFittingOptions()->set("useCharacterImplantsByDefault", false);
    auto second = fits.getFit(fits.newFit(kRifter));
    EXPECT_EQ(second->implantLocation, morvast::ImplantLocation::FIT);
}

// The data layer opened again (a new game database, or the same files read afresh): the
// character the service hands to new fits is the stored one as the open saved data has it, with
// the skills of the open game data, never the object of the closed layer.
TEST_F(FitServiceTest, ChoicesFollowTheDataLayerOpenedAgain) {
    altrix::service::DamagePattern::newPattern("Uniform");
    auto& fits = service();
    auto pilot = std::make_shared<morvast::Character>("Pilot", 3, true);
    morvast::db::save(pilot);
    ASSERT_TRUE(pilot->ID);
    // Without a fit identifier the call changes just the choice for new fits, here to the very
    // object that was saved.
    fits.changeChar(std::nullopt, pilot->ID);
    ASSERT_EQ(fits.character().get(), pilot.get());
    const auto oldPattern = fits.pattern();
    ASSERT_TRUE(oldPattern);
    const int oldFit = fits.newFit(kRifter, std::string("Before"));
    // The old fit and the old pilot stay held during the reopening. Their addresses therefore
    // cannot be reused, and comparing pointers below really tells old objects from new ones.
    const auto before = fits.getFit(oldFit);

    morvast::db::closeForTests();
    morvast::db::open();

    const auto now = fits.character();
    ASSERT_TRUE(now);
    // The same stored character must come back as another object: same identifier and name, but
    // belonging to the layer that is open now.
    EXPECT_NE(now.get(), pilot.get()) << "the character of the closed data layer";
    EXPECT_EQ(now->ID, pilot->ID);
    EXPECT_EQ(now->savedName(), "Pilot");
    EXPECT_EQ(now.get(), morvast::Character::getCharacter(*pilot->ID).get());
    ASSERT_FALSE(now->skills().empty());
    // Pointers are compared, not identifiers, because an item of the closed game data would carry
    // the same identifier.
    for (const auto& skill : now->skills()) EXPECT_EQ(skill->item().get(), morvast::db::getItem(skill->itemID()).get());
    EXPECT_EQ(fits.pattern()->ID, oldPattern->ID);
    // The fit loaded before is read again from the open saved data.
    const auto after = fits.getFit(oldFit);
    ASSERT_TRUE(after);
    EXPECT_NE(after.get(), before.get());
    // The reloaded fit and the service must share one character object, so that a change to it
    // reaches both.
    EXPECT_EQ(&after->character(), now.get());
    auto made = fits.getFit(fits.newFit(kRifter, std::string("After")));
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->character(), now.get());

    // A stored character that the open saved data no longer has gives way to "All 5".
    {
        // The block ends the lock before the data layer is closed and opened again. The skill rows
        // name the character, so they are deleted ahead of it and none is left pointing at a
        // missing one.
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().db().exec("DELETE FROM characterSkills WHERE characterID = " +
                                                    std::to_string(*pilot->ID));
        morvast::db::saveddata_session().db().exec("DELETE FROM characters WHERE ID = " + std::to_string(*pilot->ID));
    }
    morvast::db::closeForTests();
    morvast::db::open();
    ASSERT_TRUE(fits.character());
    EXPECT_EQ(fits.character()->savedName(), "All 5");
}

TEST_F(FitServiceTest, NewFitOnStructuresAndRefusedTypes) {
    auto structure = service().getFit(service().newFit(kAstrahus));
    ASSERT_TRUE(structure);
    EXPECT_TRUE(structure->isStructure());
    EXPECT_EQ(structure->name, "New Astrahus");

    // The first identifier is a module and the second is no known type. Both are refused by an
    // exception, and the count of 1 below shows that neither left a row behind.
    EXPECT_THROW(service().newFit(kOverdrive), std::invalid_argument);
    EXPECT_THROW(service().newFit(123456789), std::invalid_argument);
    EXPECT_EQ(count("SELECT count(*) FROM fits"), 1);
}

// ---------------------------------------------------------------- loading

TEST_F(FitServiceTest, FirstGetFitCalculatesExactlyOnce) {
    const int id = service().newFit(kRifter, std::string("Once"));
    // newFit has logged a calculation of its own; without clearing, the count below would be 2.
    logs.clear();

    // No identifier and an unknown one both give an empty pointer, without an exception.
    EXPECT_FALSE(service().getFit(std::nullopt));
    EXPECT_FALSE(service().getFit(id + 100));

    auto fit = service().getFit(id);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->calculated());
    EXPECT_EQ(recalcs("Once"), 1);
    // The second request returns the same object, and since it is already calculated the count
    // stays at 1.
    EXPECT_EQ(service().getFit(id), fit);
    EXPECT_EQ(recalcs("Once"), 1);
}

TEST_F(FitServiceTest, BasicGetFitLeavesTheFitUnpreparedUntilAFullRequest) {
    const int id = service().newFit(kRifter, std::string("Basic"));
    logs.clear();
    // The last argument asks for the fit without preparation: it is loaded and held in memory, but
    // calculated() stays false.
    auto fit = service().getFit(id, false, true);
    ASSERT_TRUE(fit);
    EXPECT_FALSE(fit->calculated());
    EXPECT_EQ(recalcs("Basic"), 0);
    // It is a loaded fit all the same: the reload switch sees it once it is calculated.
    EXPECT_EQ(service().getFit(id), fit);
    EXPECT_EQ(recalcs("Basic"), 1);
    EXPECT_EQ(service().toggleFactorReload(true), std::set<int>{id});
}

TEST_F(FitServiceTest, PreparationLoadsProjectedFitsOneLevelDeep) {
    // far projects onto near, near projects onto target.
    const int target = service().newFit(kRifter, std::string("Target"));
    const int nearID = service().newFit(kRifter, std::string("Near"));
    const int farID = service().newFit(kRifter, std::string("Far"));
    {
        // The fits are taken from the data layer and not from the service, whose getFit would
        // calculate them before the links exist.
        auto t = morvast::db::getFit(target);
        auto n = morvast::db::getFit(nearID);
        auto f = morvast::db::getFit(farID);
        // The receiving fit owns the link: the argument is the fit that projects. Target and Near
        // therefore get one link each, and those two are the ones added for saving.
        t->addProjectedFit(n);
        n->addProjectedFit(f);
        morvast::db::add(t);
        morvast::db::add(n);
        morvast::db::commit();
    }
    ASSERT_EQ(count("SELECT count(*) FROM projectedFits"), 2);
    logs.clear();

    auto fit = service().getFit(target);
    ASSERT_TRUE(fit);
    // Calculating the target does not log a calculation for the fits behind it, neither for the
    // direct projection nor for the one behind that.
    EXPECT_EQ(recalcs("Target"), 1);
    EXPECT_EQ(recalcs("Near"), 0);
    EXPECT_EQ(recalcs("Far"), 0);

    // Near was requested as a projection: a full request no longer prepares it.
    EXPECT_TRUE(service().getFit(nearID));
    EXPECT_EQ(recalcs("Near"), 0);
    // Far was not requested at all: its first full request prepares it.
    EXPECT_TRUE(service().getFit(farID));
    EXPECT_EQ(recalcs("Far"), 1);
}

TEST_F(FitServiceTest, RenamedFitIsStoredWithTheNextCommit) {
    const int id = service().newFit(kRifter);
    auto fit = service().getFit(id);
    fit->name = "Renamed";
    // Assigning the name is enough: a loaded fit is tracked, so the commit writes the change
    // without a further add.
    morvast::db::commit();
    EXPECT_EQ(text("SELECT name FROM fits WHERE ID = " + std::to_string(id)), "Renamed");
}

// ---------------------------------------------------------------- state checks

TEST_F(FitServiceTest, CheckStatesLowersLocalModules) {
    // One row describes a fit on a fresh Rifter: what goes in, which module the check must spare,
    // and both results, the record of changes and the states afterwards.
    struct Case {
        const char* what;
        std::vector<std::pair<int, FittingModuleState>> modules;  // fitted in order
        std::optional<std::size_t> base;                         // index into `modules`
        // The recorded state is the one before the change, as an undo would need it: a module
        // lowered from active to online is listed as ACTIVE.
        std::map<int, FittingModuleState> recorded;              // by position: low slots 0-2, medium 3-5
        std::vector<FittingModuleState> after;
    };
    // The two boosters land in the medium slots 3 and 4 and may not both be active. With the first
    // as base, 4 is lowered and recorded. Without a base, 3 is lowered, after which one active
    // booster is left and 4 may stay.
    const Case cases[] = {
        {"group limit, the base keeps its state",
         {{kBooster, FittingModuleState::ACTIVE}, {kBooster, FittingModuleState::ACTIVE}},
         0,
         {{4, FittingModuleState::ACTIVE}},
         {FittingModuleState::ACTIVE, FittingModuleState::ONLINE}},
        {"group limit without a base lowers the first",
         {{kBooster, FittingModuleState::ACTIVE}, {kBooster, FittingModuleState::ACTIVE}},
         std::nullopt,
         {{3, FittingModuleState::ACTIVE}},
         {FittingModuleState::ONLINE, FittingModuleState::ACTIVE}},
        {"the base is never changed, even when invalid",
         {{kOverdrive, FittingModuleState::ACTIVE}},
         0,
         {},
         {FittingModuleState::ACTIVE}},
        {"an invalid state goes online",
         {{kOverdrive, FittingModuleState::OVERHEATED}},
         std::nullopt,
         {{0, FittingModuleState::OVERHEATED}},
         {FittingModuleState::ONLINE}},
        {"valid states stay",
         {{kBooster, FittingModuleState::ACTIVE}, {kBooster, FittingModuleState::ONLINE},
          {kOverdrive, FittingModuleState::OFFLINE}},
         std::nullopt,
         {},
         {FittingModuleState::ACTIVE, FittingModuleState::ONLINE, FittingModuleState::OFFLINE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fit = service().getFit(service().newFit(kRifter));
        std::vector<std::shared_ptr<morvast::Module>> fitted;
        for (const auto& [typeID, state] : c.modules) {
            fitted.push_back(module(typeID, state));
            fit->addModule(fitted.back());
        }
        service().recalc(fit);
        // An empty base means that no module is spared. Otherwise the pointer has to be the object
        // inside the fit, because the check recognises the base by it.
        const morvast::Module* base = c.base ? fitted[*c.base].get() : nullptr;
        auto changes = service().checkStates(*fit, base);
        EXPECT_EQ(changes.modules, c.recorded);
        EXPECT_TRUE(changes.projectedModules.empty());
        EXPECT_TRUE(changes.projectedDrones.empty());
        std::vector<FittingModuleState> after;
        // The states are read from the objects that were put into the fit, which shows that
        // checkStates changes the modules in place and does not merely report.
        for (const auto& m : fitted) after.push_back(m->state());
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(FitServiceTest, CheckStatesTurnsProjectedItemsOffWhereTheyMayNotAct) {
    // The same items are projected onto both hulls. The overheated module is invalid on either,
    // while the active one and the drones are turned off just on the hull that refuses offensive
    // modules.
    for (int hull : {kRifter, kSanctuary}) {
        SCOPED_TRACE(hull);
        const bool refuses = hull == kSanctuary;
        auto fit = service().getFit(service().newFit(hull));
        auto disruptor = module(kDisruptor, FittingModuleState::ACTIVE);
        auto overheated = module(kDisruptor, FittingModuleState::OVERHEATED);  // cannot overheat
        fit->addProjectedModule(disruptor);
        fit->addProjectedModule(overheated);
        auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(kTackleDrone));
        drones->amount = 3;
        // Two of the three drones act. On the refusing hull the active number drops to 0 and the
        // record keeps the 2, by position in the drone list.
        drones->amountActive = 2;
        fit->addProjectedDrone(drones);

        auto changes = service().checkStates(*fit, nullptr);
        ASSERT_EQ(fit->projectedModules.size(), 2u);
        ASSERT_EQ(fit->projectedDrones.size(), 1u);
        // Keys are positions in the projected list, values the states before the check. Position 1
        // is the overheated module on both hulls; position 0 joins on the refusing one.
        std::map<int, FittingModuleState> projected{{1, FittingModuleState::OVERHEATED}};
        if (refuses) projected.emplace(0, FittingModuleState::ACTIVE);
        EXPECT_EQ(changes.projectedModules, projected);
        EXPECT_TRUE(changes.modules.empty());
        // An invalid state goes offline for a projected module (a local one goes online).
        EXPECT_EQ(overheated->state(), FittingModuleState::OFFLINE);
        EXPECT_EQ(disruptor->state(), refuses ? FittingModuleState::OFFLINE : FittingModuleState::ACTIVE);
        const std::map<int, int> droneChanges = refuses ? std::map<int, int>{{0, 2}} : std::map<int, int>{};
        EXPECT_EQ(changes.projectedDrones, droneChanges);
        EXPECT_EQ(drones->amountActive, refuses ? 0 : 2);
    }
}

// ---------------------------------------------------------------- copying and deleting

TEST_F(FitServiceTest, CopyFitSavesAnUncalculatedCopyWithContentsAndLinks) {
    const int source = service().newFit(kRifter, std::string("Source"));
    const int booster = service().newFit(kRifter, std::string("Booster"));
    const int original = service().newFit(kRifter, std::string("Original"));
    auto profile = altrix::service::TargetProfile::newPattern("Frigate");
    {
        auto fit = service().getFit(original);
        fit->addModule(module(kDisruptor, FittingModuleState::ACTIVE));
        // The link is given settings that differ from plain ones, amount 2 and inactive, so that
        // the query on the copy's row can show that they were carried over.
        fit->addProjectedFit(service().getFit(source), 2, false, 12000.0);
        fit->addCommandFit(service().getFit(booster));
        fit->notes = "kite at range";
        fit->pilotSecurity = -2.5;
        // Contents and links are saved before copying, and the target profile is set through the
        // service, which stores the choice itself.
        morvast::db::add(fit);
        morvast::db::commit();
        service().setTargetProfile(original, profile);
    }
    logs.clear();

    auto copyID = service().copyFit(original);
    // The copy is a fit with an identifier of its own, and making it logs no calculation. A
    // missing or unknown source gives no identifier.
    ASSERT_TRUE(copyID);
    EXPECT_NE(*copyID, original);
    EXPECT_EQ(recalcs("Original copy"), 0);
    EXPECT_FALSE(service().copyFit(std::nullopt));
    EXPECT_FALSE(service().copyFit(original + 1000));

    // Reading the copy from the data layer keeps the service from calculating it.
    auto copy = morvast::db::getFit(*copyID, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Original copy");
    EXPECT_EQ(copy->notes, std::optional<std::string>("kite at range"));
    EXPECT_EQ(copy->pilotSecurity, std::optional<double>(-2.5));
    ASSERT_TRUE(copy->targetProfile());
    EXPECT_EQ(copy->targetProfile()->ID, profile->ID);
    int disruptors = 0;
    for (const auto& m : copy->modules)
        if (m && !m->isEmpty() && m->item()->ID == kDisruptor) ++disruptors;
    EXPECT_EQ(disruptors, 1);
    // The copy becomes the receiver of the link, while the source is still the same fit as for the
    // original; the linked fit is not copied along.
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits WHERE victimID = " + std::to_string(*copyID) +
                    " AND sourceID = " + std::to_string(source) + " AND amount = 2 AND active = 0"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM commandFits WHERE boostedID = " + std::to_string(*copyID) +
                    " AND boosterID = " + std::to_string(booster)),
              1);
}

TEST_F(FitServiceTest, DeleteFitDropsItFromEveryFitItTouched) {
    const int deleted = service().newFit(kRifter, std::string("Deleted"));
    const int victimA = service().newFit(kRifter, std::string("Victim A"));
    const int victimB = service().newFit(kRifter, std::string("Victim B"));
    const int boosted = service().newFit(kRifter, std::string("Boosted"));
    const int source = service().newFit(kRifter, std::string("Source"));
    {
        auto fit = service().getFit(deleted);
        // The deleted fit is linked in both directions: it projects onto two fits, boosts a third
        // and receives a projection from Source. Deleting it has to clear each of these links.
        service().getFit(victimA)->addProjectedFit(fit);
        service().getFit(victimB)->addProjectedFit(fit);
        service().getFit(boosted)->addCommandFit(fit);
        fit->addProjectedFit(service().getFit(source));
        for (int id : {victimA, victimB, boosted, deleted}) morvast::db::add(service().getFit(id));
        morvast::db::commit();
    }
    std::vector<int> dropped;
    // The callback stands in for the owner of the command history and notes which fits it was told
    // to drop.
    FitService::setCommandProcessorDropper([&](int fitID) { dropped.push_back(fitID); });

    // These pointers are taken before the deletion, so the checks below look at objects that were
    // in memory all along and not at freshly read ones.
    auto a = service().getFit(victimA);
    auto b = service().getFit(victimB);
    auto c = service().getFit(boosted);
    auto s = service().getFit(source);
    ASSERT_EQ(a->projectedFits().size(), 1u);
    ASSERT_EQ(c->commandFits().size(), 1u);

    service().deleteFit(deleted);
    EXPECT_EQ(dropped, std::vector<int>{deleted});
    EXPECT_FALSE(service().getFit(deleted));
    EXPECT_TRUE(a->projectedFits().empty());
    EXPECT_TRUE(b->projectedFits().empty());
    EXPECT_TRUE(c->commandFits().empty());
    // Source keeps a back link to the fits it projects onto, which has to go as well although its
    // own projections were never touched.
    EXPECT_TRUE(s->projectedOnto.empty());
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM commandFits"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM fits"), 4);

    // The touched fits can be calculated and saved again without the deleted fit.
    service().refreshFit(victimA);
    morvast::db::add(a);
    morvast::db::commit();
    // A stale link left in memory would be written back by this save, so the count is checked a
    // second time.
    EXPECT_EQ(count("SELECT count(*) FROM projectedFits"), 0);

    // Nothing for unknown fits.
    service().deleteFit(deleted);
    service().deleteFit(std::nullopt);
    // Neither the repeated deletion nor the missing identifier reached the callback, so the one
    // entry from the real deletion remains.
    EXPECT_EQ(dropped.size(), 1u);
}

// ---------------------------------------------------------------- fit-wide choices

TEST_F(FitServiceTest, NotesAreStoredAndCommitted) {
    const int id = service().newFit(kRifter);
    // A fit that was never changed has no date; coalesce turns that into the word "never", which
    // can be compared like a date.
    const std::string dateOf = "SELECT coalesce(modified, 'never') FROM fits WHERE ID = " + std::to_string(id);
    const std::string notesOf = "SELECT coalesce(notes, 'none') FROM fits WHERE ID = " + std::to_string(id);
    // Notes that read as the fit's own (none, or empty ones) change nothing, not even its date.
    const std::string made = text(dateOf);
    // An empty note on a fit without notes counts as no change: the column stays NULL, read as
    // "none", instead of becoming an empty text.
    for (const auto& same : {std::optional<std::string>(""), std::optional<std::string>()}) {
        service().editNotes(id, same);
        EXPECT_EQ(text(dateOf), made);
        EXPECT_EQ(text(notesOf), "none");
    }
    service().editNotes(id, std::string("fleet doctrine"));
    EXPECT_EQ(text("SELECT notes FROM fits WHERE ID = " + std::to_string(id)), "fleet doctrine");
    const std::string edited = text(dateOf);
    EXPECT_NE(edited, made) << "an edit of the notes dates the fit";
    // Storing the same text again is no edit, so the date must stay as the real edit left it.
    service().editNotes(id, std::string("fleet doctrine"));
    EXPECT_EQ(text(dateOf), edited);
    service().editNotes(id + 50, std::string("nobody"));
    service().editNotes(std::nullopt, std::string("nobody"));
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE notes = 'nobody'"), 0);
}

TEST_F(FitServiceTest, DamagePatternBecomesCurrentTargetProfileDoesNot) {
    const int id = service().newFit(kRifter, std::string("Choices"));
    auto pattern = altrix::service::DamagePattern::newPattern("Lasers");
    auto profile = altrix::service::TargetProfile::newPattern("Cruiser");
    // The first request calculates the fit here, so that after clearing the log each choice below
    // accounts for exactly one calculation.
    service().getFit(id);
    logs.clear();

    service().setDamagePattern(id, pattern);
    EXPECT_EQ(recalcs("Choices"), 1);
    EXPECT_EQ(service().getDamagePattern(id), pattern);
    EXPECT_EQ(service().pattern(), pattern);
    EXPECT_EQ(count("SELECT damagePatternID FROM fits WHERE ID = " + std::to_string(id)), *pattern->ID);

    service().setTargetProfile(id, profile);
    EXPECT_EQ(recalcs("Choices"), 2);
    EXPECT_EQ(service().getTargetProfile(id), profile);
    // Unlike the pattern, the profile stays with the fit it was set on, and the choice for new
    // fits is still none.
    EXPECT_FALSE(service().targetProfile());
    EXPECT_EQ(count("SELECT targetResistsID FROM fits WHERE ID = " + std::to_string(id)), *profile->ID);
    service().setTargetProfile(id, nullptr);
    EXPECT_FALSE(service().getTargetProfile(id));
    // Just one fit is stored at this point, so a count of 1 means that its profile column went
    // back to NULL.
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE targetResistsID IS NULL"), 1);

    // The next new fit receives the pattern.
    auto next = service().getFit(service().newFit(kRifter));
    EXPECT_EQ(next->damagePattern(), pattern);

    // A fit without a pattern of its own reads the default built-in one; no fit reads none.
    EXPECT_TRUE(service().getDamagePattern(id));
    EXPECT_FALSE(service().getDamagePattern(std::nullopt));
    // Without a fit the call is ignored altogether: the empty pattern does not replace the current
    // one.
    service().setDamagePattern(std::nullopt, nullptr);
    EXPECT_EQ(service().pattern(), pattern);
}

TEST_F(FitServiceTest, ChangeCharacter) {
    const int id = service().newFit(kRifter, std::string("Pilot"));
    auto pilot = std::make_shared<morvast::Character>("Pilot One");
    morvast::db::save(pilot);
    auto other = std::make_shared<morvast::Character>("Pilot Two");
    morvast::db::save(other);
    const auto all5 = service().character();
    service().getFit(id);
    logs.clear();

    // Without a character there is nothing to choose, so neither the current character changes nor
    // is the fit calculated.
    service().changeChar(id, std::nullopt);
    EXPECT_EQ(service().character(), all5);
    EXPECT_EQ(recalcs("Pilot"), 0);

    // One call does three things: it sets the character on the fit, calculates the fit once and
    // makes the character the choice for new fits.
    service().changeChar(id, pilot->ID);
    EXPECT_EQ(recalcs("Pilot"), 1);
    EXPECT_EQ(service().getFit(id)->characterID, pilot->ID);
    EXPECT_EQ(service().character(), pilot);

    // No fit open: the choice is still what new fits receive.
    service().changeChar(std::nullopt, other->ID);
    EXPECT_EQ(service().character(), other);
    EXPECT_EQ(service().getFit(service().newFit(kRifter))->characterID, other->ID);
}

TEST_F(FitServiceTest, ToggleFactorReloadTouchesOnlyCalculatedFits) {
    const int calculated = service().newFit(kRifter, std::string("Calculated"));
    const int stored = service().newFit(kRifter, std::string("Stored"));
    auto a = service().getFit(calculated);
    // This fit is in memory but not calculated, so the switch must neither change it nor list it.
    auto b = service().getFit(stored, false, true);
    auto& options = *service().serviceFittingOptions();

    // Without an argument the option is flipped, with one it is set. From its default of false it
    // goes to true, stays true when set to true, and is flipped back to false; the calculated fit
    // is returned each time, even when the value did not change.
    EXPECT_EQ(service().toggleFactorReload(), std::set<int>{calculated});
    EXPECT_EQ(options.get("useGlobalForceReload"), true);
    EXPECT_TRUE(a->factorReload);
    EXPECT_FALSE(b->factorReload);

    EXPECT_EQ(service().toggleFactorReload(true), std::set<int>{calculated});
    EXPECT_EQ(options.get("useGlobalForceReload"), true);
    EXPECT_EQ(service().toggleFactorReload(), std::set<int>{calculated});
    EXPECT_FALSE(a->factorReload);

    // Every recalculation copies the option into the fit.
    options.set("useGlobalForceReload", true);
    service().recalc(b);
    EXPECT_TRUE(b->factorReload);
}

TEST_F(FitServiceTest, GlobalRecalculationsSkipFitsThatDoNotNeedThem) {
    const int plain = service().newFit(kRifter, std::string("Plain"));
    const int profiled = service().newFit(kRifter, std::string("Profiled"));
    const int unloaded = service().newFit(kRifter, std::string("Unloaded"));
    service().getFit(plain);
    service().setTargetProfile(profiled, altrix::service::TargetProfile::newPattern("Battleship"));
    // The pointer keeps the fit in memory, so its absence from the results is due to its not being
    // calculated.
    auto held = service().getFit(unloaded, false, true);
    logs.clear();

    // Without an identifier, fits with any target profile are calculated again; a fit without one
    // cannot be affected. The override toggle below also takes in the plain fit.
    EXPECT_EQ(service().processTargetProfileChange(), std::set<int>{profiled});
    EXPECT_EQ(recalcs("Profiled"), 1);
    EXPECT_EQ(recalcs("Plain"), 0);
    EXPECT_EQ(service().processOverrideToggle(), (std::set<int>{plain, profiled}));
    EXPECT_EQ(recalcs("Unloaded"), 0);
}

// Editing a pattern, a profile or characters recalculates the open fits that use them, and
// only those; a fit not calculated yet is calculated when it is next shown.
TEST_F(FitServiceTest, EditedChoicesRecalculateTheOpenFitsUsingThem) {
    auto pattern = altrix::service::DamagePattern::newPattern("Lasers");
    auto profile = altrix::service::TargetProfile::newPattern("Cruiser");
    auto pilot = std::make_shared<morvast::Character>("Edited Pilot");
    morvast::db::save(pilot);
    const int user = service().newFit(kRifter, std::string("User"));
    const int other = service().newFit(kRifter, std::string("Other"));
    const int waiting = service().newFit(kRifter, std::string("Waiting"));
    service().setDamagePattern(user, pattern);
    service().setTargetProfile(user, profile);
    service().changeChar(user, pilot->ID);
    service().getFit(other);
    // This fit uses the same pattern and pilot but was never calculated, so the edits below must
    // leave it out.
    auto stored = service().getFit(waiting, false, true);
    stored->setDamagePattern(pattern);
    stored->setCharacter(pilot);
    logs.clear();

    // The object is changed first and then handed to saveChanges, which stores it and returns the
    // identifiers of the fits it calculated again.
    pattern->emAmount = 10;
    EXPECT_EQ(altrix::service::DamagePattern::saveChanges(pattern), std::set<int>{user});
    EXPECT_EQ(service().processTargetProfileChange(*profile->ID), std::set<int>{user});
    profile->emAmount = 0.5;
    EXPECT_EQ(altrix::service::TargetProfile::saveChanges(profile), std::set<int>{user});
    EXPECT_EQ(service().processCharacterChange({*pilot->ID}), std::set<int>{user});
    EXPECT_TRUE(service().processCharacterChange({}).empty());
    // The four calculations are the pattern edit, the profile change by identifier, the profile
    // edit and the character change; the empty set of characters adds none.
    EXPECT_EQ(recalcs("User"), 4);
    EXPECT_EQ(recalcs("Other"), 0);
    EXPECT_EQ(recalcs("Waiting"), 0);
    EXPECT_FALSE(stored->calculated());
}

// Deleting a character, damage pattern or target profile moves every fit that used it to the
// default at once: the fits in memory (the calculated ones are calculated again) and the
// stored rows of the others, so that the next start finds nothing to repair; the choices
// given to new fits follow.
TEST_F(FitServiceTest, DeletedChoicesMoveEveryFitToTheDefault) {
    auto& characters = altrix::service::Character::getInstance();
    auto pilot = characters.newCharacter("Tmp Two");
    auto pattern = altrix::service::DamagePattern::newPattern("Lasers");
    auto kept = altrix::service::DamagePattern::newPattern("Kept");
    auto profile = altrix::service::TargetProfile::newPattern("Cruiser");
    const int open = service().newFit(kRifter, std::string("Open"));
    const int closed = service().newFit(kRifter, std::string("Closed"));
    const int keeper = service().newFit(kRifter, std::string("Keeper"));
    // The order matters: the pattern set last becomes the current one, so Keeper comes first and
    // the pattern to be deleted is the current choice, as checked below.
    service().setDamagePattern(keeper, kept);
    service().setDamagePattern(open, pattern);
    service().setTargetProfile(open, profile);
    service().changeChar(open, pilot->ID);
    {
        // A fit nothing holds in memory: only its row names the choices.
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement update(morvast::db::saveddata_session().db(),
                                 "UPDATE fits SET characterID = ?, damagePatternID = ?, targetResistsID = ? WHERE ID = ?");
        update.bind(1, *pilot->ID);
        update.bind(2, *pattern->ID);
        update.bind(3, *profile->ID);
        update.bind(4, closed);
        update.exec();
    }
    auto fit = service().getFit(open);
    const auto all5 = morvast::Character::getAll5();
    ASSERT_TRUE(all5 && all5->ID);
    EXPECT_EQ(service().character(), pilot);
    EXPECT_EQ(service().pattern(), pattern);
    // A column name cannot be bound as a parameter, so it is joined into the statement. NULL comes
    // back as "none" and an identifier as its digits.
    auto column = [this](const char* name, int fitID) {
        return text(std::string("SELECT coalesce(") + name + ", 'none') FROM fits WHERE ID = " + std::to_string(fitID));
    };
    logs.clear();

    // Just the calculated fit is returned. The closed one is moved as well, but in its row alone,
    // which the loop over both fits checks.
    EXPECT_EQ(characters.deleteCharacter(pilot), std::set<int>{open});
    EXPECT_EQ(recalcs("Open"), 1);
    EXPECT_EQ(fit->character().ID, all5->ID);
    // The deleted pilot was also the choice for new fits, so that choice has to move to the
    // default character too.
    EXPECT_EQ(service().character()->ID, all5->ID);
    for (int id : {open, closed}) EXPECT_EQ(column("characterID", id), std::to_string(*all5->ID)) << id;

    EXPECT_EQ(altrix::service::DamagePattern::deletePattern(pattern), std::set<int>{open});
    EXPECT_EQ(recalcs("Open"), 2);
    // The row holds NULL while the fit reads the built-in default: a fit without a pattern of its
    // own falls back to it.
    EXPECT_EQ(fit->damagePattern(), morvast::DamagePattern::getDefaultBuiltin());
    for (int id : {open, closed}) EXPECT_EQ(column("damagePatternID", id), "none") << id;
    EXPECT_EQ(column("damagePatternID", keeper), std::to_string(*kept->ID));
    // A further new fit shows that the deleted pattern is no longer handed out as the current
    // choice.
    EXPECT_EQ(service().getFit(service().newFit(kRifter))->damagePattern(), morvast::DamagePattern::getDefaultBuiltin());

    EXPECT_EQ(altrix::service::TargetProfile::deletePattern(profile), std::set<int>{open});
    EXPECT_FALSE(fit->targetProfile());
    for (int id : {open, closed}) EXPECT_EQ(column("targetResistsID", id), "none") << id;
    EXPECT_EQ(recalcs("Keeper"), 0);

    // What the next start repairs: nothing, so it logs no error.
    LogCapture start;
    {
        // The two repair steps work on the open database directly, so the lock is taken here for
        // their whole run.
        std::lock_guard lock(morvast::db::sd_lock());
        auto& db = morvast::db::saveddata_session().db();
        morvast::db::DatabaseCleanup::OrphanedFitCharacterIDs(db);
        morvast::db::DatabaseCleanup::OrphanedFitDamagePatterns(db);
    }
    EXPECT_EQ(start.text().find("[error]"), std::string::npos) << start.text();
}

TEST_F(FitServiceTest, SwitchFitAppliesGlobalChoicesWhenAsked) {
    const int id = service().newFit(kRifter, std::string("Switch"));
    auto pilot = std::make_shared<morvast::Character>("Global Pilot");
    morvast::db::save(pilot);
    // Changes the global choice alone; the fit made before it keeps its own character until a
    // switch applies the new one.
    service().changeChar(std::nullopt, pilot->ID);
    auto fit = service().getFit(id);
    logs.clear();

    service().switchFit(id);  // options off, fit calculated: nothing to do
    EXPECT_EQ(recalcs("Switch"), 0);
    EXPECT_NE(fit->characterID, pilot->ID);

    service().serviceFittingOptions()->set("useGlobalCharacter", true);
    // The global character differs from the fit's, so the switch sets it, stores it and calculates
    // the fit once.
    service().switchFit(id);
    EXPECT_EQ(recalcs("Switch"), 1);
    EXPECT_EQ(fit->characterID, pilot->ID);
    EXPECT_EQ(count("SELECT characterID FROM fits WHERE ID = " + std::to_string(id)), *pilot->ID);

    // The pattern last chosen on another fit follows the switch when asked.
    const int other = service().newFit(kRifter, std::string("Other"));
    auto pattern = altrix::service::DamagePattern::newPattern("Artillery");
    // Setting the pattern on the other fit makes it the current one. The next switch still ignores
    // it, because the option for global patterns is off.
    service().setDamagePattern(other, pattern);
    service().switchFit(id);
    EXPECT_NE(fit->damagePattern(), pattern);
    service().serviceFittingOptions()->set("useGlobalDamagePattern", true);
    service().switchFit(id);
    EXPECT_EQ(fit->damagePattern(), pattern);
    // The switch with the pattern option off added nothing, and the character was already the
    // global one, so the applied pattern accounts for the single new calculation.
    EXPECT_EQ(recalcs("Switch"), 2);

    service().switchFit(std::nullopt);
    // Clearing returns the same object but marks it as not calculated, which is why the next
    // switch calculates it although no choice changed.
    EXPECT_EQ(service().clearFit(id), fit);
    EXPECT_FALSE(fit->calculated());
    EXPECT_FALSE(service().clearFit(std::nullopt));
    service().switchFit(id);
    EXPECT_EQ(recalcs("Switch"), 3);
}

TEST_F(FitServiceTest, DeferredRecalcRunsOnceWhenTheScopeCloses) {
    const int id = service().newFit(kRifter, std::string("Deferred"));
    auto fit = service().getFit(id);
    logs.clear();
    {
        // While the scope is open, requests for this fit are noted in the log and put off, whether
        // they come by object or by identifier. Closing the scope turns the two requests into one
        // calculation.
        FitService::DeferRecalc scope(id);
        service().recalc(fit);
        service().recalc(id);
        EXPECT_EQ(recalcs("Deferred"), 0);
        EXPECT_EQ(logs.count("Deferred Recalc"), 2);
    }
    EXPECT_EQ(recalcs("Deferred"), 1);
}

TEST_F(FitServiceTest, FittingOptionsGroupHasItsDefaults) {
    auto& options = *service().serviceFittingOptions();
    // The number covers the whole group, while the table below checks a selection of the values; a
    // new option needs this count changed.
    EXPECT_EQ(options.keys().size(), 20u);
    // This default is not a fixed value: it is the identifier of the character the service uses at
    // the start.
    EXPECT_EQ(options.get("defaultCharacter"), *service().character()->ID);
    // The values the interface relies on before the service exists.
    const nlohmann::json expected = {
        {"showTooltip", true},          {"rackSlots", true},         {"rackLabels", true},
        {"colorFitBySlot", false},      {"openFitInNew", false},     {"expandedMutantNames", false},
        {"showMarketShortcuts", false}, {"additionsLabels", 1},      {"ammoChangeAll", false},
        {"compactSkills", true},        {"useGlobalForceReload", false}, {"priceSystem", "Jita"},
        {"priceSource", "fuzzwork market"}, {"marketSearchDelay", 250}};
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(options.get(key), value) << key;
}

TEST_F(FitServiceTest, GetModuleAndFillByIdentifier) {
    const int id = service().newFit(kRifter);
    auto fit = service().getFit(id);
    auto booster = module(kBooster, FittingModuleState::ONLINE);
    fit->addModule(booster);
    // The low slots take positions 0 to 2, so the booster sits in the first medium slot, 3. It
    // replaces an empty slot, the list keeps its 13 entries, and 13 is the first position past the
    // end.
    EXPECT_EQ(service().getModule(id, 3), booster);
    EXPECT_FALSE(service().getModule(id, 13));
    EXPECT_FALSE(service().getModule(std::nullopt, 0));
    // The fit already has an entry for each slot of its hull, so there is nothing to add; a
    // missing identifier gives an empty result as well.
    EXPECT_TRUE(service().fill(id).empty());
    EXPECT_TRUE(service().fill(std::nullopt).empty());
}

}  // namespace
