#include "service/port/detect.h"
#include "service/port/dna.h"

#include <gtest/gtest.h>

namespace altrix::service::port {
namespace {

struct DetectCase {
    const char* name;
    std::string text;
    std::string path;
    bool activeFit;
    std::optional<TextFormat> format;
};

void expectFormats(const std::vector<DetectCase>& cases, const HullNameTest& isHull = {}) {
    for (const auto& c : cases) {
        auto d = detectFormat(c.text, c.path, c.activeFit, isHull);
        EXPECT_EQ(d.has_value(), c.format.has_value()) << c.name;
        if (d && c.format) {
            EXPECT_EQ(d->format, *c.format) << c.name;
        }
    }
}

TEST(PortDetect, FormatsAreTestedInOrder) {
    const std::vector<DetectCase> cases = {
        {"eft", "[Rifter, Tackle]\nDamage Control II\n", "", false, TextFormat::EFT},
        {"eft after blank lines", "\n  \n  [Rifter, Tackle]  \n", "", false, TextFormat::EFT},
        {"eft with offline marker", "[Rifter, Tackle]\nDamage Control II /offline\n", "", false, TextFormat::EFT},
        {"eft with crlf", "[Vexor, Drones, Brackets [x]]\r\n\r\nHobgoblin II x5", "", false, TextFormat::EFT},
        {"blank", "", "", false, std::nullopt},
        {"blank with a fit open", " \n\t\n", "", true, std::nullopt},
        {"not a fit", "Hello, how are you?\nFine.", "", false, std::nullopt},
        {"bracket without comma", "[Rifter Tackle]\nDamage Control II", "", false, std::nullopt},
        {"comma after closing bracket", "[Rifter] Tackle, x", "", false, std::nullopt},
        {"eft config from a file", "[Rifter, Tackle]\nDamage Control II", "/tmp/Rifter.fits.cfg", false,
         TextFormat::EFTConfig},
        {"eft config needs only brackets", "[Tackle]\nDamage Control II", "Rifter.cfg", false, TextFormat::EFTConfig},
        {"xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<fittings/>", "", false, TextFormat::XML},
        {"xml declaration with angle bracket inside", "<?xml version=\"1.0\" a=\">\"?>", "", false, std::nullopt},
        {"json", "{\"ship_type_id\": 587}", "", false, TextFormat::JSON},
        {"broken json is still json", "{not json", "", false, TextFormat::JSON},
        {"dna", "587:2048;1:448;1::", "", false, TextFormat::DNA},
        {"dna chat link in the middle", "see <url=fitting:587:2048;1::>My Rifter</url> here", "", false,
         TextFormat::DNAChatLink},
        {"dna chat link on the second line", "hello\n<url=fitting:587:2048;1::>My Rifter</url>", "", false,
         std::nullopt},
        {"alternative dna", "fit DNA:587:2048*1:448", "", false, TextFormat::DNAAlt},
        {"mutated block without a fit", "Stasis Webifier II\nUnstable Stasis Webifier Mutaplasmid\ncpu 1", "",
         false, std::nullopt},
        {"mutated block with a fit", "Stasis Webifier II\nUnstable Stasis Webifier Mutaplasmid\ncpu 1", "", true,
         TextFormat::MutatedItemBlock},
        {"dynamic item link with a fit", "<url=showinfo:47702//1040000001>Abyssal Stasis Webifier</url>", "", true,
         TextFormat::DynamicItemLink},
        {"dynamic item link without a fit", "<url=showinfo:47702//1040000001>Abyssal Stasis Webifier</url>", "",
         false, std::nullopt},
        {"dna with a negative count", "587:2048;-1:448;1::", "", false, TextFormat::DNA},
        {"json list of fittings", "[{\"name\": \"a\"}, {\"name\": \"b\"}]", "", false, TextFormat::JSONArray},
        {"json list pretty-printed", "[\n  {\n    \"name\": \"a\"\n  }\n]\n", "", false, TextFormat::JSONArray},
        {"json list from a file", "[{\"name\": \"a\"}]", "fits.json", false, TextFormat::JSONArray},
        {"eft header is no json list", "[Rifter, {odd} name]\n", "", false, TextFormat::EFT},
        {"html fitting link", "<p>Fit: <a href=\"fitting:587:2048;1::\">My Rifter</a></p>", "", false,
         TextFormat::DNAHtmlLinks},
        {"html fitting link on a later line", "<html>\n<body>\n<a href='fitting:587::'>x</a>\n", "", false,
         TextFormat::DNAHtmlLinks},
        {"html link to elsewhere", "<a href=\"https://example.com/fitting:587::\">x</a>", "", false, std::nullopt},
    };
    expectFormats(cases);
}

using Links = std::vector<std::pair<std::string, std::string>>;

// The DNA string and the name of every link to a fit of an HTML text.
Links findHtmlFittingLinks(std::string_view text) {
    Links links;
    for (const auto& link : scanHtml(text).links) links.emplace_back(link.dna, link.name);
    return links;
}

// HTML links: every "fitting:" link with its text; tags and character references in the text
// read; a link without a DNA string is passed over, one without its closing tag is read.
TEST(PortDetect, HtmlFittingLinks) {
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587:2048;1::\">Fleet &amp; <b>Rifter</b>\n  &lt;1&gt;</a>"),
              (Links{{"587:2048;1::", "Fleet & Rifter <1>"}}));
    EXPECT_EQ(findHtmlFittingLinks("<A title=x HREF='fitting:587::'>One</A> and <a href=\"fitting:645:2488;5::\"></a>"),
              (Links{{"587::", "One"}, {"645:2488;5::", ""}}));
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587:2048;1\">no end</a>"), Links{});
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::\">never closed"), (Links{{"587::", "never closed"}}));
    EXPECT_EQ(findHtmlFittingLinks("<abbr href=\"fitting:587::\">not a link</abbr>"), Links{});
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::x\">trailing</a>"), Links{});
}

