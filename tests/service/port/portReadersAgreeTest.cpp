// What every fit reader does alike: drones and fighters go where the hull takes them, else into
// the cargo with a note; fit names lose their control characters with a note. And what the EFT
// reader reads that it once did not: texts of several fits, names with a slash, hulls the market
// does not list; and the notes that say what was wrong rather than something else.
#include "service/port/eft.h"
#include "service/port/port.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/itemLookup.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

using FitPtr = std::shared_ptr<morvast::Fit>;
using Stacks = std::map<int, std::int64_t>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

template <class List>
Stacks stacksOf(const List& list) {
    Stacks out;
    for (const auto& s : list) {
        if (!s) continue;
        if constexpr (requires { s->amount(); })
            out[s->item()->ID] += s->amount();
        else
            out[s->item()->ID] += s->amount;
    }
    return out;
}

// One entry of a drone bay or fighter bay, written in each format.
struct BayEntry {
    std::string hull;
    int hullID;
    std::string item;
    int itemID;
    int count;
    bool fighter;
};

// The entry as a bay section with a section after it: a last section of drones or fighters alone
// is where the writer puts the cargo. (An empty-slot line adds nothing to the fit.)
std::string eftText(const BayEntry& e) {
    return "[" + e.hull + ", Bays]\n\n\n" + e.item + " x" + std::to_string(e.count) + "\n\n[Empty Low slot]\n";
}
std::string dnaText(const BayEntry& e) {
    return std::to_string(e.hullID) + ":" + std::to_string(e.itemID) + ";" + std::to_string(e.count) + "::";
}
std::string xmlText(const BayEntry& e) {
    return "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"Bays\">\n<description value=\"\"/>\n"
           "<shipType value=\"" + e.hull + "\"/>\n<hardware qty=\"" + std::to_string(e.count) + "\" slot=\"" +
           (e.fighter ? "fighter bay" : "drone bay") + "\" type=\"" + e.item + "\"/>\n</fitting>\n</fittings>\n";
}
std::string esiText(const BayEntry& e) {
    return "{\"name\":\"Bays\",\"description\":\"\",\"ship_type_id\":" + std::to_string(e.hullID) +
           ",\"items\":[{\"flag\":" + (e.fighter ? "158" : "87") + ",\"quantity\":" + std::to_string(e.count) +
           ",\"type_id\":" + std::to_string(e.itemID) + "}]}";
}

class PortReadersAgree : public test::PortGameDataTest {};

// Each hull of the table, with and without a bay for the entry, read from each of the four
// formats: the entry lands in its bay, or in the cargo with the same note whatever the format.
TEST_F(PortReadersAgree, DronesAndFightersGoWhereTheHullTakesThemElseIntoTheCargoWithANote) {
    const struct {
        BayEntry entry;
        const char* refusal;  // empty: the bay takes it
    } cases[] = {
        {{"Vexor", 626, "Hobgoblin II", 2456, 2, false}, ""},
        {{"Rifter", 587, "Hobgoblin II", 2456, 2, false}, "the Rifter has no drone bay"},
        {{"Thanatos", 23911, "Hobgoblin II", 2456, 3, false}, "the Thanatos has no drone bay"},
        {{"Thanatos", 23911, "Templar I", 23055, 9, true}, ""},
        {{"Thanatos", 23911, "Dromi II", 40557, 3, true}, ""},
        {{"Thanatos", 23911, "Mantis I", 32344, 6, true}, "the Thanatos has no launch tube for Mantis I"},
        {{"Rifter", 587, "Templar I", 23055, 9, true}, "the Rifter has no fighter bay"},
        {{"Vexor", 626, "Templar I", 23055, 9, true}, "the Vexor has no fighter bay"},
    };
    const struct {
        const char* name;
        std::string (*text)(const BayEntry&);
    } formats[] = {{"EFT", eftText}, {"DNA", dnaText}, {"XML", xmlText}, {"JSON", esiText}};
    for (const auto& c : cases) {
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.entry.item + " on the " + c.entry.hull);
            const auto read = test::readOneFit(format.text(c.entry));
            ASSERT_TRUE(read.fit) << read.notes;
            const Stacks entry{{c.entry.itemID, c.entry.count}};
            const bool inBay = std::string(c.refusal).empty();
            const auto& bay = c.entry.fighter ? stacksOf(read.fit->fighters) : stacksOf(read.fit->drones);
            EXPECT_EQ(bay, inBay ? entry : Stacks{});
            EXPECT_EQ(stacksOf(read.fit->cargo), inBay ? Stacks{} : entry);
            if (inBay)
                EXPECT_EQ(read.notes, "");
            else
                EXPECT_TRUE(contains(read.notes, std::string(c.refusal) + "; put in the cargo")) << read.notes;
        }
    }
}

