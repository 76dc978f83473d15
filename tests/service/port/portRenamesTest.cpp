// Item renames in every text format, over a rename table of the test's own: a name that a
// published item carries is read as that item, whatever the table says; an old name no published
// item carries is read under its new name, told.

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/conversions/conversions.h"
#include "service/port/port.h"
#include "tests/service/port/portFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace altrix::service {
namespace {

// "Rifter" and "Stasis Webifier II" are published items; "Unpublished Widget" is not, and no
// item is called "Old Scrambler".
constexpr const char* kRenameTable =
    "[fixture]\n"
    "Rifter\tVexor\n"
    "Stasis Webifier II\tDamage Control II\n"
    "Old Scrambler\tWarp Scrambler II\n"
    "Unpublished Widget\tDamage Control II\n";

class PortRenames : public test::PortGameDataTest {
protected:
    const conversions::TableSource fixture_[1] = {{"fixture.tbl", kRenameTable}};
    const conversions::ScopedTablesForTests tables_{fixture_};
};

TEST_F(PortRenames, ANamePublishedItemsCarryIsNeverRenamed) {
    const std::string eft = "[Rifter, Renames]\nStasis Webifier II\nOld Scrambler\n\nUnpublished Widget\n";
    const struct {
        const char* format;
        std::string text;
        std::string path;
    } cases[] = {
        {"EFT", eft, ""},
        {"EFT", eft, "renames.txt"},
        {"EFT Config", "[Renames]\nStasis Webifier II\nOld Scrambler\nUnpublished Widget\n", "Rifter.cfg"},
        {"XML",
         "<?xml version=\"1.0\" ?>\n<fittings><fitting name=\"Renames\"><description value=\"\"/>"
         "<shipType value=\"Rifter\"/><hardware type=\"Stasis Webifier II\" slot=\"med slot 0\"/>"
         "<hardware type=\"Old Scrambler\" slot=\"med slot 1\"/>"
         "<hardware type=\"Unpublished Widget\" slot=\"low slot 0\"/></fitting></fittings>",
         ""},
        {"EFT", "<html><body><h1>Fits</h1><pre>" + eft + "</pre></body></html>", ""},  // the full page of all fits
    };
    const std::vector<int> modules = {448, 527, 2048};  // scrambler, web, damage control
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = Port::importAuto(c.text, c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->format, c.format);
        ASSERT_EQ(result->fits.size(), 1u);
        ASSERT_TRUE(result->fits[0]) << result->notes;
        const auto& fit = *result->fits[0];
        EXPECT_EQ(fit.ship()->item()->ID, 587);
        std::vector<int> ids;
        for (const auto& m : fit.modules)
            if (m && !m->isEmpty()) ids.push_back(m->item()->ID);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, modules);
        for (const char* told : {"\"Old Scrambler\" is now called Warp Scrambler II; imported under its new name",
                                 "\"Unpublished Widget\" is now called Damage Control II; imported under its new name"})
            EXPECT_NE(result->notes.find(told), std::string::npos) << result->notes;
        EXPECT_EQ(result->notes.find("Vexor"), std::string::npos) << result->notes;
        EXPECT_EQ(result->notes.find("\"Stasis Webifier II\""), std::string::npos) << result->notes;
    }
}

}  // namespace
}  // namespace altrix::service
