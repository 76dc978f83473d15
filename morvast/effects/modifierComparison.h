#pragma once
// The effect table's lines against the game data's own modifier lists.
//
// A line of the table and the modifier list of the effect of the same identifier should do the
// same: write the same attributes of the same items, read the same attribute of the effect's
// item, with the same operation and the same group or skill filter. Where they differ, the
// data at hand wins and the effect runs its modifier list (modifierFallback.h), except for the
// lines that hold a rule of this program that no modifier list carries: those are listed, each
// with its reason, in modifierComparison.cpp and nowhere else.

#include "morvast/attributeTable.h"
#include "morvast/effects/modifierFallback.h"
#include "morvast/effects/notation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvast::effects {

// What a line and a modifier list do not share.
struct LineDisagreement {
    // The attributes the line reads or writes that the game data does not have.
    std::vector<std::string> missingAttributes;
    // The line's modifiers the list does not have, and the list's modifiers the line does not make,
    // each as "<operation> <written attribute> of <items> by <read attribute>".
    std::vector<std::string> lineOnly;
    std::vector<std::string> listOnly;
    bool empty() const { return missingAttributes.empty() && lineOnly.empty() && listOnly.empty(); }
    // One line of text for the log.
    std::string text() const;
};

// Whether the game data defines the attribute.
using AttributePresence = std::function<bool(AttrKey)>;

// What the line does that the modifier list does not, and the reverse. The line's skill and group
// names must be resolved (EffectTable::resolveNames). Guards (conditions that end a line early)
// and the skill that scales a hull's bonus ("lvl") are not compared: the game data scales hull
// bonuses through the skills' own effects. Missing attributes are looked for on every line; the
// modifiers are compared only for lines of operations.
// `carriedBy` says what kinds of item carry the effect: for a charge's effect the table's
// "carrier" is the module (the list's other item) and its "charge" the charge itself (the list's
// item); for a hull's, the list's item is the ship.
struct EffectCarriers {
    bool skill = false;
    bool charge = false;
    bool ship = false;
};
LineDisagreement compareWithModifierList(const EffectTable& table, const EffectLine& line,
                                         const std::vector<GameModifier>& modifiers,
                                         const AttributePresence& hasAttribute, EffectCarriers carriedBy = {});

// Why the table holds against a disagreeing modifier list; none when the effect falls back: the
// line is one of `programRuleLines`, a handler written in code, or `listRunsWhole` is false (the
// list holds modifiers the fall-back cannot run: those of the target, effect stoppers, unknown
// functions or operations).
std::optional<std::string> tableHoldsBecause(const EffectLine& line, bool listRunsWhole);

// The effects whose lines hold a rule of this program against their modifier lists, with the
// rule (identifier, reason).
const std::vector<std::pair<int, const char*>>& programRuleLines();

}  // namespace morvast::effects
