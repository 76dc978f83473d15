// EFT texts as players paste them, on the real game data. Each text is imported from the
// clipboard buffer and from a file, exported, and imported again: both imports give the same
// fit, the second import gives back the same text without a note, and the first import's notes
// name every line it changed, capped or dropped.

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/eft.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "tests/realdata/realServices.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;

// Feeds EFT texts through Port and judges the result as text: two fits count as equal when their
// exports are equal, so a missing export option or a changed line order shows up as a failure. The
// first fixture walks the table of cases and some stored sample texts through buffer, file and
// re-import. The second builds on its line splitter and exporter, and reduces pasted and file
// imports to one comparable form, so that a text of several fits can be held against its parts
// read alone. File imports are compared through the saved fit, loaded again by its ID, and their
// notes are first stripped of the file name.
struct EftCase {
    const char* name;
    std::string text;
    // Runs of lines the export must hold, as written.
    std::vector<std::string> exported;
    // The import's notes, in order.
    std::vector<std::string> notes;
};

// Puts a carriage return before each newline, so "a\nb" becomes "a\r\nb". The input must hold bare
// newlines: a text that already has "\r\n" would come out with "\r\r\n".
std::string withCrLf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Shared by the first three cases, which differ only in line ends and the leading byte-order mark.
// It has two blank lines after the low rack and an empty-slot line at the start, middle or end of
// a group, to show that blank lines part the racks while the empty-slot lines keep a module's
// position.
const std::string kRacks =
    "[Rifter, Racks]\n"
    "\n"
    "[Empty Low slot]\n"
    "Damage Control II\n"
    "\n"
    "\n"
    "Warp Scrambler II\n"
    "[Empty Med slot]\n"
    "Stasis Webifier II\n"
    "\n"
    "200mm AutoCannon I\n"
    "[Empty High slot]\n"
    "200mm AutoCannon I\n"
    "\n"
    "[Empty Rig slot]\n"
    "Small Projectile Burst Aerator I\n";
// The export fills each rack up to its slot count: 4 low, 3 medium, 3 high and 3 rig lines. The
// low rack is given as one empty line and one module, so two more empty lines follow them; the
// doubled blank line of the input becomes a single one.
const std::string kRacksExported =
    "[Rifter, Racks]\n\n"
    "[Empty Low slot]\nDamage Control II\n[Empty Low slot]\n[Empty Low slot]\n\n"
    "Warp Scrambler II\n[Empty Med slot]\nStasis Webifier II\n\n"
    "200mm AutoCannon I\n[Empty High slot]\n200mm AutoCannon I\n\n"
    "[Empty Rig slot]\nSmall Projectile Burst Aerator I\n[Empty Rig slot]";

