// Effects that the effect table does not describe for the game data at hand run the game
// data's own modifier list: when to fall back, reading the list, and a fit calculated with it.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/modifierFallback.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/morvast/effectTableFakeEnv.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace morvast::effects {
namespace {

// The decision takes three inputs: the table's definition, if there is one, the effect name in the
// game data, and whether the data has a modifier list.
TEST(ModifierFallback, FallsBackWhereTheTableNamesAnotherEffectOrHasNoLine) {
    EffectHandlerDef line;
    line.name = "drawbackAgility";
    // Keeps its default, empty name. With no name to compare there can be no mismatch, so such a
    // definition stays in use whatever the effect is called.
    EffectHandlerDef unnamed;
    struct Case {
        const char* what;
        // Null stands for an effect without a line in the table.
        const EffectHandlerDef* definition;
        const char* effectName;
        bool hasModifierList;
        bool expected;
    };
    // A mismatched name falls back even when the data lists nothing, since the line then describes
    // some other effect. Without a line the list decides: present means fall back, absent means
    // the effect stays without a definition. Blanks around the name, as in " drawbackAgility" with
    // a tab after it, do not make a mismatch.
    const Case cases[] = {
        {"the line names another effect", &line, "drawbackMaxVelocity", true, true},
        {"another name, and the data lists nothing", &line, "drawbackMaxVelocity", false, true},
        {"the names agree", &line, "drawbackAgility", true, false},
        {"the names agree but for blanks", &line, " drawbackAgility\t", true, false},
        {"no line, a modifier list", nullptr, "shipBonusLargeEnergyTurretTrackingAB", true, true},
        {"no line, no modifier list", nullptr, "online", false, false},
        {"a definition that names no effect", &unnamed, "anything", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fallsBackToModifierList(c.definition, c.effectName, c.hasModifierList), c.expected) << c.what;
}

// Feeds the parser nine entries, of which the first four can be run, and then checks separately
// what the whole-list flag reports.
TEST(ModifierFallback, ReadsTheModifiersItCanRunAndLeavesOutTheRest) {
    const std::map<int, std::string> names{{37, "maxVelocity"}, {160, "trackingSpeed"}, {492, "shipBonusAB"},
                                           {1138, "drawback"},   {54, "maxRange"},      {1355, "roleBonus"}};
    // Attribute ids outside the map give nullopt. That is how the entry with 99999 becomes one
    // that the parser has to leave out.
    auto lookup = [&](int id) -> std::optional<std::string> {
        auto it = names.find(id);
        return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Starts as true so that the false expected below must have been written by the parser.
    bool runsWhole = true;
    // The last five entries each fail for a reason of their own: a function that is not supported,
    // an attribute id without a name, operation 9, a skill modifier without skillTypeID, and an
    // unknown domain. One bad entry must not cost the good ones around it.
    auto modifiers = parseModifierList(
        R"([{"domain": "shipID", "func": "ItemModifier", "modifiedAttributeID": 37, "modifyingAttributeID": 1138, "operation": 6},
            {"domain": "shipID", "func": "LocationRequiredSkillModifier", "modifiedAttributeID": 160, "modifyingAttributeID": 492, "operation": 6, "skillTypeID": 3309},
            {"domain": "shipID", "func": "LocationGroupModifier", "groupID": 650, "modifiedAttributeID": 54, "modifyingAttributeID": 1355, "operation": 6},
            {"domain": "charID", "func": "OwnerRequiredSkillModifier", "modifiedAttributeID": 54, "modifyingAttributeID": 1355, "operation": -1, "skillTypeID": 3436},
            {"domain": "target", "func": "EffectStopper", "effectID": 6},
            {"domain": "shipID", "func": "ItemModifier", "modifiedAttributeID": 99999, "modifyingAttributeID": 1138, "operation": 6},
            {"domain": "shipID", "func": "ItemModifier", "modifiedAttributeID": 37, "modifyingAttributeID": 1138, "operation": 9},
            {"domain": "shipID", "func": "LocationRequiredSkillModifier", "modifiedAttributeID": 160, "modifyingAttributeID": 492, "operation": 6},
            {"domain": "somewhere", "func": "ItemModifier", "modifiedAttributeID": 37, "modifyingAttributeID": 1138, "operation": 6}])",
        lookup, &runsWhole);
    EXPECT_FALSE(runsWhole) << "entries were left out";
    // Stops the test here if the count is off, because the checks below index the vector up to 3.
    ASSERT_EQ(modifiers.size(), 4u);
    EXPECT_EQ(modifiers[0].func, ModifierFunc::Item);
    EXPECT_EQ(modifiers[0].domain, ModifierDomain::Ship);
    // Operation 6 in the data is the percentage applied late; the entry with -1 further down
    // becomes PreAssign. The numbers are the data's own codes and not positions in the enum.
    EXPECT_EQ(modifiers[0].operation, ModifierOperation::PostPercent);
    EXPECT_EQ(attrName(modifiers[0].modified), "maxVelocity");
    EXPECT_EQ(attrName(modifiers[0].modifying), "drawback");
    EXPECT_EQ(modifiers[1].func, ModifierFunc::LocationRequiredSkill);
    EXPECT_EQ(modifiers[1].skill.id, 3309);
    // The raw id is kept next to the resolved attribute key, so later code can recognise an
    // attribute by its number, as the skill level cases below do with 280.
    EXPECT_EQ(modifiers[1].modifyingID, 492);
    EXPECT_EQ(modifiers[2].func, ModifierFunc::LocationGroup);
    EXPECT_EQ(modifiers[2].group.id, 650);
    EXPECT_EQ(modifiers[3].func, ModifierFunc::OwnerRequiredSkill);
    EXPECT_EQ(modifiers[3].domain, ModifierDomain::Char);
    EXPECT_EQ(modifiers[3].operation, ModifierOperation::PreAssign);
    // Text that is not JSON and empty text both give an empty list instead of an exception. The
    // flag argument can be left out.
    EXPECT_TRUE(parseModifierList("not json", lookup).empty());
    EXPECT_TRUE(parseModifierList("", lookup).empty());
    // Everything read and nothing on a target or on the character's own attributes: runs whole.
    parseModifierList(R"([{"domain": "shipID", "func": "LocationGroupModifier", "groupID": 650, "modifiedAttributeID": 54, "modifyingAttributeID": 1355, "operation": 6}])",
                      lookup, &runsWhole);
    // The flag was false after the first parse, so this also shows that a parse sets it afresh and
    // does not merely clear it.
    EXPECT_TRUE(runsWhole);
    parseModifierList(R"([{"domain": "targetID", "func": "ItemModifier", "modifiedAttributeID": 37, "modifyingAttributeID": 1138, "operation": 6}])",
                      lookup, &runsWhole);
    // The entry itself is well formed, but running a modifier on the target changes nothing, as a
    // case further down shows. A list containing one therefore does not count as running whole.
    EXPECT_FALSE(runsWhole) << "a modifier of the target";
    parseModifierList(R"([{"domain": "charID", "func": "ItemModifier", "modifiedAttributeID": 37, "modifyingAttributeID": 1138, "operation": 2}])",
                      lookup, &runsWhole);
    // An Item modifier on charID means the character's own attributes, which are not run either.
    // The same domain with OwnerRequiredSkill picks charges and drones and does run.
    EXPECT_FALSE(runsWhole) << "the character's own attribute";
}

// A fallback definition has no table line to take its type from, so the type comes from the effect
// category of the game data.
TEST(ModifierFallback, TakesItsTypeAndRunTimeFromTheEffectCategory) {
    struct Case {
        // Empty when the data gives no category; the effect then counts as passive.
        std::optional<int> category;
        std::vector<std::string> type;
        std::optional<RunTime> runTime;
    };
    // Category 7 is the special one: it gets two types, projected and passive, and is the one case
    // here that sets a run time. For the others the run time must stay unset.
    const Case cases[] = {
        {0, {"passive"}, std::nullopt},          {4, {"passive"}, std::nullopt},
        {1, {"active"}, std::nullopt},           {2, {"active"}, std::nullopt},
        {5, {"overheat"}, std::nullopt},         {7, {"projected", "passive"}, RunTime::Early},
        {std::nullopt, {"passive"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new definition per case, so that neither the types nor the run time of the case before
        // can show up in this one.
        EffectHandlerDef def;
        applyEffectCategory(def, c.category);
        EXPECT_EQ(def.type, c.type) << c.category.value_or(-1);
        EXPECT_EQ(def.runTime, c.runTime) << c.category.value_or(-1);
    }
}

// The interpreter's rules against a fake environment: one modifier per case, the writes it makes.
TEST(ModifierFallback, RunsEachKindOfModifierOnWhatItPicks) {
    using effect_table_test::FakeEnv;
    // Fills the parts that the modifiers share. Skill, group and level skill stay at their
    // defaults, and the cases that filter by them set them afterwards.
    auto modifier = [](ModifierFunc func, ModifierDomain domain, ModifierOperation op, const char* modified,
                       const char* modifying) {
        GameModifier m;
        m.func = func;
        m.domain = domain;
        m.operation = op;
        m.modified = attrKey(modified);
        m.modifying = attrKey(modifying);
        return m;
    };
    // A fit with a tractor beam (group), a turret needing skill 3309 with a charge needing 3319
    // (of group "Torpedo"),
    // a drone needing 3436 and an implant of group "Cyberimplant".
    auto fitted = [](FakeEnv& env) {
        auto& tractor = env.add(ListKind::Modules, "tractor");
        tractor.item.group = "Tractor Beam";
        auto& turret = env.add(ListKind::Modules, "turret");
        turret.item.skillIDs = {3309};
        // Only the turret has a charge loaded. The case for the whole ship location therefore
        // expects turret.charge in the log and nothing for a charge in the tractor.
        turret.charge.present = true;
        turret.charge.skillIDs = {3319};
        turret.charge.group = "Torpedo";
        env.add(ListKind::Drones, "drone").item.skillIDs = {3436};
        env.add(ListKind::Implants, "implant").item.group = "Cyberimplant";
        env.add(ListKind::Boosters, "booster").item.group = "Booster";
    };
    using F = ModifierFunc;
    using D = ModifierDomain;
    using O = ModifierOperation;
    struct Case {
        const char* what;
        // Tells what carries the effect, which decides more than the target: a percentage from a
        // module is logged with stack=default, and the same one from a hull is not.
        ContextMask ctx;
        GameModifier m;
        bool systemEffect;
        // The complete log in the order of the writes. An empty list states that the modifier must
        // write nothing at all.
        std::vector<std::string> expected;
        // Last and false by default, so that only the two subsystem cases have to name it. A
        // subsystem runs in the module context but is treated like a hull: no stacking, and its
        // bonus goes by the level skill.
        bool subsystem = false;
    };
    GameModifier hullBonus = modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "trackingSpeed", "bonus");
    hullBonus.skill.id = 3309;
    // The skill whose level scales the bonus, distinct from skill 3309, which selects the modules.
    // It appears in the log for a hull or a subsystem and is ignored when a plain module carries
    // the modifier.
    hullBonus.levelSkill = {"Amarr Battleship", 3339};
    GameModifier tractorRange = modifier(F::LocationGroup, D::Ship, O::PostPercent, "maxRange", "bonus");
    // The items of the fake environment carry group names, so these modifiers are given the name
    // to match by.
    tractorRange.group.name = "Tractor Beam";
    GameModifier ownedCharges = modifier(F::OwnerRequiredSkill, D::Char, O::PostPercent, "maxVelocity", "bonus");
    ownedCharges.skill.id = 3319;
    // Aims at the same charge as the modifier above, but through the ship's location instead of
    // the owner. Both routes have to reach turret.charge.
    GameModifier shipCharges = modifier(F::LocationRequiredSkill, D::Ship, O::PostPercent, "maxVelocity", "bonus");
    shipCharges.skill.id = 3319;
    GameModifier chargeGroup = modifier(F::LocationGroup, D::Ship, O::PostPercent, "aoeCloudSize", "bonus");
    chargeGroup.group.name = "Torpedo";
    // Copies the charge modifier and changes just the skill. With 3436 instead of 3319 the same
    // function and domain pick the drone, so the skill alone separates the two.
    GameModifier ownedDrones = ownedCharges;
    ownedDrones.skill.id = 3436;
    // In the character's domain a group modifier looks among implants and boosters, not among the
    // ship's modules.
    GameModifier implants = modifier(F::LocationGroup, D::Char, O::ModAdd, "implantBonus", "bonus");
    implants.group.name = "Cyberimplant";
    GameModifier boosters = modifier(F::LocationGroup, D::Char, O::PostPercent, "boosterArmorHPPenalty", "bonus");
    boosters.group.name = "Booster";
    // A skill's modifiers: the level (attribute 280) and the values the skills scale by it.
    auto byLevel = [&](ModifierFunc func, ModifierDomain domain, ModifierOperation op, const char* modified) {
        GameModifier m = modifier(func, domain, op, modified, "skillLevel");
        // The modifier carries the level both by name and by id 280, the form a parsed list would
        // give it.
        m.modifyingID = 280;
        return m;
    };
    GameModifier skillPerLevel = shipCharges;
    // Marks a value that other skill effects would scale by the level. The interpreter then does
    // the scaling itself: 10 x 5 = 50, against 10 for the same modifier without the mark.
    skillPerLevel.perCarrierLevel = true;
    GameModifier gasScoops = byLevel(F::LocationGroup, D::Ship, O::ModAdd, "maxGroupActive");
    gasScoops.group.name = "Tractor Beam";
    // The expected numbers follow from the values set in the loop below: 10 for the carrier's
    // bonus, 4 for the charge's, level 5. PostDiv by 10 is logged as a multiplication by 1 / 10 =
    // 0.1, and ModSub by 4 as an increase of -4. A skill multiplying a hull's or subsystem's bonus
    // by its level must write nothing, because the level is already applied where that bonus is
    // used.
    const Case cases[] = {
        {"a module's drawback on the hull, stacked", CtxModule,
         modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus"), false,
         {"ship boost maxVelocity 10 stack=default"}},
        {"a hull's bonus per level of its skill, not stacked", CtxShip, hullBonus, false,
         {"turret boost trackingSpeed 10 skill=Amarr Battleship"}},
        {"the same bonus from a module: stacked, no skill", CtxModule, hullBonus, false,
         {"turret boost trackingSpeed 10 stack=default"}},
        {"the same bonus from a subsystem: a hull's, not stacked, per level of its skill", CtxModule, hullBonus, false,
         {"turret boost trackingSpeed 10 skill=Amarr Battleship"}, true},
        {"a subsystem's drawback on the hull, not stacked", CtxModule,
         modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus"), false, {"ship boost maxVelocity 10"}, true},
        {"a group of the ship's modules", CtxShip, tractorRange, false, {"tractor boost maxRange 10"}},
        {"every module of the ship and the charges loaded in them", CtxShip,
         modifier(F::Location, D::Ship, O::PostMul, "cpu", "bonus"), false,
         {"tractor multiply cpu 10", "turret multiply cpu 10", "turret.charge multiply cpu 10"}},
        {"the ship's items needing the skill: a loaded charge too", CtxShip, shipCharges, false,
         {"turret.charge boost maxVelocity 10"}},
        {"the ship's items of a group: a loaded charge too", CtxShip, chargeGroup, false,
         {"turret.charge boost aoeCloudSize 10"}},
        {"owned charges needing the skill", CtxShip, ownedCharges, false, {"turret.charge boost maxVelocity 10"}},
        {"owned drones needing the skill", CtxShip, ownedDrones, false, {"drone boost maxVelocity 10"}},
        {"the character's implants of a group", CtxImplant, implants, false, {"implant increase implantBonus 10"}},
        {"the carrier itself", CtxModule, modifier(F::Item, D::Item, O::PreAssign, "maxRange", "bonus"), false,
         {"carrier preassign maxRange 10"}},
        {"a module's charge", CtxModule, modifier(F::Item, D::Other, O::PostAssign, "capacitorNeed", "bonus"), false,
         {"charge force capacitorNeed 10"}},
        {"a charge's effect: the value and the item are the charge's", CtxModuleCharge,
         modifier(F::Item, D::Item, O::ModSub, "maxRange", "bonus"), false, {"charge increase maxRange -4"}},
        {"a charge's effect on its module", CtxModuleCharge,
         modifier(F::Item, D::Other, O::PreMul, "maxRange", "bonus"), false, {"carrier multiply maxRange 4"}},
        {"a division", CtxShip, modifier(F::Item, D::Ship, O::PostDiv, "agility", "bonus"), false,
         {"ship multiply agility 0.1"}},
        {"a division by 0 changes nothing", CtxShip, modifier(F::Item, D::Ship, O::PreDiv, "agility", "zero"), false,
         {}},
        {"an absent modifying attribute changes nothing", CtxShip,
         modifier(F::Item, D::Ship, O::PostPercent, "agility", "absent"), false, {}},
        {"the character's own attributes change nothing", CtxImplant,
         modifier(F::Item, D::Char, O::ModAdd, "memory", "bonus"), false, {}},
        {"the target changes nothing", CtxModule, modifier(F::Item, D::Target, O::ModAdd, "warpScrambleStatus", "bonus"),
         false, {}},
        {"the character's boosters of a group", CtxSkill, boosters, false, {"booster boost boosterArmorHPPenalty 10"}},
        {"a skill's multiplication of a hull's bonus by its level does nothing", CtxSkill,
         byLevel(F::Item, D::Ship, O::PostMul, "shipBonusAB"), false, {}},
        {"a skill's multiplication of a subsystem's bonus by its level does nothing", CtxSkill,
         byLevel(F::LocationGroup, D::Ship, O::PreMul, "subsystemBonusAmarrOffensive2"), false, {}},
        {"a skill's own attributes stay", CtxSkill, modifier(F::Item, D::Item, O::ModAdd, "skillLevel", "bonus"), false,
         {}},
        {"a skill's bonus that the skills scale by their level: times the carrier's level", CtxSkill, skillPerLevel,
         false, {"turret.charge boost maxVelocity 50"}},
        {"a skill's bonus that no skill scales", CtxSkill, shipCharges, false, {"turret.charge boost maxVelocity 10"}},
        {"a skill's increase by its level", CtxSkill, gasScoops, false, {"tractor increase maxGroupActive 5"}},
        {"projected, a module's effect does nothing", CtxProjected | CtxModule,
         modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus"), false, {}},
        {"projected, a system effect acts on the fit it is projected onto", CtxProjected | CtxModule,
         modifier(F::Item, D::Ship, O::PostPercent, "maxVelocity", "bonus"), true,
         {"ship boost maxVelocity 10 stack=default"}},
    };
    for (const Case& c : cases) {
        // The environment is rebuilt for each case, so the log starts empty and holds the writes
        // of one modifier.
        FakeEnv env;
        env.ctx = c.ctx;
        // There is no entry for "absent", which is what its case relies on, and none for
        // skillLevel either: the increase of 5 in the gas scoop case has to come from the level
        // below.
        env.carrier = {{"bonus", 10}, {"zero", 0}};
        // Differs from the carrier's 10 so that the log reveals whose attribute was read. A
        // charge's effect on its module must log 4.
        env.charge = {{"bonus", 4}};
        env.level = 5;
        fitted(env);
        runModifierList({c.m}, c.systemEffect, env, c.subsystem);
        // Compares the whole log, so a surplus write, a missing one or a changed order fails the
        // case.
        EXPECT_EQ(env.log, c.expected) << c.what;
    }
}

// Runs real fits against a small game database made from a fixture file, in contrast to the fake
// environment above.
class ModifierFallbackFit : public ::testing::Test {
protected:
    ModifierFallbackFit()
        : gameDb_("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "modifierFallback.json") {
        // The table's handlers must be registered before the tests ask for definitions, since the
        // choice between line and list compares the two.
        registerEffectsOnce();
        // Held until the constructor ends, so that the tables for saved data are created under the
        // lock of that database.
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    // Creates a module, puts it online and adds it to the fit. The module is returned so that a
    // test can read its attributes after the calculation.
    static std::shared_ptr<Module> fitted(Fit& fit, int typeID) {
        auto m = std::make_shared<Module>(db::getItem(typeID));
        m->setState(FittingModuleState::ONLINE);
        fit.addModule(m);
        return m;
    }
    static const gamedata::Effect& effectOf(int typeID, const char* name) {
        auto effect = db::getItem(typeID)->effects().find(name);
        // A missing effect is a mistake in the fixture. The exception names it, where going on
        // would dereference null.
        if (!effect) throw std::runtime_error(std::string("no effect ") + name);
        return *effect;
    }

private:
    altrix::test::FixtureGameDb gameDb_;
};

// Covers the outcomes on real items: a line for another effect, no line but a list, a matching
// line, and neither a usable line nor a list.
TEST_F(ModifierFallbackFit, BindsTheModifierListOnlyWhereTheTableDoesNotDescribeTheEffect) {
    const gamedata::Effect& drawback = effectOf(9102, "drawbackMaxVelocity");
    ASSERT_NE(drawback.definition(), nullptr);
    EXPECT_EQ(drawback.definition()->name, "drawbackMaxVelocity");  // not the table's drawbackAgility
    // The table does have an entry for id 2717, but under another name. Comparing the pointers
    // shows that the effect got a definition of its own and not the table's.
    EXPECT_NE(drawback.definition(), findEffectHandler(2717));
    EXPECT_TRUE(drawback.isType("passive"));
    EXPECT_TRUE(drawback.isImplemented());

    const gamedata::Effect& tracking = effectOf(9001, "shipBonusLargeEnergyTurretTrackingAB");
    ASSERT_NE(tracking.definition(), nullptr);
    // The table knows nothing of 5431, so the definition found above can only have been built from
    // the modifier list.
    EXPECT_EQ(findEffectHandler(5431), nullptr);
    EXPECT_TRUE(tracking.isType("passive"));

    // The names agree: the table's line holds, the modifier list is not used.
    EXPECT_EQ(effectOf(9103, "drawbackShieldCapacity").definition(), findEffectHandler(2718));
    // No line and no modifier list: no definition, as before.
    EXPECT_EQ(effectOf(9101, "hiPower").definition(), findEffectHandler(12));
}

// Hand derivation from the fixture's modifier lists, pilot with every skill at 5:
// - 2717: the rig's drawback -10 % on the hull's maxVelocity, stacking-penalised as a module's,
//   the only one: 100 x 0.90 = 90; agility is untouched (0.1).
// - 5431: the hull's shipBonusAB 4.5 % per level of Amarr Battleship (the level the skill's
//   own effect 538 multiplies it by in the game) on the trackingSpeed of modules requiring
//   Large Energy Turret: 2.0 x (1 + 4.5 x 5 / 100) = 2.45. Effect 538 itself, a skill's, does
//   not run: the hull's shipBonusAB stays 4.5.
// - 2718 runs its table line: shieldCapacity 1000 x 0.90 = 900.
TEST_F(ModifierFallbackFit, AFitRunsTheModifierListsWithHullBonusesPerSkillLevel) {
    auto fit = Fit::create(db::getItem(9001), "fall-back");
    // All skills at 5 fixes the level that the hull's bonus is multiplied by.
    fit->setCharacter(Character::getAll5());
    auto laser = fitted(*fit, 9101);
    fitted(*fit, 9102);
    fitted(*fit, 9103);
    // Has to follow the last addModule, since the modified attributes read below are the result of
    // this run.
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), 90.0);
    // Would change if the table's drawbackAgility line were run for effect 2717 in place of the
    // data's list.
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("agility"), 0.1);
    EXPECT_DOUBLE_EQ(laser->getModifiedItemAttr("trackingSpeed"), 2.45);
    // Guards against counting the level twice. Had effect 538 also run, the bonus would be 4.5 x 5
    // = 22.5 and the tracking speed 2.0 x (1 + 22.5 x 5 / 100) = 4.25.
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("shipBonusAB"), 4.5);
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("shieldCapacity"), 900.0);
}

}  // namespace
}  // namespace morvast::effects
