// Two real fits written as EFT text, as the comparison window fills its first pane, and
// compared.

#include "service/fit.h"
#include "service/fitDiff.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

namespace altrix::test {
namespace {

using service::Port;

// Passes hand-written EFT text through the real import and export, so the comparison reads text
// the port itself produced rather than the literals typed here.
class RealFitDiff : public RealServicesTest {
protected:
    std::string eftOf(const char* eft) {
        // The checks below don't stop the helper, because gtest's fatal asserts need a void
        // function. If no fit was imported, at(0) throws instead of reading past the end.
        auto result = Port::importFitFromBuffer(eft);
        EXPECT_EQ(result.notes, "");
        EXPECT_EQ(result.fits.size(), 1u);
        return Port::exportEft(*result.fits.at(0), service::port::eft::allOptions());
    }
};

// (A Rifter has no drone bay: its drones travel in its cargo.)
TEST_F(RealFitDiff, MoreAndFewerItemsOfTwoRifters) {
    const auto first = eftOf("[Rifter, Armor]\n\nSmall Armor Repairer II\nDamage Control II\n\n1MN Afterburner II\n\n"
                             "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n\n\n"
                             "Eifyr and Co. 'Rogue' Navigation NN-605\n\nWarrior II x3\nEMP S x200\n");
    const auto second = eftOf("[Rifter, Shield]\n\nDamage Control II\n\n1MN Afterburner II\nMedium Shield Extender II\n\n"
                              "200mm AutoCannon II, Fusion S\n200mm AutoCannon II, Fusion S\n"
                              "200mm AutoCannon II, Fusion S\n\n\nWarrior II x2\nHobgoblin II x1\n"
                              "Fusion S x200\n");
    // Counts are kept per item name, so the two AutoCannon lines add up to 2. A charge in a gun
    // gets its own "(loaded)" key, one per gun, apart from the 200 rounds in cargo.
    const auto counts = service::fitdiff::parsePastedFit(first);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->at("200mm AutoCannon II"), 2);
    EXPECT_EQ(counts->at("Warrior II"), 3);
    EXPECT_EQ(counts->at("Eifyr and Co. 'Rogue' Navigation NN-605"), 1);
    EXPECT_EQ(counts->at("EMP S (loaded)"), 2);
    // The hull in the header line is not counted as an item.
    EXPECT_FALSE(counts->contains("Rifter"));

    const auto diff = service::fitdiff::difference(*counts, *service::fitdiff::parsePastedFit(second));
    using Row = std::pair<std::string, std::int64_t>;
    // Amounts are second minus first: 3 guns against 2 gives 1. Damage Control II and the
    // afterburner are equal in both fits, so they appear in neither list.
    EXPECT_EQ(diff.more, (std::vector<Row>{{"200mm AutoCannon II", 1},
                                          {"Fusion S", 200},
                                          {"Fusion S (loaded)", 3},
                                          {"Hobgoblin II", 1},
                                          {"Medium Shield Extender II", 1}}));
    // Amounts stay positive here: 3 Warriors against 2 gives 1. Names sort by character code, so
    // "EMP S" comes before "Eifyr".
    EXPECT_EQ(diff.fewer, (std::vector<Row>{{"EMP S", 200},
                                           {"EMP S (loaded)", 2},
                                           {"Eifyr and Co. 'Rogue' Navigation NN-605", 1},
                                           {"Small Armor Repairer II", 1},
                                           {"Warrior II", 1}}));
    // The text puts gains first, then two blank lines, then losses with a minus sign.
    EXPECT_EQ(service::fitdiff::diffText(first, second),
              "200mm AutoCannon II x1\nFusion S x200\nFusion S (loaded) x3\nHobgoblin II x1\n"
              "Medium Shield Extender II x1\n\n\n"
              "EMP S x-200\nEMP S (loaded) x-2\nEifyr and Co. 'Rogue' Navigation NN-605 x-1\n"
              "Small Armor Repairer II x-1\nWarrior II x-1");
    // Equal fits give an empty string, without even the separating blank lines.
    EXPECT_EQ(service::fitdiff::diffText(first, first), "");
}

}  // namespace
}  // namespace altrix::test
