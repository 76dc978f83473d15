#pragma once
// The menu entry that sets the levels of the pilot's skills that modify the clicked item.

#include <optional>
#include <string>
#include <vector>

namespace altrix::gui::skillMenus {

// The entry as tests drive it without a window: the skills it lists and a choice of levels.
class AffectingSkillsChoice {
public:
    virtual ~AffectingSkillsChoice() = default;
    // The names of the listed skills, in menu order.
    virtual std::vector<std::string> skillNames() const = 0;
    // Sets the skill at `skill` (none: every listed skill) to `level` (-1: not learned); with
    // `raiseOnly`, only skills below the level are changed.
    virtual void applyLevel(std::optional<std::size_t> skill, int level, bool raiseOnly) = 0;
};

void registerAffectingSkills();

}  // namespace altrix::gui::skillMenus
