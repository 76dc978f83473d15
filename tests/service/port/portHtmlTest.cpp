// The scan of HTML texts for fits: links to fits ("fitting:" and the loadout viewer's addresses)
// and EFT texts in "pre" elements; what a browser shows as no link (comments, scripts) gives no
// fit; and the scan reads any text, however broken, in work that grows with its length alone.
#include "service/port/detect.h"
#include "service/port/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altrix::service::port {
namespace {

using Links = std::vector<std::pair<std::string, std::string>>;

Links linksOf(const HtmlFits& html) {
    Links links;
    for (const auto& link : html.links) links.emplace_back(link.dna, link.name);
    return links;
}

std::string repeated(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// Anchors that are never closed, as a tester pasted them: each is a link, its text ending where
// the next begins; the scan reads each byte a few times at most (it once searched the rest of
// the text for an end tag from each anchor).
TEST(HtmlScan, UnclosedAnchorsAreEachALinkReadInLinearWork) {
    const std::string text = repeated("<a href=\"fitting:587:2048;1::\">x", 100'000);
    const auto html = scanHtml(text);
    ASSERT_EQ(html.links.size(), 100'000u);
    for (const auto& link : html.links) {
        ASSERT_EQ(link, (HtmlLink{"587:2048;1::", "x", false}));
    }
    EXPECT_LE(html.bytesRead, 3 * text.size());

    const auto detected = detectFormat(text, "", false);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->format, TextFormat::DNAHtmlLinks);
    EXPECT_EQ(detected->html.links.size(), 100'000u);
}

// Texts broken in every way a scan could stumble on, each unit many times over: the work stays
// within a few bytes read for each byte of the text.
TEST(HtmlScan, EveryBrokenFormIsReadInLinearWork) {
    const struct {
        const char* unit;
        std::size_t links;  // found in the whole text
        std::size_t eftTexts;
    } cases[] = {
        {"<a href=\"fitting:587::\">x", 20'000, 0},
        {"<a href=\"fitting:587::>x", 0, 0},  // the quote never ends: the text ends inside one tag
        // Each tag's quote runs into the next: every other one is a link.
        {"<a href=fitting:587:: title='x>", 10'000, 0},
        {"<!--<a href=\"fitting:587::\">x</a>", 0, 0},
        {"<script><a href=\"fitting:587::\">x</a></scrip", 0, 0},
        {"<a href=\"https://eveship.fit/?fit=dna:587::\">Rifter: x</a>", 20'000, 0},
        {"<pre>[Rifter, x]\n", 0, 1},
        {"<pre>[Rifter, x]\n</pre>", 0, 10'000},  // the second half repeats the first
        {"<<</</a<!<?", 0, 0},
        {"<a href=\"fitting:587::\"><b><i>x", 20'000, 0},
        {"&&#&#x&#1234567890;&amp", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::string text = repeated(c.unit, 20'000);
        const auto html = scanHtml(text);
        EXPECT_EQ(html.links.size(), c.links);
        EXPECT_EQ(html.eftTexts.size(), c.eftTexts);
        EXPECT_LE(html.bytesRead, 4 * text.size());
    }
}

// What a browser shows as no link gives no fit: a link in a comment, in a script, a style, a
// title or a text field, or written inside an attribute's value.
TEST(HtmlScan, LinksInScriptsAndCommentsAreNoFits) {
    const std::string fit = "<a href=\"fitting:626::\">Shown</a>";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"comment", "<!-- <a href=\"fitting:587::\">Old</a> -->" + fit},
        {"comment with dashes inside", "<!-- <a href=\"fitting:587::\">x</a> -- still a comment -->" + fit},
        {"script", "<script>document.write('<a href=\"fitting:587::\">x</a>');</script>" + fit},
        {"script in capitals with an end tag in a string",
         "<SCRIPT type=\"text/javascript\">var s = \"</a><a href='fitting:587::'>\";</SCRIPT>" + fit},
        {"style", "<style>a[href=\"fitting:587::\"] { color: red }</style>" + fit},
        {"title", "<title><a href=\"fitting:587::\">x</a></title>" + fit},
        {"text field", "<textarea><a href=\"fitting:587::\">x</a></textarea>" + fit},
        {"attribute value", "<span title='<a href=\"fitting:587::\">x</a>'>y</span>" + fit},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linksOf(scanHtml(text)), (Links{{"626::", "Shown"}}));
    }
    // A comment or a script the text ends in hides the rest.
    EXPECT_TRUE(scanHtml("<!-- " + fit).empty());
    EXPECT_TRUE(scanHtml("<script>" + fit).empty());
    EXPECT_TRUE(scanHtml("<!--<pre>[Rifter, x]\n</pre>-->").empty());
}

// The loadout viewer's addresses, as the minimal page of all fits writes them: the DNA string of
// their "fit=dna:" parameter, which must be the whole parameter.
TEST(HtmlScan, ViewerLinksGiveTheirDnaString) {
    const std::vector<std::pair<std::string, Links>> cases = {
        {"<a class=\"outOfGameBrowserLink\" target=\"_blank\" href=\"https://eveship.fit/?fit=dna:587:2048;1::\">"
         "Rifter: Fleet &amp; co</a><br /> \n",
         {{"587:2048;1::", "Rifter: Fleet & co"}}},
        {"<a href='http://example.org/view?x=1&amp;fit=dna:626:2456;5::#top'>V</a>", {{"626:2456;5::", "V"}}},
        {"<a href=\" https://eveship.fit/?fit=dna:587:: \">Blanks around</a>", {{"587::", "Blanks around"}}},
        {"<a href=\"https://eveship.fit/?fit=dna:587::junk\">x</a>", {}},
        {"<a href=\"https://eveship.fit/fit=dna:587::\">no query</a>", {}},
        {"<a href=\"https://eveship.fit/?xfit=dna:587::\">other parameter</a>", {}},
        {"<a href=\"ftp://eveship.fit/?fit=dna:587::\">x</a>", {}},
        {"<a data-dna=\"587::\">x</a>", {}},
    };
    for (const auto& [text, links] : cases) EXPECT_EQ(linksOf(scanHtml(text)), links) << text;
}

// Fits written as EFT texts in "pre" elements: each read with its character references, tags
// inside removed; a "pre" of anything else is no fit.
// A link's text as a browser shows it: blanks written in the markup (line breaks, indents, tags
// between words) run together into one, blanks written as references kept one for one.
TEST(HtmlScan, LinkTextsKeepTheBlanksWrittenAsReferences) {
    const struct {
        const char* markup;
        const char* name;
    } cases[] = {
        {"Fleet   Rifter", "Fleet Rifter"},
        {"\n   Fleet\n\t Rifter\n", "Fleet Rifter"},
        {"Fleet <b> Rifter</b>", "Fleet Rifter"},
        {"Fleet<br>Rifter", "Fleet Rifter"},
        {"Fleet &nbsp;&nbsp;Rifter", "Fleet   Rifter"},
        {"Fleet&#32;&#32;Rifter", "Fleet  Rifter"},
        {"Fleet &nbsp; Rifter", "Fleet   Rifter"},
        {"&nbsp;Fleet&nbsp;", "Fleet"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("<a href=\"fitting:587::\">") + c.markup + "</a>";
        EXPECT_EQ(linksOf(scanHtml(text)), (Links{{"587::", c.name}})) << text;
    }
}

TEST(HtmlScan, PreformattedEftTexts) {
    using Texts = std::vector<std::string>;
    const std::vector<std::pair<std::string, Texts>> cases = {
        {"<li><pre>[Rifter, Tom &amp; Jerry&#39;s &lt;b&gt;]\nDamage Control II\n\n</pre></li>",
         {"[Rifter, Tom & Jerry's <b>]\nDamage Control II\n\n"}},
        {"<pre>\n\n  [Vexor, x]\n<b>Hobgoblin II</b> x5<br>Warrior II x1</pre>",
         {"\n  [Vexor, x]\nHobgoblin II x5\nWarrior II x1"}},
        {"<PRE class=x>[Rifter, never closed]\n", {"[Rifter, never closed]\n"}},
        {"<pre>Just some code\n[Rifter, x]</pre><pre></pre><pre>[no comma]</pre>", {}},
        {"<pre><pre>[Rifter, nested]</pre>\ntail</pre>", {"[Rifter, nested]\ntail"}},
    };
    for (const auto& [text, texts] : cases) EXPECT_EQ(scanHtml(text).eftTexts, texts) << text;

    // A page that lists its fits twice in the same order (by group, then by name) gives each
    // once; any other repetition is read as it stands.
    auto page = [](const std::vector<const char*>& fits) {
        std::string out;
        for (const char* fit : fits) out += "<pre>[Rifter, " + std::string(fit) + "]\n</pre>\n";
        return scanHtml(out).eftTexts.size();
    };
    EXPECT_EQ(page({"a", "b", "a", "b"}), 2u);
    EXPECT_EQ(page({"a", "a"}), 1u);
    EXPECT_EQ(page({"a", "b", "b", "a"}), 4u);
    EXPECT_EQ(page({"a", "b", "a"}), 3u);
}

// An HTML text of EFT texts alone is detected as such; with links, as a text of links.
TEST(HtmlScan, DetectedByWhatItHolds) {
    const std::string eft = "<html><body><pre>[Rifter, x]\nDamage Control II\n</pre></body></html>";
    const auto texts = detectFormat(eft, "", false);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->format, TextFormat::EFTHtmlTexts);
    EXPECT_EQ(formatName(texts->format), "EFT");
    const auto links = detectFormat(eft + "<a href=\"fitting:587::\">y</a>", "", false);
    ASSERT_TRUE(links);
    EXPECT_EQ(links->format, TextFormat::DNAHtmlLinks);
    EXPECT_EQ(links->html.eftTexts.size(), 1u);
    EXPECT_FALSE(detectFormat("<html><body><p>No fit here</p></body></html>", "", false));
}

}  // namespace
}  // namespace altrix::service::port
