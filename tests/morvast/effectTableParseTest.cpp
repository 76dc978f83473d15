// The effect table: the built-in tables parse and hold every definition with its settings;
// faults in a table are reported with their line.
#include "effectTableFakeEnv.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace effect_table_test;

// Splits on one character with getline, which keeps an empty part between two separators but
// yields none after a trailing one: "a,,b" gives three parts, "a," gives one, and an empty string
// gives an empty vector.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

TEST(EffectTableBuiltin, EveryEmbeddedLineParses) {
    ASSERT_FALSE(embeddedTableSources().empty());
    // A table fault is caught here so that the failure shows the table's file and line beside the
    // message.
    try {
        const EffectTable& table = builtinEffectTable();
        // This is a lower bound, so lines can be added to the tables; 679 is also the number of
        // fixture rows that the next test checks.
        EXPECT_GE(table.lines.size(), 679u);
    } catch (const TableError& e) {
        ADD_FAILURE() << "table fault at " << e.file << " line " << e.line << ": " << e.what();
    }
}

// Every definition of the custom effects and identifiers 4 to 3900, with the run time, type
// words, further settings and kind of handler its row gives.
TEST(EffectTableBuiltin, HoldsEveryDefinitionWithItsSettings) {
    // A row has six tab-separated columns: identifier, name, run time, type words split by commas,
    // settings split by semicolons, and kind of handler. A "-" stands for an empty list of types
    // or settings.
    std::ifstream in(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "effects" / "definitions-0000-3900.tsv");
    ASSERT_TRUE(in) << "fixture missing";
    const EffectTable& table = builtinEffectTable();
    std::string row;
    int checked = 0;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#') continue;
        auto f = split(row, '\t');
        // Stops the test before f is indexed. split drops an empty last column, so a row that ends
        // in a tab would arrive here with five parts.
        ASSERT_EQ(f.size(), 6u) << row;
        int id = std::stoi(f[0]);
        SCOPED_TRACE("effect " + f[0]);
        const EffectLine* line = table.find(id);
        // This has to be an ASSERT, because the checks below dereference the pointer.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->name, f[1]);
        EXPECT_EQ(runTimeName(line->runTime), f[2]);
        std::vector<std::string> types = f[3] == "-" ? std::vector<std::string>{} : split(f[3], ',');
        EXPECT_EQ(line->types, types);
        // Starts from the defaults of a line that sets nothing, then lays the row's settings over
        // them. Comparing the six fields therefore also catches a setting that the table has and
        // the row lacks. For "damage;prefix=abc", dealsDamage becomes true, prefix becomes "abc",
        // and the other four keep their defaults.
        EffectLine expected;
        if (f[4] != "-") {
            for (const auto& s : split(f[4], ';')) {
                if (s == "damage") expected.dealsDamage = true;
                else if (s == "grouped") expected.grouped = true;
                else if (s == "charges") expected.hasCharges = true;
                else if (s.rfind("attr=", 0) == 0) expected.attr = s.substr(5);
                else if (s.rfind("prefix=", 0) == 0) expected.prefix = s.substr(7);
                else if (s.rfind("displayName=", 0) == 0) expected.displayName = s.substr(12);
                else ADD_FAILURE() << "unknown setting in fixture: " << s;
            }
        }
        EXPECT_EQ(line->dealsDamage, expected.dealsDamage);
        EXPECT_EQ(line->grouped, expected.grouped);
        EXPECT_EQ(line->hasCharges, expected.hasCharges);
        EXPECT_EQ(line->attr, expected.attr);
        EXPECT_EQ(line->prefix, expected.prefix);
        EXPECT_EQ(line->displayName, expected.displayName);
        // A word other than "fn" and "none" counts as Operations, and such a line must then hold
        // at least one operation.
        HandlerKind kind = f[5] == "fn" ? HandlerKind::Function : f[5] == "none" ? HandlerKind::None : HandlerKind::Operations;
        EXPECT_EQ(line->handler, kind);
        if (kind == HandlerKind::Operations) {
            EXPECT_GT(line->opCount, 0u);
        }

        // The definition is made from the line in a further step that could lose a setting, so its
        // fields are compared with the row again.
        EffectHandlerDef def = definitionOf(*line);
        EXPECT_EQ(def.effectID, id);
        EXPECT_EQ(def.runTime, line->runTime);
        EXPECT_EQ(def.type, types);
        EXPECT_EQ(def.dealsDamage, expected.dealsDamage);
        EXPECT_EQ(def.displayName, expected.displayName);
        ++checked;
    }
    // Without this count an empty or shortened fixture would pass, as the loop would simply have
    // fewer rows to check.
    EXPECT_EQ(checked, 679);
}

