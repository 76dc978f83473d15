// Fit names that every writer can carry and every reader reads back, and the notes the readers
// give for what they change: huge counts, odd headers, drones the writer put in the cargo, XML
// documents of an odd shape, what the XML format cannot carry, and the bounds of the EFT config
// reader.
#include "service/port/port.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/port/eftParse.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

using FitPtr = std::shared_ptr<morvast::Fit>;
using Stacks = std::map<int, std::int64_t>;

constexpr int kHobgoblin = 2456, kEmpS = 185;
// The readers' bounds as figures, not as the readers' own constants: a changed bound fails here.
constexpr std::int64_t kLargestCount = 1'000'000'000;
constexpr std::size_t kMostLines = 10'000;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

template <class List>
Stacks stacksOf(const List& list) {
    Stacks out;
    for (const auto& s : list)
        if (s) out[s->item()->ID] += s->amount;
    return out;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string jsonEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// A Rifter with a damage control, named `name`, as each reader takes it.
struct NamedReader {
    const char* format;
    std::string (*text)(const std::string& name);
};
const NamedReader kReaders[] = {
    {"EFT", [](const std::string& name) { return "[Rifter, " + name + "]\n\nDamage Control II\n"; }},
    {"XML",
     [](const std::string& name) {
         return "<?xml version=\"1.0\" ?>\n<fittings count=\"1\"><fitting name=\"" + xmlEscaped(name) +
                "\"><description value=\"\"/><shipType value=\"Rifter\"/>"
                "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting></fittings>";
     }},
    {"JSON",
     [](const std::string& name) {
         return "{\"name\":\"" + jsonEscaped(name) +
                "\",\"description\":\"\",\"ship_type_id\":587,\"items\":[{\"flag\":11,\"quantity\":1,\"type_id\":2048}]}";
     }},
    {"DNA chat link",
     [](const std::string& name) { return "<url=fitting:587:2048;1::>" + port::escapeMarkup(name) + "</url>"; }},
    {"HTML link",
     [](const std::string& name) { return "<p><a href=\"fitting:587:2048;1::\">" + xmlEscaped(name) + "</a></p>"; }},
};

// Each writer's text of a fit.
struct Writer {
    const char* format;
    std::string (*text)(const FitPtr& fit);
};
const Writer kWriters[] = {
    {"EFT", [](const FitPtr& fit) { return Port::exportEft(*fit, port::eft::allOptions()); }},
    {"DNA chat link", [](const FitPtr& fit) { return Port::exportDna(*fit, {{PortDnaOptions::FORMATTING, true}}); }},
    {"XML", [](const FitPtr& fit) { return Port::exportXml({fit}).value_or(""); }},
    {"JSON", [](const FitPtr& fit) { return Port::exportESI(*fit, true, true, true); }},
};

class PortNamesAndNotes : public test::PortGameDataTest {};

// Every name a reader keeps is written by every writer and read back as it was kept: line and
// paragraph separators go as control characters go (noted), an empty name becomes the new-fit
// name (noted), blanks around a name go as an EFT header would drop them.
TEST_F(PortNamesAndNotes, EveryNameAReaderKeepsReadsBackFromEveryWriter) {
    const struct {
        std::string written;
        std::string kept;
        const char* note;  // empty: none
    } names[] = {
        {"Line\xe2\x80\xa8Sep\xe2\x80\xa9Para", "LineSepPara", "2 control characters"},
        {"Next\xc2\x85Line", "NextLine", "1 control character"},
        {"", "New Rifter", "The fit has no name; named \"New Rifter\""},
        {"\x01\x02", "New Rifter", "The fit has no name; named \"New Rifter\""},
        {"  Padded  ", "Padded", ""},
        {"A&B <C> &lt;", "A&B <C> &lt;", ""},
        {"Comma, and ] bracket", "Comma, and ] bracket", ""},
        {"Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x9a\x80", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x9a\x80", ""},
    };
    for (const auto& name : names) {
        for (const auto& reader : kReaders) {
            // A link's text is one line of no control character.
            const bool link = std::string(reader.format).find("link") != std::string::npos;
            if (link && port::withoutControlCharacters(name.written).second > 0) continue;
            SCOPED_TRACE(std::string(reader.format) + " reads " + testing::PrintToString(name.written));
            const auto read = test::readOneFit(reader.text(name.written));
            ASSERT_TRUE(read.fit) << read.notes;
            EXPECT_EQ(read.fit->name, name.kept);
            if (std::string(name.note).empty())
                EXPECT_EQ(read.notes, "");
            else
                EXPECT_TRUE(contains(read.notes, name.note)) << read.notes;
            for (const auto& writer : kWriters) {
                SCOPED_TRACE(std::string("written as ") + writer.format);
                const auto written = writer.text(read.fit);
                const auto again = test::readOneFit(written);
                ASSERT_TRUE(again.fit) << written << "\n" << again.notes;
                EXPECT_EQ(again.fit->name, name.kept) << written;
                EXPECT_EQ(again.notes, "") << written;
            }
        }
    }
}

// An EFT header whose name holds control bytes anywhere (between the bytes of a character too,
// as 0xC2, 0x01, 0x9A): the fit's name is well-formed UTF-8 without a control character, and
// its export reads back to the same export.
TEST_F(PortNamesAndNotes, AnEftNameWithControlBytesReadsBackToItself) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Any control but the line breaks that end a header's line; the Unicode breaks stay in it.
    std::vector<std::string> controls = {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xc2\x80", "\xc2\x9a",
                                         "\xc2\x9f"};
    for (int c = 0; c < 0x20; ++c)
        if (c != '\n' && c != '\r' && c != '\v' && c != '\f' && (c < 0x1c || c > 0x1e))
            controls.emplace_back(1, static_cast<char>(c));
    controls.emplace_back("\x7f");
    // The name's own characters, whole or cut into their bytes.
    const std::vector<std::string> parts = {"Fit", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x9a\x80", "&",
                                            "\xc2\xa0", "x"};
    auto pick = [&](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto exported = [](const FitPtr& fit) { return Port::exportEft(*fit, port::eft::allOptions()); };
    std::vector<std::string> names = {"A\xc2\x01\x9a" "B", "\xc2\x01\x9a", "\xe2\x80\x01\xa8"};
    for (int round = 0; round < 300; ++round) {
        std::string name;
        for (int n = std::uniform_int_distribution<int>(1, 6)(random); n > 0; --n) name += pick(parts);
        // Control bytes at random places, between the bytes of a character too.
        for (int n = std::uniform_int_distribution<int>(1, 3)(random); n > 0; --n)
            name.insert(std::uniform_int_distribution<std::size_t>(0, name.size())(random), pick(controls));
        names.push_back(std::move(name));
    }
    for (const auto& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto read = test::readOneFit("[Rifter, " + name + "]\nDamage Control II\n");
        ASSERT_TRUE(read.fit) << read.notes;
        EXPECT_TRUE(port::isValidUtf8(read.fit->name)) << testing::PrintToString(read.fit->name);
        EXPECT_EQ(port::withoutControlCharacters(read.fit->name).second, 0u) << testing::PrintToString(read.fit->name);
        // Blanks and tabs around the name go with the header's spacing, untold.
        if (port::withoutControlCharacters(port::trim(name)).second > 0)
            EXPECT_TRUE(contains(read.notes, "control character")) << read.notes;
        const auto text = exported(read.fit);
        const auto again = test::readOneFit(text);
        ASSERT_TRUE(again.fit) << text << "\n" << again.notes;
        EXPECT_EQ(again.fit->name, read.fit->name);
        EXPECT_EQ(exported(again.fit), text);
        EXPECT_EQ(again.notes, "") << text;
    }
}

// A fit that has no name (saved so by an older version) is written by every writer so that it
// reads back, as the new-fit name.
TEST_F(PortNamesAndNotes, AFitWithoutANameReadsBackFromEveryWriter) {
    const auto read = test::readOneFit("[Rifter, Unnamed]\n\nDamage Control II\n");
    ASSERT_TRUE(read.fit) << read.notes;
    read.fit->name.clear();
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.format);
        const auto written = writer.text(read.fit);
        const auto again = test::readOneFit(written);
        ASSERT_TRUE(again.fit) << written << "\n" << again.notes;
        EXPECT_EQ(again.fit->name, "New Rifter") << written;
        EXPECT_TRUE(contains(again.notes, "The fit has no name; named \"New Rifter\"")) << again.notes;
    }
}

