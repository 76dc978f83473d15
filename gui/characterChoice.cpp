#include "gui/characterChoice.h"

#include "morvast/gamedata.h"

#include <algorithm>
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

std::optional<int> History::previous(std::optional<int> current) {
    if (!current || entries_.empty()) return std::nullopt;
    if (entries_.back() == *current) entries_.pop_back();
    if (entries_.empty()) return std::nullopt;
    const int before = entries_.back();
    entries_.pop_back();
    if (before != *current) entries_.push_back(*current);
    return before;
}

namespace {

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
            auto& kept = byName[skill.name];
            if (kept.name.empty() || skill.level > kept.level) kept = {skill.name, skill.level, skill.skillID};
        });
    std::vector<SkillLevel> out;
    for (auto& [name, skill] : byName) out.push_back(skill);
    return out;
}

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
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace altrix::gui::characters
