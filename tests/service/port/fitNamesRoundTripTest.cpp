// Every name a fit may be given, up to the longest, comes back whole from each format the
// program writes and reads back: the EFT text, the DNA chat link, the XML document, the web API
// JSON, both pages of all fits and the backup. Seeded random names of 1 to kMaxFitNameLength
// characters of several scripts (characters of one to four bytes), of the marks the formats
// themselves use and of blanks between words.
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/port/port.h"
#include "tests/service/port/htmlPagesReadBack.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

constexpr int kRifter = 587;
constexpr int kFittedDamageControl = 2048;

// A name of 1 to the longest number of characters, without blanks at either end (every reader
// trims a name) and without control characters (no reader keeps them).
std::string randomName(std::mt19937& random) {
    static const std::vector<std::string> kCharacters = {
        "a", "Z", "7", " ", " ", "[", "]", "<", ">", "&", "\"", "'", ",", ";", ":", "/", "|", "*", "-", "=", "#", "%",
        "\xc3\xa9", "\xc3\x9f", "\xd0\x96", "\xe4\xb8\xad", "\xed\x95\x9c", "\xf0\x9f\x9a\x80"};
    std::uniform_int_distribution<std::size_t> length(1, morvast::kMaxFitNameLength);
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    const std::size_t characters = length(random);
    std::string name;
    for (std::size_t i = 0; i < characters; ++i) {
        std::string character = kCharacters[pick(random)];
        if (character == " " && (i == 0 || i + 1 == characters)) character = "a";
        name += character;
    }
    return name;
}

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<morvast::Fit>>& fits) {
    std::vector<std::string> names;
    for (const auto& fit : fits) names.push_back(fit ? fit->name : "(no fit)");
    return names;
}

class FitNamesRoundTrip : public test::PortGameDataTest {};

TEST_F(FitNamesRoundTrip, EveryFormatGivesTheNameBackWhole) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto& fits = Fit::getInstance();
    std::vector<std::string> given;
    for (int i = 0; i < 120; ++i) {
        const auto name = randomName(random);
        ASSERT_LE(utf8Length(name), morvast::kMaxFitNameLength);
        const auto fit = fits.getFit(fits.newFit(kRifter, name));
        ASSERT_TRUE(fit);
        ASSERT_EQ(fit->name, name) << "a name within the limit is kept as given";
        // A module: the web API document of a fit without one is refused.
        fit->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(kFittedDamageControl)));
        morvast::db::commit();
        given.push_back(name);

        // The single fit's texts, each read as a paste is.
        const std::pair<const char*, std::string> texts[] = {
            {"EFT", Port::exportEft(*fit, port::eft::allOptions())},
            {"DNA chat link", Port::exportDna(*fit, {{PortDnaOptions::FORMATTING, true}})},
            {"XML", Port::exportXml({fit}).value_or("")},
            {"JSON", Port::exportESI(*fit, true, true, true)},
        };
        for (const auto& [format, text] : texts) {
            const auto read = test::readOneFit(text);
            ASSERT_TRUE(read.fit) << format << ": " << text << "\n" << read.notes;
            EXPECT_EQ(read.fit->name, name) << format << ": " << text;
            EXPECT_EQ(read.notes, "") << format << ": " << text;
        }
    }

    // Both pages of all fits: each fit in page order.
    const auto inPageOrder = test::savedFitsInPageOrder();
    const auto order = htmlFitOrder();
    const std::pair<const char*, std::optional<std::string>> pages[] = {
        {"full page", generateFullHtml(order, std::chrono::system_clock::now(), {}, nullptr)},
        {"minimal page", generateMinimalHtml(order, {}, nullptr)},
    };
    for (const auto& [page, text] : pages) {
        ASSERT_TRUE(text) << page;
        const auto read = Port::importAuto(*text);
        ASSERT_TRUE(read) << page;
        EXPECT_EQ(namesOf(read->fits), namesOf(inPageOrder)) << page;
    }

    // The backup, opened as a file.
    test::TempDir dir;
    const auto backup = dir / "fits.xml";
    ASSERT_TRUE(Port::writeBackup(backup, nullptr));
    const auto restored = Port::importFitFromFiles({backup});
    ASSERT_TRUE(restored.ok) << restored.message;
    std::vector<std::string> names;
    for (const auto& saved : restored.saved) names.push_back(saved.name);
    std::sort(names.begin(), names.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(names, given);
    EXPECT_EQ(restored.notes, "");
}

// A new fit and a copy are named within the limit too: a longer name given to a new fit is cut
// as the readers cut it; a copy's " copy" takes the place of the name's last characters where
// the two would be longer.
TEST_F(FitNamesRoundTrip, NewFitsAndCopiesAreNamedWithinTheLimit) {
    const std::string fortyFive = std::string(44, 'x') + "\xe4\xb8\xad";
    const std::string fifty = fortyFive + "\xc3\xa9yyyy";
    const std::string sixty = fifty + std::string(10, 'z');
    const struct {
        const char* what;
        std::string given;
        std::string named;
        std::string copy;
    } cases[] = {
        {"a short name", "Brawler", "Brawler", "Brawler copy"},
        {"45 characters", fortyFive, fortyFive, fortyFive + " copy"},
        {"50 characters", fifty, fifty, fortyFive + " copy"},
        {"60 characters", sixty, std::string(44, 'x') + "\xe4\xb8\xad\xc3\xa9y...", fortyFive + " copy"},
    };
    auto& fits = Fit::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fitID = fits.newFit(kRifter, c.given);
        EXPECT_EQ(fits.getFit(fitID)->name, c.named);
        const auto copy = fits.copyFit(fitID);
        ASSERT_TRUE(copy);
        EXPECT_EQ(fits.getFit(*copy)->name, c.copy);
        EXPECT_LE(utf8Length(fits.getFit(*copy)->name), morvast::kMaxFitNameLength);
    }
}

}  // namespace
}  // namespace altrix::service