// "[Rifter,]" (an empty name, no blank) is a header: the fit after it is a fit of its own.
TEST_F(PortNamesAndNotes, AHeaderWithAnEmptyNameStartsAFit) {
    auto result = Port::importAuto("[Rifter, A]\nDamage Control II\n\n[Rifter,]\nWarp Scrambler II\n\n"
                                   "[Vexor, C]\nDrone Damage Amplifier II\n");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->fits.size(), 3u) << result->notes;
    std::vector<std::string> names;
    std::vector<std::size_t> modules;
    for (const auto& fit : result->fits) {
        ASSERT_TRUE(fit);
        names.push_back(fit->name);
        std::size_t count = 0;
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty()) ++count;
        modules.push_back(count);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "New Rifter", "C"}));
    EXPECT_EQ(modules, (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_TRUE(contains(result->notes, "Fit 2 \"[Rifter,]\": The fit has no name; named \"New Rifter\""))
        << result->notes;
}

// The EFT writer puts the cargo last; a hull without a drone bay (or fighter bay) whose cargo holds
// drones (or fighters) alone reads back with them in the cargo and no note. Written as a bay on
// such a hull they are still put in the cargo with the note.
TEST_F(PortNamesAndNotes, DronesTheWriterPutInTheCargoReadBackWithoutANote) {
    const struct {
        const char* what;
        std::string text;
        int item;
    } cases[] = {
        {"drones", "[Rifter, Drones]\n\nDamage Control II\n\n\nHobgoblin II x5\nHammerhead II x2\n", kHobgoblin},
        {"fighters", "[Vexor, Fighters]\n\nDrone Damage Amplifier II\n\n\nTemplar I x9\n", 23055},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = test::readOneFit(c.text);
        ASSERT_TRUE(read.fit) << read.notes;
        const auto eft = Port::exportEft(*read.fit, port::eft::allOptions());
        const auto again = test::readOneFit(eft);
        ASSERT_TRUE(again.fit) << eft;
        EXPECT_EQ(again.notes, "") << eft;
        EXPECT_EQ(stacksOf(again.fit->cargo), stacksOf(read.fit->cargo));
        EXPECT_EQ(stacksOf(again.fit->cargo).count(c.item), 1u);
        EXPECT_TRUE(again.fit->drones.empty());
        EXPECT_EQ(Port::exportEft(*again.fit, port::eft::allOptions()), eft);
    }
    // A drone bay written before the cargo is still a bay the hull does not have.
    const auto bay = test::readOneFit("[Rifter, Bay]\n\n\nHobgoblin II x5\n\n\nTritanium x5\n");
    ASSERT_TRUE(bay.fit);
    EXPECT_TRUE(contains(bay.notes, "the Rifter has no drone bay; put in the cargo")) << bay.notes;
    EXPECT_EQ(stacksOf(bay.fit->cargo), (Stacks{{kHobgoblin, 5}, {34, 5}}));
}

// A note quotes a line with its NUL and line breaks written out, so that nothing of it is cut.
TEST_F(PortNamesAndNotes, ANoteShowsTheControlCharactersOfWhatItQuotes) {
    const auto read = test::readOneFit(std::string("[Rifter, N]\nDamage\0Control II\nWarp Scrambler II\n", 48));
    ASSERT_TRUE(read.fit) << read.notes;
    EXPECT_EQ(read.notes, "Unknown item \"Damage\\u0000Control II\"");
    EXPECT_EQ(port::noteQuote("a\x01" "b\xc2\x85" "c\xe2\x80\xa8" "d\xe2\x80\xa9"),
              "a\\u0001b\\u0085c\\u2028d\\u2029");
    EXPECT_EQ(port::noteQuote("caf\xc3\xa9"), "caf\xc3\xa9");
}

// One rule for a huge count in every reader: held at the largest count the readers keep, noted.
TEST_F(PortNamesAndNotes, AHugeCountIsHeldAtTheBoundAndToldInEveryReader) {
    const std::string bound = "1000000000";
    const std::string told = "more than " + bound + " of Hobgoblin II; " + bound + " kept";
    for (const std::string count : {"2147483647", "99999999999999999999"}) {
        const struct {
            const char* format;
            std::string text;
            std::string path;
        } cases[] = {
            {"EFT", "[Vexor, Huge]\n\n\nHobgoblin II x" + count + "\n", ""},
            {"DNA", "626:2456;" + count + "::", ""},
            {"XML",
             "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"Huge\"><description value=\"\"/><shipType value=\"Vexor\"/>"
             "<hardware qty=\"" + count + "\" slot=\"drone bay\" type=\"Hobgoblin II\"/></fitting></fittings>",
             ""},
            {"EFT config", "[Huge]\nDrones_Active=Hobgoblin II," + count + "\n", "Vexor.cfg"},
            {"JSON",
             // JSON reads a whole number of more than 64 bits as no whole number: the largest it reads.
             "{\"name\":\"Huge\",\"description\":\"\",\"ship_type_id\":626,\"items\":[{\"flag\":87,\"quantity\":" +
                 (count.size() > 19 ? std::string("18446744073709551615") : count) + ",\"type_id\":2456}]}",
             ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.format) + " " + count);
            const auto read = test::readOneFit(c.text, c.path);
            ASSERT_TRUE(read.fit) << read.notes;
            EXPECT_EQ(stacksOf(read.fit->drones), (Stacks{{kHobgoblin, kLargestCount}}));
            EXPECT_TRUE(contains(read.notes, told)) << read.notes;
        }
    }
    // The bound itself is kept without a note.
    const auto atBound = test::readOneFit("626:2456;" + bound + "::");
    ASSERT_TRUE(atBound.fit);
    EXPECT_EQ(atBound.notes, "");
    // A negative count is left out, told as such.
    const auto negative = test::readOneFit("626:2048;1:2456;-5::");
    ASSERT_TRUE(negative.fit);
    EXPECT_EQ(negative.notes, "DNA entry \"2456;-5\": the count -5 is below zero; left out");
    const auto negativeJson = test::readOneFit("{\"name\":\"N\",\"description\":\"\",\"ship_type_id\":626,\"items\":["
                                      "{\"flag\":87,\"quantity\":-5,\"type_id\":2456}]}");
    ASSERT_TRUE(negativeJson.fit);
    EXPECT_TRUE(contains(negativeJson.notes, "the quantity -5 of Hobgoblin II is below zero; left out"))
        << negativeJson.notes;
}

