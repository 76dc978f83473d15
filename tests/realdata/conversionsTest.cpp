// Every item rename of the embedded tables against the real game data: the new name of each
// pair names an item of the data, or the pair is one of those listed below whose new name this
// program's data does not have.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/conversions/conversions.h"
#include "service/conversions/packs.h"
#include "tests/realdata/realGameData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace altrix::test {
namespace {

// Old names whose new name is itself renamed later and so names no item of this export (the
// merged table follows these chains), and old names of boosters that the game-data rebuild
// leaves out of the program's data.
const std::set<std::string> kUnknownToThisExport = {
    "Adaptive Invulnerability Field I",
    "Adaptive Invulnerability Field II",
    "Limited Synth Blue Pill Booster Mk I",
    "Limited Synth Crash Booster Mk I",
    "Limited Synth Drop Booster Mk I",
    "Limited Synth Exile Booster Mk I",
    "Limited Synth Frentix Booster Mk I",
    "Limited Synth Mindflood Booster Mk I",
    "Limited Synth Sooth Sayer Booster Mk I",
    "Limited Synth X-Instinct Booster Mk I",
};

using RealRenames = RealGameDataTest;

TEST_F(RealRenames, EveryPairNamesAnItemOrIsListedAsUnknown) {
    std::size_t pairs = 0;
    std::set<std::string> unknown;
    for (const auto& pack : service::conversions::allPacks()) {
        for (const auto& [oldName, newName] : pack.pairs) {
            ++pairs;
            if (morvast::db::getItem(std::string_view(newName))) continue;
            unknown.insert(oldName);
            EXPECT_TRUE(kUnknownToThisExport.contains(oldName))
                << pack.name << ": \"" << oldName << "\" becomes \"" << newName << "\", which the data does not have";
        }
    }
    EXPECT_GT(pairs, 0u);
    // The list names no pair that does resolve.
    for (const auto& name : kUnknownToThisExport) EXPECT_TRUE(unknown.contains(name)) << name;
}

// No old name of the merged table is the name of an item of the data, save the special-edition
// hulls, of which the data still publishes some (a look-up by name finds those as themselves:
// renamesImportTest); and every old name leads to an item, chains followed, except those of the
// boosters the data leaves out.
TEST_F(RealRenames, NoCurrentNameIsConvertedAndEveryOldNameLeadsToAnItem) {
    const auto& skinned = service::conversions::packs().at("skinnedShips");
    for (const auto& [oldName, newName] : service::conversions::all()) {
        if (!skinned.contains(oldName)) {
            EXPECT_FALSE(morvast::db::getItem(std::string_view(oldName))) << "\"" << oldName << "\" is an item's name";
        }
        if (oldName.starts_with("Limited Synth ") && kUnknownToThisExport.contains(oldName)) continue;
        EXPECT_TRUE(morvast::db::getItem(service::conversions::convert(oldName))) << oldName << " -> " << newName;
    }
}

}  // namespace
}  // namespace altrix::test
