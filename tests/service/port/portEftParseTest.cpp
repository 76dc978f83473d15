/*
 * Feeds EFT text to the reader and checks both what it builds and what it reports. The first three
 * tests check the line matchers alone, with no game data; the tests on the fixture mostly split a
 * text into lines, run the whole parse against the game data and compare racks, bays, cargo and
 * mutations with type IDs. Nearly every parse goes through a fixture helper that clears the shared
 * notes first, so note checks speak of the latest parse. The notes matter as much as the fit:
 * input that is left out or refused is expected to be told there, not dropped in silence.
 */
#include "service/port/eftParse.h"

#include "morvast/gamedata.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"

#include <gtest/gtest.h>

namespace altrix::service::port::eft {
namespace {

using morvast::FittingSlot;
// The readers' bounds as figures, not as the readers' own constants: a changed bound fails here.
constexpr std::int64_t kLargestCount = 1'000'000'000;
constexpr std::size_t kMostLines = 10'000;

// The ship type ends at the first comma and the fit name at the last closing bracket, so "[Rifter,
// a]b]" gives "a]b" and further commas stay in the name. Text after that bracket is ignored. The
// ship type needs its inner white space reduced to single plain spaces, no-break spaces included,
// or it would not match a type name; the fit name only loses the spaces at its ends. An empty fit
// name is accepted, an empty ship type is not.
TEST(PortEftLines, Header) {
    struct Case {
        const char* line;
        // No value means that the line must be refused as a header.
        std::optional<std::pair<std::string, std::string>> parts;
    };
    const Case cases[] = {
        {"[Rifter, Tackle]", std::pair{"Rifter", "Tackle"}},
        {"[Rifter,Tackle]", std::pair{"Rifter", "Tackle"}},
        {"[ Rifter ,   Tackle  ] trailing text", std::pair{"Rifter", "Tackle"}},
        {"[Rifter, Tackle, fast, cheap]", std::pair{"Rifter", "Tackle, fast, cheap"}},
        {"[Rifter, Tackle [v2] (alt)]", std::pair{"Rifter", "Tackle [v2] (alt)"}},
        {"[Rifter, a]b]", std::pair{"Rifter", "a]b"}},
        // The ship type as the game spells it; the fit name as written.
        {"[\tRifter\xc2\xa0 , Tackle\xc2\xa0 two]", std::pair{"Rifter", "Tackle\xc2\xa0 two"}},
        {"[Caldari\t \xc2\xa0Shuttle, x]", std::pair{"Caldari Shuttle", "x"}},
        {"[Rifter, ]", std::pair{"Rifter", ""}},
        {"[Rifter,]", std::pair{"Rifter", ""}},  // the fit then gets the new-fit name
        {"[, Tackle]", std::nullopt},
        {"[Rifter Tackle]", std::nullopt},
        {"Rifter, Tackle]", std::nullopt},
        {"[Rifter, Tackle", std::nullopt},
    };
    for (const auto& c : cases) {
        auto h = parseHeader(c.line);
        // Stops the test at the first disagreement, because the checks below dereference the
        // expected parts whenever a header was read.
        ASSERT_EQ(h.has_value(), c.parts.has_value()) << c.line;
        if (h) {
            EXPECT_EQ(h->shipType, c.parts->first) << c.line;
            EXPECT_EQ(h->fitName, c.parts->second) << c.line;
        }
    }
}

// The parts of a module line come in a fixed order: name, charge after a comma, offline marker,
// mutation number. That is why "[1] /offline" is refused while "/offline [12]" is read. The marker
// counts in all lower or all upper case, not as "/Offline", and needs no space before it. A second
// comma, or a comma with nothing after it, refuses the whole line instead of giving a partial
// match.
TEST(PortEftLines, ModuleLines) {
    struct Case {
        const char* line;
        bool matches;
        std::string name;
        std::optional<std::string> charge;
        bool offline;
        // The mutation number as text without leading zeros, so "[007]" gives "7". Mutation blocks
        // are keyed the same way, which lets a reference find its block however either was padded.
        std::optional<std::string> ref;
    };
    const Case cases[] = {
        {"Damage Control II", true, "Damage Control II", std::nullopt, false, std::nullopt},
        {"200mm AutoCannon II, EMP S", true, "200mm AutoCannon II", "EMP S", false, std::nullopt},
        {"200mm AutoCannon II,EMP S", true, "200mm AutoCannon II", "EMP S", false, std::nullopt},
        {"200mm AutoCannon II, EMP S /offline", true, "200mm AutoCannon II", "EMP S", true, std::nullopt},
        {"Stasis Webifier II, EMP S /offline [12]", true, "Stasis Webifier II", "EMP S", true, "12"},
        {"Stasis Webifier II /OFFLINE", true, "Stasis Webifier II", std::nullopt, true, std::nullopt},
        {"Stasis Webifier II/offline", true, "Stasis Webifier II", std::nullopt, true, std::nullopt},
        {"Stasis Webifier II [007]", true, "Stasis Webifier II", std::nullopt, false, "7"},
        {"Stasis Webifier II /Offline", false, "", std::nullopt, false, std::nullopt},
        {"Stasis Webifier II / offline", false, "", std::nullopt, false, std::nullopt},
        {"Stasis Webifier II [1] /offline", false, "", std::nullopt, false, std::nullopt},
        {"Stasis Webifier II [x]", false, "", std::nullopt, false, std::nullopt},
        {"Foo , Bar", true, "Foo ", "Bar", false, std::nullopt},
        {"Foo, Bar, Baz", false, "", std::nullopt, false, std::nullopt},
        {"Foo,", false, "", std::nullopt, false, std::nullopt},
        {"/offline", false, "", std::nullopt, false, std::nullopt},
        {"Foo]", false, "", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = matchModuleLine(c.line);
        ASSERT_EQ(m.has_value(), c.matches) << c.line;
        // A line that is rightly refused has no parts to compare.
        if (!m) continue;
        EXPECT_EQ(m->name, c.name) << c.line;
        EXPECT_EQ(m->chargeName, c.charge) << c.line;
        EXPECT_EQ(m->offline, c.offline) << c.line;
        EXPECT_EQ(m->mutationRef, c.ref) << c.line;
    }
}

// The count is taken from the last " x" followed by digits, so "Odd x5 Name x3" is three of "Odd
// x5 Name". Exactly one space is used up as the separator: with two spaces the name keeps one at
// its end. A count too long for the integer type gives the largest count and still matches, and
// zero matches too, so a caller has to expect an amount of 0. A comma in the name refuses the
// line.
TEST(PortEftLines, MultiItemLines) {
    struct Case {
        const char* line;
        bool matches;
        std::string name;
        std::int64_t amount;
        std::optional<std::string> ref;
    };
    const Case cases[] = {
        {"Hobgoblin II x5", true, "Hobgoblin II", 5, std::nullopt},
        {"Hobgoblin II  x5", true, "Hobgoblin II ", 5, std::nullopt},
        {"Hobgoblin II x5 [2]", true, "Hobgoblin II", 5, "2"},
        {"Hobgoblin II x5[2]", true, "Hobgoblin II", 5, "2"},
        {"Hobgoblin II x0", true, "Hobgoblin II", 0, std::nullopt},
        {"Tritanium x99999999999999999999999", true, "Tritanium", kLargestCount, std::nullopt},
        {"Odd x5 Name x3", true, "Odd x5 Name", 3, std::nullopt},
        {"Hobgoblin II x", false, "", 0, std::nullopt},
        {"Hobgoblin IIx5", false, "", 0, std::nullopt},
        {"Hobgoblin II x5 [", false, "", 0, std::nullopt},
        {"Hobgoblin II x-5", false, "", 0, std::nullopt},
        {"Hob, goblin x5", false, "", 0, std::nullopt},
        {" x5", false, "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = matchMultiItemLine(c.line);
        ASSERT_EQ(m.has_value(), c.matches) << c.line;
        if (!m) continue;
        EXPECT_EQ(m->name, c.name) << c.line;
        EXPECT_EQ(m->amount, c.amount) << c.line;
        EXPECT_EQ(m->mutationRef, c.ref) << c.line;
    }
    // A placeholder is any non-empty text in brackets, whatever its wording, with nothing after
    // the closing bracket.
    EXPECT_TRUE(isPlaceholderLine("[Empty Low slot]"));
    EXPECT_TRUE(isPlaceholderLine("[x]"));
    EXPECT_FALSE(isPlaceholderLine("[]"));
    EXPECT_FALSE(isPlaceholderLine("[Empty Low slot] x"));
}

// Fixture for the tests that need type records: it joins splitting, parsing and note keeping, so
// that each test states only its text and the expected fit.
class PortEftParse : public test::PortGameDataTest {
protected:
    static std::vector<std::string> linesOf(std::string_view text) { return splitLines(text); }

    // Starts with fresh notes, so a test that parses several texts sees only the notes of the last
    // one.
    std::optional<ParsedEft> parse(std::string_view text) {
        auto lines = linesOf(text);
        notes = ImportNotes{};
        return parseEft(lines, notes);
    }

    // Turns a rack into type IDs, with no value for an empty position, so that gaps can be
    // compared as well. A rack missing from the map and a rack without positions both give an
    // empty list; a test that must tell them apart has to look at the map itself.
    static std::vector<std::optional<int>> rackIDs(const AbstractFit& fit, FittingSlot slot) {
        std::vector<std::optional<int>> ids;
        auto it = fit.racks.find(slot);
        if (it == fit.racks.end()) return ids;
        for (const auto& m : it->second) ids.push_back(m ? std::optional<int>(m->item->ID) : std::nullopt);
        return ids;
    }

    // Holds the notes of the latest parse; read it before parsing again.
    ImportNotes notes;
};

TEST_F(PortEftParse, MutationBlocksAreTakenOut) {
    auto lines = linesOf(
        "Stasis Webifier II [1]\n"
        "\n"
        "[1] Stasis Webifier II\n"
        "  Unstable Stasis Webifier Mutaplasmid\n"
        "  cpu 20.0\n"
        "[2] Stasis Webifier II\n"
        "  Unstable Stasis Webifier Mutaplasmid\n"
        "  cpu 21.0\n"
        "\n"
        "[1] Stasis Webifier II\n"
        "  Unstable Stasis Webifier Mutaplasmid\n"
        "  cpu 22.0\n"
        "[3] No Such Base\n"
        "[04]\n");
    // The blocks are indented as they would be in a written fit, and the extraction is called here
    // directly on trimmed lines.
    for (auto& l : lines) l = std::string(trim(l));
    auto mutations = importGetMutationData(lines);
    // The extraction edits the list in place: all block lines go, while the blank lines around
    // them stay, since blank lines separate the sections of a fit.
    EXPECT_EQ(lines, (std::vector<std::string>{"Stasis Webifier II [1]", "", ""}));
    // Five numbered blocks and one bare marker share four keys, because [1] occurs twice and
    // "[04]" is stored as "4".
    ASSERT_EQ(mutations.size(), 4u);
    EXPECT_EQ(mutations.at("1").values.at(50), 22.0);  // the later block of the same number
    EXPECT_EQ(mutations.at("2").values.at(50), 21.0);  // a block right after another
    // A block whose base item is unknown, or which is only a marker, still has an entry, with a
    // null base item. Code that looks up a block must check for that before using it.
    EXPECT_EQ(mutations.at("3").baseItem, nullptr);
    EXPECT_EQ(mutations.at("4").baseItem, nullptr);
}

// A mutation block is its first line and at most the mutaplasmid and attribute lines after it:
// the fit's own lines after a block, or after a marker "[n]" alone, stay in their section and
// place, and a block the fit does not use is told.
TEST_F(PortEftParse, LinesAfterAMutationBlockStayInTheFit) {
    // Three lines, the count that the expected notes quote for this block.
    const std::string block = "[1] Stasis Webifier II\nUnstable Stasis Webifier Mutaplasmid\ncpu 25\n";
    const std::optional<int> dc = 2048, web = 527, scram = 448;
    const struct {
        const char* name;
        std::string body;
        // Expected racks by position. A block line wrongly kept would show up as an extra
        // position, and a fit line wrongly swallowed as a missing one.
        std::vector<std::optional<int>> low, med;
        std::size_t stacks;  // drone and cargo stacks
        bool mutated;        // the web
        // The complete list in order, so an unexpected extra note fails the case as well as a
        // missing one.
        std::vector<std::string> notes;
    } cases[] = {
        {"a block inside a rack", "Stasis Webifier II [1]\n" + block + "Warp Scrambler II\n\nDamage Control II\n",
         {dc}, {web, scram}, 0, true, {}},
        {"a block between racks", "Damage Control II\n" + block + "Stasis Webifier II [1]\nWarp Scrambler II\n",
         {dc}, {web, scram}, 0, true, {}},
        {"a block of two lines",
         "Stasis Webifier II [1]\n[1] Stasis Webifier II\nUnstable Stasis Webifier Mutaplasmid\nWarp Scrambler II\n",
         {}, {web, scram}, 0, true, {}},
        {"a marker alone", "[1]\nDamage Control II\n\nStasis Webifier II\nWarp Scrambler II\n", {dc}, {web, scram}, 0,
         false, {"Mutation block \"[1]\" (1 line): no line of the fit refers to [1]; left out"}},
        {"a marker alone before a drone and cargo", "Damage Control II\n[2]\nHobgoblin II x2\nTritanium x5\n", {dc}, {},
         2, false, {"Mutation block \"[2]\" (1 line): no line of the fit refers to [2]; left out"}},
        {"a marker alone, referred to", "Stasis Webifier II [1]\n[1]\nWarp Scrambler II\n", {}, {web, scram}, 0, false,
         {"\"Stasis Webifier II [1]\": mutation block [1] names no mutaplasmid the game data knows; the plain item is "
          "used"}},
        {"a block no line refers to", "Damage Control II\n" + block + "Stasis Webifier II\n", {dc}, {web}, 0, false,
         {"Mutation block \"[1] Stasis Webifier II\" (3 lines): no line of the fit refers to [1]; left out"}},
        {"a block replaced by a later one",
         "Stasis Webifier II [1]\n[1] Warp Scrambler II\nfalloff 2\n" + block + "Warp Scrambler II\n", {},
         {web, scram}, 0, true,
         {"Mutation block \"[1] Warp Scrambler II\" (2 lines): a later block [1] replaces it; left out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse("[Rifter, Blocks]\n" + c.body);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::LOW), c.low);
        EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::MED), c.med);
        EXPECT_EQ(parsed->fit.drones.size() + parsed->fit.cargo.size(), c.stacks);
        bool mutated = false;
        // Empty rack positions are null, hence the check before the mutation is read.
        for (const auto& [slot, rack] : parsed->fit.racks)
            for (const auto& module : rack) mutated = mutated || (module && module->mutation);
        EXPECT_EQ(mutated, c.mutated);
        EXPECT_EQ(notes.list(), c.notes);
    }
}

TEST_F(PortEftParse, HeaderProblemsGiveNoFit) {
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("\n \n"));
    EXPECT_FALSE(parse("[Rifter Tackle]\nDamage Control II"));
    EXPECT_FALSE(parse("[No Such Ship, x]\nDamage Control II"));
    EXPECT_FALSE(parse("[Damage Control II, x]\n"));  // not a hull
    // Tells of the last parse above, where the name is a known item but no hull.
    EXPECT_FALSE(notes.empty());

    // A structure is accepted as a hull like a ship, and its service module gets a rack of its
    // own.
    auto structure = parse("[Astrahus, Market]\n\nStandup Market Hub I");
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->hullItem->ID, 35832);
    EXPECT_EQ(rackIDs(structure->fit, FittingSlot::SERVICE), (std::vector<std::optional<int>>{35892}));
}

TEST_F(PortEftParse, RacksKeepTheirPositions) {
    auto parsed = parse(
        "  [Rifter, Tackle, fast]  \n"
        "[Empty Low slot]\n"
        "Damage Control II\n"
        "[Empty Low slot]\n"
        "[Empty Low slot]\n"
        "\n"
        "[Empty Med slot]\n"
        "[Empty Med slot]\n"
        "\n"
        "200mm AutoCannon II, EMP S\n"
        "No Such Gun\n"
        "200mm AutoCannon II, No Such Ammo /offline\n"
        "200mm AutoCannon II, Tritanium\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.fitName, "Tackle, fast");
    const auto& fit = parsed->fit;
    // Empty positions before a module are kept and those after the last module are cut: four lines
    // give two positions. A rack of placeholders alone therefore ends up empty, as the next check
    // shows.
    EXPECT_EQ(rackIDs(fit, FittingSlot::LOW), (std::vector<std::optional<int>>{std::nullopt, 2048}));
    EXPECT_EQ(rackIDs(fit, FittingSlot::MED), (std::vector<std::optional<int>>{}));
    // The unknown gun leaves a gap at index 1 instead of closing it, so the guns after it keep the
    // places they had in the text.
    EXPECT_EQ(rackIDs(fit, FittingSlot::HIGH), (std::vector<std::optional<int>>{2889, std::nullopt, 2889, 2889}));
    const auto& high = fit.racks.at(FittingSlot::HIGH);
    EXPECT_EQ(high[0]->charge->ID, 185);
    EXPECT_FALSE(high[0]->offline);
    // Unknown ammunition costs only the charge: the gun stays, and its offline marker is still
    // read.
    EXPECT_EQ(high[2]->charge, nullptr);
    EXPECT_TRUE(high[2]->offline);
    EXPECT_EQ(high[3]->charge, nullptr);  // not a charge
    // The unknown gun and the unknown ammunition are told in the notes.
    const auto text = notes.text();
    EXPECT_NE(text.find("No Such Gun"), std::string::npos) << text;
    EXPECT_NE(text.find("No Such Ammo"), std::string::npos) << text;
}

TEST_F(PortEftParse, MixedRackSendsModulesToTheirOwnRacks) {
    auto parsed = parse(
        "[Rifter, Mixed]\n"
        "Damage Control II\n"
        "[Empty Low slot]\n"
        "Warp Scrambler II\n"
        "Small Projectile Burst Aerator I\n");
    ASSERT_TRUE(parsed);
    // Once a section mixes slots, its line positions no longer count: the scrambler was the third
    // line after the low-slot lines began, yet it comes first in its own rack.
    EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::LOW), (std::vector<std::optional<int>>{2048}));
    EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::MED), (std::vector<std::optional<int>>{448}));
    EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::RIG), (std::vector<std::optional<int>>{31668}));
}