std::string fittingsDocument(const std::string& body) {
    return "<?xml version=\"1.0\" ?>\n" + body;
}
const std::string kFitting = "<fitting name=\"One\"><description value=\"\"/><shipType value=\"Rifter\"/>"
                             "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting>";

// Documents of an odd shape are told: several root elements, elements nested deeper than any
// fittings file (refused, with the reason, rather than read as no fit).
TEST_F(PortNamesAndNotes, XmlOfAnOddShapeIsTold) {
    const auto twoRoots = Port::importAuto(fittingsDocument("<fittings>" + kFitting + "</fittings><fittings>" +
                                                            kFitting + "</fittings>"));
    ASSERT_TRUE(twoRoots);
    ASSERT_EQ(twoRoots->fits.size(), 1u);
    EXPECT_EQ(twoRoots->notes,
              "The document has 2 root elements where XML allows one; only the first fittings element is read");

    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "<a>";
    deep += "<fittings>" + kFitting + "</fittings>";
    for (int i = 0; i < 100'000; ++i) deep += "</a>";
    try {
        Port::importFitFromBuffer(fittingsDocument(deep));
        ADD_FAILURE() << "a document nested 100,000 deep was read";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(), "The document nests its elements more than 64 levels deep; it is no fittings file");
    }
    // A fittings file nested as deep as it may be is read.
    std::string allowed;
    for (int i = 0; i < 60; ++i) allowed += "<a>";
    allowed += "<fittings>" + kFitting + "</fittings>";
    for (int i = 0; i < 60; ++i) allowed += "</a>";
    const auto read = test::readOneFit(fittingsDocument(allowed));
    ASSERT_TRUE(read.fit) << read.notes;
    EXPECT_EQ(read.notes, "");
}

