/*
 * Tests how attribute overrides are turned into lines of item type, attribute and value, and read
 * back. The first tests need no game data and check the number text, the joined rows and the
 * reading of one line. The others set overrides on real items and take them through collecting,
 * exporting, clearing and importing. Overrides are shared state, so those tests clear them before
 * they start and after they finish. A refused line arrives as an OverrideFileError whose text
 * names the line.
 */
#include "service/overrideFile.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/market.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace altrix::service {
namespace {

TEST(OverrideFile, ValueTextIsTheShortestThatReadsBack) {
    // Whole numbers keep a ".0". The exponent form starts at 1e16 and below 0.0001, with at least
    // two exponent digits: 0.0001 stays as it is, while 0.000025 becomes "2.5e-05".
    const std::vector<std::pair<double, std::string>> cases = {
        {365, "365.0"},         {0.5, "0.5"},           {-2, "-2.0"},          {0, "0.0"},
        {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"},               {0.0001, "0.0001"},
        {0.000025, "2.5e-05"},  {1e16, "1e+16"},        {1234567890123456.0, "1234567890123456.0"},
        {1.5e300, "1.5e+300"},  {1067000, "1067000.0"}, {12.25, "12.25"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(overrideValueText(value), text) << value;
        // The doubles are compared exactly on purpose: the shortest text must still lead to the
        // very same value.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(OverrideFile, RowsWithCarriageReturnAndLineFeed) {
    // Every row ends in a line break, the last one too, and the rows keep the order given:
    // attribute 37 stays before 4. There is no header line, so no rows give an empty text.
    EXPECT_EQ(writeOverrideRows({{587, 37, 400}, {587, 4, 1.5e-05}}), "587,37,400.0\r\n587,4,1.5e-05\r\n");
    EXPECT_EQ(writeOverrideRows({}), "");
}

TEST(OverrideFile, ReadingALineRefusesWhatItCannotUseNamingTheLine) {
    struct Case {
        std::string line;
        // Without a value and without an error the line is blank, which is neither a row nor a
        // refusal.
        std::optional<OverrideRow> row;
        std::string error;  // the start of the refusal, empty when accepted
    };
    // Blanks around a field are dropped. "587,37," has three fields, the last one empty, so its
    // value is refused and not its field count. "1e999" is a well-formed number too large for a
    // double, hence "not a finite number".
    const std::vector<Case> cases = {
        {"587,37,400.0", OverrideRow{587, 37, 400}, ""},
        {" 587 , 37 , 1e+16 ", OverrideRow{587, 37, 1e16}, ""},
        {"587,37,-2.5", OverrideRow{587, 37, -2.5}, ""},
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"587,37", std::nullopt, "Line 7: 2 fields instead of 3"},
        {"587,37,1,2", std::nullopt, "Line 7: 4 fields instead of 3"},
        {"Rifter,37,1", std::nullopt, "Line 7: the item type \"Rifter\" is not a whole number"},
        {"587,3.5,1", std::nullopt, "Line 7: the attribute \"3.5\" is not a whole number"},
        {"587,37,fast", std::nullopt, "Line 7: the value \"fast\" is not a number"},
        {"587,37,", std::nullopt, "Line 7: the value \"\" is not a number"},
        {"587,37,inf", std::nullopt, "Line 7: the value \"inf\" is not a finite number"},
        {"587,37,-Infinity", std::nullopt, "Line 7: the value \"-Infinity\" is not a finite number"},
        {"587,37,nan", std::nullopt, "Line 7: the value \"nan\" is not a finite number"},
        {"587,37,1e999", std::nullopt, "Line 7: the value \"1e999\" is not a finite number"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(readOverrideLine(c.line, 7), c.row) << c.line;
            continue;
        }
        try {
            readOverrideLine(c.line, 7);
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const OverrideFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.line;
        }
    }
}

class OverrideFileGameData : public test::PortGameDataTest {
protected:
    static void setOverride(int typeID, const char* attribute, double value) {
        // The type must exist in the game data, since the item is used without a check.
        morvast::db::getItem(typeID)->setOverride(morvast::db::getAttributeInfo(std::string_view(attribute)), value);
    }
    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(OverrideFileGameData, ExportClearImportGivesTheSameOverrides) {
    clearAllOverrides();
    setOverride(587, "maxVelocity", 400);
    setOverride(587, "hp", 0.25);
    // Compared as a list after the import, so the rows must be collected in the same order both
    // times.
    const auto before = collectOverrideRows();
    ASSERT_EQ(before.size(), 2u);

    test::TempDir dir;
    const auto path = dir / "altrix_overrides.csv";
    exportOverrides(path);
    const auto text = readText(path);
    // Only the end of the row is searched for, because the attribute's number comes from the game
    // data.
    EXPECT_NE(text.find(",400.0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",0.25\r\n"), std::string::npos) << text;

    // With nothing left set, the rows found after the import can only have come from the file.
    clearAllOverrides();
    EXPECT_TRUE(collectOverrideRows().empty());
    // An empty line between the rows is skipped.
    std::ofstream(path, std::ios::binary) << text.substr(0, text.find('\n') + 1) << "\r\n" << text.substr(text.find('\n') + 1);
    // The file now has three lines, but the count is of overrides set, so the blank one is left
    // out.
    EXPECT_EQ(importOverrides(path), 2);
    EXPECT_EQ(collectOverrideRows(), before);
    clearAllOverrides();
}

TEST_F(OverrideFileGameData, ABadRowEndsTheImportThereKeepingTheRowsBefore) {
    clearAllOverrides();
    const int velocity = morvast::db::getAttributeInfo(std::string_view("maxVelocity"))->ID;
    const int hp = morvast::db::getAttributeInfo(std::string_view("hp"))->ID;
    struct Case {
        std::string badRow;
        std::string error;
    };
    // The first three rows are refused for their text alone. The last two are well formed and fail
    // only when 999999 is looked up in the game data.
    const std::vector<Case> cases = {
        {fmt::format("587,{},nan", hp), "Line 2: the value \"nan\" is not a finite number"},
        {fmt::format("587,{},inf", hp), "Line 2: the value \"inf\" is not a finite number"},
        {fmt::format("587,{}", hp), "Line 2: 2 fields instead of 3"},
        {fmt::format("999999,{},1.0", hp), "Line 2: no item type 999999"},
        {"587,999999,1.0", "Line 2: no attribute 999999"},
    };
    test::TempDir dir;
    const auto path = dir / "overrides.csv";
    for (const auto& c : cases) {
        // The bad row sits between two good ones. The unnamed stream closes at the end of this
        // statement, so the file is complete before the import opens it, and each case replaces
        // the file of the one before.
        std::ofstream(path, std::ios::binary) << fmt::format("587,{},500.0\r\n", velocity) << c.badRow << "\r\n"
                                              << fmt::format("587,{},9.0\r\n", hp);
        try {
            importOverrides(path);
            ADD_FAILURE() << "accepted: " << c.badRow;
        } catch (const OverrideFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(collectOverrideRows(), (std::vector<OverrideRow>{{587, velocity, 500}})) << c.badRow;
        // Otherwise the velocity row of this case would still be set in the next one and hide an
        // import that kept nothing.
        clearAllOverrides();
    }
}

}  // namespace
}  // namespace altrix::service