// Drones put into the cargo join the cargo stack of their item, in every format.
TEST_F(PortReadersAgree, DronesPutInTheCargoJoinTheStackOfTheirItem) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"EFT", "[Rifter, Bays]\n\n\nHobgoblin II x2\n\n\nHobgoblin II x3\nTritanium x5\n"},
        {"DNA", "587:2456;2:34;5::"},  // charges only travel as cargo: the Tritanium is passed over
        {"XML", "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"Bays\"><description value=\"\"/>"
                "<shipType value=\"Rifter\"/><hardware qty=\"3\" slot=\"cargo\" type=\"Hobgoblin II\"/>"
                "<hardware qty=\"2\" slot=\"drone bay\" type=\"Hobgoblin II\"/></fitting></fittings>"},
        {"JSON", "{\"name\":\"Bays\",\"description\":\"\",\"ship_type_id\":587,\"items\":["
                 "{\"flag\":5,\"quantity\":3,\"type_id\":2456},{\"flag\":87,\"quantity\":2,\"type_id\":2456}]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = test::readOneFit(c.text);
        ASSERT_TRUE(read.fit) << read.notes;
        EXPECT_EQ(stacksOf(read.fit->drones), Stacks{});
        EXPECT_EQ(stacksOf(read.fit->cargo)[2456], std::string(c.name) == "DNA" ? 2 : 5);
        EXPECT_EQ(read.fit->cargo.size(), std::string(c.name) == "EFT" ? 2u : 1u);
    }
}

// What the writers make of a fit with drones in its cargo reads back as that fit.
TEST_F(PortReadersAgree, AFitWithDronesInTheCargoReadsBackAsItWasWritten) {
    const auto read = test::readOneFit("[Rifter, Kept]\n\n\nHobgoblin II x2\n");
    ASSERT_TRUE(read.fit);
    const std::string eft = Port::exportEft(*read.fit, port::eft::allOptions());
    const auto again = test::readOneFit(eft);
    ASSERT_TRUE(again.fit);
    EXPECT_EQ(Port::exportEft(*again.fit, port::eft::allOptions()), eft);
    EXPECT_EQ(stacksOf(again.fit->cargo), (Stacks{{2456, 2}}));
    EXPECT_EQ(stacksOf(again.fit->drones), Stacks{});
}

// A text of several EFT fits gives each of them, its notes under its own header; a header whose
// ship is unknown is told and its lines stay out of the fit before it.
TEST_F(PortReadersAgree, AnEftTextOfSeveralFitsGivesEachFit) {
    auto result = Port::importAuto(
        "[Rifter, A]\nDamage Control II\n\n[Vexor, B]\nDrone Damage Amplifier II\nNo Such Module\n\n\nHobgoblin II x2\n"
        "\n[Nothing, C]\nWarp Scrambler II\n[Rifter, D]\n\nWarp Scrambler II\n");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, "EFT");
    ASSERT_EQ(result->fits.size(), 4u);
    std::vector<std::string> names;
    for (const auto& fit : result->fits) names.push_back(fit ? fit->name : "(none)");
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "(none)", "D"}));
    auto moduleIDs = [](const morvast::Fit& fit) {
        std::vector<int> ids;
        for (const auto& m : fit.modules)
            if (m && !m->isEmpty()) ids.push_back(m->item()->ID);
        return ids;
    };
    EXPECT_EQ(moduleIDs(*result->fits[0]), (std::vector<int>{2048}));
    EXPECT_EQ(moduleIDs(*result->fits[1]), (std::vector<int>{4405}));
    EXPECT_EQ(stacksOf(result->fits[1]->drones), (Stacks{{2456, 2}}));
    EXPECT_EQ(moduleIDs(*result->fits[3]), (std::vector<int>{448}));
    EXPECT_TRUE(contains(result->notes, "Fit 2 \"[Vexor, B]\": Unknown item \"No Such Module\"")) << result->notes;
    EXPECT_TRUE(contains(result->notes, "Fit 3 \"[Nothing, C]\": Unknown ship \"Nothing\"")) << result->notes;
    EXPECT_FALSE(contains(result->notes, "does not fit")) << result->notes;

    // One fit alone keeps its notes as they are.
    const auto one = test::readOneFit("[Vexor, B]\nNo Such Module\n");
    EXPECT_EQ(one.notes, "Unknown item \"No Such Module\"");

    // Many fits: each is read, beyond the line limit of one fit.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "[Rifter, F" + std::to_string(i) + "]\nDamage Control II\n\n";
    auto all = Port::importAuto(many);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->fits.size(), 3000u);
    EXPECT_EQ(all->fits.back()->name, "F2999");
    EXPECT_EQ(moduleIDs(*all->fits.back()), (std::vector<int>{2048}));
    EXPECT_EQ(all->notes, "");
}

