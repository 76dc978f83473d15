#pragma once
// Effect handler definitions and their registry.
//
// What a game effect does is code, one definition per effect identifier. The effect record
// (morvast/gamedata.h) looks its definition up here by identifier the first time it is
// used and keeps what it found. Definitions are registered once, before effects are used.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;            // the fit being calculated (the target fit for projections and command bonuses)
class EffectCarrier;  // the fit content that carries the effect: skill, ship, module, drone...
namespace gamedata { class Effect; }
}  // namespace morvast

namespace morvast::effects {

class EffectTable;
struct EffectLine;

// The calculation pass an effect runs in.
enum class RunTime : std::uint8_t { Early, Normal, Late };
// "early", "normal" or "late".
std::string_view runTimeName(RunTime runTime);

// Where an effect runs, such as {"module"} or {"projected", "drone"}.
using EffectContext = std::span<const std::string_view>;

// Named options passed to every handler and on to every attribute operation it makes.
struct EffectOptions {
    const gamedata::Effect* effect = nullptr;  // the effect record being run
};

// handler(fit, carrier, context, projectionRange, options); projectionRange is empty when no
// range applies.
using EffectHandler =
    std::function<void(Fit&, EffectCarrier&, EffectContext, std::optional<double>, const EffectOptions&)>;

struct EffectHandlerDef {
    int effectID = 0;
    std::string name;                 // the effect name the definition was written for; empty: not given
    std::optional<RunTime> runTime;   // none: the normal pass
    std::vector<std::string> type;    // type words ("passive", "active", "projected", ...); empty: no type
    bool dealsDamage = false;
    bool activeByDefault = true;
    bool grouped = false;             // run once per drone stack or squadron
    bool hasCharges = false;          // a fighter ability that spends charges
    std::optional<std::string> prefix;       // attribute-name prefix (resistances, fighter abilities)
    std::optional<std::string> displayName;  // shown instead of the effect name
    std::optional<std::string> attr;         // the attribute a booster side effect changes
    EffectHandler handler;                   // empty: does nothing
    bool runsForSkills = true;               // false: the handler does nothing when a skill carries the effect
    // The effect table line the handler runs, and its table; null when it runs none.
    const EffectTable* table = nullptr;
    const EffectLine* line = nullptr;
    // The handler reads and writes through one handler environment alone (a table line's, the
    // game data's modifier list's), so that a call of it can be taken down and made again
    // (callRecording.h).
    bool actsThroughItsEnvironment = false;
};

// Registers a definition under its effect identifier. A second definition for the same
// identifier is refused with std::invalid_argument.
void registerEffectHandler(EffectHandlerDef def);

// The definition registered for the effect, or null. Definitions live until the process ends.
const EffectHandlerDef* findEffectHandler(int effectID);

// The handler that does nothing: used for definitions without a handler and effects without
// a definition.
const EffectHandler& doNothingHandler();

}  // namespace morvast::effects
