#include "service/fitDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace altrix::service::fitdiff {
namespace {

TEST(FitDiffLine, ReadsNameCountAndCharge) {
    struct Case {
        std::string line;
        std::optional<ItemLine> item;
    };
    const std::vector<Case> cases = {
        {"Damage Control II", ItemLine{"Damage Control II", 1, ""}},
        {"Hobgoblin II x5", ItemLine{"Hobgoblin II", 5, ""}},
        {"Hobgoblin II x 5", ItemLine{"Hobgoblin II", 5, ""}},
        {"200mm AutoCannon II, EMP S", ItemLine{"200mm AutoCannon II", 1, "EMP S"}},
        {"200mm AutoCannon II,EMP S", ItemLine{"200mm AutoCannon II", 1, "EMP S"}},
        {"Small Focused Pulse Laser II ,  Imperial Navy Multifrequency S", ItemLine{"Small Focused Pulse Laser II", 1, "Imperial Navy Multifrequency S"}},
        // Trailing digits after a blank without an "x" are the count; with an "x" and a count
        // they stay.
        {"Capsule 125", ItemLine{"Capsule", 125, ""}},
        {"Capsule 125 x2", ItemLine{"Capsule 125", 2, ""}},
        // Digits that end a word belong to the name.
        {"Zainou 'Gypsy' CPU Management EE-603", ItemLine{"Zainou 'Gypsy' CPU Management EE-603", 1, ""}},
        {"Zainou 'Gypsy' CPU Management EE-603 x2", ItemLine{"Zainou 'Gypsy' CPU Management EE-603", 2, ""}},
        // Full stops belong to a name.
        {"Eifyr and Co. 'Rogue' Navigation NN-605", ItemLine{"Eifyr and Co. 'Rogue' Navigation NN-605", 1, ""}},
        {"Eifyr and Co. 'Alchemist' Gas Harvesting GH-805 x3", ItemLine{"Eifyr and Co. 'Alchemist' Gas Harvesting GH-805", 3, ""}},
        // A final lower-case "x" without digits is dropped from the name.
        {"Amarr Prototypex", ItemLine{"Amarr Prototype", 1, ""}},
        {"Warrior II x", ItemLine{"Warrior II", 1, ""}},
        {"Pilot's Mark-1_b", ItemLine{"Pilot's Mark-1_b", 1, ""}},
        {"Ωmega Drive", ItemLine{"Ωmega Drive", 1, ""}},
        // Other characters: not an item line.
        {"Damage Control II /offline", std::nullopt},
        {"Damage Control II [x]", std::nullopt},
        {"Module, ", std::nullopt},
        {"Warrior II x99999999999999999999", std::nullopt},
        {std::string(kMaxLineBytes + 1, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto item = parseItemLine(c.line);
        EXPECT_EQ(item, c.item) << c.line << " read as \"" << (item ? item->name : "none") << "\" x"
                                << (item ? item->count : 0) << ", \"" << (item ? item->charge : "") << "\"";
    }
}

TEST(FitDiffPaste, CountsItemsOfTheWholeText) {
    const auto counts = parsePastedFit("[Rifter, One]\r\n\r\nDamage Control II\n  Damage Control II  \n[Empty Low slot]\n"
                                       "200mm AutoCannon II, EMP S\nEMP S x100\r\nHobgoblin II x2\rHobgoblin II x3\n"
                                       "Bad / line\n");
    ASSERT_TRUE(counts);
    const ItemCounts expected = {{"Damage Control II", 2}, {"200mm AutoCannon II", 1}, {"EMP S", 100},
                                 {loadedChargeName("EMP S"), 1}, {"Hobgoblin II", 5}};
    EXPECT_EQ(*counts, expected);
    EXPECT_EQ(parsePastedFit(""), ItemCounts{});
    // Too long a text is not read at all.
    EXPECT_FALSE(parsePastedFit(std::string(kMaxTextBytes + 1, 'a')));
    EXPECT_TRUE(parsePastedFit(std::string(kMaxTextBytes, 'a')));
}

// A mutated item's description (mutaplasmid and attribute values, whose decimal points read
// like a name) is no item; what follows its empty line is read again.
TEST(FitDiffPaste, SkipsTheDescriptionOfMutatedItems) {
    const auto counts = parsePastedFit("[Rifter, Mutated]\nDamage Control II [1]\nNanofiber Internal Structure II\n\n"
                                       "Hobgoblin II x2\n\n"
                                       "[1] Damage Control II\n  Unstable Damage Control Mutaplasmid\n"
                                       "  armorHP 1.05, cpu 20.5\n\n"
                                       "[2] Warrior II\n  Decayed Light Drone Mutaplasmid\n  damageMultiplier 1.1\n\n"
                                       "EMP S x10\n");
    ASSERT_TRUE(counts);
    const ItemCounts expected = {{"Nanofiber Internal Structure II", 1}, {"Hobgoblin II", 2}, {"EMP S", 10}};
    EXPECT_EQ(*counts, expected);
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
        // Implants whose names hold a full stop.
        {"[Rifter, A]\nEifyr and Co. 'Rogue' Navigation NN-605",
         "[Rifter, B]\nEifyr and Co. 'Rogue' Navigation NN-610\nEifyr and Co. 'Rogue' Navigation NN-605",
         "Eifyr and Co. 'Rogue' Navigation NN-610 x1"},
        // The same guns with other charges loaded.
        {"200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n\nEMP S x100",
         "200mm AutoCannon II, Fusion S\n200mm AutoCannon II, EMP S\n\nEMP S x100",
         "Fusion S (loaded) x1\n\n\nEMP S (loaded) x-1"},
        {"200mm AutoCannon II, EMP S", "200mm AutoCannon II", "EMP S (loaded) x-1"},
        {std::string(kMaxTextBytes + 1, 'a'), "x", "Error: Fit 1 has invalid EFT format"},
        {"x", std::string(kMaxTextBytes + 1, 'a'), "Error: Fit 2 has invalid EFT format"},
    };
    for (const auto& c : cases) EXPECT_EQ(diffText(c.fit1, c.fit2), c.diff) << c.fit1.substr(0, 60) << " | " << c.fit2.substr(0, 60);
}

TEST(FitDiffText, ALongPasteIsRead) {
    // One long line of name characters: bounded before the matcher walks it.
    std::string text(kMaxTextBytes, 'a');
    EXPECT_EQ(diffText(text, text), "");
}

// What the matcher walks is bounded by its bytes, not by a time: a line of up to 1000 bytes is
// read and a longer one skipped unread, and a paste of up to 256 KiB is read and a longer one
// not at all.
TEST(FitDiffPaste, ReadsLinesOfAThousandBytesAndPastesOf256KiBAtMost) {
    const std::string longest(1000, 'a');
    EXPECT_EQ(parseItemLine(longest), (ItemLine{longest, 1, ""}));
    EXPECT_EQ(parseItemLine(std::string(1001, 'a')), std::nullopt);
    EXPECT_EQ(parsePastedFit(std::string(1001, 'a') + "\nEMP S x2\n" + longest),
              (ItemCounts{{"EMP S", 2}, {longest, 1}}));

    const std::size_t kibibytes256 = 256 * 1024;
    EXPECT_EQ(parsePastedFit("EMP S x2\n" + std::string(kibibytes256 - 9, ' ')), (ItemCounts{{"EMP S", 2}}));
    EXPECT_EQ(parsePastedFit("EMP S x2\n" + std::string(kibibytes256 - 8, ' ')), std::nullopt);
}

}  // namespace
}  // namespace altrix::service::fitdiff
