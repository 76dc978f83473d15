// Where the fits of an EFT text begin: after the first header, a header ("[Rifter, name]",
// whatever its ship type names) or a ship's name alone in brackets ("[Rifter]"), the ship's name
// in any letter case, begins the next fit. Every other bracketed line stays in its fit: an empty
// slot (white space inside the brackets read as the game spells names: "[ Empty\tLow  slot]",
// "[Empty\u3000Low slot]"), a mutation block, an item line in brackets (read as the line inside
// them, an item's name with a comma or two blanks among them), or a line that is none of these
// ("[Config two]"), told and left out alone. A fit whose first line names no ship is told and
// left out with all its lines; none of them goes into the fit above it. Pasted and read from a
// file, a text gives the same fits and the same notes.

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/eft.h"
#include "service/port/eftParse.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/importedFit.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

using Read = test::ImportedFit;

std::vector<Read> readBack(const std::vector<Port::SavedFit>& saved) {
    std::vector<Read> out;
    for (const auto& s : saved) out.push_back(test::importedFit(test::loadSaved(s), s.name));
    return out;
}

// The notes of a file's import, each line under the file's name.
std::string underFile(const std::string& file, const std::string& notes) {
    std::string out;
    std::size_t start = 0;
    while (start < notes.size()) {
        auto end = notes.find('\n', start);
        if (end == std::string::npos) end = notes.size();
        out += (out.empty() ? "" : "\n") + file + ": " + notes.substr(start, end - start);
        start = end + 1;
    }
    return out;
}

// A text and the fits and notes its import gives.
struct TextCase {
    const char* name;
    std::string text;
    std::vector<Read> fits;
    std::string notes;
};

class EftFitStarts : public test::PortGameDataTest {
protected:
    void expectBothPaths(const std::vector<TextCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            expectBothPaths(c.text, c.fits, c.notes);
        }
    }

    // Imports the text pasted and from a file "Rifter.cfg" (a name that must not give any fit
    // its ship); both must give `fits` and `notes` (the file's under its name).
    void expectBothPaths(const std::string& text, const std::vector<Read>& fits, const std::string& notes) {
        try {
            SCOPED_TRACE("pasted");
            const auto pasted = Port::importFitFromBuffer(text);
            EXPECT_EQ(pasted.format, "EFT");
            EXPECT_EQ(readBack(pasted.saved), fits);
            EXPECT_EQ(pasted.notes, notes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "The paste was not read: " << e.what();
        }
        {
            SCOPED_TRACE("from a file");
            const auto path = dir.path() / ("file" + std::to_string(++files)) / "Rifter.cfg";
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << text;
            const auto read = Port::importFitFromFiles({path});
            ASSERT_TRUE(read.ok) << read.message;
            EXPECT_EQ(readBack(read.saved), fits);
            EXPECT_EQ(read.notes, underFile("Rifter.cfg", notes));
        }
    }

    test::TempDir dir;
    int files = 0;
};

// The note for a bracketed line left out alone.
std::string leftOut(const std::string& line) {
    return "\"" + line + "\": a line in brackets that is no fit's header, no empty slot and no item; left out";
}

