// The handlers written in C++ among effects 699 to 3900, run through the real fit on a small
// game database (tests/fixtures/gamedata/handlers0699.json): the passive sensor strength bonus
// (2298), the damage control (2302) and the warp disrupt field generator (3380).

#include "morvast/attributeTable.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvast {
namespace {

// Builds the path from the fixture directory given by the ALTRIX_TEST_FIXTURES macro, so it does
// not depend on the directory the tests are started in.
std::filesystem::path fixture() {
    return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "handlers0699.json";
}

// Fixture type identifiers.
constexpr int kCruiser = 9001;
constexpr int kSanctuaryCruiser = 9002;  // refuses offensive modifiers and assistance
constexpr int kRadarImplant = 9101;
constexpr int kMultispectralImplant = 9102;
constexpr int kDamageControl = 9201;
constexpr int kFieldGenerator = 9301;
constexpr int kMicrowarpdrive = 9302;  // requires High Speed Maneuvering
constexpr int kAfterburner = 9303;     // requires Afterburner
constexpr int kMicroJumpDrive = 9304;  // requires Micro Jump Drive Operation
// Of the three scripts, this one has the projected generator disrupt the target without blocking
// its modules. The scrambling script does both, and kOtherScript does neither.
constexpr int kDisruptionScript = 29003;
constexpr int kScramblingScript = 45010;
constexpr int kOtherScript = 9401;

// The second-strongest factor of a penalty group counts this much of its distance from 1.
const double kSecondPenalty = std::exp(-1.0 / 7.1289);

// Runs the handlers through the real calculation. A test builds a fit with newFit(), adds modules
// or implants, calls calculateModifiedAttributes() and then compares attributes of the ship and
// its modules. The values are written out in the comments beside the cases, so a change to the
// JSON fixture has to be carried over there and into the expected numbers.
class Handlers0699Test : public ::testing::Test {
protected:
    // The attribute table (defaults, identifiers) is loaded once per process from the first
    // game database opened: reload it from this suite's own, and again for the next suite.
    Handlers0699Test() : gameDb_("en", fixture()) {
        // gameDb_ was opened in the initialiser list, so the next use of the table loads it from
        // this suite's database.
        AttributeTable::instance().invalidate();
        // The constructor runs for each test while the handler registry lasts for the whole
        // process, hence a registration that takes place once.
        registerEffectsOnce();
        // Held to the end of the constructor, so that the tables of the saved data are created
        // under the lock.
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    // A destructor's body runs before the members are destroyed, so the table is dropped while
    // gameDb_ is still open.
    ~Handlers0699Test() override { AttributeTable::instance().invalidate(); }

    // The identifier is set by hand because these fits are not saved. A test that links two fits
    // must give them different ones.
    static std::shared_ptr<Fit> newFit(int hullID = kCruiser, int id = 1) {
        auto fit = Fit::create(db::getItem(hullID), "fit " + std::to_string(id));
        fit->ID = id;
        return fit;
    }
    static std::shared_ptr<Module> module(int typeID, FittingModuleState state = FittingModuleState::ONLINE,
                                          std::optional<int> chargeID = std::nullopt) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(state);
        if (chargeID) {
            m->setCharge(db::getItem(*chargeID));
            // Checks that the module took the charge. Without this, a refused script would leave
            // the generator unscripted, and a case that expects "untouched" would pass for the
            // wrong reason.
            EXPECT_TRUE(m->chargeItem() && m->chargeItem()->ID == *chargeID) << "charge " << *chargeID << " refused";
        }
        return m;
    }
    // Starts ACTIVE, unlike module(), since the generator's effect needs it: the case with an
    // online generator expects no change.
    static std::shared_ptr<Module> fieldGenerator(std::optional<int> chargeID,
                                                  FittingModuleState state = FittingModuleState::ACTIVE) {
        return module(kFieldGenerator, state, chargeID);
    }
    // The fit's propulsion and jump modules, online, in this order: MWD, AB, MJD.
    static void addMobility(Fit& fit) {
        fit.addModule(module(kMicrowarpdrive));
        fit.addModule(module(kAfterburner));
        fit.addModule(module(kMicroJumpDrive));
    }
    // Answers the first module of that type and passes over empty places in the list. It throws
    // when there is none, so a mistake in a test's setup shows up by type identifier. The
    // reference stays usable as long as the fit keeps the module.
    static Module& fitted(Fit& fit, int typeID) {
        for (const auto& m : fit.modules)
            if (m && m->gameItem() && m->gameItem()->ID == typeID) return *m;
        throw std::logic_error("module not fitted: " + std::to_string(typeID));
    }
    // Reads the value left by the last calculation, so calculateModifiedAttributes() has to run
    // first.
    static double shipAttr(Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }

