// The skill and group names of the built-in effect table get the identifiers of the open game
// data once per load, and again after another game database is opened; a calculation resolves
// them before its handlers run.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/effects/notation.h"
#include "morvast/saveddata/fit.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <string_view>

namespace morvast {
namespace {

// The table's entry of a skill name (or group name), which the table must hold.
const effects::NamedRef& tableName(std::string_view name, bool group) {
    const effects::EffectTable& table = effects::builtinEffectTable();
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i].name == name && (table.nameIsGroup[i] != 0) == group) return table.names[i];
    throw std::runtime_error("the table has no name " + std::string(name));
}

// A game database with the skill "Gunnery" and the groups "Stasis Web" and "ECM" under the given
// identifiers; "ECM" given twice when `ecmTwice`.
std::filesystem::path writeFixture(const altrix::test::TempDir& dir, const std::string& file, int gunneryID,
                                   int webGroupID, bool ecmTwice) {
    nlohmann::json groups = nlohmann::json::array({
        {{"groupID", 255}, {"name", "Gunnery"}, {"categoryID", 16}, {"published", 1}},
        {{"groupID", webGroupID}, {"name", "Stasis Web"}, {"categoryID", 7}, {"published", 1}},
        {{"groupID", 201}, {"name", "ECM"}, {"categoryID", 7}, {"published", 1}},
    });
    if (ecmTwice) groups.push_back({{"groupID", 202}, {"name", "ECM"}, {"categoryID", 7}, {"published", 1}});
    const nlohmann::json fixture = {
        {"metadata", nlohmann::json::array({{{"field_name", "client_build"}, {"field_value", "1"}}})},
        {"invcategories", nlohmann::json::array({{{"categoryID", 7}, {"name", "Module"}, {"published", 1}},
                                                 {{"categoryID", 16}, {"name", "Skill"}, {"published", 1}}})},
        {"invgroups", groups},
        {"invtypes", nlohmann::json::array({{{"typeID", gunneryID},
                                             {"typeName", "Gunnery"},
                                             {"published", 1},
                                             {"groupID", 255},
                                             {"attributes", nlohmann::json::object()}}})},
    };
    const auto path = dir.path() / file;
    std::ofstream(path) << fixture.dump();
    return path;
}

TEST(TableNameResolution, NamesTakeTheIdentifiersOfEachOpenedGameDatabase) {
    altrix::test::TempDir dir("altrix-table-names");
    {
        altrix::test::FixtureGameDb gameDb("en", writeFixture(dir, "first.json", 3300, 526, false));
        effects::resolveTableNamesOncePerLoad();
        EXPECT_EQ(tableName("Gunnery", false).id, 3300);
        EXPECT_EQ(tableName("Stasis Web", true).id, 526);
        EXPECT_EQ(tableName("ECM", true).id, 201);
        // A skill the game data lacks is known to be absent: no item can need it.
        EXPECT_TRUE(tableName("Energy Grid Upgrades", false).absent());
    }
    {
        altrix::test::FixtureGameDb gameDb("en", writeFixture(dir, "second.json", 13300, 1526, true));
        effects::resolveTableNamesOncePerLoad();
        EXPECT_EQ(tableName("Gunnery", false).id, 13300);
        EXPECT_EQ(tableName("Stasis Web", true).id, 1526);
        // A name the game data gives twice stays unresolved and is compared by name.
        EXPECT_FALSE(tableName("ECM", true).resolved());
    }
}

TEST(TableNameResolution, ACalculationResolvesTheNamesOfANewLoadBeforeItsHandlersRun) {
    altrix::test::FixtureGameDb gameDb;  // the default fixture: Gunnery is 3300
    registerEffectsOnce();
    {
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    effects::resolveBuiltinTableNames({}, {});  // what an earlier load may have left
    ASSERT_FALSE(tableName("Gunnery", false).resolved());
    auto fit = Fit::create(db::getItem(587), "names");
    fit->calculateModifiedAttributes();
    EXPECT_EQ(tableName("Gunnery", false).id, 3300);
}

}  // namespace
}  // namespace morvast
