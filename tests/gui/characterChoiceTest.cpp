// The character selection's rules without a window: the order of the choice, the history that
// Shift+Tab walks, and the lists and tooltip of the missing skills.
#include "gui/characterChoice.h"

#include "morvast/gamedata.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

using namespace altrix;
using namespace altrix::gui::characters;

TEST(CharacterChoice, ReadOnlyCharactersFirstThenByCodePoints) {
    std::vector<Entry> entries = {{7, "zed", false}, {1, "All 5", true}, {9, "Zed", false}, {2, "All 0", true},
                                  {3, "Ärger", false}};
    std::vector<std::string> names;
    for (const auto& e : choiceOrder(entries)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"All 0", "All 5", "Zed", "zed", "Ärger"}));
}

TEST(CharacterChoice, HistorySwitchesBetweenTheTwoLatest) {
    History history;
    EXPECT_EQ(history.previous(5), std::nullopt) << "empty history";
    history.record(1);  // P
    history.record(1);
    EXPECT_EQ(history.entries(), std::vector<int>{1}) << "no two equal neighbours";
    history.record(2);  // Q, now shown
    EXPECT_EQ(history.previous(std::nullopt), std::nullopt) << "no current character";
    EXPECT_EQ(history.previous(2), 1);
    EXPECT_EQ(history.previous(1), 2);
    EXPECT_EQ(history.previous(2), 1);
    // Only the current one in the history: nowhere to go.
    History alone;
    alone.record(4);
    EXPECT_EQ(alone.previous(4), std::nullopt);
}

// Whatever moves came before (picks in the choice, fits flying other characters shown, going
// back), going back leads to the character shown before the current one, and a second time
// back again. A character shown without a pick of its own (the fit reopened flies it) counts
// as shown. Seeded; ALTRIX_TEST_SEED replays a run.
TEST(CharacterChoice, GoingBackReturnsToTheCharacterShownBeforeAfterAnyMoves) {
    const std::uint32_t seed = altrix::test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int run = 0; run < 200; ++run) {
        History history;
        // The character shown, and the one shown before it (none at the start).
        int shown = std::uniform_int_distribution<int>(1, 4)(random);
        std::optional<int> before;
        std::string moves = std::to_string(shown);
        for (int step = 0; step < 30; ++step) {
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                moves += " back";
                const auto back = history.previous(shown);
                ASSERT_EQ(back, before) << "run " << run << ": " << moves;
                if (back) {
                    before = shown;
                    shown = *back;
                }
                continue;
            }
            const int next = std::uniform_int_distribution<int>(1, 4)(random);
            moves += " " + std::to_string(next);
            if (next == shown) continue;  // the same character again moves nothing
            history.moved(shown, next);
            before = shown;
            shown = next;
        }
        const auto& entries = history.entries();
        EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end())
            << "two equal neighbours after " << moves;
    }
}

namespace {

service::MissingSkill skill(const std::string& name, int id, int level, std::vector<service::MissingSkill> pre = {}) {
    return {name, level, id, std::move(pre)};
}

std::shared_ptr<const morvast::gamedata::Item> item(const std::string& name) {
    auto i = std::make_shared<morvast::gamedata::Item>();
    i->name = name;
    return i;
}

}  // namespace

// A needs A 4, which needs B 3; the launcher needs B 3 directly.
TEST(CharacterChoice, MissingSkillListsAndTooltip) {
    service::RequirementMap map = {
        {item("Gun"), {skill("Alpha", 10, 4, {skill("Bravo", 20, 3)})}},
        {item("Launcher"), {skill("Bravo", 20, 3), skill("Charlie", 30, 1)}},
    };
    EXPECT_EQ(condensed(map), (std::vector<SkillLevel>{{"Alpha", 4, 10}, {"Bravo", 3, 20}, {"Charlie", 1, 30}}));
    EXPECT_EQ(superCondensed(map), (std::vector<SkillLevel>{{"Alpha", 4, 10}, {"Charlie", 1, 30}}))
        << "Bravo 3 is implied by Alpha";
    // A direct need above the level that a prerequisite asks is kept.
    map[1].skills[0].level = 5;
    EXPECT_EQ(superCondensed(map), (std::vector<SkillLevel>{{"Alpha", 4, 10}, {"Bravo", 5, 20}, {"Charlie", 1, 30}}));

    EXPECT_EQ(missingSkillsTooltip(map, true), "Skills required:\nAlpha: 4\nBravo: 5\nCharlie: 1");
    EXPECT_EQ(missingSkillsTooltip(map, false),
              "Skills required:\nGun:\n    Alpha: 4\n        Bravo: 3\nLauncher:\n    Bravo: 5\n    Charlie: 1");
}

TEST(CharacterChoice, SkillListAndPlanTexts) {
    const std::vector<SkillLevel> skills = {{"Gunnery", 3, 1}, {"Drones", 5, 2}, {"Afterburner", 0, 3}};
    EXPECT_EQ(skillListText(skills), "Afterburner 0\nDrones 5\nGunnery 3\n");
    EXPECT_EQ(skillListText({{"Gunnery", 4, 1}, {"Drones", 1, 2}}, true), "Drones I\nGunnery IV\n");
    EXPECT_EQ(skillPlanText(skills), "Drones 1\nDrones 2\nDrones 3\nDrones 4\nDrones 5\nGunnery 1\nGunnery 2\nGunnery 3\n");
}

TEST(CharacterChoice, ReadingASkillList) {
    const auto lines = readSkillList("\n  Spaceship Command V \r\nGunnery 6\n\nGunnery\nSmall Hybrid Turret iv\nDrones x\nNavigation 0\n");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].name, "Spaceship Command");
    EXPECT_EQ(lines[0].level, 5);
    EXPECT_EQ(lines[1].error, "Level must be between 0 and 5: Gunnery 6");
    EXPECT_EQ(lines[2].error, "Invalid format: Gunnery");
    EXPECT_EQ(lines[3].name, "Small Hybrid Turret");
    EXPECT_EQ(lines[3].level, 4);
    EXPECT_EQ(lines[4].error, "Invalid level format: Drones x");
    EXPECT_EQ(lines[5].level, 0);
    EXPECT_TRUE(lines[5].error.empty());
    EXPECT_TRUE(readSkillList(" \n\n \n").empty()) << "only blank lines";
    // What the copy writes reads back unchanged.
    const std::vector<SkillLevel> skills = {{"Gunnery", 3, 1}, {"Drones", 5, 2}};
    for (bool roman : {false, true}) {
        const auto back = readSkillList(skillListText(skills, roman));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].name, "Drones");
        EXPECT_EQ(back[0].level, 5);
        EXPECT_EQ(back[1].level, 3);
    }
}
