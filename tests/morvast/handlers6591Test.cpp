// The handlers of effects 6591 to 12790 as the fit calculation registers them: every function
// line has its C++ handler, and the handlers (and the table lines that replaced function lines)
// run through real fits on a small game database (tests/fixtures/gamedata/handlers6591.json).

#include "morvast/attributeTable.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/functions/functions6591.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/notation.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/morvast/fixtureSuite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvast {
namespace {

// ------------------------------------------------------------------ definitions

// Every function line of the range has a C++ handler attached; a line without one would
// silently do nothing.
TEST(Handlers6591Definitions, EveryFunctionLineHasItsHandler) {
    // A plain TEST has no suite set-up to lean on, so the registration is asked for here, before
    // the handlers are looked up by id.
    registerEffectsOnce();
    std::set<int> functionLines;
    int inRange = 0;
    for (const effects::EffectLine& line : effects::builtinEffectTable().lines) {
        // Both ends belong to the range: 6591 and 12790 are counted.
        if (line.id < 6591 || line.id > 12790) continue;
        ++inRange;
        // Lines of other kinds raise the count but need no entry in the list of attached handlers.
        if (line.handler == effects::HandlerKind::Function) functionLines.insert(line.id);
    }
    // An exact count, so adding or removing a table line in this range means changing this number
    // too.
    EXPECT_EQ(inRange, 752);
    const std::vector<int>& attached = effects::functions::functionIDs6591();
    // Equality of the sets checks both directions: a function line with no handler fails, and so
    // does an attached id whose line is of another kind or lies outside the range.
    EXPECT_EQ(functionLines, std::set<int>(attached.begin(), attached.end()));
    // The set comparison above hides duplicates, because a set keeps one copy of an id. Comparing
    // the sizes is what shows an id attached twice.
    EXPECT_EQ(attached.size(), std::set<int>(attached.begin(), attached.end()).size()) << "attached twice";
    for (int id : attached) {
        const effects::EffectHandlerDef* def = effects::findEffectHandler(id);
        // An ASSERT rather than an EXPECT, since the next line dereferences the pointer.
        ASSERT_NE(def, nullptr) << id;
        // A definition may exist and still hold an empty handler, so finding it is not enough.
        EXPECT_TRUE(static_cast<bool>(def->handler)) << id;
    }
}

// With this range every effect of the game has its definition.
TEST(Handlers6591Definitions, TheTableHoldsEveryDefinition) {
    // Exact as well: a definition added to or dropped from the table in any range changes this
    // number.
    EXPECT_EQ(effects::builtinEffectTable().lines.size(), 2341u);
}

// ------------------------------------------------------------------ fits on the fixture

enum Type {
    // The values are the type ids passed to db::getItem, so they must agree with the fixture's
    // JSON. 90xx are hulls, 91xx modules, 92xx charges, 93xx drones and 95xx projected celestials.
    kLight = 9001,    // mass 1,000,000
    kHeavy = 9002,    // mass 2,500,000
    kHermit = 9003,   // refuses assistance
    kCloaky = 9004,   // shipBonusGF 10 while cloaked
    kConcord = 9005,  // local repair bonus by security status
    kPirate = 9006,   // web range bonus by low security status (-5 per point)
    kMwd = 9101,
    kAfterburner = 9102,
    // The number in a burst's name is the percentage it gives to the buff in slot 1 of its charge.
    // The value kBurst10 gives to slot 2 is different: 30.
    kBurst10 = 9103,
    kBurst25 = 9104,
    kBurstMinus15 = 9105,
    kBurstMinus10 = 9106,
    // Takes no charge; its own attributes give 20 percent armor hit points.
    kGenerator = 9107,
    kCloak = 9108,
    kArmorRepairer = 9109,
    kShieldBooster = 9110,
    kWeb = 9111,
    // Repairs 100 per 5 seconds without paste; 10000 is its optimal range plus one falloff.
    kAncillaryRemote = 9112,
    kMutadaptive = 9113,
    kEntityNeutralizer = 9114,
    kStructureRig = 9115,
    kShieldCharge = 9201,  // buff 12 (shield capacity) in slot 1
    kArmorCharge = 9202,   // buff 15 (armor hit points) in slot 2 only
    kPaste = 9203,
    kGoo = 9204,
    // Drains 10 per drone, up to 5000.
    kNeutDrone = 9301,
    // Repairs 20 per 5 seconds and drone, up to 8000.
    kRepairDrone = 9302,
    kJamDrone = 9303,
    kDarkness = 9501,  // 7060: buff 12 +10 in slot 1, buff 15 +20 in slot 3
    kCaustic = 9502,   // 7059: buff 15 -30 in slot 2; slot 3 (buff 12 +50) is not read
    kBright = 9503,    // 7059: buff 12 -40 in slot 1
};

// The database is opened once for the suite and shared by its tests, so a test builds its own
// fits, modules and drones and leaves the items alone.
class Handlers6591 : public test::FixtureSuite {
protected:
    static void SetUpTestSuite() { openSuite("handlers6591.json"); }
    static void TearDownTestSuite() { closeSuite(); }

