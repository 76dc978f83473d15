// Whether a table line may change anything of a fit, told from the members of its lists alone:
// a skill's line that finds none of the members it changes is not run at all.
#include "effectTableFakeEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>

namespace {

using namespace effect_table_test;

// The same identifiers serve in name resolution and in the member sets; a case finds a member only
// when both sides use the same number.
constexpr int kGunnery = 3300;
constexpr int kDrones = 3436;
constexpr int kHybridWeapon = 74;

// The members a fit has, as (list, part, group, identifier).
class Members final : public MemberLookup {
public:
    // The third element tells what the fourth identifies: true for a group, false for a required
    // skill.
    std::set<std::tuple<ListKind, Part, bool, int>> present;
    // Answers by exact match on all four values, so a member recorded for the charge part doesn't
    // answer a question about the item part, nor one list for another.
    bool any(ListKind list, Part part, bool group, int id) override {
        return present.count({list, part, group, id}) != 0;
    }
};

// The names of the test table as the game data would give them; "Unknown Skill" is absent.
std::optional<int> skillID(std::string_view name) {
    // Anything but the two known names stays without an identifier, which lets a case test a skill
    // that can't be found on any member.
    if (name == "Gunnery") return kGunnery;
    if (name == "Drones") return kDrones;
    return std::nullopt;
}
std::optional<int> groupID(std::string_view name) {
    if (name == "Hybrid Weapon") return kHybridWeapon;
    return std::nullopt;
}

// One line of table text, the members on the fit, and whether the line may change something.
struct Case {
    const char* what;
    const char* line;
    std::set<std::tuple<ListKind, Part, bool, int>> members;
    bool mayAct;
    // Left empty in cases that don't give it, so a line using carrierSkill then has no skill to
    // look for.
    std::optional<int> carrierSkill = std::nullopt;
};

TEST(EffectTableMayAct, OnlyWhereAMemberIsFoundOrTheLineDoesMore) {
    // The entries differ in one respect where it matters: gun and gunCharge share list and skill
    // but not part, which proves that the two parts are asked about separately.
    const std::tuple<ListKind, Part, bool, int> gun{ListKind::Modules, Part::Item, false, kGunnery};
    const std::tuple<ListKind, Part, bool, int> gunCharge{ListKind::Modules, Part::Charge, false, kGunnery};
    const std::tuple<ListKind, Part, bool, int> hybrid{ListKind::Modules, Part::Item, true, kHybridWeapon};
    const std::tuple<ListKind, Part, bool, int> drone{ListKind::Drones, Part::Item, false, kDrones};
    const std::vector<Case> cases{
        {"a module needing the skill", "1 a normal passive | modules(needs \"Gunnery\") boost x by 1", {gun}, true},
        {"no module needs it", "1 a normal passive | modules(needs \"Gunnery\") boost x by 1", {drone}, false},
        {"another list has it", "1 a normal passive | drones(needs \"Gunnery\") boost x by 1", {gun}, false},
        {"a charge needs it", "1 a normal passive | charges(needs \"Gunnery\") boost x by 1", {gunCharge}, true},
        {"only the module, not its charge", "1 a normal passive | charges(needs \"Gunnery\") boost x by 1", {gun}, false},
        {"a group", "1 a normal passive | modules(group \"Hybrid Weapon\") multiply x by 1.1", {hybrid}, true},
        {"either test of an or", "1 a normal passive | modules(needs \"Drones\" or group \"Hybrid Weapon\") boost x by 1",
         {hybrid}, true},
        {"neither test of an or", "1 a normal passive | modules(needs \"Drones\" or group \"Hybrid Weapon\") boost x by 1",
         {gun}, false},
        {"every operation is looked at",
         "1 a normal passive | modules(needs \"Gunnery\") boost x by 1 ; drones(needs \"Drones\") boost y by 1", {drone},
         true},
        {"a skill the game data lacks finds nothing", "1 a normal passive | modules(needs \"Unknown Skill\") boost x by 1",
         {gun}, false},
        {"a plain guard only ends the line",
         "1 a normal passive | when carrier.bonus > 0 ; modules(needs \"Gunnery\") boost x by carrier.bonus", {}, false},
        {"the carrier skill", "1 a normal passive | drones(needs carrierSkill) boost x by 1", {drone}, true, kDrones},
        {"the carrier skill, not on the fit", "1 a normal passive | drones(needs carrierSkill) boost x by 1", {gun}, false,
         kDrones},
        {"no carrier skill", "1 a normal passive | drones(needs carrierSkill) boost x by 1", {drone}, false},
        // Lines that may act whatever the lists hold.
        {"the ship's store", "1 a normal passive | ship boost x by 1", {}, true},
        {"the carrier's store", "1 a normal passive | carrier increase x by 1", {}, true},
        {"a filter of other tests", "1 a normal passive | modules(all) boost x by 1", {}, true},
        {"an and of tests", "1 a normal passive | modules(needs \"Gunnery\" and group \"Hybrid Weapon\") boost x by 1", {},
         true},
        {"a value that looks a skill up", "1 a normal passive | modules(needs \"Gunnery\") boost x by charLevel(\"Drones\")",
         {}, true},
        {"a guard that looks a skill up",
         "1 a normal passive | when charLevel(\"Drones\") > 0 ; modules(needs \"Gunnery\") boost x by 1", {}, true},
        {"a recorder", "1 a late active | repair armor, carrier.armorDamageAmount, carrier.duration / 1000", {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.line);
        EffectTable t = parseText(c.line);
        // Has to come before the judgement: with unresolved names the answer is true, as the next
        // test shows, and the cases expecting false would fail.
        t.resolveNames(skillID, groupID);
        Members members;
        members.present = c.members;
        // Each text holds a single definition, so the first line is the one judged; at throws if
        // the parse gave none.
        EXPECT_EQ(lineMayAct(t, t.lines.at(0), c.carrierSkill, members), c.mayAct);
    }
}

TEST(EffectTableMayAct, NamesNotResolvedAreNotJudged) {
    // The names are left unresolved on purpose. Once resolved, this same line is judged false when
    // no member needs the skill; here the lookup is just as empty, yet the answer must be true,
    // because a line may be skipped only when its identifiers are known.
    EffectTable t = parseText("1 a normal passive | modules(needs \"Gunnery\") boost x by 1");
    Members none;
    EXPECT_TRUE(lineMayAct(t, t.lines.at(0), std::nullopt, none));
}

// The opposite of an empty Members: every question is answered with yes. Together they show both
// extremes, so a line whose answer depends on its members is checked both with and without them.
class AllMembers final : public MemberLookup {
public:
    bool any(ListKind, Part, bool, int) override { return true; }
};

// The built-in table's lines are judged from what is worked out once per line: the same as a
// second parse of the same files with the same identifiers judges them.
TEST(EffectTableMayAct, BuiltinLinesAgreeWithAFreshParse) {
    const EffectTable& builtin = builtinEffectTable();
    EffectTable fresh = parseEffectTable(embeddedTableSources());
    // Both sizes are fatal checks, since the loops below use one index for both tables and would
    // run past the end of the shorter one.
    ASSERT_EQ(fresh.lines.size(), builtin.lines.size());
    ASSERT_EQ(fresh.names.size(), builtin.names.size());
    // Copies the identifiers by position instead of resolving the names again. This relies on two
    // parses of the same sources listing their names in the same order.
    for (std::size_t i = 0; i < fresh.names.size(); ++i) fresh.names[i].id = builtin.names[i].id;
    Members none;
    AllMembers all;
    for (std::size_t i = 0; i < builtin.lines.size(); ++i) {
        SCOPED_TRACE(builtin.lines[i].name);
        // 3300 is passed as the carrier's skill, so that lines testing carrierSkill have an
        // identifier to ask about. The two tables must agree with each other; which answer is
        // right for a line isn't tested here.
        EXPECT_EQ(lineMayAct(builtin, builtin.lines[i], 3300, none), lineMayAct(fresh, fresh.lines[i], 3300, none));
        EXPECT_EQ(lineMayAct(builtin, builtin.lines[i], 3300, all), lineMayAct(fresh, fresh.lines[i], 3300, all));
    }
}

}  // namespace
