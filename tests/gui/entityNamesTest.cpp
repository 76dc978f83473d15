// The name rules of the editors and the reading of imported skill lines, without a window.
#include "gui/entityNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace altrix::gui;

TEST(CharacterNameRule, BlankAndTakenNamesAreRefusedWithTheirReason) {
    // Displayed names: a pending mark and a clone mark belong to the name compared.
    const std::vector<std::string> names{"All 0", "All 5", "Bob *", "Eve (\xCE\xB1)"};
    struct Case {
        const char* text;
        const char* reason;  // null: accepted
    };
    // Surrounding blanks are cut before both checks, so a text of spaces and a tab counts as blank
    // and "  All 0 " collides with "All 0". The comparison is case-sensitive: "all 5" passes
    // beside "All 5".
    const Case cases[] = {
        {"", "You must supply a name for the Character!"},
        {"   \t ", "You must supply a name for the Character!"},
        {"All 5", "Character name already in use, please choose another."},
        {"  All 0 ", "Character name already in use, please choose another."},
        {"Bob *", "Character name already in use, please choose another."},
        {"Bob", nullptr},  // only displayed names are compared
        {"Eve", nullptr},
        {"all 5", nullptr},
        {" Ann ", nullptr},
    };
    for (const auto& c : cases) {
        const auto refusal = characterNameRefusal(c.text, names);
        if (c.reason) {
            // The assertion ends the test when no refusal came, so the next line never
            // dereferences an empty optional.
            ASSERT_TRUE(refusal) << '"' << c.text << '"';
            EXPECT_EQ(*refusal, c.reason) << '"' << c.text << '"';
        } else {
            EXPECT_FALSE(refusal) << '"' << c.text << "\": " << refusal.value_or("");
        }
    }
}

// The caller passes the two refusal texts, blank first and taken second. "Uniform " is refused as
// taken because its trailing space does not count.
TEST(CharacterNameRule, GenericRuleUsesTheKindsOwnTexts) {
    const std::vector<std::string> taken{"Uniform"};
    EXPECT_EQ(nameRefusal(" ", taken, "blank", "taken"), "blank");
    EXPECT_EQ(nameRefusal("Uniform ", taken, "blank", "taken"), "taken");
    EXPECT_FALSE(nameRefusal("Kinetic", taken, "blank", "taken"));
}

TEST(CharacterNameRule, CloneMarkIsCutButAPendingMarkBeforeItStays) {
    // The bytes CE B1 are the Greek letter alpha in UTF-8. Blanks after the mark go with it, a
    // mark alone leaves an empty name, and the plain word "Alpha" is no mark.
    const std::pair<const char*, const char*> cases[] = {
        {"Eve (\xCE\xB1)", "Eve"},
        {"Eve", "Eve"},
        {"Eve * (\xCE\xB1)", "Eve *"},
        {"Eve (\xCE\xB1)  ", "Eve"},
        {"(\xCE\xB1)", ""},
        {"Alpha", "Alpha"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(withoutCloneMark(in), out) << in;
}

TEST(SkillLine, LevelsInDigitsOrCapitalRomanNumerals) {
    // The last word is the level and everything before it the name, with a tab separating as well
    // as a space. Levels are not limited to 5: 7 and IX (9) come back as read.
    const std::pair<const char*, std::pair<const char*, int>> good[] = {
        {"Gunnery 5", {"Gunnery", 5}},
        {"Gunnery V", {"Gunnery", 5}},
        {"Small Projectile Turret IV", {"Small Projectile Turret", 4}},
        {"  Small Projectile Turret\t3  ", {"Small Projectile Turret", 3}},
        {"Mechanics 7", {"Mechanics", 7}},
        {"Mechanics 0", {"Mechanics", 0}},
        {"Mechanics IX", {"Mechanics", 9}},
    };
    for (const auto& [line, expected] : good) {
        const auto [name, level] = parseSkillLine(line);
        EXPECT_EQ(name, expected.first) << line;
        EXPECT_EQ(level, expected.second) << line;
    }
    // 99999999999 does not fit a 32-bit int. It must still end in invalid_argument, since
    // EXPECT_THROW fails on an unrelated type such as std::out_of_range.
    for (const char* bad : {"Gunnery v", "Gunnery", "", "   ", "Gunnery 5a", "Gunnery -1", "Gunnery 99999999999"})
        EXPECT_THROW(parseSkillLine(bad), std::invalid_argument) << '"' << bad << '"';
}
