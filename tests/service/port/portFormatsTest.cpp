// The DNA, XML, web API JSON and EFT config readers and writers, the additions lists and the
// backup of all fits, on the import tests' game data.
#include "service/port/dna.h"
#include "service/port/eftConfig.h"
#include "service/port/esi.h"
#include "service/port/port.h"
#include "service/port/xml.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/waits.h"
#include "utils/progressHelper.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <sstream>

namespace altrix::service {
namespace {

using FitPtr = std::shared_ptr<morvast::Fit>;
using morvast::FittingSlot;

// Item identifiers of the fixture.
constexpr int kTengu = 29984;
constexpr int kAutocannon = 2889, kScram = 448, kWeb = 527, kDamageControl = 2048, kArmorRep = 1183;
constexpr int kEmpS = 185, kHobgoblin = 2456, kHammerhead = 2185, kTemplar = 23055, kTritanium = 34;
constexpr int kSubsystem = 45589, kSquire = 27117, kBluePill = 9950, kMarketHub = 35892;
// The readers' bounds as figures, not as the readers' own constants: a changed bound fails here.
constexpr std::int64_t kLargestCount = 1'000'000'000;
constexpr std::size_t kMostLines = 10'000;

std::vector<int> moduleIDs(const morvast::Fit& fit) {
    std::vector<int> ids;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty()) ids.push_back(m->item()->ID);
    return ids;
}

template <class List>
std::vector<std::pair<int, std::int64_t>> stacks(const List& list) {
    std::vector<std::pair<int, std::int64_t>> out;
    for (const auto& s : list) {
        if (!s) continue;
        if constexpr (requires { s->amount(); })
            out.emplace_back(s->item()->ID, s->amount());
        else
            out.emplace_back(s->item()->ID, s->amount);
    }
    return out;
}

port::ItemPtr item(int id) { return Market::getInstance().getItem(id); }

class PortFormats : public test::PortGameDataTest {
protected:
    // A Rifter with two autocannons loaded with EMP S, a scrambler, a web, a damage control,
    // two drone stacks, cargo, an implant and a booster.
    FitPtr rifter() {
        auto fit = morvast::Fit::create(item(kRifter), "Brawler");
        auto& fitService = Fit::getInstance();
        fitService.recalc(fit);
        fitService.fill(fit);
        for (int id : {kAutocannon, kAutocannon, kScram, kWeb, kDamageControl}) {
            auto m = std::make_shared<morvast::Module>(item(id));
            if (id == kAutocannon) m->setCharge(item(kEmpS));
            fit->addModule(m);
        }
        for (auto [id, n] : {std::pair{kHobgoblin, 3}, std::pair{kHammerhead, 2}}) {
            auto d = std::make_shared<morvast::Drone>(item(id));
            d->amount = n;
            fit->addDrone(d);
        }
        fit->addCargo(std::make_shared<morvast::Cargo>(item(kEmpS), 100));
        fit->addCargo(std::make_shared<morvast::Cargo>(item(kTritanium), 7));
        fit->addImplant(std::make_shared<morvast::Implant>(item(kSquire)));
        fit->addBooster(std::make_shared<morvast::Booster>(item(kBluePill)));
        fit->notes = "First line\n\nSecond line";
        fitService.recalc(fit);
        return fit;
    }
};

// ------------------------------------------------------------------ DNA

TEST_F(PortFormats, DnaExportCountsModulesChargesAndBays) {
    auto fit = rifter();
    const auto dna = Port::exportDna(*fit, {{PortDnaOptions::FORMATTING, false}});
    // Charges: those loaded in the two guns plus the 100 in the cargo, in one entry.
    int loaded = 0;
    for (const auto& m : fit->modules)
        if (m && m->charge()) loaded += std::max(1, m->numCharges());
    // Modules in the order the fit holds them (low, medium, high), each item once with its count.
    EXPECT_EQ(dna, "587:2048;1:448;1:527;1:2889;2:2456;3:2185;2:185;" + std::to_string(loaded + 100) + "::");
    EXPECT_EQ(Port::exportDna(*fit, {{PortDnaOptions::FORMATTING, true}}), "<url=fitting:" + dna + ">Brawler</url>");

    auto bare = morvast::Fit::create(item(kRifter), "Bare");
    EXPECT_EQ(Port::exportDna(*bare, {{PortDnaOptions::FORMATTING, false}}), "587::");
    std::string handed;
    EXPECT_EQ(Port::exportDna(*bare, {{PortDnaOptions::FORMATTING, false}}, [&](const std::string& t) { handed = t; }), "");
    EXPECT_EQ(handed, "587::");
}

TEST_F(PortFormats, DnaImportForms) {
    auto plain = Port::importDna("587:2889;2:448;1:2456;3:185;50:34;5::");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Rifter - DNA Imported");
    EXPECT_EQ(moduleIDs(*plain), (std::vector<int>{kScram, kAutocannon, kAutocannon}));
    // Charges go to the cargo, and so do the drones of a hull without a drone bay; other items
    // (a mineral) are no module and are passed over.
    EXPECT_TRUE(plain->drones.empty());
    EXPECT_EQ(stacks(plain->cargo), (std::vector<std::pair<int, std::int64_t>>{{kEmpS, 50}, {kHobgoblin, 3}}));

    // Chat link through the detection: the link's name, wherever the link stands on the line.
    auto linked = Port::importAuto("look: <url=fitting:587:2048;1::>My Rifter</url> fly safe");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->format, "DNA");
    ASSERT_EQ(linked->fits.size(), 1u);
    EXPECT_EQ(linked->fits[0]->name, "My Rifter");

    // A number before the ship that names no hull is passed over; the older form reads "*".
    auto alt = Port::importAuto("fit 2048 DNA:587:2048*1:448");
    ASSERT_TRUE(alt && alt->fits.size() == 1 && alt->fits[0]);
    EXPECT_EQ(moduleIDs(*alt->fits[0]), (std::vector<int>{kDamageControl, kScram}));

    // A count of 0 adds no module and an empty drone stack.
    auto zero = Port::importDna("626:2048;0:2456;0::");
    EXPECT_TRUE(moduleIDs(*zero).empty());
    EXPECT_EQ(stacks(zero->drones), (std::vector<std::pair<int, std::int64_t>>{{kHobgoblin, 0}}));