// An item whose name holds a slash is read from its line as a whole: a booster so named reads
// back from the EFT text it is written into. Cargo with a slash and a count reads as before.
TEST_F(PortReadersAgree, EftNamesWithASlashReadBack) {
    const int accelerator = 57290;  // Cruise Missile/Torpedo Skill Accelerator
    const auto read = test::readOneFit("[Rifter, Slash]\n\nCruise Missile/Torpedo Skill Accelerator\n\n\n"
                              "Cruise Missile/Torpedo Skill Accelerator x2\n");
    ASSERT_TRUE(read.fit) << read.notes;
    EXPECT_EQ(read.notes, "");
    ASSERT_EQ(read.fit->boosters.size(), 1u);
    EXPECT_EQ(read.fit->boosters[0]->item()->ID, accelerator);
    EXPECT_EQ(stacksOf(read.fit->cargo), (Stacks{{accelerator, 2}}));

    const std::string written = Port::exportEft(*read.fit, port::eft::allOptions());
    const auto again = test::readOneFit(written);
    ASSERT_TRUE(again.fit) << again.notes;
    EXPECT_EQ(again.notes, "");
    EXPECT_EQ(Port::exportEft(*again.fit, port::eft::allOptions()), written);
    // A line that is no item's name stays unreadable.
    EXPECT_TRUE(contains(test::readOneFit("[Rifter, Slash]\n\nCruise Missile/Bomb Skill Accelerator\n").notes,
                         "Unreadable line \"Cruise Missile/Bomb Skill Accelerator\""));
}

// Control characters in a fit name are removed, with a note, by every reader; the XML copy of
// such a fit then holds the whole name.
TEST_F(PortReadersAgree, ControlCharactersLeaveFitNamesWithANote) {
    const std::string nul("\0", 1);
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"EFT", "[Rifter, Bad" + nul + "\x01Name\x7f]\nDamage Control II\n", "BadName"},
        // A blank beside one at an end would not read back from EFT: it goes too.
        {"EFT, at the start", "[Rifter, \x01 Name]\nDamage Control II\n", "Name"},
        {"DNA chat link", "<url=fitting:587:2048;1::>Tab\x09Name</url>", "TabName"},
        {"XML", "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"Line&#10;Break&#9;\"><description value=\"\"/>"
                "<shipType value=\"Rifter\"/></fitting></fittings>",
         "LineBreak"},
        {"JSON", "{\"name\":\"Nul\\u0000Name\\u0085\",\"description\":\"\",\"ship_type_id\":587,\"items\":[]}", "NulName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = test::readOneFit(c.text);
        ASSERT_TRUE(read.fit) << read.notes;
        EXPECT_EQ(read.fit->name, c.expected);
        EXPECT_TRUE(contains(read.notes, "control character")) << read.notes;
        const auto xml = Port::exportXml({read.fit});
        ASSERT_TRUE(xml);
        EXPECT_TRUE(contains(*xml, "<fitting name=\"" + c.expected + "\">")) << *xml;
    }
    // A name without them is not noted.
    EXPECT_EQ(test::readOneFit("[Rifter, Plain name]\nDamage Control II\n").notes, "");
    // The helper: C0, DEL and C1 characters go, the rest stays.
    EXPECT_EQ(port::withoutControlCharacters("a\tb\xc2\x85" "c\xc3\xa9" + nul + "d"),
              (std::pair<std::string, std::size_t>{"abc\xc3\xa9" "d", 3}));
}