// A fit written to XML comes back with its charges in the cargo and its guns unloaded, without
// implants or boosters: the import says so.
TEST_F(PortNamesAndNotes, XmlReadBackTellsWhatTheFormatCannotCarry) {
    const auto read = test::readOneFit("[Rifter, Guns]\n\n200mm AutoCannon II, EMP S\n\n\nEMP S x100\n");
    ASSERT_TRUE(read.fit) << read.notes;
    const auto xml = Port::exportXml({read.fit});
    ASSERT_TRUE(xml);
    const auto again = test::readOneFit(*xml);
    ASSERT_TRUE(again.fit);
    EXPECT_EQ(again.notes,
              "The XML fittings format carries no loaded charges, implants or boosters: the charges are in the cargo "
              "and the modules unloaded");
    EXPECT_GT(stacksOf(again.fit->cargo)[kEmpS], 100);
    // A fit whose cargo no unloaded module takes is not told.
    const auto plain = test::readOneFit("[Rifter, Plain]\n\nDamage Control II\n\n\nEMP S x100\n");
    ASSERT_TRUE(plain.fit);
    const auto plainAgain = test::readOneFit(Port::exportXml({plain.fit}).value_or(""));
    ASSERT_TRUE(plainAgain.fit);
    EXPECT_EQ(plainAgain.notes, "");
}

