// Both pages of all fits the HTML export writes read back fit for fit, pasted or opened as a
// file: fits of every kind and names of every markup character, and fits made at random.
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/port/port.h"
#include "tests/service/port/htmlPagesReadBack.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

void saveFits(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        const auto saved = Port::importFitFromBuffer(text);
        ASSERT_EQ(saved.fits.size(), 1u) << text;
    }
}

class HtmlPagesReadBack : public test::PortGameDataTest {};

TEST_F(HtmlPagesReadBack, EachFitComesBackFromBothPages) {
    saveFits({
        "[Rifter, Brawler <b>bold</b> & \"co\" 'x']\n\nDamage Control II\nSmall Armor Repairer II\n\n"
        "Warp Scrambler II\nStasis Webifier II\n\n200mm AutoCannon II, EMP S\n200mm AutoCannon II, Republic Fleet EMP S\n\n"
        "Small Projectile Burst Aerator I\n\n\nInherent Implants 'Squire' Capacitor Management EM-801\n\n"
        "Standard Blue Pill Booster\n\n\nEMP S x100\nTritanium x7\n",
        "[Vexor, Drones: Hobgoblin & Hammerhead]\n\nDrone Damage Amplifier II\n\n\nHobgoblin II x5\nHammerhead II x2\n",
        "[Vexor, Rifter: not the hull's name]\n\nDamage Control II\n",
        "[Thanatos, Fighters \xc3\xa9\xf0\x9f\x9a\x80]\n\nDamage Control II\n\n\nTemplar I x9\nDromi II x3\n",
        "[Astrahus, Market]\n\nStandup Market Hub I\n",
        "[Tengu, Covert]\n\nTengu Defensive - Covert Reconfiguration\n",
        "[Rifter, Empty]\n",
    });
    test::expectPagesReadBackFitForFit(true);

    // Opened as files, each page gives every fit once.
    const auto saved = test::savedFitsInPageOrder().size();
    const auto order = htmlFitOrder();
    test::TempDir dir("altrix-html-pages");
    const auto full = dir / "altrixFits.html";
    const auto minimal = dir / "minimal.html";
    std::ofstream(full, std::ios::binary) << *generateFullHtml(order, std::chrono::system_clock::now(), {}, nullptr);
    std::ofstream(minimal, std::ios::binary) << *generateMinimalHtml(order, {}, nullptr);
    for (const auto& path : {full, minimal}) {
        const auto opened = Port::importFitFromFiles({path});
        ASSERT_TRUE(opened.ok) << opened.message;
        EXPECT_EQ(opened.saved.size(), saved) << path;
        EXPECT_EQ(opened.notes, "") << path;
    }
}

// Anchors never closed are each a fit all the same, told once; a link's text that begins with
// its hull's name names the fit by the rest.
TEST_F(HtmlPagesReadBack, AnchorsNeverClosedAreFitsWithANote) {
    const struct {
        std::string text;
        std::vector<std::string> names;
        std::string notes;
    } cases[] = {
        {"<a href=\"fitting:587:2048;1::\">x<a href=\"fitting:587:2048;1::\">y<a href=\"fitting:626::\">Vexor: z",
         {"x", "y", "z"},
         "3 links have no \"</a>\" of their own: the text of each is read up to the next link or the end of the text"},
        {"<p><a href=\"fitting:587:2048;1::\">Rifter:Tackle</a> <a href=\"fitting:587::\">Rifters: last",
         {"Tackle", "Rifters: last"},
         "1 link has no \"</a>\" of its own: its text is read up to the next link or the end of the text"},
    };
    for (const auto& c : cases) {
        const auto read = Port::importAuto(c.text);
        ASSERT_TRUE(read) << c.text;
        std::vector<std::string> names;
        for (const auto& fit : read->fits) names.push_back(fit ? fit->name : "(none)");
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(read->notes, c.notes) << c.text;
    }
}

// A fit of random hull, modules, charges, drones, fighters, implants, boosters, cargo and name,
// as an EFT text; the reader keeps what the hull takes.
std::string randomFitText(std::mt19937& random) {
    auto pick = [&random](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)]; };
    auto upTo = [&random](int most) { return std::uniform_int_distribution<int>(0, most)(random); };
    static const char* const kHulls[] = {"Rifter", "Vexor", "Thanatos", "Astrahus", "Tengu"};
    static const char* const kModules[] = {
        "Damage Control II", "Small Armor Repairer II", "Drone Damage Amplifier II", "Warp Scrambler II",
        "Stasis Webifier II", "5MN Microwarpdrive II", "200mm AutoCannon II", "200mm AutoCannon II, EMP S",
        "200mm AutoCannon II, Republic Fleet EMP S", "Small Ancillary Armor Repairer, Nanite Repair Paste",
        "Small Projectile Burst Aerator I", "Medium Projectile Burst Aerator I", "Standup Market Hub I",
        "Tengu Defensive - Covert Reconfiguration"};
    static const char* const kStacks[] = {"Hobgoblin II", "Hammerhead II", "Ogre II", "Templar I", "Mantis I", "Dromi II"};
    static const char* const kSingles[] = {"Inherent Implants 'Squire' Capacitor Management EM-801",
                                           "Eifyr and Co. 'Gunslinger' Motion Prediction MR-703",
                                           "Standard Blue Pill Booster", "Synth Exile Booster", "Standard Drop Booster"};
    static const char* const kCargo[] = {"Tritanium", "EMP S", "Nanite Repair Paste", "Hobgoblin II"};
    // Words of every character markup and the fit texts give a meaning to; a run of blanks a page
    // shows as one, as a browser shows it, so the name has none.
    static const char* const kWords[] = {"Fleet", "a&b", "<b>", "</a>", "\"q\"", "'s", "&amp;", "&#66;", "[x]",
                                         "a,b", "Rifter:", "x:", "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x9a\x80", "-", "#1;"};
    std::string name;
    for (int words = upTo(5); words > 0; --words) name += (name.empty() ? "" : " ") + std::string(pick(kWords));
    std::string text = "[" + std::string(pick(kHulls)) + ", " + name + "]\n\n";
    for (int n = upTo(8); n > 0; --n) text += std::string(pick(kModules)) + "\n";
    text += "\n\n";
    for (int n = upTo(3); n > 0; --n) text += std::string(pick(kStacks)) + " x" + std::to_string(1 + upTo(9)) + "\n";
    text += "\n";
    for (int n = upTo(2); n > 0; --n) text += std::string(pick(kSingles)) + "\n";
    text += "\n\n";
    for (int n = upTo(3); n > 0; --n) text += std::string(pick(kCargo)) + " x" + std::to_string(1 + upTo(500)) + "\n";
    return text;
}

class HtmlPagesOfRandomFits : public test::PortGameDataTest {};

TEST_F(HtmlPagesOfRandomFits, EachFitComesBackFromBothPages) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const auto& fit : test::savedFitsInPageOrder()) Fit::getInstance().deleteFit(fit->ID);
        std::mt19937 random(seed);
        std::vector<std::string> texts;
        for (int i = 0; i < 40; ++i) texts.push_back(randomFitText(random));
        saveFits(texts);
        test::expectPagesReadBackFitForFit(false);
    }
}

}  // namespace
}  // namespace altrix::service