// The two lists of a case are checked with different strictness. A run in the exported list need
// only occur somewhere in the export, while the notes must match as a whole and in order, so an
// empty notes list demands that the import says nothing.
std::vector<EftCase> cases() {
    // Some expected counts are worked out from the input. Hobgoblin II x5 and x2 in one block join
    // to x7, while the x5 of the later block stays apart as cargo. Two Templar II x9 lines remain
    // two squadrons, and Dromi II x12 is cut to 3. EMP S x999999999 plus x5 would be 1000000004,
    // so 1000000000 is kept and the note names the second line, the one that went over.
    return {
        {"racks with blank lines and empty-slot lines", kRacks, {kRacksExported}, {}},
        {"windows line ends", withCrLf(kRacks), {kRacksExported}, {}},
        {"byte-order mark", "\xef\xbb\xbf" + kRacks, {kRacksExported}, {}},
        {"charges and offline modules",
         "[Rifter, Charges]\n\n"
         "Small Ancillary Armor Repairer, Nanite Repair Paste\nDamage Control II\n\n"
         "Warp Scrambler II /offline\nStasis Webifier II, EMP S\n\n"
         "200mm AutoCannon I, EMP S\n200mm AutoCannon I, Republic Fleet EMP S\n",
         {"Small Ancillary Armor Repairer, Nanite Repair Paste\nDamage Control II\n[Empty Low slot]\n",
          "Warp Scrambler II /offline\nStasis Webifier II\n[Empty Med slot]\n\n",
          "200mm AutoCannon I, EMP S\n200mm AutoCannon I, Republic Fleet EMP S\n[Empty High slot]\n\n"},
         {"\"Stasis Webifier II, EMP S\": Stasis Webifier II does not take EMP S; fitted without a charge"}},
        {"drones and cargo counts",
         "[Vexor, Drones]\n\nDrone Damage Amplifier II\nDrone Damage Amplifier II\n\n"
         "Hobgoblin II x5\nHammerhead II x3\nHobgoblin II x2\n\n"
         "Hobgoblin II x5\nNanite Repair Paste x100\n",
         {"\n\n\nHobgoblin II x7\nHammerhead II x3\n\n\nNanite Repair Paste x100\nHobgoblin II x5"},
         {}},
        {"spare drones in the cargo hold",
         "[Vexor, Spare drones]\n\nDrone Damage Amplifier II\n\nHammerhead II x5\n\n\nHobgoblin II x5\n",
         {"\n\n\nHammerhead II x5\n\n\nHobgoblin II x5"},
         {}},
        {"strategic cruiser",
         "[Tengu, Missiles]\n\nBallistic Control System II\n\nLarge Shield Extender II\n\n"
         "Heavy Missile Launcher II, Scourge Heavy Missile\nHeavy Missile Launcher II, Scourge Heavy Missile\n\n"
         "Medium Core Defense Field Extender I\n\n"
         "Tengu Core - Electronic Efficiency Gate\nTengu Defensive - Supplemental Screening\n"
         "Tengu Offensive - Accelerated Ejection Bay\nTengu Propulsion - Interdiction Nullifier\n",
         {"Ballistic Control System II\n", "Large Shield Extender II\n",
          "Heavy Missile Launcher II, Scourge Heavy Missile\nHeavy Missile Launcher II, Scourge Heavy Missile\n",
          "Medium Core Defense Field Extender I\n",
          "Tengu Core - Electronic Efficiency Gate\nTengu Defensive - Supplemental Screening\n"
          "Tengu Offensive - Accelerated Ejection Bay\nTengu Propulsion - Interdiction Nullifier"},
         {}},
        {"carrier with fighters",
         "[Thanatos, Carrier]\n\nDamage Control II\n\nFighter Support Unit II\n\n"
         "Templar II x9\nDromi II x12\nTemplar II x9\n\n\nTemplar II x9\n",
         {"\n\n\nTemplar II x9\nTemplar II x9\nDromi II x3\n\n\nTemplar II x9"},
         {"\"Dromi II x12\": a squadron of Dromi II holds at most 3; 3 kept"}},
        {"implants and boosters",
         "[Rifter, Pilot]\n\nDamage Control II\n\n"
         "Inherent Implants 'Squire' Capacitor Management EM-801\n"
         "Eifyr and Co. 'Gunslinger' Motion Prediction MR-703\n\n"
         "Standard Blue Pill Booster\nSynth Exile Booster\n",
         {"\n\n\nEifyr and Co. 'Gunslinger' Motion Prediction MR-703\n"
          "Inherent Implants 'Squire' Capacitor Management EM-801\n\nStandard Blue Pill Booster"},
         {"Synth Exile Booster left out: its booster slot already holds Standard Blue Pill Booster"}},
        {"old item names",
         "[Rifter, Old names]\n\nEM Ward Field II\n\nSmall Anti-Explosive Pump I\nSmall Anti-Kinetic Screen Reinforcer I\n",
         {"EM Shield Hardener II\n[Empty Med slot]\n",
          "Small Explosive Armor Reinforcer I\nSmall Kinetic Shield Reinforcer I\n[Empty Rig slot]"},
         {"\"EM Ward Field II\" is now called EM Shield Hardener II; imported under its new name",
          "\"Small Anti-Explosive Pump I\" is now called Small Explosive Armor Reinforcer I; imported under its new name",
          "\"Small Anti-Kinetic Screen Reinforcer I\" is now called Small Kinetic Shield Reinforcer I; imported under its "
          "new name"}},
        {"a mutated item without mutaplasmids in the data",
         "[Rifter, Mutated]\n\nStasis Webifier II [1]\n\n"
         "[1] Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  speedFactor -62.5\n",
         {"Stasis Webifier II\n[Empty Med slot]\n[Empty Med slot]\n\n"},
         {"\"Stasis Webifier II [1]\": mutation block [1] names no mutaplasmid the game data knows; the plain "
          "item is used"}},
        {"counts over the limit and unknown lines",
         "[Rifter, Counts]\n\nDamage Control II\nNot An Item Anywhere\nNanofiber Internal Structure II\n\n"
         "Nanite Repair Paste x3000000000\nEMP S x999999999\nEMP S x5\n",
         {"Damage Control II\n[Empty Low slot]\nNanofiber Internal Structure II\n[Empty Low slot]\n\n",
          "\n\n\nNanite Repair Paste x1000000000\nEMP S x1000000000"},
         {"Unknown item \"Not An Item Anywhere\"",
          "\"Nanite Repair Paste x3000000000\": more than 1000000000 of Nanite Repair Paste; 1000000000 kept",
          "\"EMP S x5\": the stack of EMP S would hold more than 1000000000; 1000000000 kept"}},
    };
}

