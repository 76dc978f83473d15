/*
 * Orders the characters for the choice, keeps the history for stepping back, and converts skills
 * to and from text. Missing skills arrive as trees of prerequisites; walk visits such a tree, and
 * condensed, superCondensed and the tooltip each gather from it what they need. The skill-list
 * writer and reader are counterparts: what skillListText writes for levels 0 to 5, decimal or
 * Roman, readSkillList takes back. Apart from History, the code holds no state and works on copies
 * or const references.
 */
#include "gui/characterChoice.h"

#include "morvast/gamedata.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace altrix::gui::characters {

std::vector<Entry> choiceOrder(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.readOnly != b.readOnly) return a.readOnly;
        return a.name < b.name;
    });
    return entries;
}

void History::record(int charID) {
    if (entries_.empty() || entries_.back() != charID) entries_.push_back(charID);
}

void History::moved(int from, int to) {
    record(from);
    record(to);
}

// Steps back and leaves `current` as the newest entry, so repeated calls swap between two
// characters. From 1, 2 with current 2 it drops both, records 2 and returns 1; the next call with
// current 1 returns 2 and leaves 1. With nothing before `current` the answer is none, and
// `current` itself has then been dropped from the list.
std::optional<int> History::previous(std::optional<int> current) {
    if (!current || entries_.empty()) return std::nullopt;
    if (entries_.back() == *current) entries_.pop_back();
    if (entries_.empty()) return std::nullopt;
    const int before = entries_.back();
    entries_.pop_back();
    if (before != *current) record(*current);
    return before;
}

namespace {

// Visits a skill before its prerequisites and passes the depth along, starting from the caller's
// value. The tooltip relies on that order to print prerequisites below the skill that needs them.
void walk(const std::vector<service::MissingSkill>& skills, int depth,
          const std::function<void(const service::MissingSkill&, int)>& visit) {
    for (const auto& skill : skills) {
        visit(skill, depth);
        walk(skill.prerequisites, depth + 1, visit);
    }
}

}  // namespace

std::vector<SkillLevel> condensed(const service::RequirementMap& requirements) {
    std::map<std::string, SkillLevel> byName;
    for (const auto& item : requirements)
        walk(item.skills, 1, [&](const service::MissingSkill& skill, int) {
            // An empty name marks an entry the map has just created, so a skill asked at level 0
            // is still taken over. The map's key order gives the result its order by name.
            auto& kept = byName[skill.name];
            if (kept.name.empty() || skill.level > kept.level) kept = {skill.name, skill.level, skill.skillID};
        });
    std::vector<SkillLevel> out;
    for (auto& [name, skill] : byName) out.push_back(skill);
    return out;
}

// Compares a skill's highest level anywhere with its highest level as a prerequisite. Asked
// directly at 5 and below another skill at 3, it stays with 5; asked directly at 3 and below
// another at 4, both maxima are 4 and it is left out, because training the other skill covers it.
std::vector<SkillLevel> superCondensed(const service::RequirementMap& requirements) {
    std::map<std::pair<int, std::string>, int> highest;
    std::map<int, int> highestBelowTop;
    for (const auto& item : requirements)
        walk(item.skills, 1, [&](const service::MissingSkill& skill, int depth) {
            auto& level = highest[{skill.skillID, skill.name}];
            level = std::max(level, skill.level);
            if (depth > 1) {
                auto& below = highestBelowTop[skill.skillID];
                below = std::max(below, skill.level);
            }
        });
    std::vector<SkillLevel> out;
    for (const auto& [key, level] : highest) {
        auto below = highestBelowTop.find(key.first);
        if (below == highestBelowTop.end() || below->second < level) out.push_back({key.second, level, key.first});
    }
    std::sort(out.begin(), out.end(), [](const SkillLevel& a, const SkillLevel& b) { return a.name < b.name; });
    return out;
}

std::string missingSkillsTooltip(const service::RequirementMap& requirements, bool compact) {
    std::string text = "Skills required:\n";
    if (compact) {
        for (const auto& skill : condensed(requirements))
            text += skill.name + ": " + std::to_string(skill.level) + "\n";
    } else {
        for (const auto& item : requirements) {
            text += (item.item ? item.item->name : std::string()) + ":\n";
            walk(item.skills, 1, [&](const service::MissingSkill& skill, int depth) {
                text += std::string(4 * static_cast<std::size_t>(depth), ' ') + skill.name + ": " +
                        std::to_string(skill.level) + "\n";
            });
        }
    }
    // Trimming removes the final line feed, so with no requirements the heading alone remains.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

namespace {

// Indexed by the level itself, so only 0 to 5 may be used as an index.
const char* const kRoman[] = {"0", "I", "II", "III", "IV", "V"};

void byName(std::vector<SkillLevel>& skills) {
    std::stable_sort(skills.begin(), skills.end(), [](const SkillLevel& a, const SkillLevel& b) { return a.name < b.name; });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::optional<int> readLevel(std::string word) {
    // More than three digits become 1000 without a conversion: std::stoi would throw on a number
    // too large for int, while 1000 simply fails the caller's range check.
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return word.size() > 3 ? 1000 : std::stoi(word);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int level = 1; level <= 5; ++level)
        if (word == kRoman[level]) return level;
    return std::nullopt;
}

}  // namespace

std::string skillListText(std::vector<SkillLevel> skills, bool roman) {
    byName(skills);
    std::string out;
    for (const auto& skill : skills) {
        // A level outside the Roman table falls back to decimal.
        const bool romanLevel = roman && skill.level >= 0 && skill.level <= 5;
        out += skill.name + " " + (romanLevel ? std::string(kRoman[skill.level]) : std::to_string(skill.level)) + "\n";
    }
    return out;
}

// A skill at level 3 gives three lines, ending in 1, 2 and 3; one at level 0 gives none.
std::string skillPlanText(std::vector<SkillLevel> skills) {
    byName(skills);
    std::string out;
    for (const auto& skill : skills)
        for (int level = 1; level <= skill.level; ++level) out += skill.name + " " + std::to_string(level) + "\n";
    return out;
}

std::vector<SkillLine> readSkillList(const std::string& text) {
    std::vector<SkillLine> lines;
    std::string all = trimmed(text);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        const std::string line = trimmed(all.substr(start, end - start));
        // Moving past the break also ends the loop: after the last line `end` is the text's size
        // and `start` exceeds it. A carriage return with line feed yields an empty line in
        // between, which is skipped.
        start = end + 1;
        if (line.empty()) continue;
        SkillLine read;
        // The last blank separates name and level, so names may contain blanks: "Small Hybrid
        // Turret V" reads as "Small Hybrid Turret" at level 5.
        const auto split = line.find_last_of(" \t");
        if (split == std::string::npos) {
            read.error = "Invalid format: " + line;
        } else {
            read.name = trimmed(line.substr(0, split));
            const auto level = readLevel(line.substr(split + 1));
            if (!level)
                read.error = "Invalid level format: " + line;
            else if (*level < 0 || *level > 5)
                read.error = "Level must be between 0 and 5: " + line;
            else
                read.level = *level;
        }
        lines.push_back(std::move(read));
    }
    return lines;
}

}  // namespace altrix::gui::characters