    altrix::test::FixtureGameDb gameDb_;
};

// One expected value after a calculation. The type defaults to 0, which stands for the ship, so
// most entries need just a name and a number.
struct Expected {
    const char* attribute;  // on the ship, or on the module named by `moduleType`
    double value;
    int moduleType = 0;
};

void expectValues(Fit& fit, const std::vector<Expected>& expected, const std::string& caseName) {
    for (const Expected& e : expected) {
        double actual = 0.0;
        if (e.moduleType == 0) {
            actual = fit.ship()->getModifiedItemAttr(e.attribute);
        } else {
            // If several modules have the type, the last one is compared, whereas fitted() takes
            // the first.
            for (const auto& m : fit.modules)
                if (m && m->gameItem() && m->gameItem()->ID == e.moduleType) actual = m->getModifiedItemAttr(e.attribute);
        }
        // The tolerance is relative above 1 and absolute below it: a mass of 60 000 000 may differ
        // by 0.06, a resonance of 0.54 by 1e-9. A fixed 1e-9 would be too strict for the large
        // values.
        EXPECT_NEAR(actual, e.value, 1e-9 * std::max(1.0, std::fabs(e.value)))
            << caseName << ": " << e.attribute << (e.moduleType ? " of module " + std::to_string(e.moduleType) : "");
    }
}

// ------------------------------------------------------------------ 2298

TEST_F(Handlers0699Test, SensorStrengthBonusBoostsOnlyTheTypesTheCarrierItemHas) {
    struct Case {
        const char* name;
        std::vector<int> implants;
        double gravimetric, magnetometric, radar, ladar;
    };
    // Hull: gravimetric 10, magnetometric 12, radar 14, ladar 16.
    const Case cases[] = {
        {"no implant", {}, 10, 12, 14, 16},
        {"radar only: the other types are skipped", {kRadarImplant}, 10, 12, 14 * 1.10, 16},
        {"all four types, a negative percentage lowers", {kMultispectralImplant}, 10 * 1.20, 12 * 1.25, 14 * 1.50,
         16 * 0.75},
        {"two carriers on one type multiply in full (no stacking penalty)",
         {kRadarImplant, kMultispectralImplant},
         10 * 1.20,
         12 * 1.25,
         14 * 1.10 * 1.50,
         16 * 0.75},
    };
    for (const Case& c : cases) {
        auto fit = newFit();
        for (int implant : c.implants) fit->addImplant(std::make_shared<Implant>(db::getItem(implant)));
        // With both implants radar becomes 14 * 1.10 * 1.50 = 23.1. Had the smaller bonus been
        // reduced by kSecondPenalty, about 0.869, the result would be near 22.83, well outside the
        // tolerance.
        fit->calculateModifiedAttributes();
        expectValues(*fit,
                     {{"scanGravimetricStrength", c.gravimetric},
                      {"scanMagnetometricStrength", c.magnetometric},
                      {"scanRadarStrength", c.radar},
                      {"scanLadarStrength", c.ladar}},
                     c.name);
    }
    // A type the item lacks is not even boosted by 0: the ship records no change of it.
    auto fit = newFit();
    // Uses a fresh fit with the radar implant alone, since the multispectral one would leave a
    // change on all four types.
    fit->addImplant(std::make_shared<Implant>(db::getItem(kRadarImplant)));
    fit->calculateModifiedAttributes();
    ModifiedAttributeDict& ship = *fit->ship()->itemModifiedAttributes();
    EXPECT_TRUE(ship.getAfflictions("scanGravimetricStrength").empty());
    EXPECT_FALSE(ship.getAfflictions("scanRadarStrength").empty());
}

// ------------------------------------------------------------------ 2302

TEST_F(Handlers0699Test, DamageControlMultipliesEveryLayerByTheCarriersResonances) {
    auto fit = newFit();
    // The module is ONLINE by default here, and that is enough for this effect. A single carrier
    // also means no penalty, so each expected value is the plain product, such as 0.6 * 0.9 = 0.54
    // for kinetic shield damage.
    fit->addModule(module(kDamageControl));
    fit->calculateModifiedAttributes();
    // The hull layer has no prefix on the ship and "hull" on the module.
    expectValues(*fit,
                 {{"shieldKineticDamageResonance", 0.6 * 0.9},
                  {"shieldThermalDamageResonance", 0.8 * 0.85},
                  {"shieldExplosiveDamageResonance", 0.5 * 0.8},
                  {"shieldEmDamageResonance", 1.0 * 0.95},
                  {"armorKineticDamageResonance", 0.75 * 0.7},
                  {"armorThermalDamageResonance", 0.55 * 0.75},
                  {"armorExplosiveDamageResonance", 0.9 * 0.65},
                  {"armorEmDamageResonance", 0.5 * 0.6},
                  {"kineticDamageResonance", 0.67 * 0.4},
                  {"thermalDamageResonance", 0.67 * 0.45},
                  {"explosiveDamageResonance", 0.67 * 0.35},
                  {"emDamageResonance", 0.67 * 0.3}},
                 "one damage control");
}

TEST_F(Handlers0699Test, DamageControlsPenaliseEachOtherInTheirGroup) {
    auto fit = newFit();
    fit->addModule(module(kDamageControl));
    fit->addModule(module(kDamageControl));
    fit->calculateModifiedAttributes();
    // The first factor counts in full, the second with its distance from 1 reduced. For 0.5 and
    // 0.6 that is 0.5 * 0.6 * (1 - 0.4 * 0.869), about 0.196, against 0.18 without a penalty. Both
    // modules have equal factors, so it does not matter which is taken as the stronger.
    auto twice = [](double base, double factor) { return base * factor * (1.0 + (factor - 1.0) * kSecondPenalty); };
    expectValues(*fit,
                 {{"shieldKineticDamageResonance", twice(0.6, 0.9)},
                  {"armorEmDamageResonance", twice(0.5, 0.6)},
                  {"emDamageResonance", twice(0.67, 0.3)}},
                 "two damage controls");
    // The penalised factors were recorded in the "preMul" group, not the default one.
    auto afflictions = fit->ship()->itemModifiedAttributes()->getAfflictions("armorEmDamageResonance");
    int preMul = 0, total = 0;
    for (const auto& [source, list] : afflictions)
        for (const Affliction& a : list) {
            // Counts each recorded change, in whatever group, so an extra one outside "preMul"
            // would make the total exceed 2 and fail the test.
            ++total;
            // The group is optional and has to be checked before it is read. It is compared by
            // key, which PenaltyGroup derives from the name.
            if (a.stackingGroup && *a.stackingGroup == PenaltyGroup("preMul").key) ++preMul;
        }
    EXPECT_EQ(total, 2);
    EXPECT_EQ(preMul, 2);
}

// ------------------------------------------------------------------ 3380 on its own fit

TEST_F(Handlers0699Test, FieldGeneratorOnItsOwnFit) {
    struct Case {
        const char* name;
        FittingModuleState state;
        std::optional<int> charge;
        std::vector<Expected> expected;
    };
    // Hull mass 10 000 000, signature 100; MWD 1000 / 500, AB 500 / 100 (speedBoostFactor /
    // speedFactor). Generator: mass +500 %, signature +400 %, speedBoostFactor +100 %,
    // speedFactor -10 %.
    const Case cases[] = {
        {"active without script: heavier, bigger, stronger propulsion",
         FittingModuleState::ACTIVE,
         std::nullopt,
         {{"disallowAssistance", 1},
          {"mass", 60000000},
          {"signatureRadius", 500},
          {"speedBoostFactor", 2000, kMicrowarpdrive},
          {"speedFactor", 450, kMicrowarpdrive},
          {"speedBoostFactor", 1000, kAfterburner},
          {"speedFactor", 90, kAfterburner},
          {"warpScrambleStatus", 0}}},
        {"active with a script: only assistance is refused",
         FittingModuleState::ACTIVE,
         kScramblingScript,
         {{"disallowAssistance", 1},
          {"mass", 10000000},
          {"signatureRadius", 100},
          {"speedBoostFactor", 1000, kMicrowarpdrive},
          {"speedFactor", 500, kMicrowarpdrive},
          {"activationBlocked", 0, kMicrowarpdrive},
          {"warpScrambleStatus", 0}}},
        {"online only: nothing",
         FittingModuleState::ONLINE,
         std::nullopt,
         {{"disallowAssistance", 0}, {"mass", 10000000}, {"signatureRadius", 100}, {"speedFactor", 500, kMicrowarpdrive}}},
    };
    // Traced for the first case: mass 10 000 000 * (1 + 5) = 60 000 000, signature 100 * (1 + 4) =
    // 500, and for the MWD speedBoostFactor 1000 * 2 = 2000 and speedFactor 500 * 0.9 = 450. With
    // a script loaded these four stay at their base values, while disallowAssistance is still set.
    for (const Case& c : cases) {
        auto fit = newFit();
        addMobility(*fit);
        fit->addModule(fieldGenerator(c.charge, c.state));
        fit->calculateModifiedAttributes();
        expectValues(*fit, c.expected, c.name);
    }
}

// ------------------------------------------------------------------ 3380 projected

TEST_F(Handlers0699Test, FieldGeneratorProjectedOntoAnotherShip) {
    struct Case {
        const char* name;
        int targetHull;
        std::optional<int> charge;
        std::optional<double> range;
        double status;   // the target ship's warpScrambleStatus
        double blocked;  // activationBlocked of the target's MWD and MJD (the AB never)
    };
    // Generator: warpScrambleRange 20 000 m, warpScrambleStrength 2.
    const Case cases[] = {
        {"no script: untouched", kCruiser, std::nullopt, 5000.0, 0, 0},
        {"disruption script: the ship is disrupted, modules are not blocked", kCruiser, kDisruptionScript, 5000.0, 2, 0},
        {"scrambling script: disrupted and blocked", kCruiser, kScramblingScript, 5000.0, 2, 1},
        {"at exactly the scramble range it still applies", kCruiser, kScramblingScript, 20000.0, 2, 1},
        {"beyond the scramble range: untouched", kCruiser, kScramblingScript, 20000.5, 0, 0},
        {"no range counts as 0", kCruiser, kScramblingScript, std::nullopt, 2, 1},
        {"another script: untouched", kCruiser, kOtherScript, 5000.0, 0, 0},
        {"a target refusing offensive modifiers is not spared", kSanctuaryCruiser, kScramblingScript, 5000.0, 2, 1},
    };
    // The expected status of 2 is the generator's warpScrambleStrength, not a plain flag.
    // activationBlocked is a flag and stays 0 on the afterburner throughout, which shows that the
    // handler picks modules by their required skill.
    for (const Case& c : cases) {
        auto target = newFit(c.targetHull);
        addMobility(*target);
        auto generator = fieldGenerator(c.charge);
        // Set before the calculation, which reads it. An empty range is passed on as it is, for
        // the case where it has to count as 0.
        generator->projectionRange = c.range;
        // The generator is attached straight to the target, with no fit of its own behind it. The
        // test after this one covers a generator that arrives with a whole projected fit.
        target->addProjectedModule(generator);
        target->calculateModifiedAttributes();
        // The second hull refuses assistance from the start. Expecting each hull's own base value
        // shows that the handler left it alone, in the case where it is 1 as well as where it is
        // 0.
        const double baseAssistance = c.targetHull == kSanctuaryCruiser ? 1 : 0;
        expectValues(*target,
                     {{"warpScrambleStatus", c.status},
                      {"activationBlocked", c.blocked, kMicrowarpdrive},
                      {"activationBlocked", c.blocked, kMicroJumpDrive},
                      {"activationBlocked", 0, kAfterburner},
                      // The own-fit branch does not run on the target.
                      {"disallowAssistance", baseAssistance},
                      {"mass", 10000000},
                      {"speedFactor", 500, kMicrowarpdrive}},
                     c.name);
    }
}

TEST_F(Handlers0699Test, FieldGeneratorOfAProjectedFitActsOnBothFits) {
    // The two fits get different identifiers, 2 and 1, so that they are not taken for the same fit
    // when one is projected onto the other.
    auto source = newFit(kCruiser, 2);
    source->addModule(fieldGenerator(kScramblingScript));
    auto target = newFit(kCruiser, 1);
    addMobility(*target);
    // The distance of 12000.0 lies within the generator's 20 000 m, so the scrambling script takes
    // hold.
    target->addProjectedFit(source, 1, true, 12000.0);
    // Both fits are calculated because values are read from each of them. One generator has to act
    // in two ways: projected on the target, and as a fitted module on the source.
    target->calculateModifiedAttributes();
    source->calculateModifiedAttributes();

    EXPECT_DOUBLE_EQ(shipAttr(*target, "warpScrambleStatus"), 2.0);
    EXPECT_DOUBLE_EQ(fitted(*target, kMicrowarpdrive).getModifiedItemAttr("activationBlocked"), 1.0);
    // Stays 0 on the target: refusing assistance belongs to the ship that carries the generator,
    // as the check on the source shows.
    EXPECT_DOUBLE_EQ(shipAttr(*target, "disallowAssistance"), 0.0);
    // The source, running the sphere on itself, refuses assistance but is not disrupted.
    EXPECT_DOUBLE_EQ(shipAttr(*source, "disallowAssistance"), 1.0);
    EXPECT_DOUBLE_EQ(shipAttr(*source, "warpScrambleStatus"), 0.0);
}

}  // namespace
}  // namespace morvast
