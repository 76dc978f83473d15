#pragma once
// The rules of the character selection that need no window: the order of the choice, the
// history that Shift+Tab walks back, and the texts of the skill indicator.

#include "service/character.h"

#include <optional>
#include <string>
#include <vector>

namespace altrix::gui::characters {

struct Entry {
    int id = 0;
    std::string name;
    bool readOnly = false;
};

// Read-only characters first, then by name in code-point order.
std::vector<Entry> choiceOrder(std::vector<Entry> entries);

// The characters shown before, newest last, without two equal neighbours.
class History {
public:
    // Appends a chosen character unless it is already the last entry.
    void record(int charID);
    // The selection went from one character to another (chosen by the player, or the one the
    // fit shown flies): both are recorded, the one left before the one now shown, so that going
    // back returns to the one left however it came to be shown.
    void moved(int from, int to);
    // The character to go back to from `current`, or none. Walking back records `current`, so
    // that going back again returns to it.
    std::optional<int> previous(std::optional<int> current);
    const std::vector<int>& entries() const { return entries_; }

private:
    std::vector<int> entries_;
};

// A skill and its level.
struct SkillLevel {
    std::string name;
    int level = 0;
    int skillID = 0;
    bool operator==(const SkillLevel&) const = default;
};

// Every missing skill at any depth, each once at the highest level asked, by name.
std::vector<SkillLevel> condensed(const service::RequirementMap& requirements);
// Only the skills that the others do not already imply, by name.
std::vector<SkillLevel> superCondensed(const service::RequirementMap& requirements);

// The indicator's tooltip for missing skills ("Skills required:" and the condensed list, or
// the requirement tree when `compact` is off), outer white space removed.
std::string missingSkillsTooltip(const service::RequirementMap& requirements, bool compact);

// The skill-list text: one line per skill, by name in code-point order, the name, a blank and
// the level (decimal, or Roman in the EVEMon variant), each line ending with a line feed.
std::string skillListText(std::vector<SkillLevel> skills, bool roman = false);
// The skill-plan text: per skill by name, one line per level from 1 up to its level.
std::string skillPlanText(std::vector<SkillLevel> skills);

// One line of a skill list read back: the skill name and level, or the error for the line.
struct SkillLine {
    std::string name;
    int level = 0;
    std::string error;  // empty when the line is good
};
// Reads a skill-list text; blank lines are skipped. The level is the last word, decimal or
// Roman in either case, 0 to 5; the name is everything before it.
std::vector<SkillLine> readSkillList(const std::string& text);

}  // namespace altrix::gui::characters