    // Each fit gets a Character of its own, so a security status set on one pilot cannot reach
    // another fit. The ID is 1 for all of them; a test that links two fits has to change one.
    static std::shared_ptr<Fit> newFit(int hullID, int skillLevel = 5) {
        auto fit = Fit::create(db::getItem(hullID), "fit");
        fit->ID = 1;
        fit->setCharacter(std::make_shared<Character>("Pilot", skillLevel));
        return fit;
    }
    // The module belongs to no fit until the caller adds it. The caller can keep the pointer to
    // read the module's attributes after the calculation. Without a charge argument the module
    // stays unloaded.
    static std::shared_ptr<Module> module(int typeID, FittingModuleState state = FittingModuleState::ACTIVE,
                                          std::optional<int> charge = std::nullopt) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        if (charge) m->setCharge(db::getItem(*charge));
        m->setState(state);
        return m;
    }
    // A range of nullopt means that no distance is given, which the repair tests below expect to
    // act in full, unlike a distance beyond the reach.
    static std::shared_ptr<Module> projected(int typeID, std::optional<double> range,
                                             FittingModuleState state = FittingModuleState::ACTIVE) {
        auto m = module(typeID, state);
        m->projectionRange = range;
        return m;
    }
    // Both counts are set, so the whole stack is active: five repair drones are expected to give
    // five repairs.
    static std::shared_ptr<Drone> drones(int typeID, int count, std::optional<double> range = std::nullopt) {
        auto d = std::make_shared<Drone>(db::getItem(typeID));
        d->amount = count;
        d->amountActive = count;
        d->projectionRange = range;
        return d;
    }
    // Gives the calculated value, so callers run calculateModifiedAttributes first.
    static double shipAttr(Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }

};

// ---- propulsion: the speed boost divides by the ship's mass after the drive's own addition

TEST_F(Handlers6591, PropulsionBoostFollowsTheHullMass) {
    struct Case {
        const char* name;
        int hull;
        int drive;
        double maxVelocity;
        double signatureRadius;
        double mass;
    };
    // The hulls start at velocity 400 and signature 40. The microwarpdrive's signature bonus is a
    // flat 500 percent, giving 240 on both hulls, while its speed bonus depends on the mass. The
    // afterburner's 100 percent at 1,500,000 falls to 50 percent at 3,000,000, so 800 becomes 600.
    const Case cases[] = {
        // 500 x 1,500,000 / (1,000,000 + 500,000) = 500 percent
        {"microwarpdrive, light hull", kLight, kMwd, 400 * 6.0, 40 * 6.0, 1500000},
        // 500 x 1,500,000 / 3,000,000 = 250 percent
        {"microwarpdrive, hull twice as heavy after the addition", kHeavy, kMwd, 400 * 3.5, 40 * 6.0, 3000000},
        {"afterburner, light hull: no signature row", kLight, kAfterburner, 400 * 2.0, 40, 1500000},
        {"afterburner, heavy hull", kHeavy, kAfterburner, 400 * 1.5, 40, 3000000},
    };
    for (const Case& c : cases) {
        // Names the failing case in the messages, as the checks of all cases share the same lines.
        SCOPED_TRACE(c.name);
        // A new fit for each case, so no module or modified attribute of the case before is left
        // over.
        auto fit = newFit(c.hull);
        fit->addModule(module(c.drive));
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "maxVelocity"), c.maxVelocity, 1e-9);
        EXPECT_NEAR(shipAttr(*fit, "signatureRadius"), c.signatureRadius, 1e-9);
        EXPECT_NEAR(shipAttr(*fit, "mass"), c.mass, 1e-6);
    }
    // Only while active.
    auto fit = newFit(kLight);
    // Neither the boost nor the added mass may appear: the velocity stays at 400 and the mass at
    // 1,000,000, without the drive's 500,000.
    fit->addModule(module(kMwd, FittingModuleState::ONLINE));
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "maxVelocity"), 400.0);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "mass"), 1000000.0);
}

