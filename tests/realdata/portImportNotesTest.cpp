// What the readers tell about what they could not use, on the real game data: each reader
// with a bad entry among good ones reads the good ones and notes the bad one; the web API's
// list of fittings, HTML "fitting:" links, a chat link of a fit whose name holds angle
// brackets; fighters a hull has no launch tube for; items found under their new names.
//
// Items used (type identifiers of the real data): Rifter 587, Damage Control II 2048,
// 200mm AutoCannon I 486, Stasis Webifier II 527, EMP S 185 (a charge), Warrior II 2488 (a
// drone), Inherent Implants 'Noble' Repair Systems RS-602 3291 (an implant), Dominix 645,
// Thanatos 23911, Templar II 40556 and Dragonfly II 40557 (light fighters, squadrons of 9 and
// 9), Einherji II 40559 (a support fighter, 9), Ametat II 40560 (a heavy fighter, 6). The
// Thanatos has fighterLightSlots 3, fighterSupportSlots 1 and no fighterHeavySlots
// attribute: no heavy tube. No type has the identifier 99999999.

#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/db/db.h"
#include "service/fit.h"
#include "service/port/dna.h"
#include "morvast/db/saveddata/queries.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;
using FitPtr = std::shared_ptr<morvast::Fit>;

// Module type identifiers of a fit, sorted.
std::vector<int> modulesOf(const morvast::Fit& fit) {
    std::vector<int> ids;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty()) ids.push_back(m->item()->ID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::pair<int, int>> fightersOf(const morvast::Fit& fit) {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : fit.fighters) out.emplace_back(f->item()->ID, f->amount());
    return out;
}

