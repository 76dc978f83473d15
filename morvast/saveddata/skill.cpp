/*
 * Keeps a skill's saved and active levels and runs the skill's passive effects on a fit.
 * `setLevel` changes the active level, and `saveLevel` or `revert` brings the two back together
 * and tells the character. The first `calculateModifiedAttributes` builds the effect lists per
 * pass and can report which places ran. `runEffectsAt`, `recordEffectsAt` and `replayEffectsAt`
 * take those places and index the same lists, so they must follow that first calculation.
 */
#include "morvast/saveddata/skill.h"

#include "morvast/config.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <chrono>

namespace morvast {
namespace {

auto skillLog() { return altrix::logging::get("morvast.saveddata.character"); }

// Strict unless the setting is an explicit boolean false: missing settings, a missing key or a
// value of another type all give true.
bool strictSkillLevels() {
    auto settings = config::settings();
    if (!settings) return true;
    auto it = settings->find("strictSkillLevels");
    return it == settings->end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

Skill::Skill(Character& character, int itemID, std::optional<int> level, bool readOnly, bool learned)
    : character_(&character), itemID_(itemID), readOnly_(readOnly) {
    if (learned) savedLevel_ = level;
    // Both levels start equal, so a new skill is not dirty. An unlearned one starts with both
    // empty.
    activeLevel_ = savedLevel_;
}

Skill::Skill(Character& character, const std::shared_ptr<const gamedata::Item>& item, std::optional<int> level,
             bool readOnly, bool learned)
    : Skill(character, item->ID, level, readOnly, learned) {
    item_ = item;
    // Marks the lookup as done, so `item` returns the given item without searching the skill map.
    itemLooked_ = true;
}

const std::shared_ptr<const gamedata::Item>& Skill::item() const {
    static const std::shared_ptr<const gamedata::Item> none;
    if (!itemLooked_) {
        // Set before the search, so a call that comes back here while the skill is being removed
        // does not search and remove again.
        itemLooked_ = true;
        const auto& map = Character::getSkillIDMap();
        auto it = map.find(itemID_);
        if (it != map.end()) item_ = it->second;
        // A skill that left the game data leaves its character (which may be its last owner).
        if (!item_) {
            character_->removeSkill(const_cast<Skill&>(*this));
            // The removal may have destroyed this object, so the static empty pointer is returned
            // instead of a reference to the member `item_`.
            return none;
        }
    }
    return item_;
}

const gamedata::Item* Skill::gameItem() const { return item().get(); }

void Skill::setLevelsForced(int level) const {
    savedLevel_ = level;
    activeLevel_ = level;
}

// A built-in level wins over everything and is written into both stored levels, so the skill does
// not show as dirty. Otherwise an alpha clone caps the result without touching the active level:
// active 5 with a cap of 3 gives 3, and a skill the clone does not list gives 0.
int Skill::level() const {
    if (auto forced = character_->builtinLevel()) {
        if (savedLevel_ != forced || activeLevel_ != forced) setLevelsForced(*forced);
        return *forced;
    }
    int active = activeLevel_.value_or(0);
    if (const auto& clone = character_->alphaClone()) return std::min(active, clone->getSkillLevel(itemID_).value_or(0));
    return active;
}

// Both checks come before the first change, so a refused call leaves this skill as it was. An
// empty level means unlearned and passes the range check.
void Skill::setLevel(std::optional<int> level, bool persist, bool ignoreRestrict) {
    if (level && (*level < 0 || *level > 5))
        throw std::invalid_argument(std::to_string(*level) + " is not a valid value for level");
    if (readOnly_) throw ReadOnlyException("");
    activeLevel_ = level;

    if (!ignoreRestrict && strictSkillLevels()) {
        auto start = std::chrono::steady_clock::now();
        if (auto own = item()) {
            for (const auto& [dependent, needed] : own->requiredFor()) {
                auto group = dependent->group();
                if (!group || group->categoryID != 16) continue;
                // A dependent whose requirement is no longer met is unlearned, not lowered: if it
                // needs level 4, setting 3 clears it and setting 4 leaves it alone. The call
                // leaves `ignoreRestrict` at false, so skills that depend on the cleared one are
                // handled in turn.
                if (!level || *level < needed) character_->getSkill(dependent).setLevel(std::nullopt, persist);
            }
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (altrix::logging::enabled(spdlog::level::debug))
            skillLog()->debug("Strict Skill levels enabled, time to process {}: {}", itemID_, took.count());
    }

    if (persist) {
        saveLevel();
    } else {
        // Without persisting, the skill is dirty just when the levels differ, so going back to the
        // saved level by hand clears the mark.
        character_->markDirty(*this, activeLevel_ != savedLevel_);
    }
}

void Skill::saveLevel() {
    savedLevel_ = activeLevel_;
    character_->markDirty(*this, false);
}

void Skill::revert() {
    activeLevel_ = savedLevel_;
    character_->markDirty(*this, false);
}

std::optional<double> Skill::itemBaseValue(AttrKey attr) const {
    // The keyed values exist once a calculation has found an effect to run; until then the base
    // class does the lookup.
    if (baseValues_) return baseValues_->find(attr);
    return EffectCarrier::itemBaseValue(attr);
}

double Skill::carrierAttr(AttrRef attr, double /*dflt*/) const { return itemBaseValue(attr.key).value_or(0.0); }

// Runs the skill's effects for one pass. The lists are built on the first call and reused, so
// later calls pay only for the filters that depend on the fit.
void Skill::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, std::vector<std::uint16_t>* acting) {
    if (suppressed_) return;
    const gamedata::Item* own = gameItem();
    if (!own) return;
    if (!effectsReady_) {
        // Only the passive effects that are active by default ever run for a skill; those whose
        // handler does nothing for a skill (none, or one that passes skills over) are left out.
        for (const auto& effect : own->effects()) {
            if (!effect->isType("passive") || !effect->activeByDefault()) continue;
            const effects::EffectHandlerDef* def = effect->definition();
            if (!def || !def->handler || !def->runsForSkills) continue;
            const auto pass = static_cast<std::size_t>(effect->runTime());
            effects_.lists[pass].push_back(effect.get());
            // Pushed together with the effect, so one index finds both the effect and its
            // definition; the loops below and `recordEffectsAt` depend on this pairing.
            definitions_[pass].push_back(def);
        }
        for (const auto& list : effects_.lists)
            if (!list.empty()) baseValues_ = baseValuesOf(own);
        effectsReady_ = true;
    }
    const auto& list = effects_[runTime];
    if (list.empty()) return;
    const auto& definitions = definitions_[static_cast<std::size_t>(runTime)];
    bool structure = fit.isStructure();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const gamedata::Effect* effect = list[i];
        // On a structure fit, only effects that also have the "structure" type run.
        if (structure && !effect->isType("structure")) continue;
        // Most skills' lines change only the fit's items that need some skill or are of some
        // group: where the fit has none of them, the line is not run.
        if (!effects::mayAct(*definitions[i], fit, own->ID)) continue;
        // The place is noted before the effect runs, so one that stops on an absent value is still
        // in the list and is tried again by the methods that take places. It is an index into the
        // full list of the pass, not a count of effects run.
        if (acting) acting->push_back(static_cast<std::uint16_t>(i));
        try {
            runEffect(*effect, fit, context::kSkill, std::nullopt);
        } catch (const AbsentValueError&) {
            // Something the handler reads is missing: the skill's next effect still runs.
        }
    }
}

// Also raises a flag on the character, which `clear` does not reset; `clear` lifts just the
// skill's own flag.
void Skill::suppress() {
    suppressed_ = true;
    character_->anySuppressed_ = true;
}

// The places must come from a calculation of the same pass. The structure and `mayAct` filters are
// not applied again, so the places hold only while the fit would still give the same answers.
void Skill::runEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places) {
    if (suppressed_) return;
    const auto& list = effects_[runTime];
    for (std::uint16_t i : places) {
        try {
            runEffect(*list[i], fit, context::kSkill, std::nullopt);
        } catch (const AbsentValueError&) {
            // Something the handler reads is missing: the skill's next effect still runs.
        }
    }
}

bool Skill::recordEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places,
                            std::vector<SkillRunPlan::Call>& calls, std::vector<effects::RecordedWrite>& writes) {
    if (suppressed_) return false;
    const auto& list = effects_[runTime];
    const auto& definitions = definitions_[static_cast<std::size_t>(runTime)];
    for (std::uint16_t i : places) {
        SkillRunPlan::Call call;
        // Calls share one list of writes and each owns a slice of it: if 10 writes are present and
        // the effect adds 3, the call gets first 10 and count 3.
        call.first = static_cast<std::uint32_t>(writes.size());
        call.level = carrierLevel();
        effects::CallRecording recording{&writes};
        try {
            // The recording scope lives inside the try block, so it has ended before the catch
            // clause runs and before the writes are counted.
            effects::RecordingCall scope(recording);
            runEffect(*list[i], fit, context::kSkill, std::nullopt);
        } catch (const AbsentValueError&) {
            recording.replayable = false;  // the skill's next effect still runs
        }
        // Writes made before an absent value stopped the effect are counted too, which keeps the
        // slices in step; the call is merely marked as not replayable.
        call.count = static_cast<std::uint32_t>(writes.size()) - call.first;
        // Only a table line or a modifier list is known to act through its environment alone.
        const effects::EffectHandlerDef* definition = i < definitions.size() ? definitions[i] : nullptr;
        call.replayable =
            recording.replayable && recording.environments == 1 && definition && definition->actsThroughItsEnvironment;
        calls.push_back(call);
    }
    return true;
}

