// The readers keep what a text says, on the real game data: cargo stays cargo (drones and
// fighters too, and on a hull without their bay), notes and names come back as written, cargo
// names with a comma are read whole, and what a reader cannot use is told for what it is: a
// bad count, a slot no fit has, where an XML document breaks, a fit name longer than the game
// allows. Bytes that are no UTF-8 are read by one rule whether pasted or opened from a file.
//
// Items used (type identifiers of the real data): Rifter 587, Vexor 626 (drone capacity 125),
// Badger 648 (drone capacity 0, no fighter bay), Proteus and Tengu (drone capacity 0; the
// Proteus Offensive - Drone Synthesis Projector gives 300, the Tengu Offensive - Accelerated
// Ejection Bay none), Damage Control II 2048, Drone Damage
// Amplifier II 4405, Hammerhead II 2185, Hobgoblin II 2456, Warrior II 2488, Templar II 40556
// (a light fighter), Nanite Repair Paste 28668, Exotic Dancers, Female 17765 (a commodity).

#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;
using FitPtr = std::shared_ptr<morvast::Fit>;
using Stacks = std::map<int, std::int64_t>;

Stacks dronesOf(const morvast::Fit& fit) {
    Stacks out;
    for (const auto& d : fit.drones) out[d->item()->ID] += d->amount;
    return out;
}
Stacks fightersOf(const morvast::Fit& fit) {
    Stacks out;
    for (const auto& f : fit.fighters) out[f->item()->ID] += f->amount();
    return out;
}
Stacks cargoOf(const morvast::Fit& fit) {
    Stacks out;
    for (const auto& c : fit.cargo) out[c->item()->ID] += c->amount;
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string xmlFitting(const std::string& ship, const std::string& hardware, const std::string& name = "Kept",
                       const std::string& description = "") {
    return "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"" + name + "\">\n<description value=\"" +
           description + "\"/>\n<shipType value=\"" + ship + "\"/>\n" + hardware + "</fitting>\n</fittings>\n";
}

FitPtr onlyFit(const Port::AutoResult& result) {
    EXPECT_EQ(result.fits.size(), 1u) << result.format << "\n" << result.notes;
    return result.fits.empty() ? nullptr : result.fits.front();
}

class PortKeepsWhatItReads : public RealServicesTest {};

// Drones and fighters the text puts in the cargo stay there; a section of drones or fighters
// on a hull without that bay is cargo as well. Each text is read, then written in its own
// format and read again: the second reading gives the same bays and cargo.
TEST_F(PortKeepsWhatItReads, CargoStaysCargo) {
    const struct {
        const char* what;
        std::string text;
        Stacks drones, fighters, cargo;
    } cases[] = {
        {"XML: a Vexor with Hammerhead II in the bay and in the cargo",
         xmlFitting("Vexor", "<hardware slot=\"low slot 0\" type=\"Drone Damage Amplifier II\"/>\n"
                             "<hardware qty=\"5\" slot=\"drone bay\" type=\"Hammerhead II\"/>\n"
                             "<hardware qty=\"5\" slot=\"cargo\" type=\"Hammerhead II\"/>\n"),
         {{2185, 5}}, {}, {{2185, 5}}},
        {"XML: a Badger with Templar II in the cargo",
         xmlFitting("Badger", "<hardware qty=\"9\" slot=\"Cargo\" type=\"Templar II\"/>\n"
                              "<hardware qty=\"100\" slot=\"cargo\" type=\"Hobgoblin II\"/>\n"),
         {}, {}, {{40556, 9}, {2456, 100}}},
        {"EFT: a Badger with Hobgoblin II in the cargo", "[Badger, Hauler]\n\nDamage Control II\n\n\nHobgoblin II x100\n",
         {}, {}, {{2456, 100}}},
        {"EFT: a Badger with Templar II and Hobgoblin II, each in a section of its own",
         "[Badger, Hauler]\n\nDamage Control II\n\n\nHobgoblin II x100\n\nTemplar II x9\n", {}, {}, {{2456, 100}, {40556, 9}}},
        {"EFT: a Badger with drones among other cargo",
         "[Badger, Hauler]\n\nDamage Control II\n\n\nHobgoblin II x100\nNanite Repair Paste x50\n", {}, {},
         {{2456, 100}, {28668, 50}}},
        // The Proteus hull has no drone bay; its offensive subsystem gives it one.
        {"EFT: a Proteus with a drone bay from its subsystem",
         "[Proteus, Drones]\n\nDrone Damage Amplifier II\n\nProteus Core - Electronic Efficiency Gate\n"
         "Proteus Defensive - Covert Reconfiguration\nProteus Offensive - Drone Synthesis Projector\n"
         "Proteus Propulsion - Hyperspatial Optimization\n\n\nHammerhead II x5\n\n\nHammerhead II x5\n",
         {{2185, 5}}, {}, {{2185, 5}}},
        {"EFT: a Tengu whose subsystems give it no drone bay",
         "[Tengu, Cargo]\n\nTengu Core - Electronic Efficiency Gate\nTengu Defensive - Covert Reconfiguration\n"
         "Tengu Offensive - Accelerated Ejection Bay\nTengu Propulsion - Interdiction Nullifier\n\n\n"
         "Hobgoblin II x5\n\n\nNanite Repair Paste x50\n",
         {}, {}, {{2456, 5}, {28668, 50}}},
        {"EFT: a Vexor with drones in the bay and more in the cargo",
         "[Vexor, Drones]\n\nDrone Damage Amplifier II\n\n\nHammerhead II x5\n\n\nHammerhead II x5\nNanite Repair Paste x50\n",
         {{2185, 5}}, {}, {{2185, 5}, {28668, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = Port::importFitFromBuffer(c.text);
        auto fit = onlyFit(read);
        ASSERT_TRUE(fit);
        EXPECT_EQ(dronesOf(*fit), c.drones) << read.notes;
        EXPECT_EQ(fightersOf(*fit), c.fighters) << read.notes;
        EXPECT_EQ(cargoOf(*fit), c.cargo) << read.notes;
        EXPECT_FALSE(contains(read.notes, "launch tube")) << read.notes;

        const std::string written = read.format == "XML" ? *Port::exportXml({fit})
                                                         : Port::exportEft(*fit, service::port::eft::allOptions());
        auto back = Port::importFitFromBuffer(written);
        auto again = onlyFit(back);
        ASSERT_TRUE(again);
        EXPECT_EQ(dronesOf(*again), c.drones) << written;
        EXPECT_EQ(fightersOf(*again), c.fighters) << written;
        EXPECT_EQ(cargoOf(*again), c.cargo) << written;
    }
}

// Notes and names hold what the player wrote, angle brackets and references included: the XML
// writer escapes them, the readers read each reference once.
TEST_F(PortKeepsWhatItReads, NotesAndNamesComeBackAsWritten) {
    // Texts as other programs write them.
    const struct {
        const char* what;
        std::string text;
        std::string name;
        std::string notes;
    } read[] = {
        {"XML description with escaped angle brackets",
         xmlFitting("Rifter", "", "Gang", "small gang &amp;lt;pvp&amp;gt; &lt;br&gt;roam"), "Gang",
         "small gang <pvp> \nroam"},
        {"XML description with angle brackets", xmlFitting("Rifter", "", "Gang", "small gang &lt;pvp&gt;"), "Gang",
         "small gang <pvp>"},
        {"XML name holding an escaped reference", xmlFitting("Rifter", "", "&amp;lt;b&amp;gt;"), "&lt;b&gt;", ""},
        {"XML name holding angle brackets", xmlFitting("Rifter", "", "&lt;b&gt;"), "<b>", ""},
        {"DNA chat link whose name holds an escaped reference", "<url=fitting:587:2048;1::>&amp;lt;b&amp;gt;</url>",
         "&lt;b&gt;", ""},
        {"DNA chat link whose name holds angle brackets", "<url=fitting:587:2048;1::>&lt;b&gt; &amp; co</url>",
         "<b> & co", ""},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.what);
        auto fit = onlyFit(Port::importFitFromBuffer(c.text));
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->name, c.name);
        EXPECT_EQ(fit->notes.value_or(""), c.notes);
    }

    // Fits written and read back.
    auto made = onlyFit(Port::importFitFromBuffer("587:2048;1::"));
    ASSERT_TRUE(made);
    for (const std::string name : {"&lt;b&gt;", "<b> & co", "5 < 6 > 4", "&amp;"}) {
        SCOPED_TRACE(name);
        made->name = name;
        made->notes = "5 < 6 > 4\nsmall gang <pvp> &lt;b&gt; & co";
        auto xml = onlyFit(Port::importFitFromBuffer(*Port::exportXml({made})));
        ASSERT_TRUE(xml);
        EXPECT_EQ(xml->name, name);
        EXPECT_EQ(xml->notes, made->notes);
        auto link = onlyFit(
            Port::importFitFromBuffer(Port::exportDna(*made, {{service::PortDnaOptions::FORMATTING, true}})));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->name, name);
    }
}

// Cargo whose item name holds a comma is written as it is and read back as that item.
TEST_F(PortKeepsWhatItReads, CargoNamesWithACommaAreReadWhole) {
    auto read = Port::importFitFromBuffer("[Badger, Party]\n\nDamage Control II\n\n\n"
                                          "Exotic Dancers, Female x578\nNanite Repair Paste x50\n");
    auto fit = onlyFit(read);
    ASSERT_TRUE(fit);
    EXPECT_EQ(cargoOf(*fit), (Stacks{{17765, 578}, {28668, 50}})) << read.notes;
    EXPECT_EQ(read.notes, "");
    const auto written = Port::exportEft(*fit, service::port::eft::allOptions());
    EXPECT_TRUE(contains(written, "\nExotic Dancers, Female x578")) << written;
    auto again = onlyFit(Port::importFitFromBuffer(written));
    ASSERT_TRUE(again);
    EXPECT_EQ(cargoOf(*again), (Stacks{{17765, 578}, {28668, 50}}));
    // Alone in its section it is still cargo.
    auto alone = onlyFit(Port::importFitFromBuffer("[Badger, Party]\n\n\nExotic Dancers, Female x578\n"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(cargoOf(*alone), (Stacks{{17765, 578}}));
    // The cargo pane's copy, pasted into an open fit, is that cargo too.
    const auto list = service::port::eft::exportCargo({fit->cargo.begin(), fit->cargo.end()});
    auto pasted = Port::importAuto(list, {}, *fit->ID);
    ASSERT_TRUE(pasted) << list;
    EXPECT_EQ(pasted->format, "AdditionsCargo");
    Stacks entries;
    for (const auto& entry : pasted->additions) entries[entry.item->ID] += entry.amount;
    EXPECT_EQ(entries, (Stacks{{17765, 578}, {28668, 50}})) << list;
}

// What a reader leaves out or changes is told for what it is.
TEST_F(PortKeepsWhatItReads, NotesSayWhatIsWrong) {
    const struct {
        const char* what;
        std::string text;
        std::string path;  // a file name that makes it an EFT config file
        std::string note;
    } cases[] = {
        {"EFT config drone count that is no number", "[Drones]\r\nDrone Damage Amplifier II\r\nDrones_Active=Warrior II,lots\r\n",
         "Vexor.cfg", "\"Drones_Active=Warrior II,lots\": the count \"lots\" of Warrior II is no whole number; left out"},
        {"EFT config cargo count that is negative", "[Drones]\r\nCargohold=Nanite Repair Paste,-5\r\n", "Vexor.cfg",
         "\"Cargohold=Nanite Repair Paste,-5\": the count -5 of Nanite Repair Paste is below zero; left out"},
        {"EFT negative drone count", "[Vexor, Drones]\n\nDrone Damage Amplifier II\n\n\nHammerhead II x-3\nHobgoblin II x5\n",
         "", "\"Hammerhead II x-3\": the count -3 of Hammerhead II is below zero; left out"},
        {"EFT count that is no number", "[Vexor, Drones]\n\nDrone Damage Amplifier II\n\n\nHobgoblin II x5\nHammerhead II xfive\n",
         "", "\"Hammerhead II xfive\": the count \"five\" of Hammerhead II is no whole number; left out"},
        {"JSON module with a negative quantity",
         "{\"name\":\"Q\",\"description\":\"\",\"ship_type_id\":587,\"items\":["
         "{\"flag\":11,\"quantity\":-3,\"type_id\":2048}]}",
         "", "Item 1 (type 2048): the quantity -3 of Damage Control II is negative; read as one module"},
        {"XML slot no fit has",
         xmlFitting("Vexor", "<hardware slot=\"low slot 0\" type=\"Drone Damage Amplifier II\"/>\n"
                             "<hardware qty=\"5\" slot=\"hangar\" type=\"Hobgoblin II\"/>\n"),
         "", "\"Hobgoblin II\": unknown slot \"hangar\"; placed by its kind of item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = Port::importAuto(c.text, c.path);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->fits.size(), 1u) << result->notes;
        EXPECT_TRUE(contains(result->notes, c.note)) << "missing: " << c.note << "\nin:\n" << result->notes;
        EXPECT_FALSE(contains(result->notes, "Unknown item")) << result->notes;
    }
    // The module with the negative quantity is fitted once; the drones of the unknown slot are
    // in the bay (their kind).
    auto json = Port::importAuto(cases[4].text);
    ASSERT_TRUE(json && json->fits.size() == 1u);
    int damageControls = 0;
    for (const auto& m : json->fits[0]->modules)
        if (m && !m->isEmpty() && m->item()->ID == 2048) ++damageControls;
    EXPECT_EQ(damageControls, 1);
    auto xml = Port::importAuto(cases[5].text);
    ASSERT_TRUE(xml && xml->fits.size() == 1u);
    EXPECT_EQ(dronesOf(*xml->fits[0]), (Stacks{{2456, 5}}));
    // Known slots are not told, in any letter case.
    auto known = Port::importAuto(xmlFitting("Vexor", "<hardware slot=\"Low Slot 0\" type=\"Drone Damage Amplifier II\"/>\n"
                                                      "<hardware qty=\"5\" slot=\"drone bay\" type=\"Hobgoblin II\"/>\n"
                                                      "<hardware qty=\"5\" slot=\"CARGO\" type=\"Hobgoblin II\"/>\n"));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->notes, "");
}

// A broken XML document is told with the line (and column) where it breaks, pasted or opened.
TEST_F(PortKeepsWhatItReads, MalformedXmlSaysWhereItBreaks) {
    const std::string text = "<?xml version=\"1.0\" ?>\n<fittings count=\"1\">\n<fitting name=\"A\">\n"
                             "<description value=\"\"/>\n</fittings>\n";
    try {
        Port::importFitFromBuffer(text);
        ADD_FAILURE() << "no failure";
    } catch (const service::MalformedXml& e) {
        EXPECT_EQ(std::string(e.what()), "Malformed XML: Start-end tags mismatch at line 5, column 3");
    }
    const auto path = savedDir() / "broken.xml";
    std::ofstream(path, std::ios::binary) << text;
    const auto result = Port::importFitFromFiles({path});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Malformed XML in " + path.string() + "\nStart-end tags mismatch at line 5, column 3");
}

// A fit name longer than the game allows (50 characters) is cut to its first 47 characters and
// "...", as the game's fittings take it, and the note says so; one of 50 is kept. A name of
// 15 MB is no exception.
TEST_F(PortKeepsWhatItReads, FitNamesAreCutToTheGamesLength) {
    const std::string fifty(50, 'n');
    const std::string sixty = std::string(45, 'a') + "\xc3\xa9\xc3\xa9" + std::string(13, 'b');  // 60 characters
    const std::string cut = std::string(45, 'a') + "\xc3\xa9\xc3\xa9...";
    const std::string huge(15 * 1024 * 1024, 'x');
    const struct {
        const char* what;
        std::string text;
        std::string path;
        std::string name;
        std::string note;  // empty: no note
    } cases[] = {
        {"EFT of 50", "[Rifter, " + fifty + "]\n\nDamage Control II\n", "", fifty, ""},
        {"EFT of 60", "[Rifter, " + sixty + "]\n\nDamage Control II\n", "", cut,
         "The fit name was cut to \"" + cut + "\": it had 60 characters, more than the 50 the game allows"},
        {"EFT of 15 MB", "[Rifter, " + huge + "]\n\nDamage Control II\n", "", std::string(47, 'x') + "...",
         "\": it had 15728640 characters, more than the 50 the game allows"},
        {"XML of 60", xmlFitting("Rifter", "", sixty), "", cut, "more than the 50 the game allows"},
        {"JSON of 60", "{\"name\":\"" + sixty + "\",\"description\":\"\",\"ship_type_id\":587,\"items\":[]}", "", cut,
         "more than the 50 the game allows"},
        {"DNA chat link of 60", "<url=fitting:587:2048;1::>" + sixty + "</url>", "", cut, "more than the 50 the game allows"},
        {"EFT config of 60", "[" + sixty + "]\r\nDamage Control II\r\n", "Rifter.cfg", cut, "more than the 50 the game allows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = Port::importAuto(c.text, c.path);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->fits.size(), 1u) << result->notes.substr(0, 400);
        EXPECT_EQ(result->fits[0]->name, c.name);
        if (c.note.empty())
            EXPECT_EQ(result->notes, "");
        else
            EXPECT_TRUE(contains(result->notes, c.note)) << result->notes.substr(0, 400);
    }
    // The stored fit has the cut name.
    auto saved = Port::importFitFromBuffer("[Rifter, " + huge + "]\n\nDamage Control II\n");
    ASSERT_EQ(saved.fits.size(), 1u);
    auto stored = service::Fit::getInstance().getFit(saved.fits[0]->ID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, std::string(47, 'x') + "...");
}

// The same bytes give the same fit pasted and opened from a file: well-formed UTF-8 as it
// stands, broken parts of UTF-8 text as U+FFFD, text in another encoding (here Latin-1, as the
// detector finds it) converted.
TEST_F(PortKeepsWhatItReads, BytesThatAreNoUtf8AreReadByOneRule) {
    const struct {
        const char* what;
        std::string header;  // the fit name's bytes
        std::string name;
    } cases[] = {
        {"well-formed UTF-8", "Caf\xc3\xa9 cr\xc3\xa8me", "Caf\xc3\xa9 cr\xc3\xa8me"},
        {"UTF-8 with a stray byte", "Caf\xc3\xa9 cr\xc3\xa8me \xff d\xc3\xa9j\xc3\xa0 vu",
         "Caf\xc3\xa9 cr\xc3\xa8me \xef\xbf\xbd d\xc3\xa9j\xc3\xa0 vu"},
        {"UTF-8 cut in a character", "Caf\xc3\xa9 \xe2\x82", "Caf\xc3\xa9 \xef\xbf\xbd"},
        {"a legacy code page", "Caf\xe9 cr\xe8me br\xfbl\xe9" "e", "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "[Rifter, " + c.header + "]\n\nDamage Control II\n";
        auto pasted = onlyFit(Port::importFitFromBuffer(text));
        ASSERT_TRUE(pasted);
        const auto path = savedDir() / ("fit" + std::to_string(++n) + ".txt");
        std::ofstream(path, std::ios::binary) << text;
        auto opened = Port::importFitFromFiles({path});
        ASSERT_TRUE(opened.ok) << opened.message;
        ASSERT_EQ(opened.saved.size(), 1u);
        EXPECT_EQ(pasted->name, opened.saved[0].name);
        EXPECT_TRUE(service::port::isValidUtf8(pasted->name)) << pasted->name;
        EXPECT_EQ(pasted->name, c.name);
    }
}

}  // namespace
}  // namespace altrix::test