TEST_F(EftFitStarts, OnlyAHeaderOrAShipsNameBeginsTheNextFit) {
    const std::string scramAndWeb = "Warp Scrambler II\nStasis Webifier II\n";
    const std::string config = "[Config two]\nDamage Control II\n5MN Microwarpdrive II\n";
    const Read vexor{"Vexor", "EFT one", {"Stasis Webifier II", "Warp Scrambler II"}};
    // The lines under a name alone stay in the fit above it; the name alone is told.
    const Read vexorWithConfig{
        "Vexor", "EFT one", {"5MN Microwarpdrive II", "Damage Control II", "Stasis Webifier II", "Warp Scrambler II"}};
    const std::vector<TextCase> cases = {
        {"a header after a blank line", "[Vexor, EFT one]\n" + scramAndWeb + "\n[Rifter, two]\nDamage Control II\n",
         {vexor, {"Rifter", "two", {"Damage Control II"}}}, ""},
        {"a header right after a module", "[Vexor, EFT one]\n" + scramAndWeb + "[Rifter, two]\nDamage Control II\n",
         {vexor, {"Rifter", "two", {"Damage Control II"}}}, ""},
        {"a name alone after a blank line", "[Vexor, EFT one]\n" + scramAndWeb + "\n" + config, {vexorWithConfig},
         leftOut("[Config two]")},
        {"a name alone right after a module", "[Vexor, EFT one]\n" + scramAndWeb + config, {vexorWithConfig},
         leftOut("[Config two]")},
        {"a name alone, the last line", "[Vexor, EFT one]\n" + scramAndWeb + "\n[Name only]\n", {vexor},
         leftOut("[Name only]")},
        // The fit of a header naming no ship is left out with all its lines, the name alone among
        // them; none goes into the next fit.
        {"after a header naming no ship",
         "[Nothing, A]\nDamage Control II\n\n[Name only]\nWarp Scrambler II\n\n[Rifter, C]\nStasis Webifier II\n",
         {{"Rifter", "C", {"Stasis Webifier II"}}}, "Fit 1 \"[Nothing, A]\": Unknown ship \"Nothing\""},
        // A ship's name alone makes a fit of that ship, named as a fit without a name is.
        {"a ship's name alone", "[Vexor, EFT one]\n" + scramAndWeb + "\n[ Rifter ]\nDamage Control II\n",
         {vexor, {"Rifter", "New Rifter", {"Damage Control II"}}},
         "Fit 2 \"[ Rifter ]\": The fit has no name; named \"New Rifter\""},
        // Empty slots in any letter case and mutation blocks stay in their fit.
        {"empty slots and a mutation block",
         "[Rifter, Gaps]\n[Empty Low slot]\nDamage Control II\n\n[empty med slot]\nStasis Webifier II [1]\n"
         "[EMPTY MED SLOT]\n\n[1] Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 25\n",
         {{"Rifter", "Gaps", {"Abyssal Stasis Webifier", "Damage Control II"}}},
         ""},
        // A module and its charge in brackets is no header: read as the line inside them.
        {"a module and its charge in brackets",
         "[Vexor, EFT one]\n" + scramAndWeb + "[200mm AutoCannon II, EMP S]\n[damage control ii, X]\n",
         {{"Vexor", "EFT one", {"200mm AutoCannon II", "Damage Control II", "Stasis Webifier II", "Warp Scrambler II"}}},
         "Unknown charge \"X\" for damage control ii"},
        // A header whose ship type names no item still begins a fit, told for its ship.
        {"a header naming no item", "[Vexor, EFT one]\n" + scramAndWeb + "[Nothing, x]\nDamage Control II\n",
         {vexor}, "Fit 2 \"[Nothing, x]\": Unknown ship \"Nothing\""},
        // A ship's name in any letter case begins a fit of that ship, alone or as a header's ship
        // type; none of its lines goes into the fit above it.
        {"a ship's name in other letter cases",
         "[Vexor, EFT one]\n" + scramAndWeb + "\n[rifter]\nDamage Control II\n\n[RIFTER]\nStasis Webifier II\n"
         "Hobgoblin II x5\n[rIFTER, Fit B]\nWarp Scrambler II\n",
         {vexor, {"Rifter", "New Rifter", {"Damage Control II"}}, {"Rifter", "New Rifter", {"Stasis Webifier II"}},
          {"Rifter", "Fit B", {"Warp Scrambler II"}}},
         "Fit 2 \"[rifter]\": The fit has no name; named \"New Rifter\"\n"
         "Fit 3 \"[RIFTER]\": The fit has no name; named \"New Rifter\""},
        // An item whose name holds a comma (or two blanks), in brackets, is an item line of the fit
        // it stands in; a header whose ship type is no item's whole name still begins a fit.
        {"items whose names hold a comma or two blanks, in brackets",
         "[Vexor, EFT one]\n" + scramAndWeb +
             "\n[Industrialist -  Hauler Skill Crate x2]\n[Exotic Dancers, Female x5]\n"
             "[exotic dancers, female]\n\n[Exotic, Dancers x5]\nDamage Control II\n",
         {vexor},
         "Fit 1 \"[Vexor, EFT one]\": Line not placed in the fit: \"exotic dancers, female\"\n"
         "Fit 2 \"[Exotic, Dancers x5]\": Unknown ship \"Exotic\""},
    };
    expectBothPaths(cases);
}