// `calls` must run parallel to `places`, one call per place in the same order, as
// `recordEffectsAt` appends them.
void Skill::replayEffectsAt(Fit& fit, effects::RunTime runTime, std::span<const std::uint16_t> places,
                            std::span<const SkillRunPlan::Call> calls, const std::vector<effects::RecordedWrite>& writes) {
    if (suppressed_) return;
    const auto& list = effects_[runTime];
    const std::optional<int> level = carrierLevel();
    for (std::size_t k = 0; k < places.size(); ++k) {
        const SkillRunPlan::Call& call = calls[k];
        const gamedata::Effect& effect = *list[places[k]];
        // Recorded writes hold for the level at which they were made: a call recorded at level 4
        // runs its effect afresh when the level is now 5. The recording itself is left unchanged.
        if (!call.replayable || call.level != level) {
            try {
                runEffect(effect, fit, context::kSkill, std::nullopt);
            } catch (const AbsentValueError&) {
            }
            continue;
        }
        const GameEffectIdentity identity(effect);
        for (std::uint32_t w = call.first; w < call.first + call.count; ++w) {
            const effects::RecordedWrite& write = writes[w];
            // A write without a member belongs to the ship's store; otherwise `part` chooses
            // between the member's item store and its charge store.
            ModifiedAttributeDict* store = !write.member                   ? fit.shipAttributes()
                                           : write.part == effects::Part::Item ? write.member->itemModifiedAttributes()
                                                                               : write.member->chargeModifiedAttributes();
            effects::applyStoreOp(store, write.op, &identity);
        }
    }
}

std::string Skill::repr() const {
    // Reads the member directly, because `item()` may remove the skill from its character and
    // printing must not do that.
    const gamedata::Item* own = item_.get();
    return fmt::format("Skill(ID={}, name={}) at {}", itemID_, own ? own->name : std::string("None"),
                       static_cast<const void*>(this));
}

}  // namespace morvast