TEST_F(PortEftParse, BaysAndHoldsAreSortedOut) {
    auto parsed = parse(
        "[Vexor, Drones]\n"
        "Drone Damage Amplifier II\n"
        "\n"
        "Hobgoblin II x5\n"
        "Hobgoblin II x3\n"
        "Ogre II x2\n"
        "\n"
        "Templar I x9\n"
        "Templar I x20\n"
        "\n"
        "Inherent Implants 'Squire' Capacitor Management EM-801\n"
        "Standard Blue Pill Booster\n"
        "Unfinished Implant\n"
        "\n"
        "Nanite Repair Paste x100\n"
        "Tritanium x5\n"
        "Nanite Repair Paste x50\n"
        "Hammerhead II x1\n"
        "\n"
        "Hobgoblin II x4\n"
        "\n"
        "Templar I x3\n");
    ASSERT_TRUE(parsed);
    const auto& fit = parsed->fit;
    ASSERT_EQ(fit.drones.size(), 2u);
    EXPECT_EQ(fit.drones[0].item->ID, 2456);
    // Lines of the same drone within the bay are added up, 5 + 3.
    EXPECT_EQ(fit.drones[0].amount, 8);
    EXPECT_EQ(fit.drones[1].item->ID, 2446);
    ASSERT_EQ(fit.implants.size(), 1u);
    ASSERT_EQ(fit.boosters.size(), 1u);
    // The implant without implantness makes the section mixed; it is told and left out.
    EXPECT_NE(notes.text().find("Unfinished Implant"), std::string::npos);
    // A drone in a mixed section becomes cargo while there is a drone bay; so do the drones
    // and fighters of sections where their bay can no longer stand (a second drone section,
    // sections after the implants), as the writer puts spare drones and fighters in cargo.
    ASSERT_EQ(fit.cargo.size(), 5u);
    // Cargo stacks stand in order of first appearance, and a later line adds to the existing stack
    // even with others between: 100 + 50.
    EXPECT_EQ(fit.cargo[0].item->ID, 28668);
    EXPECT_EQ(fit.cargo[0].amount, 150);
    EXPECT_EQ(fit.cargo[2].item->ID, 2185);
    EXPECT_EQ(fit.cargo[3].item->ID, 2456);
    EXPECT_EQ(fit.cargo[3].amount, 4);
    EXPECT_EQ(fit.cargo[4].item->ID, 23055);
    // Fighter lines are not added up as drone lines are: two lines of the same type stay two
    // entries, with 9 and 20.
    ASSERT_EQ(fit.fighters.size(), 2u);
    EXPECT_EQ(fit.fighters[1].amount, 20);
}