// ---- command bursts: per buff the value of the larger magnitude, the first one on a tie

TEST_F(Handlers6591, CommandBurstsOfOneBuffKeepTheStrongest) {
    struct Case {
        const char* name;
        std::vector<int> bursts;
        double shieldCapacity;
    };
    // Bursts of one buff do not multiply: 10 and 25 give 1250, where applying both would give 1000
    // x 1.10 x 1.25 = 1375. Magnitudes are compared without their sign, so -15 beats 10 and gives
    // 850.
    const Case cases[] = {
        {"one burst", {kBurst10}, 1000 * 1.10},
        {"10 and 25: the stronger", {kBurst10, kBurst25}, 1000 * 1.25},
        {"25 and 10, in the other order", {kBurst25, kBurst10}, 1000 * 1.25},
        {"10 and -15: the larger magnitude", {kBurst10, kBurstMinus15}, 1000 * 0.85},
        {"10 and -10: the first recorded", {kBurst10, kBurstMinus10}, 1000 * 1.10},
        {"-10 and 10: the first recorded", {kBurstMinus10, kBurst10}, 1000 * 0.90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        // The modules are added in the order of the list, which decides the tie cases: 10 before
        // -10 gives 1100, -10 before 10 gives 900.
        for (int burst : c.bursts) fit->addModule(module(burst, FittingModuleState::ACTIVE, kShieldCharge));
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "shieldCapacity"), c.shieldCapacity, 1e-9);
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "armorHP"), 1000.0);  // slot 2 of the charge is empty
    }
}

// The charge names the buff of each slot and the burst supplies the value for that slot. An empty
// slot 1 must neither end the reading nor shift the values: kArmorCharge still takes the burst's
// second value, 30, so the armor becomes 1300 and the shield stays at 1000.
TEST_F(Handlers6591, CommandBurstReadsTheBuffSlotsOfItsCharge) {
    struct Case {
        const char* name;
        std::optional<int> charge;
        FittingModuleState state;
        double shieldCapacity;
        double armorHP;
    };
    const Case cases[] = {
        {"slot 1 empty, slot 2 recorded with the burst's second value", kArmorCharge, FittingModuleState::ACTIVE,
         1000, 1000 * 1.30},
        {"no charge: no buff", std::nullopt, FittingModuleState::ACTIVE, 1000, 1000},
        {"online only: no buff", kShieldCharge, FittingModuleState::ONLINE, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        fit->addModule(module(kBurst10, c.state, c.charge));
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "shieldCapacity"), c.shieldCapacity, 1e-9);
        EXPECT_NEAR(shipAttr(*fit, "armorHP"), c.armorHP, 1e-9);
    }
}

// A burst of the booster fit reaches the boosted fit through the command bonus.
TEST_F(Handlers6591, CommandBurstBoostsTheFitItCommands) {
    auto booster = newFit(kLight);
    // newFit gives each fit the ID 1, so the booster gets another one to stay distinct from its
    // target.
    booster->ID = 2;
    booster->addModule(module(kBurst25, FittingModuleState::ACTIVE, kShieldCharge));
    auto target = newFit(kHeavy);
    target->addCommandFit(booster);
    // Only the target is calculated here; the booster's burst has to arrive through that one call.
    target->calculateModifiedAttributes();
    EXPECT_NEAR(shipAttr(*target, "shieldCapacity"), 1000 * 1.25, 1e-9);
}

