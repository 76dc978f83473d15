// A chat link to a dynamic item pasted into an open fit: the item's mutation is read from the
// game's web API (the stub web API on 127.0.0.1), the base item comes with a note where the
// game data has no record of the mutaplasmid, and a failed request or an unreadable answer
// fails the import.
#include "service/port/dynamicItem.h"
#include "service/port/port.h"

#include "morvast/gamedata.h"
#include "tests/gui/webApiStubSession.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace altrix::service::port {
namespace {

constexpr int kWebifier = 527, kAbyssalWebifier = 47702, kMutaplasmid = 47700, kPlainMutaplasmid = 47701;
constexpr const char* kLink = "<url=showinfo:47702//1040000001>Abyssal Stasis Webifier</url>";

class DynamicItemLink : public test::PortGameDataTest {
protected:
    void SetUp() override { web = std::make_unique<test::WebApiStubSession>(folder.path()); }
    void TearDown() override { web.reset(); }
    void answer(const nlohmann::json& record) {
        std::lock_guard lock(web->stub->mutex);
        web->stub->dynamicItem = record.dump();
    }

    test::TempDir folder{"altrix-dynamic-item"};
    std::unique_ptr<test::WebApiStubSession> web;
};

TEST_F(DynamicItemLink, TheMutationIsReadFromTheWebApi) {
    answer({{"source_type_id", kWebifier},
            {"mutator_type_id", kMutaplasmid},
            {"dogma_attributes", {{{"attribute_id", kCpu}, {"value", 26.5}}, {{"attribute_id", kMaxRange}, {"value", 11000}}}}});
    auto result = Port::importAuto(kLink, {}, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, "FittingItem");
    EXPECT_FALSE(result->makesFits);
    ASSERT_TRUE(result->item && result->item->baseItem && result->item->mutaplasmid);
    EXPECT_EQ(result->item->baseItem->ID, kWebifier);
    EXPECT_EQ(result->item->mutaplasmid->ID, kMutaplasmid);
    EXPECT_EQ(result->item->mutaplasmid->resultingItem()->ID, kAbyssalWebifier);
    EXPECT_EQ(result->item->values, (std::map<int, double>{{kCpu, 26.5}, {kMaxRange, 11000}}));
    EXPECT_EQ(result->notes, "");
    // One request for the link's type and item, without a character.
    std::lock_guard lock(web->stub->mutex);
    EXPECT_EQ(web->stub->dynamicItemPaths, std::vector<std::string>{"/v1/dogma/dynamic/items/47702/1040000001/"});
    EXPECT_EQ(web->stub->lastAuthorization, "");
}

TEST_F(DynamicItemLink, WithoutMutaplasmidDataTheBaseItemComesWithANote) {
    answer({{"source_type_id", kWebifier},
            {"mutator_type_id", kPlainMutaplasmid},
            {"dogma_attributes", {{{"attribute_id", kCpu}, {"value", 26.5}}}}});
    auto result = Port::importAuto(kLink, {}, 1);
    ASSERT_TRUE(result && result->item && result->item->baseItem);
    EXPECT_EQ(result->item->baseItem->ID, kWebifier);
    EXPECT_EQ(result->item->mutaplasmid, nullptr);
    EXPECT_TRUE(result->item->values.empty()) << "no values without the mutaplasmid they belong to";
    EXPECT_EQ(result->notes,
              "The game data has no mutaplasmid data for Stasis Webifier II: it was added without its mutations");
}

TEST_F(DynamicItemLink, AFailedRequestOrAnUnusableAnswerFailsTheImport) {
    {
        std::lock_guard lock(web->stub->mutex);
        web->stub->dynamicItemError = std::pair<int, std::string>{404, "Item not found"};
    }
    EXPECT_THROW(Port::importAuto(kLink, {}, 1), APIException);
    {
        std::lock_guard lock(web->stub->mutex);
        web->stub->dynamicItemError.reset();
        web->stub->dynamicItem = "<html>maintenance</html>";
    }
    EXPECT_THROW(Port::importAuto(kLink, {}, 1), std::runtime_error);
    // A base item the game data does not have.
    answer({{"source_type_id", 123456789}, {"mutator_type_id", kMutaplasmid}});
    EXPECT_THROW(Port::importAuto(kLink, {}, 1), PortError);
    // Without an open fit the link is no import at all, and nothing is asked.
    const auto asked = [&] {
        std::lock_guard lock(web->stub->mutex);
        return web->stub->dynamicItemPaths.size();
    }();
    EXPECT_FALSE(Port::importAuto(kLink));
    std::lock_guard lock(web->stub->mutex);
    EXPECT_EQ(web->stub->dynamicItemPaths.size(), asked);
}

TEST(DynamicItemRecord, ListedValuesAreKeptAndMalformedEntriesPassedOver) {
    const auto mutation = readDynamicItem(
        R"({"dogma_attributes": [{"attribute_id": 50, "value": 26.5}, {"attribute_id": "x", "value": 1},)"
        R"( {"value": 2}, {"attribute_id": 54, "value": "far"}, 7, {"attribute_id": -3, "value": 1}]})");
    EXPECT_EQ(mutation.values, (std::map<int, double>{{50, 26.5}}));
    EXPECT_EQ(mutation.baseItem, nullptr);
    EXPECT_EQ(mutation.mutaplasmid, nullptr);
    EXPECT_THROW(readDynamicItem("[1, 2]"), std::runtime_error);
    EXPECT_THROW(readDynamicItem(""), std::runtime_error);
}

}  // namespace
}  // namespace altrix::service::port