    // A structure is a hull too.
    auto citadel = Port::importDna("35832:35892;1::");
    ASSERT_TRUE(citadel && citadel->isStructure());
    EXPECT_EQ(moduleIDs(*citadel), (std::vector<int>{kMarketHub}));
}

TEST_F(PortFormats, DnaCountsAreBounded) {
    // A count beyond the largest count kept is held there; a negative one refuses that entry
    // alone; a huge module count makes no more attempts than a hull could take.
    auto fit = Port::importDna("587:2456;99999999999:2185;-3:448;2147483647:34;1:185;2147483648::");
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->drones.size() == 0);
    EXPECT_EQ(moduleIDs(*fit), (std::vector<int>{kScram, kScram, kScram}));
    EXPECT_EQ(stacks(fit->cargo),
              (std::vector<std::pair<int, std::int64_t>>{{kEmpS, kLargestCount}, {kHobgoblin, kLargestCount}}));
    // Count fields that are no number, or with two counts, leave their entry out with a note;
    // the rest is read.
    port::ImportNotes notes;
    auto rest = port::dna::importDna("587:2048;x:2048;1;2:448;1::", std::nullopt, &notes);
    ASSERT_TRUE(rest);
    EXPECT_EQ(moduleIDs(*rest), (std::vector<int>{kScram}));
    EXPECT_EQ(notes.text(), "DNA entry \"2048;x\": its count is no whole number; left out\n"
                            "DNA entry \"2048;1;2\": it has two counts; left out");
    EXPECT_THROW(Port::importDna(std::string(port::dna::kMaxDnaBytes + 1, '1')), PortError);
}

// The entries of one drone make one stack, and so do those of one charge, as in a fit text;
// each fighter entry is a squadron of its own, as the writer writes each squadron.
TEST_F(PortFormats, DnaEntriesOfOneItemMakeOneStack) {
    using Stacks = std::vector<std::pair<int, std::int64_t>>;
    auto vexor = Port::importDna("626:2456;1:2185;2:2456;3:185;10:185;5:2456;1::");
    ASSERT_TRUE(vexor);
    EXPECT_EQ(stacks(vexor->drones), (Stacks{{kHobgoblin, 5}, {kHammerhead, 2}}));
    EXPECT_EQ(stacks(vexor->cargo), (Stacks{{kEmpS, 15}}));

    auto carrier = Port::importDna("23911:23055;3:23055;3::");
    ASSERT_TRUE(carrier);
    EXPECT_EQ(stacks(carrier->fighters), (Stacks{{kTemplar, 3}, {kTemplar, 3}}));

    // A stack held at the largest count, told.
    port::ImportNotes notes;
    auto held = port::dna::importDna("626:2456;600000000:2456;600000000::", std::nullopt, &notes);
    ASSERT_TRUE(held);
    EXPECT_EQ(stacks(held->drones), (Stacks{{kHobgoblin, kLargestCount}}));
    EXPECT_EQ(notes.text(), "\"2456;600000000\": the stack of Hobgoblin II would hold more than 1000000000; "
                            "1000000000 kept");
}