// Numeric character references in a link's text are read as the characters they stand for; one
// that names no character stays as written.
TEST(PortDetect, HtmlLinkNamesReadNumericCharacterReferences) {
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::\">A&#66;C &#x44;&#X65; &#233;&#x1F680;</a>"),
              (Links{{"587::", "ABC De \xc3\xa9\xf0\x9f\x9a\x80"}}));
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::\">&#0; &#xD800; &#x110000; &#66 &#;</a>"),
              (Links{{"587::", "&#0; &#xD800; &#x110000; &#66 &#;"}}));
}

// An anchor inside another ends the outer one's text where it begins, as a browser reads it:
// both links are read.
TEST(PortDetect, NestedHtmlLinksAreBothRead) {
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::\">Outer <a href=\"fitting:645::\">Inner</a> tail</a>"
                                   "<a href=\"fitting:626::\">Next</a>"),
              (Links{{"587::", "Outer"}, {"645::", "Inner"}, {"626::", "Next"}}));
    // A tag that only begins with "a" ends nothing.
    EXPECT_EQ(findHtmlFittingLinks("<a href=\"fitting:587::\">One <abbr>x</abbr> two</a>"),
              (Links{{"587::", "One x two"}}));
}

// A fit name with angle brackets or ampersands is written escaped in its chat link and read
// back whole: each reference is read once, so a name that holds "&lt;" keeps it.
TEST(PortDetect, ChatLinkNamesKeepTheirAngleBrackets) {
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"<Kite> & >run<", "&lt;Kite&gt; &amp; &gt;run&lt;"},
        {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"plain &amp; name", "plain &amp;amp; name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dna::chatLink("587::", c.name);
        EXPECT_EQ(link, "<url=fitting:587::>" + c.written + "</url>");
        auto found = findDnaChatLink(link);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first, "587::");
        EXPECT_EQ(found->second, c.name);
    }
    // Links written by others: a bare "&" stays, each reference is read once.
    EXPECT_EQ(dna::chatLinkName("Fleet & Rifter"), "Fleet & Rifter");
    EXPECT_EQ(dna::chatLinkName("plain &amp; name"), "plain & name");
    EXPECT_EQ(dna::chatLinkName("&amp;lt;b&amp;gt;"), "&lt;b&gt;");
}

