#pragma once
// One skill of a saved character: its trained level, a pending level while the user edits,
// and the passive effects it runs on the character's fits.

#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/skillRunPlan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvast {

namespace gamedata { class Item; }
class Character;

// Raised when a read-only character's levels are saved or a read-only skill is changed.
struct ReadOnlyException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Skill : public EffectCarrier {
public:
    // With `learned` false the saved level stays empty whatever `level` says.
    Skill(Character& character, int itemID, std::optional<int> level = 0, bool readOnly = false, bool learned = true);
    Skill(Character& character, const std::shared_ptr<const gamedata::Item>& item, std::optional<int> level = 0,
          bool readOnly = false, bool learned = true);

    Character& character() const { return *character_; }
    int itemID() const { return itemID_; }
    // The skill item; none when the game data no longer has it (the skill then leaves its
    // character on this first look).
    const gamedata::Item* gameItem() const override;
    const std::shared_ptr<const gamedata::Item>& item() const;

    // The effective level 0 to 5 (built-in characters and alpha-clone caps applied).
    int level() const;
    bool learned() const { return activeLevel_.has_value(); }
    bool isDirty() const { return savedLevel_ != activeLevel_; }
    const std::optional<int>& savedLevel() const { return savedLevel_; }
    const std::optional<int>& activeLevel() const { return activeLevel_; }
    bool readOnly() const { return readOnly_; }

    // std::invalid_argument for a level outside 0..5, ReadOnlyException for a read-only skill.
    void setLevel(std::optional<int> level, bool persist = false, bool ignoreRestrict = false);
    void saveLevel();
    void revert();

    // The skill item's own value of the attribute, 0 when it lacks it.
    double carrierAttr(AttrRef attr, double dflt = 0.0) const override;
    double getModifiedItemAttr(AttrRef attr) const { return carrierAttr(attr); }
    std::optional<int> carrierLevel() const override { return level(); }
    // Read through the item's values keyed for the stores (skills run their effects often).
    std::optional<double> itemBaseValue(AttrKey attr) const override;

    // With `acting`, the places of the effects that ran (or were run) in the pass's effect list
    // are added to it.
    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, std::vector<std::uint16_t>* acting = nullptr);
    // Runs the effects of the pass's effect list at those places, as calculateModifiedAttributes
    // did when it gave them.
    void runEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places);
    // Runs them so while taking down, per place, what the effect did (added to `calls` and
    // `writes`); false, and nothing run, when the skill is suppressed.
    bool recordEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places,
                         std::vector<SkillRunPlan::Call>& calls, std::vector<effects::RecordedWrite>& writes);
    // Does what runEffectsAt does, making the recorded operations of each call that can be
    // made again at the skill's present level instead of running its effect.
    void replayEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places,
                         std::span<const SkillRunPlan::Call> calls, const std::vector<effects::RecordedWrite>& writes);
    void clear() override { suppressed_ = false; }
    void suppress();
    bool isSuppressed() const { return suppressed_; }

    std::optional<int> afflictorItemID() const override { return itemID_; }
    std::string repr() const override;

private:
    friend class Character;
    void setLevelsForced(int level) const;

    Character* character_;
    int itemID_;
    mutable std::optional<int> savedLevel_;
    mutable std::optional<int> activeLevel_;
    bool readOnly_ = false;
    bool suppressed_ = false;
    // What the saved data holds for this skill; none when no row is stored yet.
    std::optional<std::optional<int>> storedLevel_;
    mutable std::shared_ptr<const gamedata::Item> item_;
    mutable bool itemLooked_ = false;
    mutable bool effectsReady_ = false;
    // The item's values keyed for reading, made with the effect lists on the first calculation.
    mutable std::shared_ptr<const BaseValues> baseValues_;
    mutable EffectsByRunTime effects_;
    // The handler definitions of `effects_`, in the same order.
    mutable std::array<std::vector<const effects::EffectHandlerDef*>, 3> definitions_;
};

}  // namespace morvast
