// The attribute service and the game implant sets over the characters fixture game database.

#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "service/attribute.h"
#include "service/market.h"
#include "service/precalcImplantSets.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace altrix::service;

namespace {

// Checks attribute lookups and implant set grouping against the rows of one fixture database, so
// the identifiers and counts expected here change with that fixture. Grouped sets hold each
// grade's implants as comma-separated identifier text, the form that the last test turns into
// implant objects.
class GameDataServicesTest : public altrix::test::ServiceTest<Market> {
protected:
    GameDataServicesTest()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "characters.json", "altrix-gamedata-services") {}
};

TEST_F(GameDataServicesTest, AttributeInfoByIdentifierOrName) {
    auto byName = Attribute::getAttributeInfo("implantness");
    // Stops the test on a failed lookup, since the next line dereferences the result.
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->ID, 331);
    EXPECT_EQ(Attribute::getAttributeInfo(331), byName);
    EXPECT_EQ(Attribute::getAttributeInfo(331.9), byName);  // cut to an identifier
    EXPECT_EQ(Attribute::getAttributeInfo("noSuchAttribute"), nullptr);
    EXPECT_EQ(Attribute::getAttributeInfo(999999), nullptr);
    // NaN has no integer value and converting it to one is undefined in C++, so it has to yield
    // null like an unknown identifier.
    EXPECT_EQ(Attribute::getAttributeInfo(std::numeric_limits<double>::quiet_NaN()), nullptr);
    EXPECT_EQ(&Attribute::getInstance(), &Attribute::getInstance());
}

TEST_F(GameDataServicesTest, ImplantSetsBySetAndGrade) {
    // Four rows give only three grades below, two for Ocular and one for Special, because two rows
    // share a set and grade.
    EXPECT_EQ(PrecalcedImplantSets::getImplantSets().size(), 4u);
    const auto sets = PrecalcedImplantSets::getStructuredSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].first, "Ocular");
    const PrecalcedImplantSets::Grades ocular{{"High-grade", "13220"}, {"Low-grade", "13220,99999,10151,13221"}};
    EXPECT_EQ(sets[0].second, ocular);  // the later row of one set and grade replaced the earlier
    EXPECT_EQ(sets[1].first, "Special");
    // A set without a grade keeps an empty optional as its key.
    const PrecalcedImplantSets::Grades special{{std::nullopt, "13221"}};
    EXPECT_EQ(sets[1].second, special);
}

TEST_F(GameDataServicesTest, ImplantsOfASetTextSkipUnknownAndNonImplants) {
    std::vector<int> ids;
    for (const auto& implant : PrecalcedImplantSets::stringToImplants("13220,99999,10151,13221")) ids.push_back(implant->itemID());
    EXPECT_EQ(ids, (std::vector<int>{13220, 13221}));  // 99999 is no item, 10151 a booster
    // Unknown numbers are skipped, but text that is no number throws, even after a valid
    // identifier.
    EXPECT_THROW(PrecalcedImplantSets::stringToImplants("13220,abc"), std::invalid_argument);
}

}  // namespace
