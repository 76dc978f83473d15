// Where the fits of an EFT text begin: after the first header, every bracketed line but an empty
// slot or a mutation block begins the next fit, whether it is a header ("[Rifter, name]") or a
// name alone ("[Config two]", as an EFT config file writes it). A fit whose first line names no
// ship is told and left out with all its lines; none of them goes into the fit above it. Pasted
// and read from a file, a text gives the same fits and the same notes.

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/eftParse.h"
#include "service/port/port.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/importedFit.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class EftFitStarts : public test::PortGameDataTest {
protected:
    // Imports the text pasted and from a file "Rifter.cfg" (a name that must not give any fit
    // its ship); both must give `fits` and `notes` (the file's under its name).
    void expectBothPaths(const std::string& text, const std::vector<Read>& fits, const std::string& notes) {
        {
            SCOPED_TRACE("pasted");
            const auto pasted = Port::importFitFromBuffer(text);
            EXPECT_EQ(pasted.format, "EFT");
            EXPECT_EQ(readBack(pasted.saved), fits);
            EXPECT_EQ(pasted.notes, notes);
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

TEST_F(EftFitStarts, ABracketedLineBeginsTheNextFit) {
    const std::string scramAndWeb = "Warp Scrambler II\nStasis Webifier II\n";
    const std::string config = "[Config two]\nDamage Control II\n5MN Microwarpdrive II\n";
    const Read vexor{"Vexor", "EFT one", {"Stasis Webifier II", "Warp Scrambler II"}};
    const std::string configLeftOut = "Fit 2 \"[Config two]\": Corrupted fit header \"[Config two]\"";
    const struct {
        const char* name;
        std::string text;
        std::vector<Read> fits;
        std::string notes;
    } cases[] = {
        {"a name alone after a blank line", "[Vexor, EFT one]\n" + scramAndWeb + "\n" + config, {vexor}, configLeftOut},
        {"a name alone right after a module", "[Vexor, EFT one]\n" + scramAndWeb + config, {vexor}, configLeftOut},
        {"a name alone, the last line", "[Vexor, EFT one]\n" + scramAndWeb + "\n[Name only]\n", {vexor},
         "Fit 2 \"[Name only]\": Corrupted fit header \"[Name only]\""},
        // The fit above is left out for its own header; the name's lines are not taken with it
        // into the next fit either.
        {"after a header naming no ship",
         "[Nothing, A]\nDamage Control II\n\n[Name only]\nWarp Scrambler II\n\n[Rifter, C]\nStasis Webifier II\n",
         {{"Rifter", "C", {"Stasis Webifier II"}}},
         "Fit 1 \"[Nothing, A]\": Unknown ship \"Nothing\"\nFit 2 \"[Name only]\": Corrupted fit header \"[Name "
         "only]\""},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothPaths(c.text, c.fits, c.notes);
    }
}

TEST_F(EftFitStarts, OnlyEmptySlotsAndMutationBlocksStayInAFit) {
    const struct {
        const char* line;
        bool begins;
    } cases[] = {
        {"[Rifter, Name]", true},  {"[Rifter,]", true},           {"[Config two]", true},
        {"[Rifter]", true},        {"[Empty]", true},              {"[1x]", true},
        {"[Empty Low slot]", false}, {"[empty service slot]", false}, {"[EMPTY SUBSYSTEM SLOT]", false},
        {"[1] Stasis Webifier II", false}, {"[12]", false},       {"Damage Control II", false},
        {"[]", false},             {"Hobgoblin II x2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(port::eft::beginsFit(c.line), c.begins) << c.line;
}

// Any sequence of fits, each begun by a header naming a ship or none, or by a name alone naming a
// ship or none, with blank lines and empty slots anywhere: each fit whose first line names a ship
// holds its own modules and no other's, in order; every other fit is told and left out.
TEST_F(EftFitStarts, EachFitKeepsItsOwnLinesInAnySequence) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    const std::vector<std::string> pool = {"Damage Control II", "Small Armor Repairer II", "Warp Scrambler II",
                                           "Stasis Webifier II", "5MN Microwarpdrive II"};
    const std::vector<std::string> gaps = {"[Empty Low slot]", "[empty med slot]", "[EMPTY HIGH SLOT]"};
    const std::vector<std::string> hulls = {"Rifter", "Vexor"};
    auto pick = [&](const std::vector<std::string>& from) {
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
            // The first line of a paste is a header, and at least one header names a ship.
            const bool last = i == count;
            int kind = std::uniform_int_distribution<int>(0, i == 1 ? 1 : 3)(random);
            if (last && !namesShip) kind = 0;
            const std::string id = std::to_string(i);
            std::string first;
            std::optional<Read> fit;
            std::string note;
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
                    note = "Unknown ship \"Nothing" + id + "\"";
                    break;
                case 2: {
                    const auto hull = pick(hulls);
                    first = "[" + hull + "]";
                    fit = Read{hull, "New " + hull, {}};
                    note = "The fit has no name; named \"New " + hull + "\"";
                    break;
                }
                default:
                    first = "[Config " + id + "]";
                    note = "Corrupted fit header \"" + first + "\"";
                    break;
            }
            text += first + "\n" + blanks();
            for (const auto& module : pool) {
                // An empty slot in a section of its own: a rack of no module, whatever the hull.
                if (chance(30)) text += "\n" + pick(gaps) + "\n\n";
                if (!chance(50)) continue;
                text += module + "\n" + (chance(20) ? "\n" : "");
                if (fit) fit->modules.push_back(module);
            }
            text += blanks();
            if (fit) {
                std::sort(fit->modules.begin(), fit->modules.end());
                fits.push_back(*fit);
            }
            if (!note.empty()) notes += (notes.empty() ? "" : "\n") + ("Fit " + id + " \"" + first + "\": " + note);
        }
        SCOPED_TRACE(text);
        expectBothPaths(text, fits, notes);
    }
}

}  // namespace
}  // namespace altrix::service