TEST_F(EftFitStarts, OnlyHeadersAndShipsNamesBeginAFit) {
    const struct {
        const char* line;
        bool begins;
    } cases[] = {
        {"[Rifter, Name]", true},  {"[Rifter,]", true},           {"[Nothing, Name]", true},
        {"[Rifter]", true},        {"[ Rifter\xc2\xa0]", true},    {"[Vexor]", true},
        {"[rifter, Name]", true},  {"[\xe3\x80\x80Vexor\xe2\x80\x8b]", true},
        {"[Damage Control II, x]", false}, {"[200mm AutoCannon II, EMP S]", false}, {"[damage control ii, x]", false},
        {"[Config two]", false},   {"[Empty]", false},            {"[1x]", false},
        {"[Empty slot]", false},   {"[Nothing at all]", false},
        {"[Empty Low slot]", false}, {"[empty service slot]", false}, {"[EMPTY SUBSYSTEM SLOT]", false},
        {"[Empty Low slot ]", false}, {"[ Empty Med slot]", false},  {"[Empty\tHigh slot]", false},
        {"[Empty\xc2\xa0Low\xc2\xa0\xc2\xa0slot]", false},          {"[eMPTY  rig \t SLOT]", false},
        {"[Empty\xe3\x80\x80Low slot]", false}, {"[Empty\xe2\x80\x82Med\xe2\x80\x89slot]", false},
        {"[Empty\xe2\x80\x8bHigh\xe2\x80\x8bslot]", false},
        {"[1] Stasis Webifier II", false}, {"[12]", false},       {"Damage Control II", false},
        {"[Damage Control II]", false}, {"[ Nanite\tRepair Paste ]", false}, {"[Hobgoblin II]", false},
        {"[Hobgoblin II x5]", false}, {"[damage control ii]", false}, {"[Damage Control II /offline]", false},
        {"[]", false},             {"Hobgoblin II x2", false},
        // Ships' names in any letter case; items whose names hold a comma, whole in brackets.
        {"[rifter]", true},        {"[RIFTER]", true},            {"[ vExOr\t]", true},
        {"[RIFTER, Fit B]", true}, {"[guristas shuttle]", true},
        {"[Exotic Dancers, Female x5]", false}, {"[exotic dancers, female]", false},
        {"[EXOTIC DANCERS, FEMALE x5 [1]]", false}, {"[Exotic\xc2\xa0" "Dancers,  Female x5]", false},
        {"[Exotic Dancers, Female, EMP S]", false}, {"[Exotic Dancers, Female /offline]", false},
        {"[Exotic Dancers, Nobody x5]", true}, {"[Exotic, Dancers x5]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(port::eft::beginsFit(c.line), c.begins) << testing::PrintToString(c.line);
}

// Lines that come near a header or an empty slot without being one stay in their fit: empty
// slots with stray white space in their brackets, item lines in brackets (read as the lines
// inside), bracketed lines that are nothing (each told and left out alone), a mutation marker
// alone (told) and a mutation block between the fit's lines. A first line
// that names a ship alone begins a fit of that ship, pasted as from a file.
TEST_F(EftFitStarts, NearMissLinesStayInTheirFit) {
    const Read vexor{"Vexor", "EFT one", {"Damage Control II", "Stasis Webifier II", "Warp Scrambler II"}};
    const Read rifter{"Rifter", "two", {"Damage Control II"}};
    const std::vector<TextCase> cases = {
        {"empty slots spelt with white space",
         "[Vexor, EFT one]\n[Empty\xc2\xa0Low\xc2\xa0slot]\n[Empty Low slot ]\nDamage Control II\n\n"
         "[ Empty Med slot]\nWarp Scrambler II\n[Empty\tMed slot]\nStasis Webifier II\n[EMPTY  med   SLOT]\n\n"
         "[Rifter, two]\n[empty high slot\xc2\xa0]\n\nDamage Control II\n",
         {vexor, rifter}, ""},
        {"item lines in brackets, read as the lines inside them",
         "[Vexor, EFT one]\nWarp Scrambler II\n[Damage Control II]\nStasis Webifier II\n\n"
         "[ Nanite Repair Paste x10 ]\n[Hobgoblin\xc2\xa0II x2]\n\n[Rifter, two]\n[damage\xe3\x80\x80" "control ii]\n",
         {vexor, rifter}, ""},
        {"lines in brackets that are nothing, each told alone",
         "[Vexor, EFT one]\nWarp Scrambler II\n[Empty]\nStasis Webifier II\n[1x]\n[Nothing at all x5]\n"
         "Damage Control II\n\n[Rifter, two]\n[[Damage Control II]]\nDamage Control II\n",
         {vexor, rifter},
         "Fit 1 \"[Vexor, EFT one]\": " + leftOut("[Empty]") + "\nFit 1 \"[Vexor, EFT one]\": " + leftOut("[1x]") +
             "\nFit 1 \"[Vexor, EFT one]\": " + leftOut("[Nothing at all x5]") + "\nFit 2 \"[Rifter, two]\": " +
             leftOut("[[Damage Control II]]")},
        {"a mutation marker alone",
         "[Vexor, EFT one]\nDamage Control II\n\n[1]\nWarp Scrambler II\nStasis Webifier II\n",
         {vexor}, "Mutation block \"[1]\" (1 line): no line of the fit refers to [1]; left out"},
        {"a mutation block between the fit's lines",
         "[Vexor, EFT one]\nStasis Webifier II [1]\n[1] Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n"
         "  cpu 25\nWarp Scrambler II\n\nDamage Control II\n",
         {{"Vexor", "EFT one", {"Abyssal Stasis Webifier", "Damage Control II", "Warp Scrambler II"}}}, ""},
        {"a ship's name alone first", "[ Rifter ]\nDamage Control II\n\n[Vexor, EFT one]\nDamage Control II\n"
         "Warp Scrambler II\nStasis Webifier II\n",
         {{"Rifter", "New Rifter", {"Damage Control II"}}, vexor},
         "Fit 1 \"[ Rifter ]\": The fit has no name; named \"New Rifter\""},
        {"a name alone first", "[Config one]\nDamage Control II\n\n[Rifter, two]\nDamage Control II\n", {rifter},
         "Fit 1 \"[Config one]\": Corrupted fit header \"[Config one]\""},
        {"a module's name alone first", "[Damage Control II]\nWarp Scrambler II\n\n[Rifter, two]\nDamage Control II\n",
         {rifter},
         "Fit 1 \"[Damage Control II]\": Corrupted fit header \"[Damage Control II]\": the line names a module, not "
         "a ship"},
        {"an item whose name holds a comma, first",
         "[exotic dancers, female x5]\nWarp Scrambler II\n\n[Rifter, two]\nDamage Control II\n", {rifter},
         "Fit 1 \"[exotic dancers, female x5]\": Corrupted fit header \"[exotic dancers, female x5]\""},
        {"a module's name as the ship", "[Damage Control II, one]\nWarp Scrambler II\n\n[Rifter, two]\n"
         "Damage Control II\n",
         {rifter},
         "Fit 1 \"[Damage Control II, one]\": Unknown ship \"Damage Control II\": the header names a module, not a "
         "ship"},
    };
    expectBothPaths(cases);
    // A ship's name alone begins a paste of one fit, as it begins any other fit.
    for (const std::string first : {"[Rifter]", "[\xc2\xa0Rifter\t]"}) {
        SCOPED_TRACE(first);
        const auto pasted = Port::importFitFromBuffer(first + "\nDamage Control II\n");
        EXPECT_EQ(pasted.format, "EFT");
        EXPECT_EQ(readBack(pasted.saved), (std::vector<Read>{{"Rifter", "New Rifter", {"Damage Control II"}}}));
        EXPECT_EQ(pasted.notes, "The fit has no name; named \"New Rifter\"");
    }
}

// Any sequence of fits, each begun by a header naming a ship or none, or by a ship's name alone
// (the first fit also by a name alone naming no ship, so long as a header names a ship), with
// blank lines, empty slots in any spelling, item lines in brackets, names alone, mutation markers
// alone and mutation blocks anywhere between a fit's lines: each fit whose first line names a
// ship holds its own modules and no other's; every fit and every line left out is told.
TEST_F(EftFitStarts, EachFitKeepsItsOwnLinesInAnySequence) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    const std::vector<std::string> pool = {"Damage Control II", "Small Armor Repairer II", "Warp Scrambler II",
                                           "Stasis Webifier II", "5MN Microwarpdrive II"};
    const std::vector<std::string> gaps = {"[Empty Low slot]",    "[empty med slot]",
                                           "[EMPTY HIGH SLOT]",   "[Empty Low slot ]",
                                           "[ Empty Med slot]",   "[Empty\tHigh slot]",
                                           "[Empty\xc2\xa0Low\xc2\xa0slot]", "[eMPTY  med \t SLOT]"};
    // Cargo lines in brackets, read as the lines inside them (no module: the modules the fit
    // holds stay within the hull's slots).
    const std::vector<std::string> bracketedItems = {"[Tritanium\xc2\xa0x2]", "[Nanite\xe2\x80\x8bRepair Paste x10]",
                                                     "[ emp s\xe3\x80\x80x100 ]"};
    const std::vector<std::string> hulls = {"Rifter", "Vexor"};
    auto pick = [&](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto blanks = [&] { return std::string(std::uniform_int_distribution<int>(0, 2)(random), '\n'); };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int count = std::uniform_int_distribution<int>(2, 6)(random);
        std::string text;
        std::vector<Read> fits;
        std::string notes;
        bool namesShip = false;
        for (int i = 1; i <= count; ++i) {
            // At least one header names a ship.
            const bool last = i == count;
            // A name alone naming no ship begins the first fit only: after it, it stays in its fit.
            int kind = std::uniform_int_distribution<int>(0, i == 1 ? 3 : 2)(random);
            if (last && !namesShip) kind = 0;
            const std::string id = std::to_string(i);
            std::string first;
            std::optional<Read> fit;
            std::string headerNote;
            switch (kind) {
                case 0: {
                    const auto hull = pick(hulls);
                    first = "[" + hull + ", Fit " + id + "]";
                    fit = Read{hull, "Fit " + id, {}};
                    namesShip = true;
                    break;
                }
                case 1:
                    first = "[Nothing" + id + ", Fit " + id + "]";
                    headerNote = "Unknown ship \"Nothing" + id + "\"";
                    break;
                case 2: {
                    const auto hull = pick(hulls);
                    first = chance(50) ? "[" + hull + "]" : "[ " + hull + "\xc2\xa0]";
                    fit = Read{hull, "New " + hull, {}};
                    break;
                }
                default:
                    first = "[Config " + id + "]";
                    headerNote = "Corrupted fit header \"" + first + "\"";
                    break;
            }
            // Told for a fit that is read: the blocks left out first, then the lines left out, then
            // the fit's name.
            std::vector<std::string> blockNotes;
            std::vector<std::string> lineNotes;
            int reference = 0;
            int names = 0;
            text += first + "\n" + blanks();
            for (const auto& module : pool) {
                // An empty slot in a section of its own: a rack of no module, whatever the hull.
                if (chance(30)) text += "\n" + pick(gaps) + "\n\n";
                // A cargo line in brackets, read; or a name alone or a marker alone, each told (at
                // most one before each module: the notes of the longest sequence stay within what
                // an import keeps).
                const int extra = std::uniform_int_distribution<int>(0, 99)(random);
                if (extra < 15) {
                    text += pick(bracketedItems) + "\n";
                } else if (extra < 20) {
                    const auto line = "[Config " + id + "." + std::to_string(++names) + "]";
                    text += line + "\n";
                    lineNotes.push_back(leftOut(line));
                } else if (extra < 30) {
                    const auto marker = "[" + std::to_string(++reference) + "]";
                    text += marker + "\n";
                    blockNotes.push_back("Mutation block \"" + marker + "\" (1 line): no line of the fit refers to " +
                                         marker + "; left out");
                }
                if (!chance(50)) continue;
                std::string read = module;
                if (module == "Stasis Webifier II" && chance(50)) {
                    // Mutated, its block right after it: the next line is the fit's again.
                    const auto number = std::to_string(++reference);
                    text += module + " [" + number + "]\n[" + number + "] " + module +
                            "\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 25\n";
                    read = "Abyssal Stasis Webifier";
                } else if (chance(20)) {
                    // In brackets, in small letters, an ideographic space between its first words.
                    std::string inside = module;
                    std::transform(inside.begin(), inside.end(), inside.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                    inside.replace(inside.find(' '), 1, "\xe3\x80\x80");
                    text += "[" + inside + "]\n";
                } else {
                    text += module + "\n";
                }
                if (chance(20)) text += "\n";
                if (fit) fit->modules.push_back(read);
            }
            text += blanks();
            if (fit) {
                std::sort(fit->modules.begin(), fit->modules.end());
                fits.push_back(*fit);
                if (kind == 2) lineNotes.push_back("The fit has no name; named \"New " + fit->ship + "\"");
            }
            auto tell = [&](const std::string& note) {
                notes += (notes.empty() ? "" : "\n") + ("Fit " + id + " \"" + first + "\": " + note);
            };
            if (!fit) tell(headerNote);
            for (const auto& note : fit ? blockNotes : std::vector<std::string>{}) tell(note);
            for (const auto& note : fit ? lineNotes : std::vector<std::string>{}) tell(note);
        }
        SCOPED_TRACE(text);
        expectBothPaths(text, fits, notes);
    }
}

// Any sequence of fits, each begun by its ship's name in any letter case, as a header's ship type
// or alone in brackets, with modules, drones and cargo (items whose names hold a comma or two
// blanks among it, in brackets and in any letter case): each fit is the one its own lines give
// under its ship's name as the game spells it, and the notes are that fit's own. Pasted and read
// from a file.
TEST_F(EftFitStarts, EachFitKeepsItsOwnLinesWhateverTheCaseOfItsShip) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto pick = [&](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto count = [&] { return std::to_string(std::uniform_int_distribution<int>(1, 9)(random)); };
    // Each letter in either case; at times as the game spells it, at times all small or capitals.
    auto anyCase = [&](std::string name) {
        const int how = std::uniform_int_distribution<int>(0, 3)(random);
        for (char& c : name) {
            const auto u = static_cast<unsigned char>(c);
            if (how == 1 || (how == 3 && chance(50)))
                c = static_cast<char>(std::tolower(u));
            else if (how == 2)
                c = static_cast<char>(std::toupper(u));
        }
        return name;
    };
    const std::vector<std::string> hulls = {"Rifter", "Vexor"};
    const std::vector<std::string> lows = {"Damage Control II", "Small Armor Repairer II"};
    const std::vector<std::string> meds = {"Warp Scrambler II", "Stasis Webifier II", "5MN Microwarpdrive II"};
    const std::vector<std::string> cargo = {"Nanite Repair Paste", "Tritanium", "Exotic Dancers, Female",
                                            "Industrialist -  Hauler Skill Crate"};
    auto exported = [](const std::shared_ptr<morvast::Fit>& fit) {
        return fit ? Port::exportEft(*fit, port::eft::allOptions()) : std::string("(no fit)");
    };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int fits = std::uniform_int_distribution<int>(2, 5)(random);
        std::string text;
        std::vector<std::string> expectedFits;
        std::string expectedNotes;
        bool headerSeen = false;
        for (int i = 1; i <= fits; ++i) {
            const auto hull = pick(hulls);
            // At least one header: a file of names alone is an EFT config file of its file name's ship.
            const bool alone = (i < fits || headerSeen) && chance(40);
            headerSeen = headerSeen || !alone;
            const std::string name = "Fit " + std::to_string(i);
            const std::string first = alone ? "[" + anyCase(hull) + "]" : "[" + anyCase(hull) + ", " + name + "]";
            // The same lines under the ship's name as the game spells it, read alone.
            std::string own = first + "\n";
            std::string plain = (alone ? "[" + hull + "]" : "[" + hull + ", " + name + "]") + "\n";
            auto both = [&](const std::string& written, const std::string& asTheGameWrites) {
                own += written + "\n";
                plain += asTheGameWrites + "\n";
            };
            for (const auto* rack : {&lows, &meds}) {
                if (chance(30)) both("", "");
                for (const auto& module : *rack)
                    if (chance(50)) both(module, module);
            }
            if (chance(60)) {
                both("", "");
                const auto drones = "Hobgoblin II x" + count();
                both(drones, drones);
            }
            if (chance(70)) {
                both("", "");
                for (const auto& item : cargo) {
                    if (!chance(50)) continue;
                    const auto amount = " x" + count();
                    both(chance(50) ? "[" + anyCase(item) + amount + "]" : item + amount, item + amount);
                }
            }
            if (chance(30)) both("", "");
            text += own;
            const auto alonePasted = test::readOneFit(plain);
            ASSERT_TRUE(alonePasted.fit) << plain << alonePasted.notes;
            expectedFits.push_back(exported(alonePasted.fit));
            for (const auto& note : port::splitLines(alonePasted.notes))
                if (!note.empty())
                    expectedNotes += (expectedNotes.empty() ? "" : "\n") +
                                     ("Fit " + std::to_string(i) + " \"" + first + "\": " + note);
        }
        SCOPED_TRACE(text);
        for (const std::string path : {"", "Rifter.cfg"}) {
            SCOPED_TRACE(path.empty() ? "pasted" : "from a file");
            const auto read = Port::importAuto(text, path);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->format, "EFT");
            std::vector<std::string> readFits;
            for (const auto& fit : read->fits) readFits.push_back(exported(fit));
            EXPECT_EQ(readFits, expectedFits);
            EXPECT_EQ(read->notes, expectedNotes);
        }
    }
}