class RealEftImport : public RealServicesTest {
protected:

    // Splits at newlines without keeping them. An empty text gives an empty list, not a list of
    // one empty string, which is what lets empty notes equal a case's empty list. A final newline
    // does count: "a\n" gives "a" and "".
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        // The start may equal the size, which happens after a final newline; substr then gives the
        // last, empty line.
        while (!text.empty() && start <= text.size()) {
            const auto end = text.find('\n', start);
            out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // Without this break the next start would be npos + 1, which wraps to 0, and the loop
            // would begin again from the top.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }
    // Both fixtures export through here, so all compared texts are made with the same options.
    static std::string exportOf(morvast::Fit& fit) { return Port::exportEft(fit, service::port::eft::allOptions()); }
};

TEST_F(RealEftImport, PastedTextsFromBufferAndFileRoundTrip) {
    // Numbers the files fit1.txt, fit2.txt and so on, so that no case overwrites the file of an
    // earlier one.
    int fileNumber = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto fromBuffer = Port::importFitFromBuffer(c.text);
        EXPECT_EQ(fromBuffer.format, "EFT");
        // An assertion here ends the whole test, not just this case; it is needed because front()
        // on an empty list is undefined.
        ASSERT_EQ(fromBuffer.fits.size(), 1u);
        EXPECT_EQ(lines(fromBuffer.notes), c.notes);
        // This text is the yardstick for the rest of the case: the fit loaded after the file
        // import and the fit read from the text itself must both export to it.
        const std::string exported = exportOf(*fromBuffer.fits.front());
        for (const auto& run : c.exported) EXPECT_NE(exported.find(run), std::string::npos) << run << "\nin\n" << exported;

        const auto path = savedDir() / ("fit" + std::to_string(++fileNumber) + ".txt");
        {
            // Binary mode keeps the carriage returns and the byte-order mark as the case gives
            // them. The enclosing braces close the stream, so the text is fully written before the
            // import reads it.
            std::ofstream out(path, std::ios::binary);
            out << c.text;
        }
        auto fromFile = Port::importFitFromFiles({path});
        ASSERT_TRUE(fromFile.ok) << fromFile.message;
        ASSERT_EQ(fromFile.saved.size(), 1u);
        // Let go once saved; loaded as opening it loads it.
        const auto opened = morvast::db::getFit(fromFile.saved.front().ID);
        ASSERT_TRUE(opened);
        EXPECT_EQ(exportOf(*opened), exported);
        // Each note of the file under the file's name.
        const std::string prefix = path.filename().string() + ": ";
        std::vector<std::string> fileNotes;
        for (auto line : lines(fromFile.notes)) {
            EXPECT_TRUE(line.starts_with(prefix)) << line;
            // The prefix is cut only where it is present; a line without it stays whole and shows
            // up unaltered in the comparison below.
            if (line.starts_with(prefix)) line.erase(0, prefix.size());
            fileNotes.push_back(line);
        }
        EXPECT_EQ(fileNotes, c.notes);

        auto again = Port::importFitFromBuffer(exported);
        ASSERT_EQ(again.fits.size(), 1u);
        // Holds even for cases whose first import had notes, because the export already carries
        // the corrected lines: Dromi II x3 in place of x12, or the new name in place of the old
        // one.
        EXPECT_EQ(again.notes, "");
        EXPECT_EQ(exportOf(*again.fits.front()), exported);
    }
}

