/*
 * Tests the web pages made from all saved fits: the escaping of names, the content of the full and
 * the minimal page, and the writing of a page to the path in the settings. The page tests work on
 * three fits, two Rifters and a Vexor, which the fixture saves once and whose names hold markup
 * characters. Some tests call the page builders directly with the order from htmlFitOrder(). The
 * last two go through HtmlExport, which reads the shared settings, so these must be set before an
 * export starts, and a background export must be waited for before its file is read.
 */
#include "service/htmlExport.h"

#include "service/port/port.h"
#include "service/settings.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"
#include "utils/progressHelper.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

using namespace std::chrono_literals;

// Reads in binary so the bytes come back exactly as written. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of every element named `tag` whose own first text is not blank, in document order
// (for headings: the name before the count bubble).
std::vector<std::string> headings(const pugi::xml_node& root, const char* tag) {
    std::vector<std::string> found;
    // Only the first child is taken: from "<h2>Rifter <span>2</span></h2>" this gives "Rifter ",
    // with the blank before the bubble kept.
    for (const auto& node : root.select_nodes((std::string("//") + tag).c_str()))
        found.emplace_back(node.node().first_child().value());
    return found;
}

class HtmlExportPage : public test::PortGameDataTest {
protected:
    // SetUp spells these names out again in its fit headers, so a change here has to be made there
    // too.
    static constexpr const char* kAngle = "Brawler <b>bold</b>";
    static constexpr const char* kAmpersand = "Tom & Jerry's";
    static constexpr const char* kQuotes = "Say \"hi\" 'there'";

    void SetUp() override {
        // SetUp runs before each test, but the fits stay saved between them. Saving them again
        // would double the counts the tests expect, such as two Rifters and one Vexor.
        if (saved_) return;
        for (const char* text : {"[Rifter, Brawler <b>bold</b>]\n\nDamage Control II\n",
                                 "[Rifter, Tom & Jerry's]\n\nDamage Control II\n",
                                 "[Vexor, Say \"hi\" 'there']\n\nDamage Control II\n"}) {
            auto result = Port::importFitFromBuffer(text);
            ASSERT_EQ(result.fits.size(), 1u) << text;
        }
        // Set only once all three fits are in: a failed ASSERT above leaves SetUp early and the
        // flag stays false.
        saved_ = true;
    }
    static inline bool saved_ = false;
};