// Notes that say what is wrong with an entry: a negative count, a quantity no module has, a DNA
// count written otherwise than in digits (the entry named, the rest of the fit read).
TEST_F(PortReadersAgree, NotesSayWhatIsWrong) {
    const struct {
        const char* what;
        std::string text;
        std::string note;
    } cases[] = {
        {"EFT negative count", "[Vexor, N]\n\n\nHammerhead II x-3\n",
         "\"Hammerhead II x-3\": the count -3 of Hammerhead II is below zero; left out"},
        {"EFT count that is no number", "[Vexor, N]\n\n\nHammerhead II x2.5\n",
         "\"Hammerhead II x2.5\": the count \"2.5\" of Hammerhead II is no whole number; left out"},
        {"JSON module quantity beyond any number",
         "{\"name\":\"N\",\"description\":\"\",\"ship_type_id\":587,\"items\":[{\"flag\":11,\"quantity\":1e308,\"type_id\":2048}]}",
         "Item 1 (type 2048): the quantity 1e+308 of Damage Control II is not 1; read as one module"},
        {"JSON module quantity with a fraction",
         "{\"name\":\"N\",\"description\":\"\",\"ship_type_id\":587,\"items\":[{\"flag\":11,\"quantity\":1.5,\"type_id\":2048}]}",
         "Item 1 (type 2048): the quantity 1.5 of Damage Control II is not 1; read as one module"},
        {"XML module with a negative quantity",
         "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"N\"><description value=\"\"/><shipType value=\"Rifter\"/>"
         "<hardware qty=\"-4\" slot=\"low slot 0\" type=\"Damage Control II\"/></fitting></fittings>",
         "\"Damage Control II\": the quantity -4 of Damage Control II is negative; read as one module"},
        {"DNA count in hexadecimal", "587:2048;1:448;0x3::", "DNA entry \"448;0x3\": its count is no whole number; left out"},
        {"DNA count with an exponent", "587:2048;1:448;1e0::", "DNA entry \"448;1e0\": its count is no whole number; left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = test::readOneFit(c.text);
        ASSERT_TRUE(read.fit) << read.notes;
        EXPECT_TRUE(contains(read.notes, c.note)) << "missing: " << c.note << "\nin:\n" << read.notes;
        int damageControls = 0;
        for (const auto& m : read.fit->modules)
            if (m && !m->isEmpty() && m->item()->ID == 2048) ++damageControls;
        // The modules written are read, as one each.
        if (contains(c.text, "2048") || contains(c.text, "Damage Control II")) {
            EXPECT_EQ(damageControls, 1);
        }
    }
    // Quantities of 1 are not told.
    EXPECT_EQ(test::readOneFit("{\"name\":\"N\",\"description\":\"\",\"ship_type_id\":587,\"items\":[{\"flag\":11,\"quantity\":1,"
                      "\"type_id\":2048}]}")
                  .notes,
              "");
}

// A MultiBuy or EFS copy pasted back says what it is, with a fit open or not.
TEST_F(PortReadersAgree, CopiesForReadingElsewhereSayWhatTheyAre) {
    const std::string multiBuy = "Rifter\nDamage Control II\nHobgoblin II x2\n";
    for (const std::optional<int> active : {std::optional<int>(), std::optional<int>(1)}) {
        SCOPED_TRACE(active ? "with a fit open" : "with no fit open");
        try {
            Port::importFitFromBuffer(multiBuy, active);
            ADD_FAILURE() << "a MultiBuy list was imported";
        } catch (const PortError& e) {
            EXPECT_TRUE(contains(e.what(), "MultiBuy list")) << e.what();
            EXPECT_TRUE(contains(e.what(), "not for import")) << e.what();
        }
    }
    const std::string efs = "{\"name\": \"Rifter: A\", \"ehp\": {\"shield\": 1}, \"typeID\": 587, \"efsExportVersion\": 0.03}";
    for (const std::string& text : {efs, "[" + efs + "]"}) {
        try {
            Port::importFitFromBuffer(text);
            ADD_FAILURE() << "an EFS export was imported";
        } catch (const PortError& e) {
            EXPECT_TRUE(contains(e.what(), "EFS export")) << e.what();
            EXPECT_TRUE(contains(e.what(), "not for import")) << e.what();
        }
    }
}

// A hull the market does not list (the Guristas Shuttle is unpublished) is read from an EFT text
// as from the other formats, pasted or from a file: a file of one is an EFT text, not an EFT
// config file named after its ship.
TEST_F(PortReadersAgree, UnlistedHullsReadFromEveryFormat) {
    const int shuttle = 21628;
    const struct {
        const char* name;
        std::string text;
        std::string path;
    } cases[] = {
        {"EFT", "[Guristas Shuttle, Unlisted]\n", ""},
        {"EFT file", "[Guristas Shuttle, Unlisted]\n", "saved.cfg"},
        {"DNA", "21628::", ""},
        {"XML", "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"Unlisted\"><description value=\"\"/>"
                "<shipType value=\"Guristas Shuttle\"/></fitting></fittings>", ""},
        {"JSON", "{\"name\":\"Unlisted\",\"description\":\"\",\"ship_type_id\":21628,\"items\":[]}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Port::importAuto(c.text, c.path);
        ASSERT_TRUE(result);
        EXPECT_NE(result->format, "EFT Config");
        ASSERT_EQ(result->fits.size(), 1u) << result->notes;
        ASSERT_TRUE(result->fits[0]) << result->notes;
        EXPECT_EQ(result->fits[0]->ship()->item()->ID, shuttle);
    }
    EXPECT_EQ(port::lookUpHull("Guristas Shuttle")->ID, shuttle);
    EXPECT_EQ(port::lookUpHull("Damage Control II"), nullptr);
}

}  // namespace
}  // namespace altrix::service