// The texts of the import tests' fixture read back to themselves on the real data too, so the
// fixture models the game as it is; the mutated module falls back to its plain item here, as
// the published data has no mutaplasmids.
TEST_F(RealEftImport, FixtureTextsReadBackOnTheRealData) {
    for (const char* name : {"tackleFrigate.txt", "implantsBoostersCargo.txt", "headerCommasBrackets.txt"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "port" / "eft" / name, std::ios::binary);
        // The braces matter: with parentheses this would declare a function instead of a string
        // filled from the stream.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that cannot be opened also gives an empty text, so a wrong path stops here.
        ASSERT_FALSE(text.empty());
        auto imported = Port::importFitFromBuffer(text);
        ASSERT_EQ(imported.fits.size(), 1u);
        EXPECT_EQ(imported.notes, "");
        // The whole text is compared, so a fixture file must match the exporter's layout to the
        // last character, line ends included.
        EXPECT_EQ(exportOf(*imported.fits.front()), text);
    }
}

// What an import saved: each fit's export as opening it gives it, and the notes (a file's without
// the file's name before each).
struct SavedFits {
    // In the order in which the import saved them.
    std::vector<std::string> fits;
    std::string notes;
};

// Tests where one fit ends and the next begins in a text that holds several, comparing what was
// saved rather than the objects the import returned.
class RealEftFitStarts : public RealEftImport {
protected:
    // Loads each fit afresh by its ID. One that does not load leaves "(not saved)" in its place,
    // so the list keeps its length and the later fits keep their positions.
    static std::vector<std::string> exportsOf(const std::vector<Port::SavedFit>& saved) {
        std::vector<std::string> out;
        for (const auto& s : saved) {
            const auto opened = morvast::db::getFit(s.ID);
            out.push_back(opened ? exportOf(*opened) : "(not saved)");
        }
        return out;
    }
    static SavedFits pasted(const std::string& text) {
        const auto read = Port::importFitFromBuffer(text);
        return {exportsOf(read.saved), read.notes};
    }
    // The caller picks the file name because the name is part of what is tested. Each call gets
    // its own numbered folder, so the same name can be used again within a test. Unlike the pasted
    // form, this needs the fixture object, for the folder counter.
    SavedFits fromFile(const std::string& text, const std::string& fileName) {
        const auto path = savedDir() / ("file" + std::to_string(++files_)) / fileName;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, destroyed at the end of this statement, so the file is closed
        // before the import opens it.
        std::ofstream(path, std::ios::binary) << text;
        const auto read = Port::importFitFromFiles({path});
        // The fatal assertion form cannot be used in a function that returns a value, so a failed
        // import is recorded and the function goes on.
        EXPECT_TRUE(read.ok) << read.message;
        const std::string prefix = fileName + ": ";
        std::string notes;
        for (auto line : lines(read.notes)) {
            EXPECT_TRUE(line.starts_with(prefix)) << line;
            if (line.starts_with(prefix)) line.erase(0, prefix.size());
            // Puts a newline before each note but the first, so the joined text has none at the
            // end and can be compared directly with pasted notes.
            notes += (notes.empty() ? "" : "\n") + line;
        }
        return {exportsOf(read.saved), notes};
    }

private:
    // GoogleTest builds a new fixture object for each test, so the count starts again at 0 and is
    // distinct only within one test.
    int files_ = 0;
};