// A DNA string of more entries than a fit text may have lines is not read as a fit, told, as an
// XML fitting of more hardware elements is not; as many are read.
TEST_F(PortFormats, DnaStringsOfMoreThanTenThousandEntriesAreNotReadAsAFit) {
    auto vexor = [](std::size_t entries) {
        std::string dna = "626:";
        for (std::size_t i = 0; i < entries; ++i) dna += "2456;1:";
        return dna + ":";
    };
    auto most = Port::importAuto(vexor(10'000));
    ASSERT_TRUE(most);
    ASSERT_EQ(most->fits.size(), 1u);
    ASSERT_TRUE(most->fits[0]);
    EXPECT_EQ(stacks(most->fits[0]->drones), (std::vector<std::pair<int, std::int64_t>>{{kHobgoblin, 10'000}}));
    EXPECT_EQ(most->notes, "");

    for (const std::size_t entries : {std::size_t{10'001}, std::size_t{100'000}}) {
        SCOPED_TRACE(entries);
        auto over = Port::importAuto(vexor(entries));
        ASSERT_TRUE(over);
        EXPECT_EQ(over->format, "DNA");
        ASSERT_EQ(over->fits.size(), 1u);
        EXPECT_FALSE(over->fits[0]);
        EXPECT_EQ(over->notes, "The DNA string has more than 10000 entries and was not read as a fit");
    }
    // The older form alike.
    std::string alt = "DNA:626";
    for (int i = 0; i < 10'001; ++i) alt += ":2456*1";
    auto older = Port::importAuto(alt);
    ASSERT_TRUE(older);
    ASSERT_EQ(older->fits.size(), 1u);
    EXPECT_FALSE(older->fits[0]);
    EXPECT_EQ(older->notes, "The DNA string has more than 10000 entries and was not read as a fit");
}

TEST_F(PortFormats, OversizedTextsAreRefusedWithAMessage) {
    // DNA strings and single fittings are small: a megabyte is refused. XML keeps the larger
    // limit of every fit text, as the backup of all fits is XML and must read back.
    const std::string fitting =
        "<fitting name=\"Kept\"><description value=\"\"/><shipType value=\"Rifter\"/></fitting>";
    const std::string padding(3 * 1024 * 1024, ' ');
    const auto fits = Port::importXml("<?xml version=\"1.0\"?>\n<fittings>" + padding + fitting + "</fittings>");
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0]->name, "Kept");

    struct Case {
        std::function<void()> import;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { Port::importDna(std::string(port::dna::kMaxDnaBytes + 1, '1')); }, "too large to be a DNA string"},
        {[] { Port::importESI("{" + std::string(port::esi::kMaxJsonBytes, ' ') + "}"); }, "too large to be a fitting"},
        {[&] { Port::importXml("<fittings>" + std::string(Port::kMaxTextBytes, ' ') + fitting + "</fittings>"); },
         "too large to be a fittings file"},
    };
    for (const auto& c : cases) {
        try {
            c.import();
            ADD_FAILURE() << "accepted; expected: " << c.message;
        } catch (const PortError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ------------------------------------------------------------------ XML

TEST_F(PortFormats, XmlDocumentAsWritten) {
    auto fit = rifter();
    auto text = Port::exportXml(std::vector<FitPtr>{fit});
    ASSERT_TRUE(text);
    int loaded = 0;
    for (const auto& m : fit->modules)
        if (m && m->charge()) loaded += std::max(1, m->numCharges());
    const std::string expected =
        "<?xml version=\"1.0\" ?>\n"
        "<fittings count=\"1\">\n"
        "\t<fitting name=\"Brawler\">\n"
        "\t\t<description value=\"First line&lt;br>Second line\" />\n"
        "\t\t<shipType value=\"Rifter\" />\n"
        "\t\t<hardware type=\"Damage Control II\" slot=\"low slot 0\" />\n"
        "\t\t<hardware type=\"Warp Scrambler II\" slot=\"med slot 0\" />\n"
        "\t\t<hardware type=\"Stasis Webifier II\" slot=\"med slot 1\" />\n"
        "\t\t<hardware type=\"200mm AutoCannon II\" slot=\"hi slot 0\" />\n"
        "\t\t<hardware type=\"200mm AutoCannon II\" slot=\"hi slot 1\" />\n"
        "\t\t<hardware qty=\"3\" slot=\"drone bay\" type=\"Hobgoblin II\" />\n"
        "\t\t<hardware qty=\"2\" slot=\"drone bay\" type=\"Hammerhead II\" />\n"
        "\t\t<hardware qty=\"" + std::to_string(loaded + 100) + "\" slot=\"cargo\" type=\"EMP S\" />\n"
        "\t\t<hardware qty=\"7\" slot=\"cargo\" type=\"Tritanium\" />\n"
        "\t</fitting>\n"
        "</fittings>\n";
    EXPECT_EQ(*text, expected);
    EXPECT_EQ(*Port::exportXml(std::vector<FitPtr>{}), "<?xml version=\"1.0\" ?>\n<fittings count=\"0\" />\n");
}

TEST_F(PortFormats, XmlDescriptionAndNotes) {
    EXPECT_EQ(port::xml::descriptionText("a\r\n\r\nb\nc"), "a<br>b<br>c");
    const std::string long450(450, 'n');
    EXPECT_EQ(port::xml::descriptionText(long450), std::string(397, 'n') + "...");
    EXPECT_EQ(port::xml::descriptionText(std::string(400, 'n')), std::string(400, 'n'));
    // What the player wrote is escaped, so that it is not taken for markup when read back; the
    // reader turns line-break tags into line feeds and reads each reference once, and keeps
    // every other angle bracket as written.
    const struct {
        std::string notes;
        std::string description;
    } cases[] = {
        {"5 < 6 > 4", "5 &lt; 6 &gt; 4"},
        {"small gang <pvp>\nfleet & co", "small gang &lt;pvp&gt;<br>fleet &amp; co"},
        {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes);
        EXPECT_EQ(port::xml::descriptionText(c.notes), c.description);
        EXPECT_EQ(port::xml::notesFromDescription(c.description), c.notes);
    }
    EXPECT_EQ(port::xml::notesFromDescription("one<br>two<BR>three<br/>four<br />five"), "one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(port::xml::notesFromDescription("small gang <pvp> &lt;x&gt;"), "small gang <pvp> <x>");
}

TEST_F(PortFormats, XmlRoundTripKeepsWhatTheFormatCarries) {
    auto fit = rifter();
    fit->name = "<Brawler> & co";
    auto back = Port::importXml(*Port::exportXml(std::vector<FitPtr>{fit}));
    ASSERT_EQ(back.size(), 1u);
    const auto& read = *back[0];
    EXPECT_EQ(read.name, "<Brawler> & co");
    EXPECT_EQ(read.notes, "First line\nSecond line");  // a run of line breaks is one
    EXPECT_EQ(moduleIDs(read), moduleIDs(*fit));
    // Loaded charges come back in the cargo, and so do the drones: the Rifter has no drone bay.
    // Implants and boosters are not carried.
    for (const auto& m : read.modules) EXPECT_TRUE(!m || !m->charge());
    EXPECT_TRUE(read.drones.empty());
    EXPECT_EQ(read.implants.size(), 0u);
    EXPECT_EQ(read.boosters.size(), 0u);
    ASSERT_EQ(read.cargo.size(), 4u);
    EXPECT_EQ(read.cargo[0]->item()->ID, kEmpS);
    EXPECT_EQ(stacks(read.cargo)[2], (std::pair<int, std::int64_t>{kHobgoblin, 3}));
    EXPECT_EQ(stacks(read.cargo)[3], (std::pair<int, std::int64_t>{kHammerhead, 2}));
}

TEST_F(PortFormats, XmlReaderCases) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<fittings count=\"9\">\n"
        "  <fitting name=\"One\">\n"
        "    <description value=\"\"/>\n"
        "    <shipType value=\"&lt;localized hint=&quot;Rifter&quot;&gt;Rifter FR*&lt;/localized&gt;\"/>\n"
        "    <hardware slot=\"low slot 3\" type=\"Damage Control II\"/>\n"
        "    <hardware slot=\"hi slot 0\" type=\"EMP S\"/>\n"
        "    <hardware qty=\"10\" slot=\"Cargo\" type=\"EMP S\"/>\n"
        "    <hardware qty=\"5\" slot=\"cargo\" type=\"Unpublished Widget\"/>\n"
        "    <hardware qty=\"4294967296\" slot=\"cargo\" type=\"Tritanium\"/>\n"
        "    <hardware qty=\"-1\" slot=\"drone bay\" type=\"Hobgoblin II\"/>\n"
        "    <hardware qty=\"2\" slot=\"drone bay\" type=\"Hammerhead II\"/>\n"
        "  </fitting>\n"
        "  <fitting name=\"No such ship\"><description value=\"\"/><shipType value=\"Nothing\"/></fitting>\n"
        "  <fitting name=\"Two\"><description value=\"x\"/><shipType value=\"Vexor\"/></fitting>\n"
        "</fittings>\n";
    auto result = Port::importAuto(doc);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, "XML");
    ASSERT_EQ(result->fits.size(), 2u);
    const auto& one = *result->fits[0];
    EXPECT_EQ(one.ship()->item()->ID, kRifter);
    EXPECT_EQ(moduleIDs(one), (std::vector<int>{kDamageControl}));
    // The Rifter has no drone bay: its drones join the cargo. A quantity beyond the largest
    // count kept is held there.
    EXPECT_EQ(stacks(one.cargo), (std::vector<std::pair<int, std::int64_t>>{
                                     {kEmpS, 10}, {kTritanium, kLargestCount}, {kHammerhead, 2}}));
    EXPECT_TRUE(one.drones.empty());
    EXPECT_EQ(result->fits[1]->ship()->item()->ID, kVexor);
    EXPECT_EQ(result->fits[1]->notes, "x");

    EXPECT_THROW(Port::importXml("<fittings><fitting>"), MalformedXml);
    EXPECT_THROW(Port::importXml("<other/>"), PortError);
    EXPECT_THROW(Port::importXml("<fittings><fitting name=\"a\"><shipType value=\"Rifter\"/></fitting></fittings>"),
                 PortError);
    // A quantity that is no number leaves its element out, noted.
    port::ImportNotes notes;
    const auto many = port::xml::importXml("<fittings><fitting name=\"a\"><description value=\"\"/><shipType value=\"Rifter\"/>"
                                           "<hardware slot=\"cargo\" qty=\"many\" type=\"EMP S\"/>"
                                           "<hardware slot=\"cargo\" qty=\"5\" type=\"EMP S\"/></fitting></fittings>",
                                           nullptr, &notes);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(stacks(many[0]->cargo), (std::vector<std::pair<int, std::int64_t>>{{kEmpS, 5}}));
    EXPECT_EQ(notes.text(), "\"EMP S\": the quantity \"many\" is no whole number; left out");
}

TEST_F(PortFormats, XmlMutatedModuleRoundTrip) {
    auto fit = morvast::Fit::create(item(kRifter), "Mutant");
    Fit::getInstance().fill(fit);
    auto mutaplasmid = morvast::db::getDynamicItem(47700);
    ASSERT_TRUE(mutaplasmid);
    auto web = std::make_shared<morvast::Module>(item(47702), item(kWeb), mutaplasmid);
    fit->addModule(web);
    ASSERT_TRUE(web->isMutated());
    const auto values = port::mutatedValues(*web);
    auto back = Port::importXml(*Port::exportXml(std::vector<FitPtr>{fit}));
    ASSERT_EQ(back.size(), 1u);
    std::shared_ptr<morvast::Module> read;
    for (const auto& m : back[0]->modules)
        if (m && !m->isEmpty()) read = m;
    ASSERT_TRUE(read && read->isMutated());
    EXPECT_EQ(read->item()->ID, 47702);
    EXPECT_EQ(read->baseItem()->ID, kWeb);
    EXPECT_EQ(port::mutatedValues(*read), values);
}

// ------------------------------------------------------------------ web API JSON

TEST_F(PortFormats, EsiDocumentAsWritten) {
    auto fit = rifter();
    const std::string copy = Port::exportESI(*fit, false, false, false);
    EXPECT_EQ(copy,
              "{\"name\": \"Brawler\", \"ship_type_id\": 587, \"description\": \"First line\\n\\nSecond line\", "
              "\"items\": [{\"flag\": \"LoSlot0\", \"quantity\": 1, \"type_id\": 2048}, "
              "{\"flag\": \"MedSlot0\", \"quantity\": 1, \"type_id\": 448}, "
              "{\"flag\": \"MedSlot1\", \"quantity\": 1, \"type_id\": 527}, "
              "{\"flag\": \"HiSlot0\", \"quantity\": 1, \"type_id\": 2889}, "
              "{\"flag\": \"HiSlot1\", \"quantity\": 1, \"type_id\": 2889}, "
              "{\"flag\": \"Cargo\", \"quantity\": 100, \"type_id\": 185}, "
              "{\"flag\": \"Cargo\", \"quantity\": 7, \"type_id\": 34}, "
              "{\"flag\": \"DroneBay\", \"quantity\": 3, \"type_id\": 2456}, "
              "{\"flag\": \"DroneBay\", \"quantity\": 2, \"type_id\": 2185}]}");
    const std::string all = Port::exportESI(*fit, true, true, true);
    EXPECT_NE(all.find("{\"flag\": \"Cargo\", \"quantity\": 1, \"type_id\": 27117}"), std::string::npos);
    EXPECT_NE(all.find("{\"flag\": \"Cargo\", \"quantity\": 1, \"type_id\": 9950}"), std::string::npos);

    auto bare = morvast::Fit::create(item(kRifter), std::string(51, 'a'));
    EXPECT_THROW(Port::exportESI(*bare, true, true, true), port::esi::ESIExportException);
    bare->addCargo(std::make_shared<morvast::Cargo>(item(kTritanium), 1));
    EXPECT_NE(Port::exportESI(*bare, false, false, false).find("\"name\": \"" + std::string(47, 'a') + "...\""),
              std::string::npos);
    bare->name = std::string(50, 'a');
    EXPECT_NE(Port::exportESI(*bare, false, false, false).find("\"name\": \"" + std::string(50, 'a') + "\""),
              std::string::npos);
    bare->name = "Ægir ☆";
    const auto escaped = Port::exportESI(*bare, false, false, false);
    EXPECT_NE(escaped.find("\"name\": \"\\u00c6gir \\u2606\""), std::string::npos);
    EXPECT_EQ(Port::importESI(escaped)->name, "Ægir ☆");
}

TEST_F(PortFormats, EsiFlagNames) {
    EXPECT_EQ(port::esi::flagName(11), "LoSlot0");
    EXPECT_EQ(port::esi::flagName(34), "HiSlot7");
    EXPECT_EQ(port::esi::flagName(125), "SubSystemSlot0");
    EXPECT_EQ(port::esi::flagName(94), "RigSlot2");
    EXPECT_EQ(port::esi::flagName(95), std::nullopt);
    EXPECT_EQ(port::esi::flagNumber("ServiceSlot3"), 167);
    EXPECT_EQ(port::esi::flagNumber("HiSlot8"), std::nullopt);
    EXPECT_EQ(port::esi::flagNumber("FighterBay"), 158);
}

TEST_F(PortFormats, EsiImportAsTheWebApiSendsIt) {
    // Flags by name as the web API sends them, and by number as older documents hold them.
    const std::string doc =
        "{\"fitting_id\": 1, \"name\": \"Carrier\", \"description\": \"d\", \"ship_type_id\": 23911, \"items\": ["
        "{\"flag\": \"FighterBay\", \"quantity\": 3, \"type_id\": 23055},"
        "{\"flag\": 5, \"quantity\": 1, \"type_id\": 27117},"
        "{\"flag\": \"Cargo\", \"quantity\": -4, \"type_id\": 34},"
        "{\"flag\": \"Cargo\", \"quantity\": 3000000000, \"type_id\": 34},"
        "{\"flag\": \"NoSuchFlag\", \"quantity\": 1, \"type_id\": 34},"
        "{\"flag\": \"HiSlot0\", \"quantity\": 1, \"type_id\": 99999999},"
        "{\"flag\": \"DroneBay\", \"quantity\": 2, \"type_id\": 2456}]}";
    auto result = Port::importAuto(doc);
    ASSERT_TRUE(result && result->format == "JSON" && result->fits.size() == 1 && result->fits[0]);
    const auto& fit = *result->fits[0];
    EXPECT_EQ(fit.name, "Carrier");
    EXPECT_EQ(fit.notes, "d");
    ASSERT_EQ(fit.fighters.size(), 1u);
    EXPECT_EQ(fit.fighters[0]->amountStored, -1);  // a full squadron, whatever was sent
    // The Thanatos has no drone bay: the drones join the cargo. A quantity beyond the largest
    // count kept is held there.
    EXPECT_EQ(stacks(fit.cargo), (std::vector<std::pair<int, std::int64_t>>{
                                     {kSquire, 1}, {kTritanium, kLargestCount}, {kHobgoblin, 2}}));
    EXPECT_TRUE(fit.drones.empty());

    EXPECT_THROW(Port::importESI("{\"name\": \"x\"}"), PortError);
    EXPECT_THROW(Port::importESI("{not json"), PortError);
    EXPECT_EQ(Port::importESI("{\"name\": \"x\", \"description\": \"\", \"items\": [], \"ship_type_id\": 34}"), nullptr);
}

// A squadron is read at its full size whatever quantity was written, in the bay or in the
// cargo: a quantity that is not that size is told. A member given twice is told too, and its
// last value read.
TEST_F(PortFormats, EsiNotesTellTheSquadronSizeReadAndAMemberGivenTwice) {
    const auto fighterDoc = [](int hull, const std::string& quantity) {
        return "{\"name\": \"F\", \"description\": \"\", \"ship_type_id\": " + std::to_string(hull) +
               ", \"items\": [{\"flag\": 158, \"quantity\": " + quantity + ", \"type_id\": 23055}]}";
    };
    const std::string sizeNote = "Item 1 (type 23055): the quantity 3 of Templar I is read as a full squadron of 9";
    struct Case {
        const char* name;
        std::string doc;
        std::vector<std::pair<int, std::int64_t>> fighters;
        std::vector<std::pair<int, std::int64_t>> cargo;
        std::string notes;
    };
    const Case cases[] = {
        {"a partial squadron", fighterDoc(23911, "3"), {{kTemplar, 9}}, {}, sizeNote},
        {"a full squadron", fighterDoc(23911, "9"), {{kTemplar, 9}}, {}, ""},
        {"a squadron put in the cargo", fighterDoc(587, "3"), {}, {{kTemplar, 9}},
         sizeNote + "\nItem 1 (type 23055): the Rifter has no fighter bay; put in the cargo"},
        {"a quantity of the wrong kind", fighterDoc(23911, "\"" + std::string(300, 'x') + "\""), {{kTemplar, 9}}, {},
         "Item 1 (type 23055): the quantity \"" + std::string(79, 'x') +
             "... of Templar I is read as a full squadron of 9"},
        {"a member given twice",
         "{\"name\": \"First\", \"name\": \"F\", \"description\": \"\", \"ship_type_id\": 23911, \"items\": "
         "[{\"flag\": 158, \"flag\": 158, \"quantity\": 9, \"type_id\": 23055}]}",
         {{kTemplar, 9}}, {},
         "The member \"name\" is given more than once in one object; its last value is read\n"
         "The member \"flag\" is given more than once in one object; its last value is read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Port::importAuto(c.doc);
        ASSERT_TRUE(result && result->fits.size() == 1 && result->fits[0]);
        const auto& fit = *result->fits[0];
        EXPECT_EQ(fit.name, "F");
        std::vector<std::pair<int, std::int64_t>> fighters;
        for (const auto& f : fit.fighters) fighters.emplace_back(f->item()->ID, f->amount());
        EXPECT_EQ(fighters, c.fighters);
        EXPECT_EQ(stacks(fit.cargo), c.cargo);
        EXPECT_EQ(result->notes, c.notes);
    }
}

TEST_F(PortFormats, EsiRoundTrip) {
    auto fit = rifter();
    auto back = Port::importESI(Port::exportESI(*fit, true, false, false));
    ASSERT_TRUE(back);
    EXPECT_EQ(moduleIDs(*back), moduleIDs(*fit));
    // The Rifter has no drone bay: the drones come back in the cargo.
    EXPECT_TRUE(back->drones.empty());
    const auto cargo = stacks(back->cargo);
    ASSERT_GE(cargo.size(), 2u);
    EXPECT_EQ(decltype(cargo)(cargo.end() - 2, cargo.end()), stacks(fit->drones));
    EXPECT_EQ(back->notes, fit->notes);
}

// ------------------------------------------------------------------ EFT config files

TEST_F(PortFormats, EftConfigFile) {
    const std::vector<std::string> lines = {
        "[Tackle]",
        "Damage Control II",
        "200mm AutoCannon II,EMP S",
        "200mm AutoCannon II,Tritanium",
        "200mm AutoCannon II,No Such Charge",
        "Drones_Active=Hobgoblin II,5",
        "Drones_Inactive=Hammerhead II,2",
        "Drones_Active=Hobgoblin II",
        "Implant_Inactive=Inherent Implants 'Squire' Capacitor Management EM-801",
        "Booster_Active=Standard Blue Pill Booster",
        "Cargohold=EMP S,100",
        "Cargohold=EMP S,50",
        "Description=one|two",
        "  Drones_Active=Hobgoblin II,1",
        "",
        "[Tackle]",
        "Warp Scrambler II",
        "Booster_Active=Inherent Implants 'Squire' Capacitor Management EM-801",
        "[Second]",
        "Stasis Webifier II",
    };
    auto fits = Port::importEftCfg("Vexor", lines);
    ASSERT_EQ(fits.size(), 2u);  // the second "[Tackle]" fails on its booster line
    const auto& tackle = *fits[0];
    EXPECT_EQ(tackle.name, "Tackle");
    EXPECT_EQ(moduleIDs(tackle), (std::vector<int>{kDamageControl, kAutocannon, kAutocannon, kAutocannon}));
    int loaded = 0;
    for (const auto& m : tackle.modules)
        if (m && m->charge()) ++loaded;
    EXPECT_EQ(loaded, 1);
    // The lines of one drone make one stack.
    ASSERT_EQ(tackle.drones.size(), 2u);
    EXPECT_EQ(tackle.drones[0]->amount, 6);
    EXPECT_EQ(tackle.drones[0]->amountActive, 6);
    EXPECT_EQ(tackle.drones[1]->amount, 2);
    EXPECT_EQ(tackle.drones[1]->amountActive, 0);
    ASSERT_EQ(tackle.implants.size(), 1u);
    EXPECT_FALSE(tackle.implants[0]->active);
    ASSERT_EQ(tackle.boosters.size(), 1u);
    EXPECT_TRUE(tackle.boosters[0]->active);
    EXPECT_EQ(stacks(tackle.cargo), (std::vector<std::pair<int, std::int64_t>>{{kEmpS, 150}}));
    EXPECT_EQ(tackle.notes, "one\ntwo");
    EXPECT_EQ(fits[1]->name, "Second");

    // Through the file import: the ship from the file name.
    test::TempDir dir;
    const auto path = dir / "Rifter.fits.cfg";
    std::ofstream(path) << "[Web]\nStasis Webifier II\n";
    auto result = Port::importFitFromFiles({path});
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.saved.size(), 1u);
    EXPECT_EQ(result.saved[0].ship->ID, kRifter);
    EXPECT_TRUE(Port::importEftCfg("Nothing", {"[A]", "Damage Control II"}).empty());
}

TEST_F(PortFormats, EftConfigCancelled) {
    ProgressHelper progress("import");
    progress.dlgWorking = false;
    EXPECT_TRUE(Port::importEftCfg("Rifter", {"[A]", "Damage Control II"}, &progress).empty());
}

// ------------------------------------------------------------------ additions lists

TEST_F(PortFormats, AdditionsLists) {
    auto drones = port::isValidDroneImport(
        "Hobgoblin II x5\nHammerhead II x2 [1]\nNo Such Drone x1\n\n[1] Hammerhead II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 1");
    ASSERT_TRUE(drones);
    ASSERT_EQ(drones->size(), 2u);  // the line naming no item is missing
    EXPECT_EQ((*drones)[0].amount, 5);
    EXPECT_TRUE((*drones)[1].mutation.has_value());
    EXPECT_FALSE(port::isValidDroneImport("Hobgoblin II x5\nEMP S x5"));

    EXPECT_TRUE(port::isValidFighterImport("Templar I x9"));
    EXPECT_TRUE(port::isValidImplantImport("Inherent Implants 'Squire' Capacitor Management EM-801"));
    // An implant list with a booster in it is neither.
    const char* mixed = "Inherent Implants 'Squire' Capacitor Management EM-801\nStandard Blue Pill Booster";
    EXPECT_FALSE(port::isValidImplantImport(mixed));
    EXPECT_FALSE(port::isValidBoosterImport(mixed));
    EXPECT_FALSE(port::isValidCargoImport(mixed));
    EXPECT_TRUE(port::isValidBoosterImport("Standard Blue Pill Booster\nSynth Exile Booster"));
    auto cargo = port::isValidCargoImport("Hobgoblin II x5\nEMP S x100");
    ASSERT_TRUE(cargo);
    EXPECT_EQ((*cargo)[1].amount, 100);
    EXPECT_FALSE(port::isValidCargoImport("Abyssal Stasis Webifier x1"));
    // An amount beyond the largest count kept is held there.
    const auto huge = port::parseAdditions("EMP S x99999999999");
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].amount, kLargestCount);
    // A reference of 0 gives no mutation.
    port::MutationData data{{"0", port::Mutation{}}};
    EXPECT_FALSE(port::parseAdditions("Hobgoblin II x1 [0]", &data).front().mutation);

    // The detection takes lists only with a fit open, in the fixed order.
    EXPECT_FALSE(Port::importAuto("Hobgoblin II x5"));
    auto detected = Port::importAuto("Hobgoblin II x5\nHammerhead II x1", {}, 1);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->format, "AdditionsDrones");
    EXPECT_FALSE(detected->makesFits);
    EXPECT_EQ(detected->additions.size(), 2u);
    EXPECT_EQ(Port::importAuto("Hobgoblin II x5\nEMP S x2", {}, 1)->format, "AdditionsCargo");
    // A list whose first line names an item reads as a mutated-item block first; after a blank
    // line it is a list.
    EXPECT_EQ(Port::importAuto("Standard Blue Pill Booster\nSynth Exile Booster", {}, 1)->format, "FittingItem");
    EXPECT_EQ(Port::importAuto("\nStandard Blue Pill Booster\nSynth Exile Booster", {}, 1)->format, "AdditionsBoosters");
}

// ------------------------------------------------------------------ backup

TEST_F(PortFormats, BackupWritesAllFitsOrNothing) {
    auto saved = Port::importFitFromBuffer("[Rifter, Backed up]\n\nDamage Control II\n");
    ASSERT_EQ(saved.fits.size(), 1u);
    test::TempDir dir;
    const auto path = dir / "fits.xml";

    ProgressHelper progress("backup");
    EXPECT_TRUE(Port::writeBackup(path, &progress));
    EXPECT_EQ(progress.current, 1 + static_cast<int>(Fit::getInstance().getAllFits().size()));
    EXPECT_FALSE(progress.workerWorking);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<fitting name=\"Backed up\">"), std::string::npos);
    EXPECT_EQ(text.str().find('\r'), std::string::npos);
    auto back = Port::importXml(text.str());
    EXPECT_EQ(back.size(), Fit::getInstance().getAllFits().size());

    // Cancelled: no file, the earlier one untouched, and the record still closed.
    std::ofstream(path) << "earlier";
    ProgressHelper cancelled("backup");
    cancelled.dlgWorking = false;
    EXPECT_FALSE(Port::writeBackup(path, &cancelled));
    EXPECT_EQ(cancelled.current, 1);
    EXPECT_FALSE(cancelled.workerWorking);
    std::ifstream earlier(path);
    std::string kept;
    std::getline(earlier, kept);
    EXPECT_EQ(kept, "earlier");

    // A folder that cannot be written: the error is told and nothing is left behind.
    const auto missing = dir / "no such folder" / "fits.xml";
    ProgressHelper failing("backup");
    EXPECT_FALSE(Port::writeBackup(missing, &failing));
    EXPECT_TRUE(failing.error().has_value());
    EXPECT_FALSE(failing.workerWorking);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);  // fits.xml alone, no temporary file
}