// The "&amp;" case shows that text which already looks like an entity is escaped again, so a name
// reads on the page just as it was typed. The ampersands that escaping itself adds must not be
// escaped a second time: "a < b" gives "a &lt; b", not "a &amp;lt; b".
TEST(HtmlEscape, EveryMarkupCharacterBecomesAnEntity) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a < b", "a &lt; b"},
        {"a > b", "a &gt; b"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
        {"Ωmega", "Ωmega"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(htmlEscape(text), escaped) << text;
}

TEST_F(HtmlExportPage, FullPageIsWellFormedAndShowsTheNamesAsWritten) {
    const auto order = htmlFitOrder();
    ProgressHelper progress("html", 4);
    auto page = generateFullHtml(order, std::chrono::system_clock::now(), {}, &progress);
    ASSERT_TRUE(page);

    pugi::xml_document document;
    const auto parsed = document.load_string(page->c_str(), pugi::parse_default | pugi::parse_doctype);
    // On failure the message shows up to 160 bytes of the page, starting 80 before the error. The
    // max keeps the start at 0 when the error is nearer the beginning: offset 30 would otherwise
    // give -50.
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << ": "
                        << page->substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset - 80, 0)), 160);

    // The names are text, as written, and add no element of their own.
    const auto h2 = headings(document, "h2");
    auto has = [&h2](const std::string& text) { return std::find(h2.begin(), h2.end(), text) != h2.end(); };
    // Each fit is headed twice, once by its name alone and once with its hull in front.
    for (const std::string name : {kAngle, kAmpersand, kQuotes}) EXPECT_TRUE(has(name)) << name;
    EXPECT_TRUE(has(std::string("Rifter - ") + kAngle));
    EXPECT_TRUE(has(std::string("Rifter - ") + kAmpersand));
    EXPECT_TRUE(has(std::string("Vexor - ") + kQuotes));
    // A name's "<b>bold</b>" written unescaped would still parse, as a real element, so a page
    // that parses is not proof enough.
    EXPECT_TRUE(document.select_nodes("//b").empty());

    // Groups and ships by name with their counts.
    std::map<std::string, std::string> bubbles;
    // Takes only the headings with a span inside, which holds the count. Looking up a heading that
    // is missing yields an empty string, so the comparison below fails.
    for (const auto& node : document.select_nodes("//h2[span]"))
        bubbles[node.node().first_child().value()] = node.node().child("span").text().get();
    EXPECT_EQ(bubbles["Frigate "], "2");
    EXPECT_EQ(bubbles["Rifter "], "2");
    EXPECT_EQ(bubbles["Cruiser "], "1");
    EXPECT_EQ(bubbles["Vexor "], "1");
    const auto groupsThenShips = headings(document, "h2");
    const auto cruiser = std::find(groupsThenShips.begin(), groupsThenShips.end(), "Cruiser ");
    const auto frigate = std::find(groupsThenShips.begin(), groupsThenShips.end(), "Frigate ");
    // The positions follow document order, so this checks that groups are sorted by name. A
    // missing "Frigate " would give end() and still compare as later, but the counts above already
    // require both headings.
    EXPECT_LT(cruiser, frigate);

    // The EFT text of each fit, with its header written as the name reads.
    std::vector<std::string> texts;
    for (const auto& node : document.select_nodes("//pre")) texts.emplace_back(node.node().text().get());
    EXPECT_EQ(texts.size(), 6u);  // the grouped list and the list by name
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.starts_with("[Rifter, Brawler <b>bold</b>]"); }),
              texts.end());

    // Nothing is loaded from elsewhere: no linked stylesheet, no script with a source.
    EXPECT_TRUE(document.select_nodes("//link").empty());
    EXPECT_TRUE(document.select_nodes("//script[@src]").empty());
    // Makes the check before it mean something: the page does have a script, written inline.
    EXPECT_FALSE(document.select_nodes("//script").empty());
    EXPECT_EQ(page->find("http://"), std::string::npos);
    // Positions count from 0, so three fits end at 2.
    EXPECT_EQ(progress.current, 2);  // the last position of the list by name
}

TEST_F(HtmlExportPage, MinimalPageLinksEachFitWithItsNamesAsText) {
    auto page = generateMinimalHtml(htmlFitOrder(), {}, nullptr);
    ASSERT_TRUE(page);
    pugi::xml_document document;
    // parse_fragment lets pugixml accept a text without a single root element.
    ASSERT_TRUE(document.load_string(page->c_str(), pugi::parse_default | pugi::parse_fragment));
    std::map<std::string, std::string> links;
    for (const auto& node : document.select_nodes("//a")) {
        EXPECT_STREQ(node.node().attribute("class").value(), "outOfGameBrowserLink");
        EXPECT_STREQ(node.node().attribute("target").value(), "_blank");
        // The parser has turned entities back into characters, so the keys are the names as a
        // reader sees them.
        links[node.node().text().get()] = node.node().attribute("href").value();
    }
    EXPECT_EQ(links.size(), 3u);
    for (const std::string& name : {std::string("Rifter: ") + kAngle, std::string("Rifter: ") + kAmpersand,
                                   std::string("Vexor: ") + kQuotes}) {
        ASSERT_TRUE(links.contains(name)) << name;
        EXPECT_TRUE(links[name].starts_with(kDnaUrl)) << links[name];
        // "::" ends a DNA string, so the link holds the whole fit and not a cut one.
        EXPECT_TRUE(links[name].ends_with("::")) << links[name];
    }
}