// The generator is active without a charge, so both the buff and its value must come from the
// module itself. Only the armor buff is expected: 1200, with the shield left at 1000.
TEST_F(Handlers6591, PhenomenaGeneratorCarriesItsOwnBuffs) {
    auto fit = newFit(kLight);
    fit->addModule(module(kGenerator));
    fit->calculateModifiedAttributes();
    EXPECT_NEAR(shipAttr(*fit, "armorHP"), 1000 * 1.20, 1e-9);
    EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), 1000.0);
}

// ---- weather celestials

TEST_F(Handlers6591, WeatherCelestialsRecordTheirBuffs) {
    struct Case {
        const char* name;
        // Type and state of each celestial, in the order in which they are projected.
        std::vector<std::pair<int, FittingModuleState>> celestials;
        double shieldCapacity;
        double armorHP;
    };
    const auto online = FittingModuleState::ONLINE, offline = FittingModuleState::OFFLINE;
    // With darkness and caustic together the armor buff is 20 against -30, so -30 wins and gives
    // 700. The shield stays at 1100: were caustic's unread slot 3 taken, its 50 would beat 10 and
    // give 1500.
    const Case cases[] = {
        {"darkness reads slots 1 to 4", {{kDarkness, online}}, 1000 * 1.10, 1000 * 1.20},
        {"an offline celestial does nothing", {{kDarkness, offline}}, 1000, 1000},
        {"caustic reads slots 1 and 2 only; slot 1 is empty", {{kCaustic, online}}, 1000, 1000 * 0.70},
        {"two celestials of one buff: the larger magnitude", {{kDarkness, online}, {kCaustic, online}}, 1000 * 1.10,
         1000 * 0.70},
        {"-40 beats 10 on the shield buff", {{kDarkness, online}, {kBright, online}}, 1000 * 0.60, 1000 * 1.20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        for (auto [type, state] : c.celestials) fit->addProjectedModule(projected(type, std::nullopt, state));
        // Without this check the offline case would pass even if the celestial had never been
        // added to the fit.
        ASSERT_EQ(fit->projectedModules.size(), c.celestials.size());
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "shieldCapacity"), c.shieldCapacity, 1e-9);
        EXPECT_NEAR(shipAttr(*fit, "armorHP"), c.armorHP, 1e-9);
    }
}

// ---- projected repairs