// A fit with lines in brackets put at random places among its lines, none of them a header or a
// ship's name: empty slots spelt with any Unicode space between the words (in a rack), its own
// item lines put in brackets (in any letter case, any Unicode space between the words), and
// lines in brackets that are nothing. The fit is the one its lines give without those brackets
// and without the lines that are nothing: every other line is kept, and each line that is
// nothing is told by its text, alone.
TEST_F(EftFitStarts, BracketedLinesInAFitKeepEveryOtherLine) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    auto pick = [&](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Each section as the writer writes it: the rack, the drones, the implants, the cargo.
    const std::vector<std::vector<std::string>> pools = {
        {"Damage Control II", "Warp Scrambler II", "Stasis Webifier II", "5MN Microwarpdrive II",
         "Small Armor Repairer II", "200mm AutoCannon II, EMP S", "Drone Damage Amplifier II /offline"},
        {"Hobgoblin II x5", "Hammerhead II x3", "Ogre II x1"},
        {"Inherent Implants 'Squire' Capacitor Management EM-801", "Standard Blue Pill Booster"},
        {"Nanite Repair Paste x100", "Tritanium x7"}};
    const std::vector<std::string> spaces = {" ",  "  ", "\t", "\xe3\x80\x80", "\xe2\x80\x82", "\xe2\x80\x89",
                                             "\xe2\x80\x8b", "\xc2\xa0", "\xe2\x80\xaf", " \xe2\x80\x8b"};
    // Lines in brackets that are no header, no ship, no empty slot and no item line.
    const std::vector<std::string> nothings = {"[Config two]",        "[Empty]",          "[1x]",
                                               "[Nothing at all x5]", "[Empty Low]",      "[[Damage Control II]]",
                                               "[Rifter x]",          "[Damage Control]", "[ x5 ]"};
    // The words of a line with any Unicode space between them.
    auto spelt = [&](const std::string& line) {
        std::string out;
        for (char c : line) out += c == ' ' ? pick(spaces) : std::string(1, c);
        return out;
    };
    auto lowered = [](std::string line) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return line;
    };
    auto exported = [](const std::shared_ptr<morvast::Fit>& fit) {
        return Port::exportEft(*fit, port::eft::allOptions());
    };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string plain = "[Vexor, Noisy]\n";
        std::string noisy = plain;
        std::vector<std::string> written;  // the lines of the plain text, each to be found in its export
        std::vector<std::string> notes;
        for (std::size_t section = 0; section < pools.size(); ++section) {
            auto lines = pools[section];
            std::shuffle(lines.begin(), lines.end(), random);
            lines.resize(std::uniform_int_distribution<std::size_t>(1, lines.size())(random));
            std::string plainSection, noisySection;
            auto addNoise = [&] {
                const int kind = std::uniform_int_distribution<int>(0, 99)(random);
                if (kind < 15 && section == 0) {
                    // A gap in the rack, in both texts.
                    const std::string gap = chance(30) ? "[Empty slot]" : "[Empty Med slot]";
                    plainSection += "[Empty Low slot]\n";
                    noisySection += spelt(chance(50) ? lowered(gap) : gap) + "\n";
                } else if (kind < 35) {
                    const auto& line = pick(nothings);
                    noisySection += line + "\n";
                    notes.push_back(leftOut(line));
                }
            };
            for (const auto& line : lines) {
                addNoise();
                written.push_back(line);
                plainSection += line + "\n";
                if (chance(40)) {
                    const std::string inside = chance(50) ? lowered(line) : line;
                    noisySection += "[" + (chance(30) ? pick(spaces) : "") + spelt(inside) +
                                    (chance(30) ? pick(spaces) : "") + "]\n";
                } else {
                    noisySection += line + "\n";
                }
            }
            addNoise();
            plain += "\n" + plainSection;
            noisy += "\n" + noisySection;
        }
        SCOPED_TRACE(noisy);
        const auto expected = test::readOneFit(plain);
        ASSERT_TRUE(expected.fit) << expected.notes;
        ASSERT_EQ(expected.notes, "") << plain;
        const auto expectedText = exported(expected.fit);
        const auto exportedLines = port::splitLines(expectedText);
        for (const auto& line : written)
            EXPECT_NE(std::find(exportedLines.begin(), exportedLines.end(), line), exportedLines.end())
                << line << " in\n" << expectedText;

        const auto read = test::readOneFit(noisy);
        ASSERT_TRUE(read.fit) << read.notes;
        EXPECT_EQ(exported(read.fit), expectedText);
        std::string told;
        for (const auto& note : notes) told += (told.empty() ? "" : "\n") + note;
        EXPECT_EQ(read.notes, told);
    }
}

}  // namespace
}  // namespace altrix::service
