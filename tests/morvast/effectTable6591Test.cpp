// The effect table of identifiers 6591 to 12790 (effects-6591.tbl): the file parses on its own,
// holds exactly the definitions of that range with their settings, and its lines that guard,
// divide or read defaults behave as the game's handlers do.
#include "effectTableFakeEnv.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace effect_table_test;

// Compared with each embedded source's file name in ownSource and with the file of each in-range
// line of the built-in table, so it must equal the embedded name exactly.
constexpr std::string_view kFile = "effects-6591.tbl";
// Both ends belong to the range: the last check below skips only identifiers under kFirst or above
// kLast.
constexpr int kFirst = 6591;
constexpr int kLast = 12790;

// Cuts at each separator and keeps empty parts in the middle, but yields none after a final
// separator: "a,,b" gives three parts, "a," gives one, and an empty string gives an empty list. An
// empty types column therefore means no type words, and a row whose last column is empty comes out
// one part short.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// One definition as the fixture gives it.
struct Expected {
    // Identifier by which the parsed table is searched; the fixture's row order also gives the
    // order expected in the table file.
    int id = 0;
    std::string name;
    std::string runTime;
    std::vector<std::string> types;
    // Empty where the row holds "-"; the only word the test accepts here is "damage".
    std::vector<std::string> settings;
    std::string handler;  // ops, fn or none
    std::uint32_t ops = 0;
};

// Reads one definition per tab-separated row and keeps the row order, which the range test relies
// on. A file that can't be opened gives an empty list rather than an error, because the first
// getline fails; the fixed count in the settings test is what catches that.
std::vector<Expected> loadFixture() {
    std::ifstream in(std::string(ALTRIX_TEST_FIXTURES) + "/effects/N-settings-6591-12790.txt");
    std::vector<Expected> out;
    std::string row;
    while (std::getline(in, row)) {
        // Blank rows and # remarks are passed over before the split, so they need not have seven
        // columns.
        if (row.empty() || row[0] == '#') continue;
        auto f = split(row, '\t');
        // The columns are identifier, name, run time, types, settings, handler and operation
        // count. A row with a missing or extra tab stops the load here instead of shifting values
        // into the wrong fields.
        if (f.size() != 7) throw std::runtime_error("bad fixture row: " + row);
        Expected e;
        e.id = std::stoi(f[0]);
        e.name = f[1];
        e.runTime = f[2];
        e.types = split(f[3], ',');
        // A lone "-" marks a row without settings; were it split like the rest, the test would
        // report it as an unknown setting.
        if (f[4] != "-") e.settings = split(f[4], ' ');
        e.handler = f[5];
        e.ops = static_cast<std::uint32_t>(std::stoul(f[6]));
        out.push_back(std::move(e));
    }
    return out;
}

// Returns null when no embedded source has the name. The loop binds by reference so that the
// address handed back is that of the listed element and not of a copy that ends with the loop.
const TableSource* ownSource() {
    for (const TableSource& s : embeddedTableSources())
        if (s.file == kFile) return &s;
    return nullptr;
}

// Hands the parser a span of one source, so that no other table file takes part in the result. A
// missing source throws std::runtime_error, which the TableError handlers in the tests don't
// catch.
EffectTable parseOwn() {
    const TableSource* source = ownSource();
    if (!source) throw std::runtime_error("effects-6591.tbl is not embedded");
    return parseEffectTable(std::span<const TableSource>(source, 1));
}

TEST(EffectTable6591, ParsesOnItsOwn) {
    // Ends the test before parseOwn would throw for a missing source.
    ASSERT_NE(ownSource(), nullptr);
    // A parse fault is caught to report the file and line it carries, which point to the table row
    // at fault.
    try {
        EffectTable table = parseOwn();
        EXPECT_EQ(table.lines.size(), loadFixture().size());
    } catch (const TableError& e) {
        ADD_FAILURE() << "table fault at " << e.file << " line " << e.line << ": " << e.what();
    }
}

