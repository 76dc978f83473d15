// The handlers of effects 3959 to 6582 as the fit calculation registers them: every
// definition's settings against the recorded list, the adaptive armor hardener's simulation,
// and the handlers written in C++ (and a few table lines) run through real fits on a small
// game database (tests/fixtures/gamedata/handlers3959.json).

#include "morvast/attributeTable.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/functions/functions3959.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/notation.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "tests/morvast/fixtureSuite.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvast {
namespace {

using effects::functions::adaptArmorResonances;
using effects::functions::Resonances;

// ------------------------------------------------------------------ definitions

const char* runTimeWord(std::optional<effects::RunTime> rt) {
    // A definition without a run time counts as normal, so the record can spell out "normal" for
    // it.
    switch (rt.value_or(effects::RunTime::Normal)) {
        case effects::RunTime::Early: return "early";
        case effects::RunTime::Normal: return "normal";
        case effects::RunTime::Late: return "late";
    }
    // Reached only for a value outside the three enumerators; the "?" then fails the string
    // comparison instead of leaving the function without a result.
    return "?";
}

// Every identifier of the range is registered with its run time, type words and further
// settings as recorded in tests/fixtures/effects/M-settings-3959-6582.txt, and has a handler
// unless the record says it has none.
TEST(Handlers3959Definitions, EveryIdentifierRegisteredWithItsSettings) {
    // The lookups below need the registered handlers, so registration has to come before the first
    // findEffectHandler.
    registerEffectsOnce();
    std::ifstream in(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "effects" / "M-settings-3959-6582.txt");
    ASSERT_TRUE(in.good());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w = test::splitWords(line);
        // The words are read by position: identifier at 0, run time at 2, comma-separated types at
        // 3, and settings from 4 on. A shorter line would be indexed past its end, so it stops the
        // test here.
        ASSERT_GE(w.size(), 4u) << line;
        SCOPED_TRACE(line);
        const effects::EffectHandlerDef* def = effects::findEffectHandler(std::stoi(w[0]));
        // This has to be an ASSERT because def is dereferenced below; one missing definition ends
        // the whole test.
        ASSERT_NE(def, nullptr);
        ++count;
        EXPECT_STREQ(runTimeWord(def->runTime), w[2].c_str());
        std::vector<std::string> types;
        std::stringstream typeWords(w[3]);
        // Types are compared as a vector, so their order in the record matters as well as their
        // names.
        for (std::string t; std::getline(typeWords, t, ',');) types.push_back(t);
        EXPECT_EQ(def->type, types);
        // Everything starts as "not set". A line that omits a setting therefore demands that the
        // definition lacks it too, and an unrecorded extra setting fails just like a missing one.
        bool damage = false, grouped = false, charges = false, none = false;
        std::optional<std::string> prefix, attr, display;
        for (std::size_t i = 4; i < w.size(); ++i) {
            const std::string& s = w[i];
            // Each word must match one branch, or it is reported as unknown. For the display name,
            // substr skips the nine characters up to and including the opening quote, and the
            // length of size minus 10 drops the closing one: display="Web" has 13 characters and
            // yields the 3 of Web. The pair "|" and "none" is consumed together by the extra ++i.
            if (s == "damage") damage = true;
            else if (s == "grouped") grouped = true;
            else if (s == "charges") charges = true;
            else if (s == "runtime=late") continue;  // a fact of the definition; the run time stays
            else if (s.starts_with("prefix=")) prefix = s.substr(7);
            else if (s.starts_with("attr=")) attr = s.substr(5);
            else if (s.starts_with("display=\"")) display = s.substr(9, s.size() - 10);
            else if (s == "|" && i + 1 < w.size() && w[i + 1] == "none") none = true, ++i;
            else ADD_FAILURE() << "unknown setting " << s;
        }
        EXPECT_EQ(def->dealsDamage, damage);
        EXPECT_EQ(def->grouped, grouped);
        EXPECT_EQ(def->hasCharges, charges);
        EXPECT_EQ(def->prefix, prefix);
        EXPECT_EQ(def->attr, attr);
        EXPECT_EQ(def->displayName, display);
        // A definition may exist without a function behind it; only lines marked "| none" are
        // allowed to have an empty handler.
        EXPECT_EQ(static_cast<bool>(def->handler), !none);
    }
    // The loop alone would pass on a shortened or empty record, so the number of lines checked is
    // pinned. It has to change together with the record file.
    EXPECT_EQ(count, 910);
}