TEST_F(PortEftParse, DronesInAMixedSectionWithoutADroneBay) {
    auto parsed = parse(
        "[Vexor, Drones]\n"
        "\n"
        "Damage Control II\n"
        "Hobgoblin II x5\n"
        "Tritanium x5\n"
        "\n"
        "Hammerhead II x1\n"
        "Tritanium x5\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(rackIDs(parsed->fit, FittingSlot::LOW), (std::vector<std::optional<int>>{2048}));
    ASSERT_EQ(parsed->fit.drones.size(), 1u);
    EXPECT_EQ(parsed->fit.drones[0].item->ID, 2456);
    // The second section is a cargo hold: its drone line is cargo.
    ASSERT_EQ(parsed->fit.cargo.size(), 2u);
    // Cargo from both sections goes to one stack, 5 + 5.
    EXPECT_EQ(parsed->fit.cargo[0].amount, 10);
    EXPECT_EQ(parsed->fit.cargo[1].item->ID, 2185);
}

TEST_F(PortEftParse, MutatedModulesAndDrones) {
    auto parsed = parse(
        "[Vexor, Mutated]\n"
        "Drone Damage Amplifier II [1]\n"
        "Drone Damage Amplifier II [2]\n"
        "Drone Damage Amplifier II [9]\n"
        "\n"
        "Hobgoblin II x2 [1]\n"
        "Hobgoblin II x3\n"
        "\n"
        "[1] Drone Damage Amplifier II\n"
        "  Radical Drone Damage Amplifier Mutaplasmid\n"
        "  cpu 25.5, damageMultiplier 1.22\n"
        "[2] Drone Damage Amplifier II\n"
        "  Decayed Plain Mutaplasmid\n"
        "  cpu 25.5\n");
    ASSERT_TRUE(parsed);
    const auto& low = parsed->fit.racks.at(FittingSlot::LOW);
    // All three lines keep their places whether or not their mutation can be used; a failed
    // reference leaves the plain module.
    ASSERT_EQ(low.size(), 3u);
    ASSERT_TRUE(low[0]->mutation);
    EXPECT_EQ(low[0]->mutation->mutaplasmid->ID, 60476);
    EXPECT_EQ(low[0]->mutation->values.at(50), 25.5);
    EXPECT_FALSE(low[1]->mutation);  // no mutaplasmid record
    EXPECT_FALSE(low[2]->mutation);  // no block
    // The reference of a block that names a module mutaplasmid still makes the drone stack its own.
    ASSERT_EQ(parsed->fit.drones.size(), 2u);
    EXPECT_TRUE(parsed->fit.drones[0].mutation);
    EXPECT_EQ(parsed->fit.drones[1].amount, 3);
}

TEST_F(PortEftParse, CountsAndSizesAreBounded) {
    auto parsed = parse(
        "[Vexor, Big]\n"
        "\n"
        "Tritanium x999999999\n"
        "Tritanium x999999999\n"
        "Tritanium x123456789012345678901234567890\n"
        "\n"
        "Hobgoblin II x999999999\n"
        "Hobgoblin II x999999999\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->fit.cargo.size(), 1u);
    // Each line is within the bound or cut down to it, but the first two already add up to
    // 1,999,999,998. The sum has to be capped too, not just the single counts.
    EXPECT_EQ(parsed->fit.cargo[0].amount, kLargestCount);
    EXPECT_EQ(parsed->fit.drones[0].amount, kLargestCount);

    std::string tooLong = "[Vexor, Long]\n";
    // With the header this makes 10,001 lines, one over the bound. Such a text is refused as a
    // whole, with a note, instead of being read up to the bound.
    for (std::size_t i = 0; i < kMostLines; ++i) tooLong += "Tritanium x1\n";
    EXPECT_FALSE(parse(tooLong));
    EXPECT_NE(notes.text().find("more than"), std::string::npos);

    ImportNotes many;
    for (std::size_t i = 0; i < kMaxNotes + 7; ++i) many.add("n");
    // The list stops growing at its limit, and further notes are only counted, so a text full of
    // errors cannot produce an endless report. The text form still tells how many were left out.
    EXPECT_EQ(many.list().size(), kMaxNotes);
    EXPECT_EQ(many.dropped(), 7u);
    EXPECT_NE(many.text().find("(7 more)"), std::string::npos);
}

}  // namespace
}  // namespace altrix::service::port::eft
