// A table line against the game data's modifier list of its effect: what the comparison finds
// alike and different, and which lines keep the program's rules against their lists.

#include "morvast/effects/modifierComparison.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace morvast::effects {
namespace {

// Skills and groups as the fixture's game data names them.
const std::map<std::string, int> kSkills{{"Torpedoes", 3325}, {"XL Torpedoes", 21668}, {"Drones", 3436},
                                         {"Mining Drone Operation", 3438}, {"Cybernetics", 3411}};
// The ids must equal the filter ids in the modifier lists of the cases below. A line names its
// group and a list gives only the id, so a group test agrees only because "Missile Launcher
// Rocket" resolves to the 507 that the list carries.
const std::map<std::string, int> kGroups{{"Missile Launcher Rocket", 507}, {"Missile Launcher Light", 509}};

// Parses one line of text as a table of its own and resolves its names against the two maps above,
// so that a case can be written as a name on the line's side and an id on the list's side.
EffectTable tableOf(const std::string& text) {
    const TableSource source{"test.tbl", text};
    EffectTable table = parseEffectTable(std::span(&source, 1));
    // Wraps a map as the lookup that resolveNames takes. The inner lambda keeps a reference to the
    // map, which is valid because both maps live for the whole program. A name the map lacks gives
    // nullopt, not an id of 0.
    auto finder = [](const std::map<std::string, int>& map) {
        return [&map](std::string_view name) -> std::optional<int> {
            // The map compares std::string keys and has no transparent comparator, so the view has
            // to become a string before find accepts it.
            auto it = map.find(std::string(name));
            return it == map.end() ? std::nullopt : std::optional<int>(it->second);
        };
    };
    // Skills come first and groups second. Both finders have the same type, so swapping them would
    // still compile and would look up skill names among the groups.
    table.resolveNames(finder(kSkills), finder(kGroups));
    return table;
}

// Builds one entry of a modifier list by hand, with attribute names turned into keys as the
// comparison expects them.
GameModifier modifier(ModifierFunc func, ModifierDomain domain, ModifierOperation op, const char* modified,
                      const char* modifying, int filter = 0) {
    GameModifier m;
    m.func = func;
    m.domain = domain;
    m.operation = op;
    m.modified = attrKey(modified);
    m.modifying = attrKey(modifying);
    // One filter parameter serves both kinds of test. With LocationGroup, 507 becomes the group
    // id; with the other functions the number becomes the skill id, so 3325 means a required
    // skill. Item modifiers leave it at 0.
    if (func == ModifierFunc::LocationGroup) m.group.id = filter;
    else m.skill.id = filter;
    return m;
}

// Each case sets one line against one list and expects either no disagreement or some. Cases that
// differ in a single point, such as the attribute read, the attribute written or the operation,
// show that this point alone is enough to be reported.
TEST(ModifierComparison, FindsWhereALineDoesOtherwiseThanItsList) {
    using F = ModifierFunc;
    using D = ModifierDomain;
    using O = ModifierOperation;
    struct Case {
        const char* what;
        std::string line;
        std::vector<GameModifier> list;
        // The kind of item that carries the effect decides what the list's Item and Other domains
        // stand for. The same line on the carrier and the same list on Other agree with {false,
        // true, false}, a charge, and disagree with {}.
        EffectCarriers carriedBy;
        bool agree;
    };
    // Agreement is about the effect and not the spelling: multiplying by 1 / bonus matches
    // PostDiv, and increasing by -bonus matches ModSub. In the first case the line's level skill
    // "Drones" has no counterpart in the list and still does not count as a difference.
    const Case cases[] = {
        {"a hull bonus on the modules needing a skill, per level of the hull's skill",
         "1 a normal passive | modules(needs \"Torpedoes\") boost speed by carrier.bonus lvl \"Drones\"",
         {modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "speed", "bonus", 3325)}, {}, true},
        {"the line names one skill of the list's three",
         "1 a normal passive | moduleCharges(needs \"XL Torpedoes\") boost emDamage by carrier.bonus",
         {modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "emDamage", "bonus", 21668),
          modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "emDamage", "bonus", 3325)},
         {}, false},
        {"the charges needing a skill are what the ship's location or the owner's skill picks",
         "1 a normal passive | charges(needs \"Torpedoes\") boost maxVelocity by carrier.bonus",
         {modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "maxVelocity", "bonus", 3325),
          modifier(F::OwnerRequiredSkill, D::Char, O::PostPercent, "maxVelocity", "bonus", 3325)},
         {}, true},
        {"another skill picks the drones",
         "1 a normal passive | drones(needs \"Drones\") boost miningAmount by carrier.bonus",
         {modifier(F::OwnerRequiredSkill, D::Char, O::PostPercent, "miningAmount", "bonus", 3438)}, {}, false},
        {"a group test against the list's groups",
         "1 a normal passive | modules(group \"Missile Launcher Rocket\" or group \"Missile Launcher Light\") "
         "boost speed by carrier.bonus",
         {modifier(F::LocationGroup, D::Ship, O::PostPercent, "speed", "bonus", 507),
          modifier(F::LocationGroup, D::Ship, O::PostPercent, "speed", "bonus", 509)},
         {}, true},
        {"every launcher where the list picks two groups",
         "1 a normal passive | modules(needs \"Torpedoes\") boost speed by carrier.bonus",
         {modifier(F::LocationGroup, D::Ship, O::PostPercent, "speed", "bonus", 507)}, {}, false},
        {"another attribute read", "1 a normal passive | ship boost maxVelocity by carrier.otherBonus",
         {modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus")}, {}, false},
        {"another attribute written", "1 a normal passive | ship boost agility by carrier.bonus",
         {modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus")}, {}, false},
        {"another operation", "1 a normal passive | ship multiply maxVelocity by carrier.bonus",
         {modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus")}, {}, false},
        {"a multiplication by the reciprocal is a division", "1 a normal passive | ship multiply agility by 1 / carrier.bonus",
         {modifier(F::Item, D::Ship, O::PostDiv, "agility", "bonus")}, {}, true},
        {"an increase by the negated value is a subtraction", "1 a normal passive | ship increase cpuLoad by -carrier.bonus",
         {modifier(F::Item, D::Ship, O::ModSub, "cpuLoad", "bonus")}, {}, true},
        {"a charge's carrier is the list's other item", "1 a normal passive | carrier multiply maxRange by carrier.bonus",
         {modifier(F::Item, D::Other, O::PostMul, "maxRange", "bonus")}, {false, true, false}, true},
        {"a module's carrier is the list's item", "1 a normal passive | carrier multiply maxRange by carrier.bonus",
         {modifier(F::Item, D::Other, O::PostMul, "maxRange", "bonus")}, {}, false},
        {"a hull's item is the ship", "1 a normal passive | ship boost capacity by carrier.bonus",
         {modifier(F::Item, D::Item, O::PostPercent, "capacity", "bonus")}, {false, false, true}, true},
        {"a line that does more than the list", "1 a normal passive | ship boost capacity by carrier.bonus ; ship boost agility by carrier.bonus",
         {modifier(F::Item, D::Ship, O::PostPercent, "capacity", "bonus")}, {}, false},
    };
    for (const Case& c : cases) {
        const EffectTable table = tableOf(c.line);
        // The lambda says that the data has each attribute asked for, so nothing is reported as
        // missing and the outcome rests on targets, operations and attributes alone.
        const LineDisagreement found =
            compareWithModifierList(table, table.lines.front(), c.list, [](AttrKey) { return true; }, c.carriedBy);
        // An empty result means agreement. The text of the result is added to the message so that
        // a failing case shows which difference was found, or by its absence that one was
        // overlooked.
        EXPECT_EQ(found.empty(), c.agree) << c.what << ": " << found.text();
    }
}

// The line writes remoteRepDurationCapBonus where the list writes remoteRepDurationBonus. The
// comparison must report the unknown attribute by name as well as the plain difference.
TEST(ModifierComparison, NamesTheAttributesALineUsesThatTheDataLacks) {
    const EffectTable table = tableOf(
        "8017 saviorSetBonus early passive | implants(needs \"Cybernetics\") multiply remoteRepDurationCapBonus by "
        "carrier.implantSetSavior");
    // Skill 3411 is what "Cybernetics" resolves to, and both sides read implantSetSavior, which
    // leaves the written attribute as the difference under test.
    const std::vector<GameModifier> list{modifier(ModifierFunc::LocationRequiredSkill, ModifierDomain::Char,
                                                  ModifierOperation::PreMul, "remoteRepDurationBonus",
                                                  "implantSetSavior", 3411)};
    // The lambda denies exactly one attribute, so implantSetSavior counts as present and must not
    // appear among the missing ones.
    const LineDisagreement found = compareWithModifierList(
        table, table.lines.front(), list, [](AttrKey key) { return attrName(key) != "remoteRepDurationCapBonus"; });
    EXPECT_EQ(found.missingAttributes, std::vector<std::string>{"remoteRepDurationCapBonus"});
    // One mismatched write shows up on both sides: the line's write has no partner in the list,
    // and the list's modifier has none in the line.
    EXPECT_FALSE(found.lineOnly.empty());
    EXPECT_FALSE(found.listOnly.empty());
    EXPECT_NE(found.text().find("remoteRepDurationCapBonus"), std::string::npos);
    // The flag says that the list can be run completely. With no rule to hold the line, nullopt
    // comes back and the game data's list takes over.
    EXPECT_TRUE(tableHoldsBecause(table.lines.front(), true) == std::nullopt) << "falls back";
}

// Checks which lines stay in force although their list says otherwise. A returned reason means
// that the table's line holds; nullopt means that the list may replace it.
TEST(ModifierComparison, KeepsTheLinesThatHoldTheProgramsRules) {
    struct Case {
        const char* what;
        std::string line;
        // False when the list has parts that cannot be run. The plain agility line appears with
        // both values: with true it gives way, with false it holds, because replacing it would
        // lose part of the effect.
        bool listRunsWhole;
        bool holds;
    };
    // The speed limit statement appears twice with the same text. As "1 a" it gives way and as
    // "6163 passiveSpeedLimit" it holds, so the rule hangs on which effect the line belongs to and
    // not on what the line does.
    const Case cases[] = {
        {"a plain line", "1 a normal passive | ship boost agility by carrier.bonus", true, false},
        {"code", "1 a normal passive | fn", true, true},
        {"a list acting on the target", "1 a normal passive | ship boost agility by carrier.bonus", false, true},
        // Kinds of lines fall back unless the line is named with its rule: the fall-back runs skills'
        // effects per level, conditions and reads of skills are the line's own way to the list's figure.
        {"a skill's effect", "1 a normal passive | ship boost agility by carrier.bonus * levelIfSkill", true, false},
        {"a condition", "1 a normal passive | when projected ; ship boost agility by carrier.bonus", true, false},
        {"a read of the character's skill", "1 a normal passive | ship boost agility by skill(\"Drones\").agilityBonus",
         true, false},
        {"a figure of the program's own, unnamed", "1 a normal passive | ship set speedLimit to carrier.speedLimit", true,
         false},
        {"the speed limit, named", "6163 passiveSpeedLimit normal passive | ship set speedLimit to carrier.speedLimit",
         true, true},
        {"the drones' number, named", "315 dronesSkillBoostMaxActiveDroneBonus normal passive | extra increase "
                                      "maxActiveDrones by carrier.maxActiveDroneBonus * level",
         true, true},
    };
    for (const Case& c : cases) {
        const EffectTable table = tableOf(c.line);
        EXPECT_EQ(tableHoldsBecause(table.lines.front(), c.listRunsWhole).has_value(), c.holds) << c.what;
    }
    // Each rule needs a positive effect id and a reason of more than 10 characters, so an entry
    // cannot be added with a blank or token explanation.
    for (const auto& [id, reason] : programRuleLines()) {
        EXPECT_GT(id, 0);
        EXPECT_GT(std::string(reason).size(), 10u) << id;
    }
}

}  // namespace
}  // namespace morvast::effects