// The lines of the range written in C++ are exactly those this folder's handlers attach to;
// a new C++ line without its function would silently do nothing.
TEST(Handlers3959Definitions, FunctionLinesAreTheAttachedHandlers) {
    std::set<int> functionLines;
    // This reads the table directly, without looking anything up among the registered handlers, so
    // no registration call is needed here.
    for (const effects::EffectLine& line : effects::builtinEffectTable().lines)
        if (line.id >= 3959 && line.id <= 6582 && line.handler == effects::HandlerKind::Function)
            functionLines.insert(line.id);
    // The sets must be equal, so the list needs an edit both when a table line becomes a C++
    // function and when one stops being so.
    const std::set<int> attached = {4928, 5275, 6184, 6185, 6186, 6187, 6188,
                                    6197, 6216, 6434, 6437, 6470, 6477, 6513};
    EXPECT_EQ(functionLines, attached);
}

// ------------------------------------------------------------------ adaptive armor hardener

void expectResonances(const Resonances& have, const Resonances& want) {
    // The index order is EM, thermal, kinetic, explosive, as in armorResonances below. The
    // tolerance can be this tight because the adapted values are rounded to three decimals.
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(have[t], want[t], 1e-12) << "damage type " << t;
}

TEST(AdaptiveArmorHardener, SettlesToTheAverageOfTheRepeatingCycle) {
    struct Case {
        const char* name;
        Resonances damageTaken;  // pattern amount x the ship's armor resonance
        Resonances want;
    };
    const Resonances start{0.85, 0.85, 0.85, 0.85};
    // The expected values keep the starting sum of 4 x 0.85 = 3.4. With one hurting type the other
    // three rise to 1.0 and leave 3.4 - 3 = 0.4 for it; with two, each gets (3.4 - 2) / 2 = 0.7.
    // In the even case 0.85 shifted by 0.06 gives 0.91 or 0.79, and averaging these with 0.85
    // gives 0.88 and 0.82. Without damage the tie order decides: thermal comes last and takes the
    // whole reduction, as a single hurting type would.
    const Case cases[] = {
        {"even pattern on even resonances alternates between two states", {12.5, 12.5, 12.5, 12.5},
         {0.88, 0.82, 0.82, 0.88}},
        {"even pattern on uneven resonances repeats three states from the third",
         {25 * 0.5, 25 * 0.45, 25 * 0.4, 25 * 0.3}, {0.715, 0.805, 0.88, 1.0}},
        {"one hurting type takes all the resistance at once", {50, 0, 0, 0}, {0.4, 1.0, 1.0, 1.0}},
        {"no damage: equal damage keeps EM, explosive, kinetic, thermal", {0, 0, 0, 0}, {1.0, 0.4, 1.0, 1.0}},
        {"two hurting types share it", {0, 25, 25, 0}, {1.0, 0.7, 0.7, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectResonances(adaptArmorResonances(c.damageTaken, start, 0.06), c.want);
    }
}

TEST(AdaptiveArmorHardener, KeepsTheSumOfTheResonances) {
    const Resonances start{0.85, 0.85, 0.85, 0.85};
    // The patterns cover rising amounts, one dominant type and one type that does not hurt at all.
    for (const Resonances& damage : {Resonances{10, 20, 30, 40}, Resonances{40, 1, 7, 3}, Resonances{5, 5, 0, 9}}) {
        Resonances r = adaptArmorResonances(damage, start, 0.06);
        double sum = r[0] + r[1] + r[2] + r[3];
        // Rounding moves each of the four averages by at most 0.0005, so together they can miss
        // 3.4 by up to 0.002.
        EXPECT_NEAR(sum, 3.4, 0.002);  // each average is rounded to three decimals
        for (double v : r) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
}

// ------------------------------------------------------------------ fits on the fixture

enum Hull {
    // Type identifiers of the hulls in the fixture database. The enum is unscoped so that its
    // values pass directly as the int newFit takes. The plain frigate is the baseline of the cases
    // below: armor resonances of 0.5 for every type, a maximum velocity of 400 and radar as its
    // strongest sensor.
    kFrigate = 9001,
    kSanctuary = 9002,  // refuses offensive modifiers
    kHermit = 9003,     // refuses assistance
    kStubborn = 9004,   // half resistance to webs, neutralizers and jammers
    kSplit = 9005,      // armor resonances 0.5, 0.45, 0.4, 0.3
    kTied = 9006,       // radar and ladar strength equal
    kRaven = 9007,      // rapid heavy launcher bonus
};

// One game database for the whole suite; every test builds its own fits.
class Handlers3959 : public test::FixtureSuite {
protected:
    // GoogleTest runs this pair once around the whole suite, so the database is already open when
    // a test body calls db::getItem.
    static void SetUpTestSuite() { openSuite("handlers3959.json"); }
    static void TearDownTestSuite() { closeSuite(); }

    static std::shared_ptr<Fit> newFit(int hullID) {
        auto fit = Fit::create(db::getItem(hullID), "target");
        fit->ID = 1;
        return fit;
    }
    // Sets the state before the module joins a fit; the caller still has to add it, either as the
    // fit's own or as projected.
    static std::shared_ptr<Module> module(int typeID, FittingModuleState state = FittingModuleState::ACTIVE) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(state);
        return m;
    }
    // Builds a module aimed at the target from the given distance. An empty range means that no
    // distance was given, and the cases below expect the same full strength for it as at optimal.
    // The caller adds the module with addProjectedModule, not addModule, which would make it part
    // of the target's own fit.
    static std::shared_ptr<Module> projected(int typeID, std::optional<double> range,
                                             FittingModuleState state = FittingModuleState::ACTIVE) {
        auto m = module(typeID, state);
        m->projectionRange = range;
        return m;
    }
    static double shipAttr(Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }
    // Takes the attribute interface shared by ship and module, so the same reading serves both.
    // The order must stay the one adaptArmorResonances works in, since the results are compared
    // index by index.
    static Resonances armorResonances(const ItemAttrShortcut& item) {
        return {item.getModifiedItemAttr("armorEmDamageResonance"), item.getModifiedItemAttr("armorThermalDamageResonance"),
                item.getModifiedItemAttr("armorKineticDamageResonance"),
                item.getModifiedItemAttr("armorExplosiveDamageResonance")};
    }

};

// ---- adaptive armor hardener on a ship

TEST_F(Handlers3959, AdaptiveHardenerAdaptsToTheFitsPattern) {
    struct Case {
        const char* name;
        int hull;
        std::function<void(Module&)> choose;
        Resonances module;  // the module's adapted resonances
    };
    // The first two cases expect the same results as the direct simulation above, whose inputs
    // were 25 x 0.5 for this frigate and 25 times the uneven resonances for the split hull. The
    // third shows that a pattern set on the module replaces the fit's: with EM alone, EM drops to
    // 0.4.
    const Case cases[] = {
        {"default uniform pattern", kFrigate, [](Module&) {}, {0.88, 0.82, 0.82, 0.88}},
        {"uneven ship resonances", kSplit, [](Module&) {}, {0.715, 0.805, 0.88, 1.0}},
        {"a pattern of its own", kFrigate,
         [](Module& m) { m.rahPatternOverride = Module::RahPatternOverride{false, DamagePattern::oneType("em")}; },
         {0.4, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        // Read before any calculation, so these are the hull's resonances without the hardener.
        Resonances shipBefore = armorResonances(*fit->ship());
        auto hardener = module(9101);
        c.choose(*hardener);
        fit->addModule(hardener);
        fit->calculateModifiedAttributes();
        // The adapted values are written back to the module's own attributes, where they replace
        // its 0.85.
        expectResonances(armorResonances(*hardener), c.module);
        Resonances ship = armorResonances(*fit->ship());
        // A single hardener multiplies the ship at full strength: 0.5 x 0.88 = 0.44 for EM on the
        // frigate.
        for (int t = 0; t < 4; ++t) EXPECT_NEAR(ship[t], shipBefore[t] * c.module[t], 1e-12);
    }
}

TEST_F(Handlers3959, AdaptiveHardenerDisabledKeepsItsOwnResonances) {
    auto fit = newFit(kFrigate);
    auto hardener = module(9101);
    // The true flag switches the adaptation off, so no pattern is needed and the pointer can stay
    // null.
    hardener->rahPatternOverride = Module::RahPatternOverride{true, nullptr};
    fit->addModule(hardener);
    fit->calculateModifiedAttributes();
    expectResonances(armorResonances(*hardener), {0.85, 0.85, 0.85, 0.85});
    // Disabled adaptation still leaves a working hardener: its unadapted 0.85 reaches the ship,
    // 0.5 x 0.85 = 0.425.
    expectResonances(armorResonances(*fit->ship()), {0.425, 0.425, 0.425, 0.425});
}

// The second hardener adapts to the ship as the first left it; both factors are penalised
// against each other in the preMul group.
TEST_F(Handlers3959, SecondAdaptiveHardenerReadsTheShipAfterTheFirst) {
    auto fit = newFit(kFrigate);
    auto first = module(9101), second = module(9101);
    fit->addModule(first);
    fit->addModule(second);
    fit->calculateModifiedAttributes();

    const Resonances a{0.88, 0.82, 0.82, 0.88};
    Resonances damage;
    // What the second hardener should see: the uniform 25 per type, the hull's 0.5 and the first
    // hardener's factor, so 25 x 0.5 x 0.88 = 11 for EM and 10.25 for thermal.
    for (int t = 0; t < 4; ++t) damage[t] = 25 * 0.5 * a[t];
    // The expected value comes from the simulation itself, so this test checks which input the
    // second hardener is given; the simulation's own results are pinned in the tests above.
    const Resonances b = adaptArmorResonances(damage, {0.85, 0.85, 0.85, 0.85}, 0.06);
    expectResonances(armorResonances(*first), a);
    expectResonances(armorResonances(*second), b);
    // Stacking penalty of the second strongest factor in a group, about 0.869.
    const double penalty = std::exp(-1.0 / 7.1289);
    Resonances ship = armorResonances(*fit->ship());
    for (int t = 0; t < 4; ++t) {
        // Neither factor is above 1, so the smaller one is the stronger; it applies in full and
        // only the distance of the other from 1 is reduced. A weak factor of 0.88 becomes 1 - 0.12
        // x 0.869, about 0.896. The choice is made per damage type, since either hardener may be
        // the stronger one.
        double strong = std::min(a[t], b[t]), weak = std::max(a[t], b[t]);
        EXPECT_NEAR(ship[t], 0.5 * strong * (1 + (weak - 1) * penalty), 1e-12) << t;
    }
}

TEST_F(Handlers3959, AdaptiveHardenerOnlyWhileActive) {
    auto fit = newFit(kFrigate);
    auto hardener = module(9101, FittingModuleState::ONLINE);
    fit->addModule(hardener);
    fit->calculateModifiedAttributes();
    expectResonances(armorResonances(*hardener), {0.85, 0.85, 0.85, 0.85});
    // Unlike the disabled hardener, which still gives the ship 0.425, one that is merely online
    // leaves the hull's 0.5 untouched.
    expectResonances(armorResonances(*fit->ship()), {0.5, 0.5, 0.5, 0.5});
}

// ---- ancillary armor repairer

TEST_F(Handlers3959, AncillaryArmorRepairerTriplesWithNanitePaste) {
    struct Case {
        const char* name;
        std::optional<int> charge;
        double rate;  // hit points per second in each armor figure
    };
    // The repairer restores 100 points in a cycle of 4 seconds, 25 per second; nanite paste
    // triples the amount and leaves the cycle alone, giving 75.
    const Case cases[] = {
        {"nanite repair paste", 9201, 100.0 * 3 / 4},
        {"another charge", 9202, 100.0 / 4},
        {"no charge", std::nullopt, 100.0 / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kFrigate);
        auto repairer = module(9102);
        if (c.charge) repairer->setCharge(db::getItem(*c.charge));
        // Another charge and no charge expect the same rate, so a charge that failed to load would
        // go unnoticed without this check.
        ASSERT_EQ(repairer->chargeItem() != nullptr, c.charge.has_value());
        fit->addModule(repairer);
        fit->calculateModifiedAttributes();
        // The repairer does not spool up, so the figures before and at full spool equal the plain
        // one. A figure that was never written reads as -1 and fails.
        for (const char* figure : {"armorRepair", "armorRepairPreSpool", "armorRepairFullSpool"})
            EXPECT_DOUBLE_EQ(fit->extraAttributes().get(figure).value_or(-1), c.rate) << figure;
    }
}

// ---- projected effects: modifications

// The webifier (a table line) and its guards: the range factor halves it at optimal plus one
// falloff, immunity stops it, resistance weakens it.
TEST_F(Handlers3959, WebifierByRangeImmunityAndResistance) {
    struct Case {
        const char* name;
        int hull;
        std::optional<double> range;
        double maxVelocity;
    };
    // At full strength the webifier halves the hull's 400 to 200. Its optimal is 10000 and its
    // falloff 5000: at 15000 half of the 50 % slowdown remains, giving 300, and past 10000 + 3 x
    // 5000 = 25000 nothing does. Half resistance on the target gives the same 300 without any
    // distance.
    const Case cases[] = {
        {"no distance", kFrigate, std::nullopt, 200.0},
        {"at optimal", kFrigate, 10000.0, 200.0},
        {"at optimal plus one falloff: half strength", kFrigate, 15000.0, 300.0},
        {"beyond optimal plus three falloffs", kFrigate, 25001.0, 400.0},
        {"onto a ship refusing offensive modifiers", kSanctuary, 0.0, 400.0},
        {"onto a ship with half resistance", kStubborn, 0.0, 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        fit->addProjectedModule(projected(9109, c.range));
        fit->calculateModifiedAttributes();
        EXPECT_NEAR(shipAttr(*fit, "maxVelocity"), c.maxVelocity, 1e-9);
    }
}

// ---- projected effects: remote repairs

TEST_F(Handlers3959, RemoteRepairsRecordedOnTheTargetsLists) {
    using Entries = std::vector<RepairEntry>;
    struct Case {
        const char* name;
        int hull;
        int repairer;
        std::optional<double> range;
        // Each entry is the amount repaired, then the cycle time. The underscore keeps the hull
        // list apart from the ship type above.
        Entries armor, shield, hull_;
    };
    // Half strength at 10000 and none past 18000 put the optimal at 6000 and the falloff at 4000.
    // An empty list and a zero entry are different results: a repairer out of range is still
    // recorded, with amount 0, while a refused one or one without a cycle time leaves no entry.
    const Case cases[] = {
        {"armor repairer fills the three armor lists", kFrigate, 9103, std::nullopt, {{200, 5}}, {}, {}},
        {"at optimal plus one falloff: half", kFrigate, 9103, 10000.0, {{100, 5}}, {}, {}},
        {"beyond optimal plus three falloffs: a repair of 0", kFrigate, 9103, 18001.0, {{0, 5}}, {}, {}},
        {"a ship immune to offensive modifiers is still repaired", kSanctuary, 9103, 0.0, {{200, 5}}, {}, {}},
        {"a ship refusing assistance is not", kHermit, 9103, 0.0, {}, {}, {}},
        {"shield booster", kFrigate, 9104, 0.0, {}, {{150, 5}}, {}},
        {"hull repairer", kFrigate, 9105, 0.0, {}, {}, {{100, 5}}},
        {"a repairer without a cycle time records nothing", kFrigate, 9116, 0.0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        fit->addProjectedModule(projected(c.repairer, c.range));
        fit->calculateModifiedAttributes();
        // The repairer does not spool up, so all three armor lists must hold the same entries.
        EXPECT_EQ(fit->_armorRr, c.armor);
        EXPECT_EQ(fit->_armorRrPreSpool, c.armor);
        EXPECT_EQ(fit->_armorRrFullSpool, c.armor);
        EXPECT_EQ(fit->_shieldRr, c.shield);
        EXPECT_EQ(fit->_hullRr, c.hull_);
    }
}

TEST_F(Handlers3959, RemoteRepairerInItsOwnFitRecordsNothing) {
    auto fit = newFit(kFrigate);
    // Added as the fit's own module, the repairer runs outside the projected context and must not
    // repair the ship that carries it.
    fit->addModule(module(9103));
    fit->calculateModifiedAttributes();
    EXPECT_TRUE(fit->_armorRr.empty());
}

// ---- projected effects: capacitor

struct Drain {
    // The part of a recorded drain that the cases compare: the cycle time in milliseconds and the
    // amount, positive when the target loses capacitor and negative when it gains some.
    double cycleTime;
    double amount;
};

std::vector<Drain> drainsOf(const Fit& fit) {
    std::vector<Drain> out;
    for (const CapacitorDrain& d : fit.drains()) {
        // No source in these tests has a clip, so the third field is checked here once instead of
        // in every case.
        EXPECT_EQ(d.clipSize, 0.0);
        out.push_back({d.cycleTime, d.amount});
    }
    return out;
}

TEST_F(Handlers3959, CapacitorTransfersNeutralizersAndNosferatu) {
    struct Case {
        const char* name;
        int hull;
        std::function<void(Fit&)> project;
        std::vector<Drain> drains;
    };
    // The returned function captures by value because it runs after this call has ended, when
    // references to the parameters would dangle. The module is created only when the function
    // runs, on the fit of its own case.
    auto mod = [](int typeID, std::optional<double> range, FittingModuleState state = FittingModuleState::ACTIVE) {
        return [=](Fit& fit) { fit.addProjectedModule(projected(typeID, range, state)); };
    };
    // The transmitter has a hard limit: full at 10000, nothing at 10001. The neutralizer fades
    // with falloff instead and is dropped past three falloffs, unlike the remote repairers, which
    // then record a 0. Its drain also reaches the hull that stops the webifier. The nosferatu
    // transfers 20 at full strength, so falloff at 15000 and half resistance each leave 10. The
    // doomsday weapon ignores distance but not resistance.
    const Case cases[] = {
        {"transmitter feeds the capacitor", kFrigate, mod(9106, std::nullopt), {{5000, -300}}},
        {"transmitter at its range", kFrigate, mod(9106, 10000.0), {{5000, -300}}},
        {"transmitter beyond its range", kFrigate, mod(9106, 10001.0), {}},
        {"transmitter onto a ship refusing assistance", kHermit, mod(9106, 0.0), {}},
        {"neutralizer", kFrigate, mod(9107, 0.0), {{10000, 100}}},
        {"neutralizer at optimal plus one falloff", kFrigate, mod(9107, 15000.0), {{10000, 50}}},
        {"neutralizer beyond optimal plus three falloffs: dropped", kFrigate, mod(9107, 25001.0), {}},
        {"neutralizer only online", kFrigate, mod(9107, 0.0, FittingModuleState::ONLINE), {}},
        {"neutralizer overheated", kFrigate, mod(9107, 0.0, FittingModuleState::OVERHEATED), {{10000, 100}}},
        {"neutralizer against half resistance", kStubborn, mod(9107, 0.0), {{10000, 50}}},
        {"neutralizer onto a ship refusing offensive modifiers still drains", kSanctuary, mod(9107, 0.0),
         {{10000, 100}}},
        {"neutralizer without a cycle time", kFrigate, mod(9115, 0.0), {}},
        {"structure neutralizer", kFrigate, mod(9113, 0.0), {{10000, 100}}},
        {"structure neutralizer only online", kFrigate, mod(9113, 0.0, FittingModuleState::ONLINE), {}},
        {"nosferatu", kFrigate, mod(9108, 15000.0), {{5000, 10}}},
        {"nosferatu against half resistance", kStubborn, mod(9108, 0.0), {{5000, 10}}},
        {"doomsday neutralizer at any distance", kFrigate, mod(9111, 200000.0), {{20000, 1000}}},
        {"doomsday neutralizer against half resistance", kStubborn, mod(9111, 1.0), {{20000, 500}}},
        {"neutralizer drones drain once per launched drone", kFrigate,
         [](Fit& fit) {
             // Two launched drones give two entries of 10, not one of 20; the fighter squadron
             // below is the opposite, with 9 x 20 = 180 in a single entry.
             auto drones = std::make_shared<Drone>(db::getItem(9301));
             drones->amount = 2;
             drones->amountActive = 2;
             fit.addProjectedDrone(drones);
         },
         {{6000, 10}, {6000, 10}}},
        {"fighter neutralizer: the whole squadron in one recording", kFrigate,
         [](Fit& fit) { fit.addProjectedFighter(std::make_shared<Fighter>(db::getItem(9401))); },
         {{5000, 9 * 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        c.project(*fit);
        fit->calculateModifiedAttributes();
        std::vector<Drain> have = drainsOf(*fit);
        // Stops before the loop, which would otherwise index past the end of the shorter list.
        ASSERT_EQ(have.size(), c.drains.size());
        for (std::size_t i = 0; i < have.size(); ++i) {
            EXPECT_DOUBLE_EQ(have[i].cycleTime, c.drains[i].cycleTime);
            EXPECT_NEAR(have[i].amount, c.drains[i].amount, 1e-9);
        }
    }
}

// The neutralizers act only from an active or overheated module or from a drone stack, also
// when called for a module that the fit would not run in that state.
TEST_F(Handlers3959, NeutralizersNeedAnActiveSource) {
    struct Case {
        const char* name;
        int effectID;
        int typeID;
        FittingModuleState state;
        std::size_t drains;
    };
    // The same module gives one drain or none depending on its state alone, so the check has to
    // sit in the handler itself.
    const Case cases[] = {
        {"neutralizer online", 6187, 9107, FittingModuleState::ONLINE, 0},
        {"neutralizer offline", 6187, 9107, FittingModuleState::OFFLINE, 0},
        {"neutralizer active", 6187, 9107, FittingModuleState::ACTIVE, 1},
        {"structure neutralizer online", 6216, 9113, FittingModuleState::ONLINE, 0},
        {"structure neutralizer overheated", 6216, 9113, FittingModuleState::OVERHEATED, 1},
        {"doomsday neutralizer online", 6477, 9111, FittingModuleState::ONLINE, 0},
        {"doomsday neutralizer active", 6477, 9111, FittingModuleState::ACTIVE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(kFrigate);
        // The calculation runs first, on a fit with nothing projected, so that any drain counted
        // afterwards comes from the direct handler call.
        fit->calculateModifiedAttributes();
        auto neutralizer = module(c.typeID, c.state);
        const effects::EffectHandlerDef* def = effects::findEffectHandler(c.effectID);
        ASSERT_NE(def, nullptr);
        // Called directly with the projected context and distance 0; the module is never added to
        // the fit, which would otherwise decide by its state whether to run the effect.
        def->handler(*fit, *neutralizer, context::kProjectedModule, 0.0, effects::EffectOptions{});
        EXPECT_EQ(fit->drains().size(), c.drains);
    }
    // A drone stack counts as active whatever it is doing.
    auto fit = newFit(kFrigate);
    fit->calculateModifiedAttributes();
    auto drones = std::make_shared<Drone>(db::getItem(9301));
    // The handler that serves the neutralizer modules also serves drones. Neither a state nor a
    // number of launched drones is set here, and one drain is still expected.
    effects::findEffectHandler(6187)->handler(*fit, *drones, context::kProjectedDrone, std::nullopt,
                                              effects::EffectOptions{});
    EXPECT_EQ(fit->drains().size(), 1u);
}

// In its own fit the nosferatu counts its transfer as capacitor gained and drains nobody.
TEST_F(Handlers3959, NosferatuInItsOwnFitForcesItsCapacitorNeed) {
    auto fit = newFit(kFrigate);
    auto nos = module(9108);
    fit->addModule(nos);
    fit->calculateModifiedAttributes();
    // A negative need is capacitor gained per cycle: the full transfer of 20, with no range or
    // resistance applied.
    EXPECT_DOUBLE_EQ(nos->getModifiedItemAttr("capacitorNeed"), -20.0);
    EXPECT_TRUE(fit->drains().empty());
}

// ---- projected effects: jamming

TEST_F(Handlers3959, JammersRecordTheirStrengthAgainstTheTargetsSensors) {
    struct Case {
        const char* name;
        int hull;
        std::function<void(Fit&)> project;
        std::vector<double> strengths;
    };
    auto mod = [](int typeID, std::optional<double> range) {
        return [=](Fit& fit) { fit.addProjectedModule(projected(typeID, range)); };
    };
    // Half strength at 30000 and none past 50000 put the optimal at 20000 and the falloff at
    // 10000. Out of range the jammer is still recorded, with strength 0, whereas a hull refusing
    // offensive modifiers gets no entry at all. The fighter case multiplies 6 fighters by a
    // strength of 2 and halves the 12 for its distance.
    const Case cases[] = {
        {"the strength against the strongest sensor (radar)", kFrigate, mod(9110, 0.0), {4}},
        {"at optimal plus one falloff: half", kFrigate, mod(9110, 30000.0), {2}},
        {"beyond optimal plus three falloffs: recorded as 0", kFrigate, mod(9110, 50001.0), {0}},
        {"against half resistance", kStubborn, mod(9110, 0.0), {2}},
        {"tied sensors read the multispectral strength the jammer lacks", kTied, mod(9110, 0.0), {0}},
        {"onto a ship refusing offensive modifiers", kSanctuary, mod(9110, 0.0), {}},
        {"doomsday jammer at any distance", kFrigate, mod(9112, 300000.0), {10}},
        {"fighter jammer: the squadron's strength", kFrigate,
         [](Fit& fit) {
             auto squadron = std::make_shared<Fighter>(db::getItem(9402));
             // The distance has to be set before the calculation, which is when the effect reads
             // it.
             squadron->projectionRange = 15000.0;
             fit.addProjectedFighter(squadron);
         },
         {6 * 2 * 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = newFit(c.hull);
        c.project(*fit);
        fit->calculateModifiedAttributes();
        const std::vector<double>& have = fit->projectedEcm();
        ASSERT_EQ(have.size(), c.strengths.size());
        for (std::size_t i = 0; i < have.size(); ++i) EXPECT_NEAR(have[i], c.strengths[i], 1e-9);
    }
}

// ---- hull bonus

// The rapid heavy launcher bonus of the hull: 5 % per level of "Caldari Battleship", here at
// level 4, unpenalised; nothing at level 0.
TEST_F(Handlers3959, HullBonusScalesWithTheHullSkillLevel) {
    // Level 0 shows that the bonus is multiplied by the skill level and is not a flat one of the
    // hull.
    for (int level : {4, 0}) {
        SCOPED_TRACE("Caldari Battleship " + std::to_string(level));
        auto pilot = std::make_shared<Character>("Pilot", 0);
        // The level is set before the pilot joins the fit and before the calculation that applies
        // it.
        pilot->getSkill("Caldari Battleship").setLevel(level);
        auto fit = newFit(kRaven);
        fit->setCharacter(pilot);
        // Online is enough: the hull bonus reaches the launcher without it being active.
        auto launcher = module(9114, FittingModuleState::ONLINE);
        fit->addModule(launcher);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(launcher->getModifiedItemAttr("speed"), 10000.0 * (1 + 0.05 * level));
    }
}

}  // namespace
}  // namespace morvast