// With the game data asked whether a header names a hull, an EFT text is EFT whether it was
// pasted or read from a file; in a file, a bracketed first line that is no EFT header of a hull
// starts an EFT config file unless a later header names a hull. Pasted, a hull's name alone
// begins an EFT text. A byte-order mark before the text is passed over.
TEST(PortDetect, EftTextFromAFileOrABuffer) {
    const HullNameTest isHull = [](std::string_view name) { return name == "Rifter" || name == "Vexor"; };
    const std::vector<DetectCase> cases = {
        {"eft pasted", "[Rifter, Tackle]\nDamage Control II", "", false, TextFormat::EFT},
        {"eft from a text file", "[Rifter, Tackle]\nDamage Control II", "/tmp/tackle.txt", false, TextFormat::EFT},
        {"eft from a file named after the ship", "\n[ Vexor ,Drones]\r\n", "/tmp/Vexor.cfg", false, TextFormat::EFT},
        {"eft config fit name with a comma", "[Tackle, cheap]\nDamage Control II", "/tmp/Rifter.cfg", false,
         TextFormat::EFTConfig},
        {"eft config fit name", "[Tackle]\nDamage Control II", "/tmp/Rifter.cfg", false, TextFormat::EFTConfig},
        {"a hull's name alone in a file", "[Rifter]\nDamage Control II", "/tmp/Rifter.cfg", false,
         TextFormat::EFTConfig},
        {"a header with a no-break space in a file", "[Tackle]\n\n[Vexor\xc2\xa0, Drones]", "/tmp/Rifter.cfg", false,
         TextFormat::EFT},
        // Pasted: what a file reads as EFT, and a hull's name alone first.
        {"a hull's name alone pasted", "[Rifter]\nDamage Control II", "", false, TextFormat::EFT},
        {"a hull's name alone with white space", "\n[\tRifter\xc2\xa0]\n", "", false, TextFormat::EFT},
        {"a name alone pasted before a header", "[Tackle]\nDamage Control II\n\n[Vexor, Drones]", "", false,
         TextFormat::EFT},
        {"a name alone pasted", "[Tackle]\nDamage Control II", "", false, std::nullopt},
        {"a name alone pasted with a fit open", "[Tackle]\nDamage Control II", "", true, TextFormat::MutatedItemBlock},
        {"byte-order mark before eft", "\xef\xbb\xbf[Rifter, Tackle]\nDamage Control II", "", false, TextFormat::EFT},
        {"byte-order mark before eft in a file", "\xef\xbb\xbf[Rifter, Tackle]", "/tmp/a.txt", false, TextFormat::EFT},
        {"byte-order mark before json", "\xef\xbb\xbf{\"ship_type_id\": 587}", "", false, TextFormat::JSON},
        {"byte-order mark before dna", "\xef\xbb\xbf" "587:2048;1::", "", false, TextFormat::DNA},
        {"byte-order mark alone", "\xef\xbb\xbf", "", true, std::nullopt},
        // A hull's name alone on the first line: a MultiBuy list, with a fit open or not.
        {"multibuy", "\n  Rifter\nDamage Control II x1\n", "", false, TextFormat::MultiBuy},
        {"multibuy with a fit open", "Vexor\nHobgoblin II x5", "", true, TextFormat::MultiBuy},
        {"item list with a fit open", "Damage Control II x1\nRifter", "", true, TextFormat::MutatedItemBlock},
        {"item list", "Damage Control II x1\nRifter", "", false, std::nullopt},
    };
    expectFormats(cases, isHull);
    auto eft = detectFormat("\xef\xbb\xbf[Rifter, Tackle]\nDamage Control II", "", false, isHull);
    ASSERT_TRUE(eft);
    EXPECT_EQ(eft->lines.front(), "[Rifter, Tackle]");
}

TEST(PortDetect, ReadersGetWhatTheyNeed) {
    auto eft = detectFormat("\n[Rifter, Tackle]  \n\nDamage Control II\n", "", false);
    ASSERT_TRUE(eft);
    EXPECT_EQ(eft->lines, (std::vector<std::string>{"", "[Rifter, Tackle]  ", "", "Damage Control II"}));
    EXPECT_EQ(formatName(eft->format), "EFT");
    EXPECT_TRUE(makesNewFits(eft->format));

    auto link = detectFormat("<url=fitting:587:2048;1:448;2::>Tackle <Rifter></url>", "", false);
    EXPECT_FALSE(link);  // the fit name may not hold angle brackets
    link = detectFormat("x <url=fitting:587:2048;1:448;2::>Tackle Rifter</url>", "", false);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->payload, "587:2048;1:448;2::");
    EXPECT_EQ(link->fitName, "Tackle Rifter");

    auto alt = detectFormat("DNA:587:2048*2:448:x", "", false);
    ASSERT_TRUE(alt);
    EXPECT_EQ(alt->payload, "587:2048*2:448");

    EXPECT_EQ(eftConfigShipName("/some/where/Rifter.cfg"), "Rifter");
    EXPECT_EQ(eftConfigShipName("/some/where/Rifter.fits.cfg"), "Rifter");
    EXPECT_EQ(eftConfigShipName("Rifter"), "Rifter");

    auto item = detectFormat("<url=showinfo:47702//1040000001>x</url>", "", true);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->dynamicIds, (std::pair<std::int64_t, std::int64_t>{47702, 1040000001}));
    EXPECT_EQ(formatName(item->format), "FittingItem");
    EXPECT_FALSE(makesNewFits(item->format));
}

TEST(PortDetect, DnaStrings) {
    EXPECT_EQ(matchDnaString("587::"), 5u);
    EXPECT_EQ(matchDnaString("587:2048;1::rest"), 12u);
    EXPECT_EQ(matchDnaString("587:2048;1:448::"), 0u);
    EXPECT_EQ(matchDnaString("587:2048;-1:448;+2::"), 20u) << "a signed count is the reader's to refuse";
    // Any count is the reader's to refuse, naming the entry: the string is a DNA string.
    EXPECT_EQ(matchDnaString("587:2048;-::"), 12u);
    EXPECT_EQ(matchDnaString("587:2048;0x3:448;1e0::"), 22u);
    EXPECT_EQ(matchDnaString("587:2048;::"), 0u);
    EXPECT_EQ(matchDnaString("<url=fitting:587:2048;1::>"), 0u);
    EXPECT_EQ(matchDnaString("587:"), 0u);
    EXPECT_EQ(matchDnaString(":587::"), 0u);
    std::string longDna(100000, '1');
    longDna.append("::");
    EXPECT_EQ(matchDnaString(longDna), 100002u);
}

}  // namespace
}  // namespace altrix::service::port
