// Every item rename of the embedded tables against the real game data: the new name of each
// pair names an item of the data, or the pair is one of those listed below whose new name this
// export no longer has (a later release renamed it again; a look-up converts only once).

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

// Old names whose new name is itself renamed later and so names no item of this export.
const std::set<std::string> kUnknownToThisExport = {
    "Adaptive Invulnerability Field I",
    "Adaptive Invulnerability Field II",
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

}  // namespace
}  // namespace altrix::test