TEST_F(PortFormats, BackupOnAWorkerThread) {
    test::TempDir dir;
    auto progress = std::make_shared<ProgressHelper>("backup");
    Port::backupFits(dir / "fits.xml", progress);
    test::waitUntil([&] { return !progress->workerWorking; });
    EXPECT_FALSE(progress->workerWorking);
    EXPECT_TRUE(std::filesystem::exists(dir / "fits.xml"));
}

}  // namespace
}  // namespace altrix::service

namespace altrix::service {
namespace {

// ------------------------------------------------------------------ multibuy

class PortMultiBuy : public PortFormats {
protected:
    static port::MultiBuyOptions options(bool charges, bool cargo, bool implants, bool boosters) {
        return {{PortMultiBuyOptions::LOADED_CHARGES, charges},
                {PortMultiBuyOptions::CARGO, cargo},
                {PortMultiBuyOptions::IMPLANTS, implants},
                {PortMultiBuyOptions::BOOSTERS, boosters},
                {PortMultiBuyOptions::OPTIMIZE_PRICES, false}};
    }
};

TEST_F(PortMultiBuy, ListsTheShipAndEveryItemWithItsCount) {
    auto fit = rifter();
    int loaded = 0;
    for (const auto& m : fit->modules)
        if (m && m->charge()) loaded += m->numCharges();
    // Sorted by category (Charge, Drone, Implant, Material, Module), group, then name.
    EXPECT_EQ(Port::exportMultiBuy(*fit, options(true, true, true, true)),
              "Rifter\nEMP S x" + std::to_string(loaded + 100) +
                  "\nHammerhead II x2\nHobgoblin II x3\nStandard Blue Pill Booster\n"
                  "Inherent Implants 'Squire' Capacitor Management EM-801\nTritanium x7\n"
                  "Damage Control II\n200mm AutoCannon II x2\nStasis Webifier II\nWarp Scrambler II");
    // Loaded charges off: the cargo's charges still count; implants and boosters left out.
    EXPECT_EQ(Port::exportMultiBuy(*fit, options(false, true, false, false)),
              "Rifter\nEMP S x100\nHammerhead II x2\nHobgoblin II x3\nTritanium x7\n"
              "Damage Control II\n200mm AutoCannon II x2\nStasis Webifier II\nWarp Scrambler II");
    std::string handed;
    EXPECT_EQ(Port::exportMultiBuy(*fit, options(false, false, false, false), [&](const std::string& t) { handed = t; }),
              "");
    EXPECT_EQ(handed,
              "Rifter\nHammerhead II x2\nHobgoblin II x3\nDamage Control II\n200mm AutoCannon II x2\nStasis Webifier II\n"
              "Warp Scrambler II");
}

TEST_F(PortMultiBuy, MutatedModulesAreLeftOut) {
    auto fit = morvast::Fit::create(item(kRifter), "Mutant");
    Fit::getInstance().fill(fit);
    auto web = std::make_shared<morvast::Module>(item(47702), item(kWeb), morvast::db::getDynamicItem(47700));
    fit->addModule(web);
    fit->addModule(std::make_shared<morvast::Module>(item(kScram)));
    fit->addModule(std::make_shared<morvast::Module>(item(kDamageControl)));
    EXPECT_EQ(Port::exportMultiBuy(*fit, options(true, true, true, true)), "Rifter\nDamage Control II\nWarp Scrambler II");
}

}  // namespace
}  // namespace altrix::service

