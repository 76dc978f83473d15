#pragma once
// The fall-back for game effects that the effect table does not describe for the game data at
// hand: the effect runs the modifier list that the game data itself gives.
//
// The table is written for one version of the game. Where the game data names an effect
// otherwise than the table's line of the same identifier, that line describes another effect;
// where the table has no line but the data lists what the effect changes, the effect would do
// nothing; where the line of its name reads, writes or picks otherwise than the data's list
// (modifierComparison.h), the data at hand wins. In these cases the binding (gamedata::Effect)
// takes the definition built here, whose handler interprets the data's modifier list. Elsewhere,
// and for the lines that keep a rule of the program, the table holds.

#include "morvast/attributeTable.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/handlerEnv.h"
#include "morvast/effects/notation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast::gamedata {
class Effect;
}

namespace morvast::effects {

// How a modifier picks what it changes.
enum class ModifierFunc : std::uint8_t {
    Item,                   // one item (ItemModifier)
    Location,               // every item of a location (LocationModifier)
    LocationGroup,          // the items of a location in one group (LocationGroupModifier)
    LocationRequiredSkill,  // the items of a location that require a skill
    OwnerRequiredSkill,     // the items the character owns that require a skill (drones, charges)
};

// Whose item or location: the ship (or structure), the carrier itself, the character, the
// carrier's other half (a module's charge, a charge's module) or the target of a projection.
enum class ModifierDomain : std::uint8_t { Ship, Item, Char, Other, Target };

// The game's operations on an attribute.
enum class ModifierOperation : std::int8_t {
    PreAssign = -1,
    PreMul = 0,
    PreDiv = 1,
    ModAdd = 2,
    ModSub = 3,
    PostMul = 4,
    PostDiv = 5,
    PostPercent = 6,
    PostAssign = 7,
};

struct GameModifier {
    ModifierFunc func = ModifierFunc::Item;
    ModifierDomain domain = ModifierDomain::Ship;
    ModifierOperation operation = ModifierOperation::PostPercent;
    AttrKey modified{};
    AttrKey modifying{};
    int modifyingID = 0;  // the modifying attribute's identifier
    NamedRef skill;  // the required skill (by identifier) of the RequiredSkill functions
    NamedRef group;  // the group (by identifier) of LocationGroup
    // For a hull's modifier: the skill whose level scales the modifying attribute. The game
    // data scales hull bonuses through the skills' own effects (a multiplication of the ship's
    // attribute by the skill level); the table does it in the lines that read them, so
    // those skill effects do not run and the fall-back passes the skill to the store instead.
    NamedRef levelSkill;
    // For a skill's modifier: the modifying attribute is one that the skills' own effects multiply
    // by their level, so the skill's level scales the value.
    bool perCarrierLevel = false;
};

// Looks an attribute's name up by identifier; none when the data has no such attribute.
using AttributeNameLookup = std::function<std::optional<std::string>(int attributeID)>;

// The modifiers of a modifier list (the game data's JSON text). Entries the fall-back cannot
// run (another function, an unknown domain or operation, an unknown attribute) are left out;
// `runsWhole`, when given, tells whether none was, and none acts on a target or on the
// character's own attributes (which the fall-back leaves alone).
std::vector<GameModifier> parseModifierList(std::string_view json, const AttributeNameLookup& attributeName,
                                            bool* runsWhole = nullptr);

// Whether an effect runs its modifier list instead of its table definition: the definition
// names another effect, or there is no definition and the data lists modifiers. Names are
// compared without surrounding blanks.
bool fallsBackToModifierList(const EffectHandlerDef* definition, std::string_view effectName, bool hasModifierList);

// The type words and run time of a fall-back definition, from the game's effect category.
void applyEffectCategory(EffectHandlerDef& def, std::optional<int> effectCategory);

// Runs the modifiers against one handler call's environment (the rules are in the source);
// `systemEffect` for the game's system effects (categories 6 and 7), which also run projected;
// `subsystem` when the carrier module is a subsystem, whose bonuses are a hull's.
void runModifierList(const std::vector<GameModifier>& modifiers, bool systemEffect, HandlerEnv& env,
                     bool subsystem = false);

// Whether the modifier's change joins the default stacking-penalty chain when a carrier runs it in
// `context`: a multiplication or boost by a module, drone or fighter that the game does not exempt
// (exemptFromStackingPenalty; `subsystem`: the carrying module is one).
bool modifierPenalised(const GameModifier& m, ContextMask context, bool subsystem);

// Looks up the skill whose own effect scales a hull's bonus attribute by its level; none when
// no skill does.
using HullBonusSkillLookup = std::function<std::optional<int>(int attributeID)>;
// Whether the skills' own effects multiply the attribute of the skill by its level.
using SkillLevelScaledLookup = std::function<bool(int attributeID)>;

// A definition that runs `modifiers` for the effect (see the rules in the source). The first
// time a hull runs it, each modifier's `levelSkill` is looked up with `hullBonusSkill`, and the
// first time a skill runs it, each modifier's `perCarrierLevel` with `levelScaled` (when given).
EffectHandlerDef modifierListDefinition(int effectID, std::string name, std::optional<int> effectCategory,
                                        std::vector<GameModifier> modifiers, HullBonusSkillLookup hullBonusSkill = {},
                                        SkillLevelScaledLookup levelScaled = {});

// The fall-back definition of a game-data effect record: its modifier list read with the
// attribute names and hull-bonus skills of the game data in use. A definition of the effect's
// name whose line differs from the list (`lineOfItsName`) still tells how the effect runs, in
// place of the effect category: its run time (an implant set's multiplier before the bonuses it
// multiplies), its type words (a booster's side effect stays one the player switches) and its
// settings.
std::unique_ptr<const EffectHandlerDef> modifierListDefinition(const gamedata::Effect& effect,
                                                              const EffectHandlerDef* lineOfItsName = nullptr);

// A table line of the effect's name against the effect record's modifier list, in the game
// data in use (modifierComparison.h): what they do not share and, where they differ, why the
// line holds all the same (none: the effect falls back to its list). Lines of effects without
// a list are not compared.
struct LineCheck {
    std::string disagreement;              // empty: they agree
    std::optional<std::string> tableHolds;  // the program's rule, for a disagreeing line
    bool fallsBack() const { return !disagreement.empty() && !tableHolds; }
};
LineCheck checkLineAgainstModifierList(const gamedata::Effect& effect, const EffectLine& line);

}  // namespace morvast::effects