TEST(EffectTableBuiltin, DefinitionsCarryHandlersByKind) {
    const EffectTable& table = builtinEffectTable();
    int runs = 0;
    auto defs = tableDefinitions(table, [&](Fit&, EffectCarrier&, EffectContext, std::optional<double>,
                                            const EffectOptions&, const EnvUser&) { ++runs; });
    ASSERT_EQ(defs.size(), table.lines.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE("effect " + std::to_string(table.lines[i].id));
        // A function line has a handler from the start, even with no function attached; the None
        // kind leaves it empty. Index i pairs a definition with its line, so both vectors must
        // keep the same order.
        EXPECT_EQ(static_cast<bool>(defs[i].handler), table.lines[i].handler != HandlerKind::None);
    }
}

// Each fault names the line it is on (counted in the file, continuation lines included).
TEST(EffectTableParse, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        int line;
        // Part of the error text, searched for in what(), so the wording around it is free to
        // change.
        const char* message;
    };
    const Case cases[] = {
        {"4 a normal passive | ship boost x by carrier.y\n5 b normal passive | shp boost x by 1", 2, "shp"},
        {"4 a sometimes passive | ship boost x by 1", 1, "unknown run time"},
        {"4 a normal pasive | ship boost x by 1", 1, "unknown type word 'pasive'"},
        {"4 a normal passive shiny | ship boost x by 1", 1, "unknown setting 'shiny'"},
        {"4 a normal passive | ship bost x by 1", 1, "unknown operation 'bost'"},
        {"4 a normal passive | ship boost x by carrier.y stak", 1, "unknown modifier 'stak'"},
        {"4 a normal passive | ship boost x by carrier.y stack(postMull)", 1, "unknown penalty group"},
        {"4 a normal passive | ship boost x by carrier.y stackUnless(skil)", 1, "unknown context word 'skil'"},
        {"4 a normal passive | ship boost x by carrer.y", 1, "unknown word 'carrer'"},
        {"4 a normal passive | ship boost x by levl", 1, "unknown word 'levl'"},
        {"4 a normal passive | modules(neds \"X\") boost x by 1", 1, "neds"},
        {"4 a normal passive | modules(needs \"X) boost x by 1", 1, "closing quote"},
        {"4 a normal passive | ship boost x y by 1", 1, "expected \"by\""},
        {"4 a normal passive | ship force x by 1", 1, "expected \"to\""},
        {"4 a normal passive | ship increase x by 1 stack", 1, "only boost and multiply stack"},
        {"4 a normal passive | ship boost x by 1 post", 1, "pre and post go with increase"},
        {"4 a normal passive |", 1, "without handler"},
        {"4 a normal passive | when", 1, "expected a value"},
        {"4 a normal passive | ship boost x by carrier.$attr", 1, "$attr on a line without attr="},
        {"# c\n\n4 a normal passive \\\n | ship boost x by 1\n5 a normal passive | as 6", 5, "no such effect"},
        {"4 a normal passive | ship boost x by 1\n4 b normal passive | none", 2, "defined twice"},
        {"4 a normal passive | ship boost x by 1 ; reload 1 2", 1, "after the operation"},
        {"4 a normal passive | repair armour, 1, 2", 1, "unknown repair list"},
        {"4 a normal passive | ship boost x by 1 unless(ship)", 1, "unless follows stack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Parsing has to throw; reaching the statement after it means that a faulty text was
            // accepted.
            parseText(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const TableError& e) {
            EXPECT_EQ(e.file, "test.tbl");
            EXPECT_EQ(e.line, c.line);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(EffectTableParse, SettingsCommentsContinuationsAndSeveralAttributes) {
    // The adjacent literals join into six physical lines: the comment is 1, effect 6431 is on 2,
    // effect 2735 spans 3 and 4, 6163 is on 5 and 3035 is on 6.
    EffectTable t = parseText(
        "# a comment\n"
        "6431 fighterAbilityMissiles normal active damage charges prefix=fighterAbilityMissiles "
        "display=\"Missile # Attack\" | none  # trailing comment\n"
        "2735 boosterArmorHpPenalty late boosterSideEffect attr=boosterArmorHPPenalty display=\"Armor Capacity\" \\\n"
        "   | ship boost armorHP by carrier.$attr\n"
        "6163 x normal - runtime=late | fn\n"
        "3035 y normal overheat | carrier boost a, b,c by carrier.z\n");
    ASSERT_EQ(t.lines.size(), 4u);
    const EffectLine* fighter = t.find(6431);
    ASSERT_NE(fighter, nullptr);
    EXPECT_TRUE(fighter->dealsDamage);
    EXPECT_TRUE(fighter->hasCharges);
    EXPECT_EQ(fighter->prefix, "fighterAbilityMissiles");
    // A "#" inside quotes belongs to the text, while the one after the handler starts a comment.
    EXPECT_EQ(fighter->displayName, "Missile # Attack");
    EXPECT_EQ(fighter->handler, HandlerKind::None);

    const EffectLine* side = t.find(2735);
    ASSERT_NE(side, nullptr);
    // A continued definition is numbered by the line it starts on.
    EXPECT_EQ(side->lineNo, 3);
    EXPECT_TRUE(side->classMethod);
    ASSERT_EQ(side->opCount, 1u);
    // The operation stores the attribute it writes, armorHP. The one named by attr= is where the
    // value is read from, through $attr.
    EXPECT_EQ(t.operations(*side)[0].attr, attrKey("armorHP"));

    const EffectLine* late = t.find(6163);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->types.empty());
    EXPECT_TRUE(late->setsLowercaseRuntimeLate);
    // The setting runtime=late raises a flag of its own and leaves the run time given in the third
    // column as it was.
    EXPECT_EQ(late->runTime, RunTime::Normal);
    EXPECT_EQ(late->handler, HandlerKind::Function);

    const EffectLine* three = t.find(3035);
    ASSERT_NE(three, nullptr);
    // A list of attributes becomes one operation for each name, in written order, whatever the
    // spacing around the commas.
    ASSERT_EQ(three->opCount, 3u);
    EXPECT_EQ(attrName(t.operations(*three)[0].attr), "a");
    EXPECT_EQ(attrName(t.operations(*three)[2].attr), "c");
}

TEST(EffectTableParse, NamesArePooledAndResolvedOncePerLoad) {
    EffectTable t = parseText(
        "1 a normal passive | modules(needs \"Gunnery\" or group \"Gunnery\") boost x by 1 lvl \"Gunnery\"\n"
        "2 b normal passive | drones(needs \"Gunnery\") boost x by 1\n");
    // "Gunnery" is written four times, three times as a skill and once as a group, and the uses of
    // one kind share an entry.
    ASSERT_EQ(t.names.size(), 2u);  // the skill and the group of the same name
    // The first lookup serves skills and the second groups. nameIsGroup runs parallel to names and
    // tells which of the two an entry goes through, so the same text ends up with 3300 as a skill
    // and 74 as a group.
    t.resolveNames([](std::string_view n) { return n == "Gunnery" ? std::optional<int>(3300) : std::nullopt; },
                   [](std::string_view) { return std::optional<int>(74); });
    for (std::size_t i = 0; i < t.names.size(); ++i) EXPECT_EQ(t.names[i].id, t.nameIsGroup[i] ? 74 : 3300);
}

TEST(EffectTableParse, ContextWords) {
    const std::string_view words[] = {"projected", "module"};
    EXPECT_EQ(contextMask(words), CtxProjected | CtxModule);
    EXPECT_EQ(contextWordBit("moduleCharge"), CtxModuleCharge);
    // An unknown word gives no bit instead of throwing, and an empty list gives an empty mask.
    EXPECT_EQ(contextWordBit("modul"), 0);
    EXPECT_EQ(contextMask({}), 0);
}

}  // namespace