// Every definition of the range, with the name, run time, type words, further settings, kind
// of handler and number of operations its row gives.
TEST(EffectTable6591, HoldsEveryDefinitionWithItsSettings) {
    const std::vector<Expected> fixture = loadFixture();
    // Guards the loop below: with an empty or shortened fixture it would check little or nothing
    // and still pass.
    ASSERT_EQ(fixture.size(), 752u);
    const EffectTable table = parseOwn();
    for (const Expected& e : fixture) {
        SCOPED_TRACE("effect " + std::to_string(e.id));
        const EffectLine* line = table.find(e.id);
        // A fatal check, since line is dereferenced next; the first missing identifier ends the
        // whole test, not just this row.
        ASSERT_NE(line, nullptr);
        // The name field holds no blanks; the one game name with a blank is written without it.
        std::string name = e.name;
        std::erase(name, ' ');
        EXPECT_EQ(line->name, name);
        EXPECT_EQ(runTimeName(line->runTime), e.runTime);
        EXPECT_EQ(line->types, e.types);
        bool damage = false;
        // A setting word the test doesn't know counts as a failure, so a new word in the fixture
        // can't pass unchecked.
        for (const std::string& s : e.settings) {
            if (s == "damage") damage = true;
            else ADD_FAILURE() << "unknown setting in fixture: " << s;
        }
        EXPECT_EQ(line->dealsDamage, damage);
        // The fixture has no words for these settings, so each line of the range must leave the
        // flags off and the optional values empty.
        EXPECT_FALSE(line->grouped);
        EXPECT_FALSE(line->hasCharges);
        EXPECT_FALSE(line->classMethod);
        EXPECT_FALSE(line->setsLowercaseRuntimeLate);
        EXPECT_EQ(line->prefix, std::nullopt);
        EXPECT_EQ(line->displayName, std::nullopt);
        EXPECT_EQ(line->attr, std::nullopt);
        // Words other than fn and none select Operations; ops is the word the fixture uses for it.
        HandlerKind kind = e.handler == "fn"     ? HandlerKind::Function
                           : e.handler == "none" ? HandlerKind::None
                                                 : HandlerKind::Operations;
        EXPECT_EQ(line->handler, kind);
        EXPECT_EQ(line->opCount, e.ops);

        // Checks that the definition made from the line still carries the identifier, type words
        // and damage flag that were checked on the line itself.
        EffectHandlerDef def = definitionOf(*line);
        EXPECT_EQ(def.effectID, e.id);
        EXPECT_EQ(def.type, e.types);
        EXPECT_EQ(def.dealsDamage, damage);
    }
}

// The file holds the range and nothing else, in rising order, and no other table file defines
// an identifier of the range.
TEST(EffectTable6591, HoldsExactlyTheRange) {
    std::vector<int> expected;
    for (const Expected& e : loadFixture()) expected.push_back(e.id);

    const EffectTable own = parseOwn();
    std::vector<int> inFile;
    for (const EffectLine& line : own.lines) inFile.push_back(line.id);
    // Comparing whole vectors checks contents, order and duplicates at once: a repeated or
    // misplaced identifier differs from the fixture just as a missing one does.
    EXPECT_EQ(inFile, expected);
    for (int id : inFile) {
        EXPECT_GE(id, kFirst);
        EXPECT_LE(id, kLast);
    }

    try {
        const EffectTable& all = builtinEffectTable();
        std::vector<int> inRange;
        for (const EffectLine& line : all.lines) {
            if (line.id < kFirst || line.id > kLast) continue;
            inRange.push_back(line.id);
            // Shows which identifier another file defines; such a line also adds an entry to
            // inRange, so the comparison after the loop fails too.
            EXPECT_EQ(line.file, kFile) << "effect " << line.id;
        }
        // Sorting makes the order in which the files were joined irrelevant. As the sorted list
        // must equal the fixture's, the fixture has to be in rising order itself, and through the
        // earlier comparison so does the table file.
        std::sort(inRange.begin(), inRange.end());
        EXPECT_EQ(inRange, expected);
    } catch (const TableError& e) {
        ADD_FAILURE() << "table fault at " << e.file << " line " << e.line << ": " << e.what();
    }
}

// Lines that guard, divide, read with a default or scale by levels, run against a fake fit.
struct RunCase {
    // Shown together with the identifier in the trace of a failing case.
    const char* what;
    int id;
    // Fills a fresh environment; whatever it leaves alone keeps FakeEnv's defaults, such as level
    // 0, no range and absent attributes.
    std::function<void(FakeEnv&)> setUp;
    // The complete log in the order of the writes, spelled as describeOp spells it. An empty list
    // demands that the line writes nothing.
    std::vector<std::string> log;
};

// Adds a module that requires the named skills on its item part. The reference points into the
// environment's list, so a further module may invalidate it.
FakeMember& module(FakeEnv& env, const char* label, std::initializer_list<const char*> skills) {
    FakeMember& m = env.add(ListKind::Modules, label);
    for (const char* s : skills) m.item.skills.insert(s);
    return m;
}