// A Merlin, then a Rifter begun by its name in another letter case, alone or as a header's ship
// type: two fits, each the one its own lines give read alone under the name as the game spells
// it; neither gains the other's lines. Pasted, from a text file and from a file named as an EFT
// config file is.
TEST_F(RealEftFitStarts, AShipsNameInAnyLetterCaseBeginsItsFit) {
    const std::string merlin = "[Merlin, Fit A]\n\nDamage Control II\n\nWarp Scrambler II\n\n"
                               "Light Neutron Blaster II\n\n\nNanite Repair Paste x10\n";
    const std::string rifterLines = "\nOverdrive Injector System II\n\nStasis Webifier II\n\n\nHobgoblin II x5\n";
    // The header as it stands in the text, and the spelling the game uses for it. The last row has
    // both the same and serves as the plain case.
    const struct {
        std::string written;
        std::string spelt;
    } firstLines[] = {{"[rifter]", "[Rifter]"},
                      {"[RIFTER]", "[Rifter]"},
                      {"[rifter, Fit B]", "[Rifter, Fit B]"},
                      {"[RIFTER, Fit B]", "[Rifter, Fit B]"},
                      {"[Rifter]", "[Rifter]"}};
    for (const auto& first : firstLines) {
        SCOPED_TRACE(first.written);
        // Each fit read alone.
        SavedFits expected;
        // The first of each pair supplies the header quoted in the expected notes, the second is
        // the text read alone. They differ for the Rifter: the fit is read under the game's
        // spelling, but a note must quote the header as it was written.
        const std::pair<std::string, std::string> parts[] = {{merlin, merlin},
                                                             {first.written, first.spelt + "\n" + rifterLines}};
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            const auto alone = pasted(parts[i].second);
            ASSERT_EQ(alone.fits.size(), 1u) << parts[i].second << alone.notes;
            expected.fits.push_back(alone.fits.front());
            // Copied, not bound to a reference, because the list it comes from is gone after this
            // statement. From here a note of the second fit becomes, for example, Fit 2
            // "[rifter]": followed by the note itself.
            const auto header = lines(parts[i].first).front();
            for (const auto& note : lines(alone.notes))
                expected.notes += (expected.notes.empty() ? "" : "\n") + ("Fit " + std::to_string(i + 1) + " \"" +
                                                                        header + "\": " + note);
        }
        // Makes sure the expected Rifter really holds its own lines; if both readings dropped
        // them, the comparison below would still agree.
        ASSERT_NE(expected.fits[1].find("Overdrive Injector System II"), std::string::npos) << expected.fits[1];
        ASSERT_NE(expected.fits[1].find("Hobgoblin II x5"), std::string::npos) << expected.fits[1];

        // The first part already ends in a newline, so the added one makes a single blank line
        // before the second header.
        const std::string text = merlin + "\n" + first.written + "\n" + rifterLines;
        SCOPED_TRACE(text);
        // All three imports run while this list is built, before the first pass of the loop, so a
        // failure inside the file helper is reported without the label set below. The pairs must
        // share one type for the list to be deduced.
        for (const auto& [how, read] : {std::pair{"pasted", pasted(text)},
                                        std::pair{"a text file", fromFile(text, "fits.txt")},
                                        std::pair{"a config file's name", fromFile(text, "Merlin.cfg")}}) {
            SCOPED_TRACE(how);
            EXPECT_EQ(read.fits, expected.fits);
            EXPECT_EQ(read.notes, expected.notes);
        }
    }
}

// Every published item whose name holds a comma or two blanks, in brackets as the game spells it
// and in small letters, is an item line of the fit it stands in: no header of an unknown ship, no
// line left out. The names the import tests' fixture holds of them are the game's.
TEST_F(RealEftFitStarts, ItemsWhoseNamesHoldACommaOrTwoBlanksAreItemLinesInBrackets) {
    std::vector<std::string> names;
    {
        // The surrounding braces end the statement before the imports below start.
        SQLite::Statement q(morvast::db::get_gamedata_session().db(),
                            "SELECT typeName FROM invtypes WHERE published = 1 AND"
                            " (typeName LIKE '%,%' OR typeName LIKE '%  %') ORDER BY typeID");
        while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    }
    // One name with a comma and one with two blanks, so neither half of the query can come back
    // empty unnoticed.
    for (const char* fixtureName : {"Exotic Dancers, Female", "Industrialist -  Hauler Skill Crate"})
        EXPECT_NE(std::find(names.begin(), names.end(), fixtureName), names.end()) << fixtureName;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::string lower = name;
        // The character goes through unsigned char because tolower is undefined for negative
        // values, which bytes outside ASCII can be where char is signed.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // With a comma in the name, "[Exotic Dancers, Female x3]" has the same shape as a header
        // of ship and fit name. The two spellings must join into one stack of 3 + 2 = 5, and the
        // real header after them must still begin a second fit.
        const std::string text = "[Rifter, Cargo]\nDamage Control II\n\n[" + name + " x3]\n[" + lower +
                                 " x2]\n\n[Vexor, Next]\nDamage Control II\n";
        const auto read = Port::importAuto(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->notes, "");
        EXPECT_EQ(read->fits.size(), 2u);
        // Goes on to the next name instead of ending the test, so one bad name does not hide the
        // others; it also keeps the indexing below within range and off null fits.
        if (read->fits.size() != 2 || !read->fits[0] || !read->fits[1]) continue;
        const auto cargo = exportOf(*read->fits[0]);
        // The newline in front ties the name to the start of a line, so a longer item name that
        // merely ends in it does not count.
        EXPECT_NE(cargo.find("\n" + name + " x5"), std::string::npos) << cargo;
        EXPECT_EQ(read->fits[1]->ship()->item()->name, "Vexor");
    }
}

}  // namespace
}  // namespace altrix::test
