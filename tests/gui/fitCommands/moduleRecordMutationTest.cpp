// Module records of mutated modules: described with their base item, mutaplasmid and values,
// and rebuilt from the record with the same mutation (recorded values clamped again).

#include "gui/fitCommands/helpers.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "service/market.h"
#include "tests/gui/fitCommands/mutatedModules.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace altrix::fitCommands {
namespace {

using mutatedModules::kExtender;
using mutatedModules::kMutaplasmid;
using mutatedModules::kMutatedExtender;

class ModuleRecordMutation : public ::testing::Test {
protected:
    ModuleRecordMutation()
        : gameDb_("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "mutatedModules.json") {
        morvast::registerEffectsOnce();
        service::Market::resetForTests();
    }
    ~ModuleRecordMutation() override { service::Market::resetForTests(); }

    static std::shared_ptr<morvast::Module> mutated() {
        return std::make_shared<morvast::Module>(morvast::db::getItem(kMutatedExtender), morvast::db::getItem(kExtender),
                                                 morvast::db::getDynamicItem(kMutaplasmid));
    }

    test::FixtureGameDb gameDb_;
};

TEST_F(ModuleRecordMutation, RecordsRestoreTheMutation) {
    auto original = mutated();
    original->mutator(kCapacityBonus)->setValue(1150.0);
    original->setState(morvast::FittingModuleState::OFFLINE);

    auto info = fromModule(original.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->baseItemID, kExtender);
    EXPECT_EQ(info->mutaplasmidID, kMutaplasmid);
    EXPECT_DOUBLE_EQ(info->mutations.at(kCapacityBonus), 1150.0);

    auto rebuilt = toModule(*info);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->isMutated());
    EXPECT_EQ(rebuilt->item()->ID, kMutatedExtender);
    EXPECT_EQ(rebuilt->state(), morvast::FittingModuleState::OFFLINE);
    EXPECT_DOUBLE_EQ(rebuilt->mutator(kCapacityBonus)->value(), 1150.0);
    EXPECT_DOUBLE_EQ(rebuilt->getModifiedItemAttr("capacityBonus"), 1150.0);
    EXPECT_EQ(fromModule(rebuilt.get()), info) << "the rebuilt module describes itself the same";

    // A recorded value outside the mutaplasmid's range is clamped on the way in.
    info->mutations[kCpu] = 100.0;
    EXPECT_DOUBLE_EQ(toModule(*info)->mutator(kCpu)->value(), 26.0);

    // Unmutated, the record is the plain base module.
    auto plain = fromModule(original.get(), true);
    EXPECT_EQ(plain->itemID, kExtender);
    EXPECT_FALSE(plain->baseItemID);
    auto plainModule = toModule(*plain);
    ASSERT_TRUE(plainModule);
    EXPECT_FALSE(plainModule->isMutated());

    // The result type without its mutation is no module.
    ModuleInfo broken = *info;
    broken.baseItemID.reset();
    EXPECT_EQ(toModule(broken), nullptr);
}

}  // namespace
}  // namespace altrix::fitCommands