// Runs each line from the parsed table against its own environment and compares the whole log, so
// an unwanted extra write fails as surely as a missing one.
TEST(EffectTable6591, LinesRunAsTheHandlersDo) {
    const RunCase cases[] = {
        {"microwarpdrive: boost from speed factor x boost factor / mass after its own addition", 6730,
         [](FakeEnv& env) {
             env.ctx = CtxModule;
             env.carrier = {{"massAddition", 500}, {"speedFactor", 500}, {"speedBoostFactor", 1500},
                            {"signatureRadiusBonus", 500}};
             // The fake only logs the mass increase and doesn't raise this value, so 1500 is the
             // mass with the 500 already in it: 500 x 1500 / 1500 gives the boost of 500.
             env.ship = {{"mass", 1500}};
         },
         {"ship increase mass 500", "ship boost maxVelocity 500 stack=postMul",
          "ship boost signatureRadius 500 stack=default"}},
        {"microwarpdrive on a ship of mass 0: no speed boost", 6730,
         [](FakeEnv& env) {
             env.ctx = CtxModule;
             env.carrier = {{"speedFactor", 500}, {"speedBoostFactor", 1500}, {"signatureRadiusBonus", 500}};
             // Dividing by this mass is impossible, so the speed row is still written but without
             // a value, logged as none. The absent massAddition reads as 0, and the signature row
             // is unaffected.
             env.ship = {{"mass", 0}};
         },
         {"ship increase mass 0", "ship boost maxVelocity none stack=postMul",
          "ship boost signatureRadius 500 stack=default"}},
        {"afterburner: the same without the signature row", 6731,
         [](FakeEnv& env) {
             env.ctx = CtxModule;
             // The speed boost is 100 x 3000 / 6000 = 50. The signature bonus is supplied to show
             // that this line leaves it unused.
             env.carrier = {{"massAddition", 0}, {"speedFactor", 100}, {"speedBoostFactor", 3000},
                            {"signatureRadiusBonus", 500}};
             env.ship = {{"mass", 6000}};
         },
         {"ship increase mass 0", "ship boost maxVelocity 50 stack=postMul"}},
        {"mode divisor 4 multiplies by 0.25, unpenalised", 6800,
         [](FakeEnv& env) { env.carrier = {{"modeEwarResistancePostDiv", 4}}; },
         {"ship multiply weaponDisruptionResistance 0.25", "ship multiply sensorDampenerResistance 0.25"}},
        {"mode divisor 0 changes nothing", 6800,
         [](FakeEnv& env) { env.carrier = {{"modeEwarResistancePostDiv", 0}}; },
         {"ship multiply weaponDisruptionResistance none", "ship multiply sensorDampenerResistance none"}},
        {"mode damage divisor reaches only the named turrets, penalised in postDiv", 6796,
         [](FakeEnv& env) {
             // Dividing by 0.5 becomes multiplying by 1 / 0.5 = 2. The projectile module is there
             // to stay out of the log.
             env.carrier = {{"modeDamageBonusPostDiv", 0.5}};
             module(env, "hybrid", {"Small Hybrid Turret"});
             module(env, "projectile", {"Small Projectile Turret"});
         },
         {"hybrid multiply damageMultiplier 2 stack=postDiv"}},
        {"structure hitpoint multiplier absent reads 0", 7008, [](FakeEnv&) {},
         {"ship multiply shieldCapacity 0", "ship multiply armorHP 0"}},
        {"structure hitpoint added: 0 when absent", 6920, [](FakeEnv&) {}, {"ship increase hp 0"}},
        {"nirvana set factor 0 counts as 1", 8013,
         [](FakeEnv& env) {
             env.carrier = {{"ImplantSetNirvana", 0}};
             // Only this implant has the required skill; the other one must not appear in the log.
             env.add(ListKind::Implants, "set").item.skills.insert("Cybernetics");
             env.add(ListKind::Implants, "other");
         },
         {"set multiply shieldHpBonus 1"}},
        {"stasis web drone acts up to its optimal range", 6690,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxDrone;
             // Equal to maxRange, so still within reach; the next case uses 10001 and expects no
             // write.
             env.range = 10000;
             env.carrier = {{"maxRange", 10000}, {"speedFactor", -60}};
         },
         {"ship boost maxVelocity -60 stack=default"}},
        {"stasis web drone one metre beyond its optimal range", 6690,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxDrone;
             env.range = 10001;
             env.carrier = {{"maxRange", 10000}, {"speedFactor", -60}};
         },
         {}},
        {"stasis web drone without a range", 6690,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxDrone;
             // Neither a range nor maxRange is set, and the line then acts at full strength
             // instead of not at all.
             env.carrier = {{"speedFactor", -60}};
         },
         {"ship boost maxVelocity -60 stack=default"}},
        {"stasis web drone on its own fit", 6690,
         [](FakeEnv& env) {
             // Without the projected bit the drone's line leaves its own ship alone, though every
             // value it needs is present.
             env.ctx = CtxDrone;
             env.carrier = {{"maxRange", 10000}, {"speedFactor", -60}};
         },
         {}},
        {"stasis web drone against a ship that refuses offensive modifiers", 6690,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxDrone;
             env.carrier = {{"maxRange", 10000}, {"speedFactor", -60}};
             env.ship = {{"disallowOffensiveModifiers", 1}};
         },
         {}},
        {"structure webifier in falloff: half strength", 6682,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxModule;
             // The distance is one falloff beyond the optimal range, (15000 - 10000) / 5000 = 1,
             // where half the strength remains: -50 becomes -25.
             env.range = 15000;
             env.carrier = {{"maxRange", 10000}, {"falloffEffectiveness", 5000}, {"speedFactor", -50}};
         },
         {"ship boost maxVelocity -25 stack=default"}},
        {"structure painter against a ship that refuses offensive modifiers", 6683,
         [](FakeEnv& env) {
             env.ctx = CtxProjected | CtxModule;
             env.carrier = {{"maxRange", 10000}, {"signatureRadiusBonus", 30}};
             env.ship = {{"disallowOffensiveModifiers", 1}};
         },
         {}},
        {"reconfiguration skill lowers the consumption of the modules needing it", 8306,
         [](FakeEnv& env) {
             env.ctx = CtxSkill;
             env.level = 5;
             // The line matches modules by this identifier and not by a skill name, so the module
             // needing 3381 is left out. The bonus is scaled by level and negated: 10 x 5 gives
             // -50.
             env.skillID = 3380;
             env.carrier = {{"consumptionQuantityBonus", 10}};
             env.add(ListKind::Modules, "core").item.skillIDs.insert(3380);
             env.add(ListKind::Modules, "other").item.skillIDs.insert(3381);
         },
         {"core increase consumptionQuantity -50"}},
        {"shared skill effect from an implant applies once", 7071,
         [](FakeEnv& env) {
             env.ctx = CtxImplant;
             // Set on purpose although the context is an implant: the expected 3 shows that the
             // level is left out, while the next case, run from a skill, gives 3 x 4 = 12.
             env.level = 5;
             env.carrier = {{"damageMultiplierBonus", 3}};
             module(env, "entropic", {"Small Precursor Weapon"});
         },
         {"entropic boost damageMultiplier 3"}},
        {"shared skill effect from a skill scales by its level", 7071,
         [](FakeEnv& env) {
             env.ctx = CtxSkill;
             env.level = 4;
             env.carrier = {{"damageMultiplierBonus", 3}};
             module(env, "entropic", {"Small Precursor Weapon"});
         },
         {"entropic boost damageMultiplier 12"}},
        {"structure doomsday skill passes its skill to the store", 6679,
         [](FakeEnv& env) {
             env.ctx = CtxSkill;
             // The level stays at 0 and the logged value is still -5, so this line doesn't scale
             // the bonus itself; it names the skill in the operation instead.
             env.carrier = {{"durationBonus", -5}};
             env.add(ListKind::Modules, "doomsday").item.group = "Structure Doomsday Weapon";
         },
         {"doomsday boost duration -5 skill=Structure Doomsday Operation"}},
        {"warfare charge scales the first three buff values of its module", 6737,
         [](FakeEnv& env) {
             env.ctx = CtxModuleCharge;
             // The fourth multiplier is given to show that it isn't used. The factors are read
             // from the charge, while the writes go to the carrier's store.
             env.charge = {{"warfareBuff1Multiplier", 1.1}, {"warfareBuff2Multiplier", 1.2},
                           {"warfareBuff3Multiplier", 1.3}, {"warfareBuff4Multiplier", 1.4}};
         },
         {"carrier multiply warfareBuff1Value 1.1", "carrier multiply warfareBuff2Value 1.2",
          "carrier multiply warfareBuff3Value 1.3"}},
        {"warp scrambler script forces the activation block of its module", 7026,
         [](FakeEnv& env) {
             env.ctx = CtxModuleCharge;
             env.charge = {{"warpScrambleRangeBonus", 20}, {"activationBlockedStrenght", 1}};
         },
         {"carrier boost maxRange 20", "carrier force activationBlockedStrenght 1"}},
        {"precursor weapon sets its fallback reload time", 6995, [](FakeEnv&) {}, {"reload 1000"}},
        {"interdiction nullifier pre-assigns the bubble immunity", 8117,
         [](FakeEnv& env) { env.carrier = {{"warpBubbleImmuneBonus", 1}}; },
         {"ship preassign warpBubbleImmune 1"}},
    };
    const EffectTable table = parseOwn();
    for (const RunCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (effect " + std::to_string(c.id) + ")");
        FakeEnv env;
        c.setUp(env);
        run(table, c.id, env);
        // A non-fatal check, so one failing case doesn't hide the results of the later ones.
        EXPECT_EQ(env.log, c.log);
    }
}

}  // namespace