namespace altrix::service {
namespace {

// Slot numbers and flags count the modules of a rack, not its slots; subsystems take theirs
// from their subsystem slot.
TEST_F(PortFormats, SlotNumbersAndFlagsSkipEmptySlots) {
    auto fit = morvast::Fit::create(item(kRifter), "Gaps");
    auto& fitService = Fit::getInstance();
    fitService.fill(fit);
    // Low slots 0, 2 and 3 hold modules, low slot 1 stays empty; high slots 0 and 2 likewise.
    auto place = [&](FittingSlot slot, std::size_t rackPosition, int id) {
        auto m = std::make_shared<morvast::Module>(item(id));
        m->setOwner(fit.get());
        fit->modules.replaceRackPosition(rackPosition, m);
        ASSERT_EQ(m->slot(), slot);
    };
    place(FittingSlot::LOW, 0, kDamageControl);
    place(FittingSlot::LOW, 2, kArmorRep);
    place(FittingSlot::LOW, 3, kDamageControl);
    place(FittingSlot::HIGH, 0, kAutocannon);
    place(FittingSlot::HIGH, 2, kAutocannon);
    const auto document = *Port::exportXml(std::vector<FitPtr>{fit});
    for (const char* slot : {"low slot 0", "low slot 1", "low slot 2", "hi slot 0", "hi slot 1"})
        EXPECT_NE(document.find(std::string("slot=\"") + slot + "\""), std::string::npos) << slot;
    EXPECT_EQ(document.find("low slot 3"), std::string::npos);
    const auto json = Port::exportESI(*fit, false, false, false);
    for (const char* flag : {"LoSlot0", "LoSlot1", "LoSlot2", "HiSlot0", "HiSlot1"})
        EXPECT_NE(json.find(std::string("\"") + flag + "\""), std::string::npos) << flag;
    EXPECT_EQ(json.find("LoSlot3"), std::string::npos);

    auto tengu = morvast::Fit::create(item(kTengu), "T3");
    fitService.fill(tengu);
    tengu->addModule(std::make_shared<morvast::Module>(item(kSubsystem)));
    fitService.recalc(tengu);
    EXPECT_NE(Port::exportXml(std::vector<FitPtr>{tengu})->find("slot=\"subsystem slot 1\""), std::string::npos);
    EXPECT_NE(Port::exportESI(*tengu, false, false, false).find("\"flag\": \"SubSystemSlot1\""), std::string::npos);
    EXPECT_EQ(Port::exportDna(*tengu, {}), "29984:45589;1::");
    // Read back, the subsystem is fitted before the fit is calculated.
    auto back = Port::importESI(Port::exportESI(*tengu, false, false, false));
    ASSERT_TRUE(back);
    EXPECT_EQ(moduleIDs(*back), (std::vector<int>{kSubsystem}));
}

TEST_F(PortFormats, XmlReadingCancelled) {
    ProgressHelper progress("import");
    progress.dlgWorking = false;
    EXPECT_TRUE(Port::importXml(*Port::exportXml(std::vector<FitPtr>{rifter()}), &progress).empty());
    ProgressHelper writing("export");
    writing.dlgWorking = false;
    bool called = false;
    EXPECT_FALSE(Port::exportXml(std::vector<FitPtr>{rifter()}, &writing, [&](const std::string&) { called = true; }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace altrix::service

#include "service/port/jsonText.h"

#include <cmath>
#include <limits>

namespace altrix::service {
namespace {

TEST(PortJsonText, OneLineWithEscapesAndNullForFiguresThatAreNoNumber) {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["b"] = std::numeric_limits<double>::infinity();
    value["a"] = std::nan("");
    value["name"] = "Æ ☆";
    value["list"] = nlohmann::ordered_json::array({1, 2.5, -std::numeric_limits<double>::infinity()});
    EXPECT_EQ(port::dumpJsonLine(value), "{\"b\": null, \"a\": null, \"name\": \"\\u00c6 \\u2606\", \"list\": [1, 2.5, null]}");
}

}  // namespace
}  // namespace altrix::service

namespace altrix::service {
namespace {

// A fitting is read within the limits of a fit text: no more hardware lines than a text may
// have lines, and the cargo of one item one stack, held at the largest count, each with a note.
TEST_F(PortFormats, XmlFittingsHaveTheLimitsOfAFitText) {
    auto document = [](const std::string& name, const std::string& hardware) {
        return "<?xml version=\"1.0\"?>\n<fittings><fitting name=\"" + name +
               "\"><description value=\"\"/><shipType value=\"Rifter\"/>" + hardware + "</fitting></fittings>";
    };
    auto repeated = [](const std::string& element, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += element;
        return out;
    };
    const std::string emp = "<hardware qty=\"1\" slot=\"cargo\" type=\"EMP S\"/>";
    const std::string tritanium = "<hardware qty=\"600000000\" slot=\"cargo\" type=\"Tritanium\"/>";

    // As many lines as a fit text may have: read, the cargo of each item one stack.
    auto most = Port::importAuto(document("Most", repeated(emp, kMostLines - 2) + tritanium + tritanium));
    ASSERT_TRUE(most);
    ASSERT_EQ(most->fits.size(), 1u);
    // 600,000,000 twice is held at the largest count of a fit text's stack, 1,000,000,000.
    EXPECT_EQ(stacks(most->fits[0]->cargo),
              (std::vector<std::pair<int, std::int64_t>>{{kEmpS, static_cast<std::int64_t>(kMostLines) - 2},
                                                         {kTritanium, 1'000'000'000}}));
    EXPECT_NE(most->notes.find("the stack of Tritanium would hold more than 1000000000; 1000000000 kept"),
              std::string::npos)
        << most->notes;
    EXPECT_NE(most->notes.find("\"Most\""), std::string::npos) << most->notes;

    // One line more (nested deeper too): the fitting is not read, and the player is told.
    auto tooMany = Port::importAuto(document("Hundred thousand", "<group>" + repeated(emp, 100'000) + "</group>") );
    ASSERT_TRUE(tooMany);
    EXPECT_TRUE(tooMany->fits.empty());
    EXPECT_EQ(tooMany->notes, "The fitting \"Hundred thousand\" has more than 10000 hardware lines and was not read as a fit");
    auto justOver = Port::importAuto(document("Over", repeated(emp, kMostLines + 1)));
    ASSERT_TRUE(justOver);
    EXPECT_TRUE(justOver->fits.empty());

    // Through the file import the notes reach the message; the read fits are saved.
    test::TempDir dir("altrix-xml-limits");
    const auto path = dir / "fits.xml";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fittings><fitting name=\"Kept\"><description value=\"\"/>"
                           "<shipType value=\"Rifter\"/>" + repeated(emp, 300) + "</fitting><fitting name=\"Dropped\">"
                           "<description value=\"\"/><shipType value=\"Rifter\"/>" + repeated(emp, 10'001) +
                           "</fitting></fittings>";
    auto files = Port::importFitFromFiles({path});
    ASSERT_TRUE(files.ok) << files.message;
    ASSERT_EQ(files.saved.size(), 1u);
    EXPECT_NE(files.message.find("\"Dropped\" has more than 10000 hardware lines"), std::string::npos) << files.message;
    std::lock_guard lock(morvast::db::sd_lock());
    SQLite::Statement rows(morvast::db::saveddata_session().db(), "SELECT COUNT(*), SUM(amount) FROM cargo WHERE fitID = ?");
    rows.bind(1, files.saved[0].ID);
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn(0).getInt(), 1) << "one stored row for the one item";
    EXPECT_EQ(rows.getColumn(1).getInt64(), 300);
}

TEST_F(PortFormats, ModulesBeyondWhatAnyHullHoldsAreNotMade) {
    // Thousands of module entries make no more modules than a hull could take.
    std::string dna = "587";
    for (int i = 0; i < 5000; ++i) dna += ":2048;64";
    dna += ":448;1::";
    auto fit = Port::importDna(dna);
    ASSERT_TRUE(fit);
    // One damage control fits a hull; the scrambler read after the cap is passed over like
    // every module beyond it.
    EXPECT_EQ(moduleIDs(*fit), (std::vector<int>{kDamageControl}));
}

}  // namespace
}  // namespace altrix::service
