#include "service/fitDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace altrix::service::fitdiff {
namespace {

TEST(FitDiffLine, ReadsNameCountAndDropsTheCharge) {
    struct Case {
        std::string line;
        std::optional<std::pair<std::string, std::int64_t>> item;
    };
    const std::vector<Case> cases = {
        {"Damage Control II", std::pair{std::string("Damage Control II"), 1}},
        {"Hobgoblin II x5", std::pair{std::string("Hobgoblin II"), 5}},
        {"Hobgoblin II x 5", std::pair{std::string("Hobgoblin II"), 5}},
        {"200mm AutoCannon II, EMP S", std::pair{std::string("200mm AutoCannon II"), 1}},
        {"200mm AutoCannon II,EMP S", std::pair{std::string("200mm AutoCannon II"), 1}},
        // Trailing digits without an "x" are the count; with an "x" and a count they stay.
        {"Capsule 125", std::pair{std::string("Capsule"), 125}},
        {"Capsule 125 x2", std::pair{std::string("Capsule 125"), 2}},
        // A final lower-case "x" without digits is dropped from the name.
        {"Amarr Prototypex", std::pair{std::string("Amarr Prototype"), 1}},
        {"Warrior II x", std::pair{std::string("Warrior II"), 1}},
        {"Pilot's Mark-1_b", std::pair{std::string("Pilot's Mark-1_b"), 1}},
        {"Ωmega Drive", std::pair{std::string("Ωmega Drive"), 1}},
        // Other characters: not an item line.
        {"Damage Control II /offline", std::nullopt},
        {"Damage Control II [x]", std::nullopt},
        {"Module, ", std::nullopt},
        {"Warrior II x99999999999999999999", std::nullopt},
        {std::string(kMaxLineBytes + 1, 'a'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseItemLine(c.line), c.item) << c.line;
}

TEST(FitDiffPaste, CountsItemsOfTheWholeText) {
    const auto counts = parsePastedFit("[Rifter, One]\r\n\r\nDamage Control II\n  Damage Control II  \n[Empty Low slot]\n"
                                       "200mm AutoCannon II, EMP S\nEMP S x100\r\nHobgoblin II x2\rHobgoblin II x3\n"
                                       "Bad / line\n");
    ASSERT_TRUE(counts);
    const ItemCounts expected = {{"Damage Control II", 2}, {"200mm AutoCannon II", 1}, {"EMP S", 100},
                                 {"Hobgoblin II", 5}};
    EXPECT_EQ(*counts, expected);
    EXPECT_EQ(parsePastedFit(""), ItemCounts{});
    // Too long a text is not read at all.
    EXPECT_FALSE(parsePastedFit(std::string(kMaxTextBytes + 1, 'a')));
    EXPECT_TRUE(parsePastedFit(std::string(kMaxTextBytes, 'a')));
}

TEST(FitDiffText, MoreThenFewerSeparatedWhenBothExist) {
    struct Case {
        std::string fit1, fit2, diff;
    };
    const std::vector<Case> cases = {
        {"[Rifter, A]\nHobgoblin II x5", "", ""},
        {"", "[Rifter, A]\nHobgoblin II x5", ""},
        {"[Rifter, A]\nHobgoblin II x5", "[Rifter, B]\nHobgoblin II x3", "Hobgoblin II x-2"},
        {"[Rifter, B]\nHobgoblin II x3", "[Rifter, A]\nHobgoblin II x5", "Hobgoblin II x2"},
        {"Damage Control II\nEMP S x10", "Damage Control II\nEMP S x10", ""},
        {"Warrior II x2\nEMP S x10", "Acolyte II x1\nEMP S x4\nZeta x1",
         "Acolyte II x1\nZeta x1\n\n\nEMP S x-6\nWarrior II x-2"},
        {"Damage Control II", "Damage Control II\nDamage Control II", "Damage Control II x1"},
        {std::string(kMaxTextBytes + 1, 'a'), "x", "Error: Fit 1 has invalid EFT format"},
        {"x", std::string(kMaxTextBytes + 1, 'a'), "Error: Fit 2 has invalid EFT format"},
    };
    for (const auto& c : cases) EXPECT_EQ(diffText(c.fit1, c.fit2), c.diff) << c.fit1.substr(0, 60) << " | " << c.fit2.substr(0, 60);
}

TEST(FitDiffText, ALongPasteIsReadQuickly) {
    // One long line of name characters: bounded before the matcher walks it.
    std::string text(kMaxTextBytes, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(diffText(text, text), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace altrix::service::fitdiff