// An EFT config file is bounded as a fit text is: a fit of more lines is left out, told; the lines
// of one drone make one stack (their active ones summed), and so does the cargo of one item.
TEST_F(PortNamesAndNotes, TheEftConfigReaderIsBoundedAndMergesStacks) {
    std::string big = "[big]\n";
    for (std::size_t i = 0; i < 180'000; ++i) big += "Drones_Active=Hobgoblin II,1\n";
    auto result = Port::importAuto(big + "[small]\nDrones_Active=Hobgoblin II,2\nDrones_Inactive=Hobgoblin II,3\n"
                                         "Drones_Active=Hobgoblin II,1\nCargohold=EMP S,10\nCargohold=EMP S,5\n",
                                   "Vexor.cfg");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->fits.size(), 1u);
    const auto& small = *result->fits[0];
    EXPECT_EQ(small.name, "small");
    ASSERT_EQ(small.drones.size(), 1u);
    EXPECT_EQ(small.drones[0]->amount, 6);
    EXPECT_EQ(small.drones[0]->amountActive, 3);
    EXPECT_EQ(stacksOf(small.cargo), (Stacks{{kEmpS, 15}}));
    EXPECT_EQ(result->notes, "Fit \"big\": The fit has more than 10000 lines; the fit is left out");

    // As many lines as a fit text may have are read, into one stack.
    std::string most = "[most]\n";
    for (std::size_t i = 0; i < kMostLines; ++i) most += "Drones_Active=Hobgoblin II,1\n";
    const auto read = test::readOneFit(most, "Vexor.cfg");
    ASSERT_TRUE(read.fit) << read.notes;
    ASSERT_EQ(read.fit->drones.size(), 1u);
    EXPECT_EQ(read.fit->drones[0]->amount, static_cast<int>(kMostLines));
}

}  // namespace
}  // namespace altrix::service