std::map<int, int> dronesOf(const morvast::Fit& fit) {
    std::map<int, int> out;
    for (const auto& d : fit.drones) out[d->item()->ID] += d->amount;
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ImportNotesRealData : public RealServicesTest {};

// One text per reader, each with good entries and one or two bad ones. Every fit is a Rifter
// with a Damage Control II and two 200mm AutoCannon I read from the good entries; the notes
// name each bad entry and why it was left out.
TEST_F(ImportNotesRealData, EachReaderReadsTheGoodEntriesAndNotesTheBadOnes) {
    const struct {
        const char* what;
        const char* format;
        std::string text;
        std::vector<std::string> notes;  // parts each note must hold, one per bad entry
    } cases[] = {
        {"EFT with an unknown module and an unknown drone", "EFT",
         "[Rifter, Notes]\nDamage Control II\nNo Such Hardener II\n\n\nWarrior II x2\nNo Such Drone x3\n\n\n"
         "200mm AutoCannon I\n200mm AutoCannon I\n",
         {"Unknown item \"No Such Hardener II\"", "Unknown item \"No Such Drone\""}},
        {"DNA with a count that is no number", "DNA", "587:2048;1:486;x:486;2:2488;2::",
         {"DNA entry \"486;x\": its count is no whole number; left out"}},
        {"DNA with a negative count", "DNA", "587:2048;1:486;-1:486;2:2488;2::",
         {"DNA entry \"486;-1\": the count -1 is below zero; left out"}},
        {"DNA with an unknown identifier and an implant", "DNA", "587:2048;1:99999999;1:3291;1:486;2:2488;2::",
         {"DNA entry \"99999999;1\": no item has the identifier 99999999; left out",
          "DNA entry \"3291;1\": Inherent Implants 'Noble' Repair Systems RS-602 is no module, drone, fighter or charge"}},
        {"XML with an unknown item and a drone quantity that is no number", "XML",
         "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"Notes\">\n<description value=\"\"/>\n"
         "<shipType value=\"Rifter\"/>\n<hardware slot=\"low slot 0\" type=\"Damage Control II\"/>\n"
         "<hardware slot=\"med slot 0\" type=\"No Such Scrambler\"/>\n"
         "<hardware slot=\"hi slot 0\" type=\"200mm AutoCannon I\"/>\n"
         "<hardware slot=\"hi slot 1\" type=\"200mm AutoCannon I\"/>\n"
         "<hardware qty=\"2\" slot=\"drone bay\" type=\"Warrior II\"/>\n"
         "<hardware qty=\"lots\" slot=\"drone bay\" type=\"Warrior II\"/>\n</fitting>\n</fittings>\n",
         {"Unknown item \"No Such Scrambler\"; left out", "\"Warrior II\": the quantity \"lots\" is no whole number"}},
        {"JSON with an unknown type and an unknown flag", "JSON",
         "{\"name\":\"Notes\",\"description\":\"\",\"ship_type_id\":587,\"items\":["
         "{\"flag\":11,\"quantity\":1,\"type_id\":2048},{\"flag\":19,\"quantity\":1,\"type_id\":99999999},"
         "{\"flag\":27,\"quantity\":1,\"type_id\":486},{\"flag\":28,\"quantity\":1,\"type_id\":486},"
         "{\"flag\":\"Nowhere\",\"quantity\":1,\"type_id\":527},{\"flag\":87,\"quantity\":2,\"type_id\":2488}]}",
         {"Item 2 (type 99999999): no such item; left out", "Item 5 (type 527): no inventory flag that can be read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = Port::importFitFromBuffer(c.text);
        EXPECT_EQ(result.format, c.format);
        ASSERT_EQ(result.fits.size(), 1u) << result.notes;
        const auto& fit = *result.fits.front();
        EXPECT_EQ(fit.ship()->item()->ID, 587);
        EXPECT_EQ(modulesOf(fit), (std::vector<int>{486, 486, 2048})) << result.notes;
        // The Rifter has no drone bay: every reader keeps its drones in the cargo and says so.
        EXPECT_TRUE(fit.drones.empty()) << result.notes;
        ASSERT_EQ(fit.cargo.size(), 1u) << result.notes;
        EXPECT_EQ(fit.cargo[0]->item()->ID, 2488);
        EXPECT_EQ(fit.cargo[0]->amount, 2);
        EXPECT_TRUE(contains(result.notes, "the Rifter has no drone bay; put in the cargo")) << result.notes;
        for (const auto& part : c.notes) EXPECT_TRUE(contains(result.notes, part)) << "missing: " << part << "\nin:\n" << result.notes;
    }
}

// The web API's answer for a character's fittings: each fitting a fit, in order, on one line
// or pretty-printed; one whose ship type names no ship is left out and noted.
TEST_F(ImportNotesRealData, TheFittingsListOfTheWebApiGivesOneFitEach) {
    const std::string rifter =
        "{\"description\":\"Tackle\",\"fitting_id\":1,\"items\":[{\"flag\":11,\"quantity\":1,\"type_id\":2048},"
        "{\"flag\":27,\"quantity\":1,\"type_id\":486}],\"name\":\"Fleet Rifter\",\"ship_type_id\":587}";
    const std::string dominix =
        "{\"description\":\"\",\"fitting_id\":2,\"items\":[{\"flag\":87,\"quantity\":5,\"type_id\":2488}],"
        "\"name\":\"Drone Dominix\",\"ship_type_id\":645}";
    const std::string broken = "{\"description\":\"\",\"fitting_id\":3,\"items\":[],\"name\":\"Broken\",\"ship_type_id\":2048}";
    for (const std::string& text : {"[" + rifter + "," + dominix + "," + broken + "]",
                                    "[\n  " + rifter + ",\n  " + dominix + ",\n  " + broken + "\n]\n"}) {
        SCOPED_TRACE(text.substr(0, 20));
        auto result = Port::importFitFromBuffer(text);
        EXPECT_EQ(result.format, "JSON");
        // Saved, and let go: loaded again as opening them loads them.
        ASSERT_EQ(result.saved.size(), 2u) << result.notes;
        const auto rifterFit = morvast::db::getFit(result.saved[0].ID);
        const auto dominixFit = morvast::db::getFit(result.saved[1].ID);
        ASSERT_TRUE(rifterFit && dominixFit);
        EXPECT_EQ(rifterFit->name, "Fleet Rifter");
        EXPECT_EQ(rifterFit->notes, "Tackle");
        EXPECT_EQ(modulesOf(*rifterFit), (std::vector<int>{486, 2048}));
        EXPECT_EQ(dominixFit->name, "Drone Dominix");
        EXPECT_EQ(dronesOf(*dominixFit), (std::map<int, int>{{2488, 5}}));
        EXPECT_TRUE(contains(result.notes, "Fitting \"Broken\": The ship type 2048 names no ship or structure"))
            << result.notes;
    }
}

// DNA links as web pages write them: the link's text is the fit's name (character references
// read), each link a fit; single quotes and other attributes are read too.
TEST_F(ImportNotesRealData, HtmlFittingLinksGiveTheirFits) {
    auto one = Port::importFitFromBuffer(
        "<p>Our doctrine: <a href=\"fitting:587:2048;1:486;2::\">Fleet &amp; <b>Rifter</b></a> - fly it.</p>");
    EXPECT_EQ(one.format, "DNA");
    ASSERT_EQ(one.fits.size(), 1u);
    EXPECT_EQ(one.fits[0]->name, "Fleet & Rifter");
    EXPECT_EQ(modulesOf(*one.fits[0]), (std::vector<int>{486, 486, 2048}));

    auto two = Port::importFitFromBuffer(
        "<ul>\n<li><A class='fit' HREF='fitting:587:2048;1::'>First</A></li>\n"
        "<li><a href=\"fitting:645:2488;5:99999999;1::\" title=\"x\">Second</a></li>\n</ul>\n");
    ASSERT_EQ(two.saved.size(), 2u) << two.notes;
    const auto first = morvast::db::getFit(two.saved[0].ID);
    const auto second = morvast::db::getFit(two.saved[1].ID);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "First");
    EXPECT_EQ(modulesOf(*first), (std::vector<int>{2048}));
    EXPECT_EQ(second->name, "Second");
    EXPECT_EQ(dronesOf(*second), (std::map<int, int>{{2488, 5}}));
    EXPECT_TRUE(contains(two.notes, "Link \"Second\": DNA entry \"99999999;1\": no item has the identifier")) << two.notes;
}

// A fit whose name holds "<" and ">" goes through its chat link and comes back with that name.
TEST_F(ImportNotesRealData, AChatLinkCarriesAngleBracketsInTheName) {
    auto made = Port::importFitFromBuffer("587:2048;1:486;2::");
    ASSERT_EQ(made.fits.size(), 1u);
    auto& fit = *made.fits.front();
    fit.name = "<Kite> Rifter >> 2";
    const auto link = Port::exportDna(fit, {{service::PortDnaOptions::FORMATTING, true}});
    EXPECT_EQ(link, "<url=fitting:587:2048;1:486;2::>&lt;Kite&gt; Rifter &gt;&gt; 2</url>");
    auto back = Port::importFitFromBuffer(link);
    ASSERT_EQ(back.fits.size(), 1u) << link;
    EXPECT_EQ(back.fits[0]->name, "<Kite> Rifter >> 2");
    EXPECT_EQ(modulesOf(*back.fits[0]), (std::vector<int>{486, 486, 2048}));
}

// A Thanatos with an Ametat II (a heavy squadron; the hull has no heavy tube) in each format:
// the squadron goes into the cargo with a note, the light and support squadrons stay.
TEST_F(ImportNotesRealData, FightersWithoutTubesGoIntoTheCargoInEveryReader) {
    // Einherji II squadrons hold up to 9; the JSON reader makes every squadron full.
    using Squadrons = std::vector<std::pair<int, int>>;
    const struct {
        const char* format;
        std::string text;
        Squadrons kept;
    } cases[] = {
        {"EFT", "[Thanatos, Tubes]\n\nDamage Control II\n\n\n\n\nTemplar II x9\nEinherji II x6\nAmetat II x6\n",
         {{40556, 9}, {40559, 6}}},
        {"DNA", "23911:2048;1:40556;9:40559;6:40560;6::", {{40556, 9}, {40559, 6}}},
        {"XML", "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"Tubes\">\n<description value=\"\"/>\n"
                "<shipType value=\"Thanatos\"/>\n<hardware slot=\"low slot 0\" type=\"Damage Control II\"/>\n"
                "<hardware qty=\"9\" slot=\"fighter bay\" type=\"Templar II\"/>\n"
                "<hardware qty=\"6\" slot=\"fighter bay\" type=\"Einherji II\"/>\n"
                "<hardware qty=\"6\" slot=\"fighter bay\" type=\"Ametat II\"/>\n</fitting>\n</fittings>\n",
         {{40556, 9}, {40559, 6}}},
        {"JSON", "{\"name\":\"Tubes\",\"description\":\"\",\"ship_type_id\":23911,\"items\":["
                 "{\"flag\":11,\"quantity\":1,\"type_id\":2048},{\"flag\":158,\"quantity\":9,\"type_id\":40556},"
                 "{\"flag\":158,\"quantity\":6,\"type_id\":40559},{\"flag\":158,\"quantity\":6,\"type_id\":40560}]}",
         {{40556, 9}, {40559, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto result = Port::importFitFromBuffer(c.text);
        EXPECT_EQ(result.format, c.format);
        ASSERT_EQ(result.fits.size(), 1u) << result.notes;
        const auto& fit = *result.fits.front();
        EXPECT_EQ(fightersOf(fit), c.kept) << result.notes;
        EXPECT_TRUE(contains(result.notes, "the Thanatos has no launch tube for Ametat II; put in the cargo")) << result.notes;
        EXPECT_EQ(modulesOf(fit), (std::vector<int>{2048}));
    }
}

// An item written under an old name is imported under its current one, and the note says so.
TEST_F(ImportNotesRealData, OldNamesAreFoundUnderTheirNewNamesWithANote) {
    // "EM Ward Field II" was renamed "EM Shield Hardener II" (type 2301).
    const std::string note = "\"EM Ward Field II\" is now called EM Shield Hardener II; imported under its new name";
    auto eft = Port::importFitFromBuffer("[Rifter, Renamed]\n\nEM Ward Field II\n");
    ASSERT_EQ(eft.fits.size(), 1u);
    EXPECT_EQ(modulesOf(*eft.fits[0]), (std::vector<int>{2301}));
    EXPECT_TRUE(contains(eft.notes, note)) << eft.notes;
    auto xml = Port::importFitFromBuffer(
        "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"Renamed\">\n<description value=\"\"/>\n"
        "<shipType value=\"Rifter\"/>\n<hardware slot=\"med slot 0\" type=\"EM Ward Field II\"/>\n</fitting>\n</fittings>\n");
    ASSERT_EQ(xml.fits.size(), 1u);
    EXPECT_EQ(modulesOf(*xml.fits[0]), (std::vector<int>{2301}));
    EXPECT_TRUE(contains(xml.notes, note)) << xml.notes;
    // The current name and another letter case are no rename.
    auto current = Port::importFitFromBuffer("[Rifter, Current]\n\nEM Shield Hardener II\n");
    EXPECT_EQ(current.notes, "");
}

// Files (DNA, EFT and an EFT config file): the notes of each file come back under its name
// with the fits of all files.
TEST_F(ImportNotesRealData, FileImportGivesEachFilesNotesUnderItsName) {
    const auto dna = savedDir() / "rifter.txt";
    std::ofstream(dna) << "587:2048;1:486;99999999999:486;2::";
    const auto eft = savedDir() / "thanatos.cfg";
    std::ofstream(eft) << "[Thanatos, Tubes]\n\nDamage Control II\n\n\n\n\nTemplar II x9\nAmetat II x6\n";
    // An EFT config file of the Thanatos (the ship from the file's name).
    const auto config = savedDir() / "Thanatos.cfg";
    std::ofstream(config) << "[Carrier]\r\nDamage Control II\r\nNo Such Thing\r\nDrones_Active=Ametat II,6\r\n"
                             "Drones_Active=Templar II,9\r\n";
    auto result = Port::importFitFromFiles({dna, eft, config});
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.saved.size(), 3u);
    const auto carrier = morvast::db::getFit(result.saved[2].ID);
    ASSERT_TRUE(carrier);
    EXPECT_EQ(fightersOf(*carrier), (std::vector<std::pair<int, int>>{{40556, 9}}));
    EXPECT_EQ(modulesOf(*carrier), (std::vector<int>{2048}));
    EXPECT_TRUE(contains(result.notes, "Thanatos.cfg: Fit \"Carrier\": Unknown item \"No Such Thing\"; left out"))
        << result.notes;
    EXPECT_TRUE(contains(result.notes, "Thanatos.cfg: Fit \"Carrier\": \"Drones_Active=Ametat II,6\": the Thanatos has no "
                                       "launch tube for Ametat II; put in the cargo"))
        << result.notes;
    EXPECT_TRUE(contains(result.notes, "rifter.txt: DNA entry \"486;99999999999\"")) << result.notes;
    EXPECT_TRUE(contains(result.notes, "thanatos.cfg: \"Ametat II x6\": the Thanatos has no launch tube for Ametat II"))
        << result.notes;
}

// A Ferox may have one command burst online (Shield Command Burst I: maxGroupOnline 1, no hull
// bonus raises it). A pasted Ferox with two, one loaded with Shield Harmonizing Charges (shield
// resistances) and one with Shield Extension Charges (shield hit points), comes back as the import
// stored it: the first burst offline, as the fit's state check leaves it (the earliest of the group
// gives way), the second active, with a note naming the burst set offline. Its figures are those of
// the fit read again from the saved data at the next start. The same fit in a file comes back the
// same, its note under the file's and the fit's names.
TEST_F(ImportNotesRealData, APastedFitWithTwoBurstsOfOneGroupComesBackAsStored) {
    const int burst = 42529;
    const char* text =
        "[Ferox, Two bursts]\n\n\n\nShield Command Burst I, Shield Harmonizing Charge\n"
        "Shield Command Burst I, Shield Extension Charge\n";
    {
        const auto file = savedDir() / "ferox.txt";
        std::ofstream(file) << text;
        auto fromFile = Port::importFitFromFiles({file});
        ASSERT_TRUE(fromFile.ok) << fromFile.message;
        ASSERT_EQ(fromFile.saved.size(), 1u);
        const auto stored = morvast::db::getFit(fromFile.saved[0].ID);
        ASSERT_TRUE(stored);
        std::vector<morvast::FittingModuleState> states;
        for (const auto& m : stored->modules)
            if (m && !m->isEmpty() && m->item()->ID == burst) states.push_back(m->state());
        EXPECT_EQ(states, (std::vector<morvast::FittingModuleState>{morvast::FittingModuleState::OFFLINE,
                                                                     morvast::FittingModuleState::ACTIVE}));
        EXPECT_TRUE(contains(fromFile.notes, "ferox.txt: Fit \"Two bursts\": \"Shield Command Burst I\": at most 1 of "
                                             "group \"Command Burst\" may be online; set offline"))
            << fromFile.notes;
    }
    auto result = Port::importFitFromBuffer(text);
    ASSERT_EQ(result.fits.size(), 1u) << result.notes;
    auto fit = result.fits[0];
    ASSERT_TRUE(fit && fit->ID);
    std::vector<morvast::FittingModuleState> states;
    for (const auto& m : fit->modules)
        if (m && !m->isEmpty() && m->item()->ID == burst) states.push_back(m->state());
    EXPECT_EQ(states, (std::vector<morvast::FittingModuleState>{morvast::FittingModuleState::OFFLINE,
                                                                 morvast::FittingModuleState::ACTIVE}));
    std::vector<morvast::FittingModuleState> stored;
    {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement rows(morvast::db::saveddata_session().db(),
                               "SELECT state FROM modules WHERE fitID = ? AND itemID = ? ORDER BY position");
        rows.bind(1, *fit->ID);
        rows.bind(2, burst);
        while (rows.executeStep()) stored.push_back(static_cast<morvast::FittingModuleState>(rows.getColumn(0).getInt()));
    }
    EXPECT_EQ(stored, states);
    EXPECT_TRUE(contains(result.notes, "\"Shield Command Burst I\": at most 1 of group \"Command Burst\" may be online; "
                                       "set offline"))
        << result.notes;

    auto shield = [](morvast::Fit& f) {
        return std::vector<double>{f.ship()->getModifiedItemAttr("shieldCapacity"),
                                   f.ship()->getModifiedItemAttr("shieldEmDamageResonance"), f.ehp().at("shield")};
    };
    ASSERT_TRUE(fit->calculated());
    const auto pasted = shield(*fit);
    // The offline burst's buff (the shield's resistances) is not given: the Ferox's shield EM
    // resonance stays 1.0.
    EXPECT_DOUBLE_EQ(pasted[1], 1.0);
    morvast::db::closeForTests();
    morvast::db::open();
    auto again = service::Fit::getInstance().getFit(*fit->ID);
    ASSERT_TRUE(again);
    ASSERT_NE(again.get(), fit.get());
    EXPECT_EQ(shield(*again), pasted);
}

}  // namespace
}  // namespace altrix::test