TEST_F(Handlers6591, AncillaryRemoteArmorRepairerTriplesWithNanitePaste) {
    using Entries = std::vector<RepairEntry>;
    struct Case {
        const char* name;
        int hull;
        std::optional<int> charge;
        std::optional<double> range;
        // Pairs of amount and cycle time in seconds. An empty list means that no repair is
        // recorded at all, not one of amount zero.
        Entries armor;
    };
    const Case cases[] = {
        {"nanite repair paste", kLight, kPaste, std::nullopt, {{300, 5}}},
        {"another charge", kLight, kGoo, std::nullopt, {{100, 5}}},
        {"no charge", kLight, std::nullopt, std::nullopt, {{100, 5}}},
        {"paste at optimal plus one falloff: half", kLight, kPaste, 10000.0, {{150, 5}}},
        {"onto a ship refusing assistance", kHermit, kPaste, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        auto repairer = module(kAncillaryRemote, FittingModuleState::ACTIVE, c.charge);
        // Set by hand because module() takes no distance; it has to be in place before the
        // calculation.
        repairer->projectionRange = c.range;
        fit->addProjectedModule(repairer);
        fit->calculateModifiedAttributes();
        // This repairer does not spool up, so the three lists must be identical. Comparing whole
        // lists also checks that one repairer leaves at most one entry.
        EXPECT_EQ(fit->_armorRr, c.armor);
        EXPECT_EQ(fit->_armorRrPreSpool, c.armor);
        EXPECT_EQ(fit->_armorRrFullSpool, c.armor);
    }
}

// Maximum 1.5, step 0.1, cycle 5 s, 100 per cycle.
TEST_F(Handlers6591, MutadaptiveRepairerSpoolsUp) {
    struct Case {
        const char* name;
        std::optional<SpoolType> type;
        double amount;
        double armor;
    };
    // The amount is 100 x (1 + 0.1 x cycles), limited to 250, which takes 1.5 / 0.1 = 15 cycles.
    // SPOOL_SCALE 0.5 aims at a bonus of 0.75, or 7.5 steps, and lands on eight cycles: 180. TIME
    // counts completed cycles only: 12 s / 5 s gives two, so 120.
    const Case cases[] = {
        {"no choice: the default setting 1.0, full spool-up", std::nullopt, 0, 250},
        {"none: SPOOL_SCALE 0", SpoolType::SPOOL_SCALE, 0.0, 100},
        {"full: SPOOL_SCALE 1", SpoolType::SPOOL_SCALE, 1.0, 250},
        {"SPOOL_SCALE 0.5: eight cycles", SpoolType::SPOOL_SCALE, 0.5, 180},
        {"CYCLES 3", SpoolType::CYCLES, 3, 130},
        {"TIME 12 s: two 5-second cycles", SpoolType::TIME, 12, 120},
        {"CYCLE_SCALE 0.5: 7.5 cycles round to 8", SpoolType::CYCLE_SCALE, 0.5, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        auto repairer = projected(kMutadaptive, std::nullopt);
        repairer->spoolType = c.type;
        // With no spool type the amount is left untouched, since the default setting decides that
        // case.
        if (c.type) repairer->spoolAmount = c.amount;
        fit->addProjectedModule(repairer);
        fit->calculateModifiedAttributes();
        // Ends the test if the entry is missing, as the next lines read element 0.
        ASSERT_EQ(fit->_armorRr.size(), 1u);
        EXPECT_NEAR(fit->_armorRr[0].first, c.armor, 1e-9);
        EXPECT_DOUBLE_EQ(fit->_armorRr[0].second, 5.0);
        // The two outer values do not depend on the chosen spool: 100 before spool-up and 250 at
        // its end, in all cases.
        ASSERT_EQ(fit->_armorRrPreSpool.size(), 1u);
        EXPECT_NEAR(fit->_armorRrPreSpool[0].first, 100, 1e-9);
        ASSERT_EQ(fit->_armorRrFullSpool.size(), 1u);
        EXPECT_NEAR(fit->_armorRrFullSpool[0].first, 250, 1e-9);
    }
}

TEST_F(Handlers6591, MutadaptiveRepairerFollowsTheDefaultSpoolSetting) {
    auto saved = config::settings();
    // A copy of the JSON, not of the pointer, so that the saved settings keep their value while
    // the copy is changed.
    auto changed = std::make_shared<nlohmann::json>(*saved);
    (*changed)["globalDefaultSpoolupPercentage"] = 0.5;
    config::setSettings(changed);
    auto fit = newFit(kLight);
    fit->addProjectedModule(projected(kMutadaptive, std::nullopt));
    fit->calculateModifiedAttributes();
    // Put back before the first ASSERT: a failing ASSERT returns from the test, and the changed
    // setting would then stay for the tests that follow.
    config::setSettings(saved);
    ASSERT_EQ(fit->_armorRr.size(), 1u);
    // Half of the spool scale comes to 180, the same as an explicit SPOOL_SCALE of 0.5. The
    // full-spool value below ignores the setting.
    EXPECT_NEAR(fit->_armorRr[0].first, 180, 1e-9);
    EXPECT_NEAR(fit->_armorRrFullSpool[0].first, 250, 1e-9);
}

// The armor maintenance drones' table line: one repair per drone, in full up to maxRange.
TEST_F(Handlers6591, EntityRepairDronesRepairUpToTheirRange) {
    struct Case {
        const char* name;
        int hull;
        std::optional<double> range;
        std::size_t entries;
    };
    const Case cases[] = {
        {"no distance", kLight, std::nullopt, 5},
        {"at maxRange", kLight, 8000.0, 5},
        {"one metre beyond", kLight, 8001.0, 0},
        {"onto a ship refusing assistance", kHermit, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        fit->addProjectedDrone(drones(kRepairDrone, 5, c.range));
        fit->calculateModifiedAttributes();
        // Five separate entries of 20, not one of 100. Beyond the range the list is empty, since
        // there is no falloff that would leave a smaller repair.
        const std::vector<RepairEntry> want(c.entries, RepairEntry{20, 5});
        EXPECT_EQ(fit->_armorRr, want);
        EXPECT_EQ(fit->_armorRrPreSpool, want);
        EXPECT_EQ(fit->_armorRrFullSpool, want);
    }
}

// ---- projected capacitor and jamming

TEST_F(Handlers6591, EntityNeutralizerAndJammerActInFullUpToTheirRange) {
    struct Case {
        const char* name;
        // A function for each case, because drones and modules are projected through different
        // calls of the fit.
        std::function<void(Fit&)> project;
        std::size_t drains;
        double drainAmount;
        std::vector<double> ecm;
    };
    // Each drone counts alone: two neutralizer drones give two drains of 10, and two jamming
    // drones give two strengths of 3. One metre past 5000 nothing is left, as no falloff applies.
    const Case cases[] = {
        {"neutralizer drones at optimal", [](Fit& f) { f.addProjectedDrone(drones(kNeutDrone, 2, 5000.0)); }, 2, 10, {}},
        {"neutralizer drones beyond optimal", [](Fit& f) { f.addProjectedDrone(drones(kNeutDrone, 2, 5001.0)); }, 0, 0,
         {}},
        {"active neutralizer module", [](Fit& f) { f.addProjectedModule(projected(kEntityNeutralizer, 0.0)); }, 1, 40,
         {}},
        {"online neutralizer module",
         [](Fit& f) { f.addProjectedModule(projected(kEntityNeutralizer, 0.0, FittingModuleState::ONLINE)); }, 0, 0,
         {}},
        {"jamming drones against radar sensors", [](Fit& f) { f.addProjectedDrone(drones(kJamDrone, 2, 5000.0)); }, 0,
         0, {3, 3}},
        {"jamming drones beyond their range", [](Fit& f) { f.addProjectedDrone(drones(kJamDrone, 2, 5001.0)); }, 0, 0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        c.project(*fit);
        fit->calculateModifiedAttributes();
        // The count is checked first because the loop below checks nothing when there are no
        // drains; the cases without any therefore carry an amount of 0 that is not compared.
        ASSERT_EQ(fit->drains().size(), c.drains);
        for (const CapacitorDrain& d : fit->drains()) EXPECT_DOUBLE_EQ(d.amount, c.drainAmount);
        // Compared in the neutralizer cases too, where the list must be empty: a drain must not be
        // recorded as jamming as well.
        EXPECT_EQ(fit->projectedEcm(), c.ecm);
    }
}

// ---- security

TEST_F(Handlers6591, StructureRigScalesItsBonusesBySystemSecurity) {
    struct Case {
        const char* name;
        std::optional<FitSystemSecurity> security;
        // Multiplies the rig's own base values, 10 for scan resolution and 20 for target range:
        // high security gives 20 and 40, low security 15 and 30.
        double factor;
    };
    const Case cases[] = {
        {"none stored: null security", std::nullopt, 1.0},
        {"high security", FitSystemSecurity::HISEC, 2.0},
        {"low security", FitSystemSecurity::LOWSEC, 1.5},
        {"wormhole space: the null security modifier", FitSystemSecurity::WSPACE, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kLight);
        fit->systemSecurity = c.security;
        auto rig = module(kStructureRig, FittingModuleState::ONLINE);
        fit->addModule(rig);
        fit->calculateModifiedAttributes();
        // Read from the rig and not from the ship, because it is the rig's bonus attributes that
        // the security modifier changes.
        EXPECT_DOUBLE_EQ(rig->getModifiedItemAttr("structureRigScanResBonus"), 10 * c.factor);
        EXPECT_DOUBLE_EQ(rig->getModifiedItemAttr("structureRigMaxTargetRangeBonus"), 20 * c.factor);
    }
}

TEST_F(Handlers6591, SecurityStatusTankBonus) {
    struct Case {
        const char* name;
        std::optional<double> fitStatus;
        double factor;
    };
    // Ten percent for each point of status, limited to 0 to 5: 2.5 gives 125, and 7 gives the same
    // 150 as 5. A NaN must not reach the multiplier; the amount would become NaN and fail the
    // comparison.
    const Case cases[] = {
        {"status 5: 50 percent", 5.0, 1.5},
        {"status 2.5: 25 percent", 2.5, 1.25},
        {"above 5 counts as 5", 7.0, 1.5},
        {"a negative status: nothing", -3.0, 1.0},
        {"none on the fit: the character's (a new pilot, 0)", std::nullopt, 1.0},
        {"not a number: nothing", std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kConcord);
        // With nullopt the fit has no status of its own and the character's counts.
        fit->pilotSecurity = c.fitStatus;
        auto armor = module(kArmorRepairer, FittingModuleState::ONLINE);
        auto shield = module(kShieldBooster, FittingModuleState::ONLINE);
        auto web = module(kWeb, FittingModuleState::ONLINE);
        fit->addModule(armor);
        fit->addModule(shield);
        fit->addModule(web);
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(armor->getModifiedItemAttr("armorDamageAmount"), 100 * c.factor, 1e-9);
        EXPECT_NEAR(shield->getModifiedItemAttr("shieldBonus"), 100 * c.factor, 1e-9);
    }
    // The fit's own status takes the place of the character's.
    auto fit = newFit(kConcord);
    // The fit's own status stays unset in this first calculation, so the pilot's 5.0 applies and
    // gives 150.
    auto pilot = std::make_shared<Character>("Pilot", 5);
    pilot->setSecStatus(5.0);
    fit->setCharacter(pilot);
    auto armor = module(kArmorRepairer, FittingModuleState::ONLINE);
    fit->addModule(armor);
    fit->calculateModifiedAttributes();
    EXPECT_NEAR(armor->getModifiedItemAttr("armorDamageAmount"), 150, 1e-9);
    // Zero is a value, not an absence: it overrides the pilot's 5.0 and takes the bonus away.
    fit->pilotSecurity = 0.0;
    // The same fit is calculated twice, so it is cleared in between. The 100 expected below shows
    // that nothing of the first 50 percent carries over.
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_NEAR(armor->getModifiedItemAttr("armorDamageAmount"), 100, 1e-9);
}

// The web range bonus is -5 times the status limited to -10..0.
TEST_F(Handlers6591, LowSecurityStatusScalesTheRoleBonus) {
    struct Case {
        const char* name;
        double status;
        double maxRange;
    };
    // A status of -4 gives -5 x -4 = 20 percent, so 12000. The lower limit turns -12 into -10, for
    // 50 percent and 15000. The upper limit of 0 keeps a positive status from shortening the
    // range: unlimited, 5 would give -25 percent.
    const Case cases[] = {
        {"status 5: nothing", 5.0, 10000},
        {"status 0: nothing", 0.0, 10000},
        {"status -4: 20 percent", -4.0, 10000 * 1.20},
        {"status -12 counts as -10", -12.0, 10000 * 1.50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kPirate);
        fit->pilotSecurity = c.status;
        auto web = module(kWeb, FittingModuleState::ONLINE);
        auto armor = module(kArmorRepairer, FittingModuleState::ONLINE);
        fit->addModule(web);
        fit->addModule(armor);
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(web->getModifiedItemAttr("maxRange"), c.maxRange, 1e-9);
        EXPECT_DOUBLE_EQ(armor->getModifiedItemAttr("armorDamageAmount"), 100.0);  // not a stasis web
    }
}

// ---- cloaked velocity bonus (a table line)

TEST_F(Handlers6591, CloakedVelocityBonusOnlyWhileCloaked) {
    struct Case {
        const char* name;
        std::optional<FittingModuleState> cloak;
        int skillLevel;
        double maxVelocity;
    };
    // The hull's 10 percent counts once per skill level: level 5 gives 50 percent and 600, level 0
    // gives nothing even while cloaked. The online case shows that a fitted cloak is not enough;
    // it has to be active.
    const Case cases[] = {
        {"cloak active, Gallente Frigate 5", FittingModuleState::ACTIVE, 5, 400 * 1.5},
        {"cloak active, Gallente Frigate 0", FittingModuleState::ACTIVE, 0, 400},
        {"cloak online only", FittingModuleState::ONLINE, 5, 400},
        {"no cloak", std::nullopt, 5, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kCloaky, c.skillLevel);
        // An empty state means that no cloak is fitted, unlike a cloak that is fitted but only
        // online.
        if (c.cloak) fit->addModule(module(kCloak, *c.cloak));
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "maxVelocity"), c.maxVelocity, 1e-9);
    }
}

}  // namespace
}  // namespace morvast
