#pragma once
// What the character's skills run on one fit in each pass of its calculation: the skills that
// have something to run and, of each, the effects whose lines may act on the fit. Worked out
// while the skills run and kept from one calculation to the next while the things it was
// worked out from stay the same (the character and its list of skills, the game-data load,
// whether the hull is a structure and the items and charges of the fit's lists); a click on a
// module's state changes none of them, so the next calculation walks only these skills.

#include "morvast/effects/callRecording.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvast {

class Character;
class EffectCarrier;
class Skill;

struct SkillRunPlan {
    struct Step {
        Skill* skill;
        std::uint32_t first;  // the step's effects in `effects`
        std::uint32_t count;
    };
    // What one effect of the plan did the second time it ran (the first time from the plan):
    // its store operations, which are made again instead of running the effect while its
    // skill's level is the same, unless something the effect read may have changed.
    struct Call {
        std::uint32_t first = 0;  // the call's operations in `writes`
        std::uint32_t count = 0;
        std::optional<int> level;  // the skill's level when it ran
        bool replayable = false;
    };
    struct Pass {
        bool ready = false;
        std::vector<Step> steps;
        std::vector<std::uint16_t> effects;  // places in the skill's effect list of the pass
        bool recorded = false;               // `calls` holds one call per place of `effects`
        std::vector<Call> calls;
        std::vector<effects::RecordedWrite> writes;
    };

    const Character* character = nullptr;
    std::uint64_t skillsVersion = 0;
    std::uint64_t load = 0;
    bool structure = false;
    std::vector<int> members;  // MemberIndex::members of the fit
    // The members themselves and the ship's item: the recorded operations name their stores
    // through the members, and some lines read the ship's item.
    std::vector<const EffectCarrier*> carriers;
    int shipItem = 0;
    std::array<Pass, 3> passes;
};

}  // namespace morvast