TEST_F(HtmlExportPage, AStoppedBuilderGivesNoPage) {
    const auto order = htmlFitOrder();
    int asked = 0;
    // Answers false the first time and true from the second on, so the builder is stopped after it
    // has begun, not before. The counter is captured by reference, which lets the test reset it.
    const StopCheck afterOne = [&asked] { return ++asked > 1; };
    EXPECT_FALSE(generateFullHtml(order, std::chrono::system_clock::now(), afterOne, nullptr));
    // Without the reset the second builder would be told to stop at its first question.
    asked = 0;
    EXPECT_FALSE(generateMinimalHtml(order, afterOne, nullptr));
}

TEST_F(HtmlExportPage, WritesThePageWholeOrLeavesTheEarlierFile) {
    test::TempDir dir;
    auto& settings = HTMLExportSettings::getInstance();
    const auto path = dir / "fits.html";
    settings.setPath(path.string());
    settings.setMinimalEnabled(false);

    ProgressHelper progress("html", 4);
    EXPECT_TRUE(HtmlExport::exportNow({}, &progress));
    EXPECT_FALSE(progress.workerWorking);
    const auto text = readFile(path);
    EXPECT_TRUE(text.ends_with("</html>"));
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_doctype));

    // Stopped: the earlier file stays and the record is closed all the same.
    std::ofstream(path) << "earlier";
    ProgressHelper stopped("html", 4);
    EXPECT_FALSE(HtmlExport::exportNow([] { return true; }, &stopped));
    EXPECT_FALSE(stopped.workerWorking);
    // The marker text stands for the earlier page: a file emptied or partly rewritten by the
    // stopped export would differ from it.
    EXPECT_EQ(readFile(path), "earlier");

    // A folder that does not exist: nothing written, nothing left behind, the record closed.
    settings.setPath((dir / "missing" / "fits.html").string());
    ProgressHelper failing("html", 4);
    EXPECT_FALSE(HtmlExport::exportNow({}, &failing));
    EXPECT_FALSE(failing.workerWorking);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    // The listing covers all three exports above, so a helper file left by the stopped or the
    // failed one would show up here too.
    EXPECT_EQ(files, std::vector<std::string>{"fits.html"});
}

TEST_F(HtmlExportPage, ASecondExportStopsTheFirstAndWritesAlone) {
    test::TempDir dir;
    auto& settings = HTMLExportSettings::getInstance();
    const auto path = dir / "fits.html";
    settings.setPath(path.string());
    settings.setMinimalEnabled(true);
    auto& exporter = HtmlExport::getInstance();
    // The delay keeps the first export waiting long enough for the second call to arrive before
    // any page is built.
    exporter.setStartDelay(200ms);

    auto first = std::make_shared<ProgressHelper>("first", 4);
    auto second = std::make_shared<ProgressHelper>("second", 4);
    exporter.refreshFittingHtml(true, first);
    exporter.refreshFittingHtml(true, second);
    // The export runs in the background, so the file and the second record may be looked at only
    // after this.
    ASSERT_TRUE(exporter.waitIdle(test::kWaitLimit));
    // The first was stopped in its start delay: it let its record go and counted nothing.
    test::waitUntil([&] { return !first->workerWorking; });
    EXPECT_FALSE(first->workerWorking);
    EXPECT_EQ(first->current, 0);
    EXPECT_FALSE(second->workerWorking);
    EXPECT_GT(second->current, 0);
    // Searched in the raw file, so the entities appear as written. The "</a>" straight after the
    // name marks it as link text, as the minimal page has it.
    EXPECT_NE(readFile(path).find("Tom &amp; Jerry&#39;s</a>"), std::string::npos);

    // Without force nothing starts.
    std::filesystem::remove(path);
    auto unforced = std::make_shared<ProgressHelper>("unforced", 4);
    exporter.refreshFittingHtml(false, unforced);
    ASSERT_TRUE(exporter.waitIdle(test::kWaitLimit));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The settings and the exporter are shared instances that outlive this test, so later tests in
    // the same process would otherwise get the minimal page and the short delay.
    settings.setMinimalEnabled(false);
    exporter.setStartDelay(1000ms);
}

}  // namespace
}  // namespace altrix::service
