#pragma once
// What the character's skills run on one fit in each pass of its calculation: the skills that
// have something to run and, of each, the effects whose lines may act on the fit. Worked out
// while the skills run and kept from one calculation to the next while the things it was
// worked out from stay the same (the character and its list of skills, the game-data load,
// whether the hull is a structure and the items and charges of the fit's lists); a click on a
// module's state changes none of them, so the next calculation walks only these skills.

#include <array>
#include <cstdint>
#include <vector>

namespace morvast {

class Character;
class Skill;

struct SkillRunPlan {
    struct Step {
        Skill* skill;
        std::uint32_t first;  // the step's effects in `effects`
        std::uint32_t count;
    };
    struct Pass {
        bool ready = false;
        std::vector<Step> steps;
        std::vector<std::uint16_t> effects;  // places in the skill's effect list of the pass
    };

    const Character* character = nullptr;
    std::uint64_t skillsVersion = 0;
    std::uint64_t load = 0;
    bool structure = false;
    std::vector<int> members;  // MemberIndex::members of the fit
    std::array<Pass, 3> passes;
};

}  // namespace morvast
