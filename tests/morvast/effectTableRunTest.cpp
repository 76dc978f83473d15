// The interpreter: each word of the notation, run on a fake environment that logs the writes.
#include "effectTableFakeEnv.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace {

using namespace effect_table_test;
using Log = std::vector<std::string>;

// One row of a test: a table line, the state it runs in, and the writes it must make. A log entry
// reads target, operation, attribute and value, followed by what modifies the write, such as
// "post", "noeffect", "skill=" or "stack=".
struct Case {
    const char* what;
    const char* line;  // one table line, identifier 1
    // May be null, in which case the line runs on an environment as it was constructed.
    std::function<void(FakeEnv&)> setup;
    // Compared whole and in order, so an extra write fails the case as much as a lacking one. An
    // empty log states that the line must write nothing.
    Log expected;
};

// Parses the row's line into a table of its own and runs it on a new environment, so no values or
// log entries pass from one case to the next.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.line);
        EffectTable t = parseText(c.line);
        FakeEnv env;
        if (c.setup) c.setup(env);
        // The line is run by its identifier, and at(0) throws if the text gave no line at all.
        run(t, t.lines.at(0).id, env);
        EXPECT_EQ(env.log, c.expected);
    }
}

// Makes a setup that sets the context and nothing else. The mask is captured by value because the
// lambda is called after this function has returned.
auto ctx(ContextMask mask) {
    return [mask](FakeEnv& e) { e.ctx = mask; };
}

TEST(EffectTableRun, Operations) {
    // Operations separated by ";" run from left to right, and a list such as "b,a,c" is written in
    // the order given, not sorted. The word "noeffect" reaches the environment as a mark on the
    // write; it does not change the value. The last case reads one attribute twice with y at 4: 1
    // / 4 gives 0.25, and the negation gives -4.
    runCases({
        {"boost", "1 a normal passive | ship boost maxVelocity by carrier.velocityBonus",
         [](FakeEnv& e) { e.carrier["velocityBonus"] = 5; }, {"ship boost maxVelocity 5"}},
        {"multiply", "1 a normal passive | ship multiply cpuOutput by carrier.cpuMultiplier",
         [](FakeEnv& e) { e.carrier["cpuMultiplier"] = 1.1; }, {"ship multiply cpuOutput 1.1"}},
        {"increase", "1 a normal passive | ship increase shieldCapacity by carrier.capacityBonus",
         [](FakeEnv& e) { e.carrier["capacityBonus"] = 300; }, {"ship increase shieldCapacity 300"}},
        {"increase post", "1 a normal passive | carrier increase x by 2 post", nullptr, {"carrier increase x 2 post"}},
        {"increase pre", "1 a normal passive | carrier increase x by 2 pre", nullptr, {"carrier increase x 2 pre"}},
        {"force", "1 a normal passive | charge force x to charge.y", [](FakeEnv& e) { e.charge["y"] = 7; },
         {"charge force x 7"}},
        {"pre-assign", "1 a normal passive | carrier preassign x to carrier.y", [](FakeEnv& e) { e.carrier["y"] = 3; },
         {"carrier preassign x 3"}},
        {"direct set", "1 a normal passive | extra set cloaked to 1", nullptr, {"extra set cloaked 1"}},
        {"several attributes, in order", "1 a normal passive | carrier boost b,a,c by 2 stack",
         nullptr, {"carrier boost b 2 stack=default", "carrier boost a 2 stack=default", "carrier boost c 2 stack=default"}},
        {"made without the effect", "1 a normal projected | ship boost x by 2 noeffect", nullptr,
         {"ship boost x 2 noeffect"}},
        {"arithmetic", "1 a late active | extra increase shieldRepair by carrier.shieldBonus / (carrier.duration / 1000)",
         [](FakeEnv& e) {
             // The inner quotient comes first: 5000 / 1000 is 5, and 100 / 5 is 20. The case after
             // this one leaves duration unset, so it reads as 0, the divisor becomes 0, and the
             // whole operation is dropped without a write of infinity or 0.
             e.carrier["shieldBonus"] = 100;
             e.carrier["duration"] = 5000;
         },
         {"extra increase shieldRepair 20"}},
        {"a division by zero makes no operation",
         "1 a late active | extra increase shieldRepair by carrier.shieldBonus / (carrier.duration / 1000)",
         [](FakeEnv& e) { e.carrier["shieldBonus"] = 100; }, {}},
        {"reciprocal and negation", "1 a normal passive | ship multiply x by 1 / carrier.y ; ship increase z by -carrier.y",
         [](FakeEnv& e) { e.carrier["y"] = 4; }, {"ship multiply x 0.25", "ship increase z -4"}},
    });
}

TEST(EffectTableRun, ReadDefaults) {
    // A plain read of an absent attribute gives 0. "?1" supplies 1 for an absent attribute, and
    // "!1" supplies it for a stored 0 as well: speedMultiplier gives 1 when absent or 0, but 0.5
    // when it is 0.5. "?none" keeps the absence visible, and the operation decides what follows:
    // multiply still passes "none" to the environment, while increase makes no write.
    runCases({
        {"absent reads as 0", "1 a normal passive | ship increase x by carrier.y", nullptr, {"ship increase x 0"}},
        {"default 1", "1 a normal passive | ship multiply x by carrier.y?1", nullptr, {"ship multiply x 1"}},
        {"or 1 when 0 or absent: absent", "1 a normal passive | carrier multiply speed by charge.speedMultiplier!1",
         nullptr, {"carrier multiply speed 1"}},
        {"or 1 when 0 or absent: zero", "1 a normal passive | carrier multiply speed by charge.speedMultiplier!1",
         [](FakeEnv& e) { e.charge["speedMultiplier"] = 0; }, {"carrier multiply speed 1"}},
        {"or 1 when 0 or absent: present", "1 a normal passive | carrier multiply speed by charge.speedMultiplier!1",
         [](FakeEnv& e) { e.charge["speedMultiplier"] = 0.5; }, {"carrier multiply speed 0.5"}},
        {"0 when zero or absent", "1 a normal passive | ship increase x by carrier.y!0", nullptr, {"ship increase x 0"}},
        {"default none: a multiply by none reaches the store",
         "1 a normal passive | ship multiply powerOutput by carrier.powerOutputMultiplier?none", nullptr,
         {"ship multiply powerOutput none"}},
        {"default none: present", "1 a normal passive | ship multiply powerOutput by carrier.powerOutputMultiplier?none",
         [](FakeEnv& e) { e.carrier["powerOutputMultiplier"] = 1.25; }, {"ship multiply powerOutput 1.25"}},
        {"default none: an increase by none is not made", "1 a normal passive | ship increase x by carrier.y?none",
         nullptr, {}},
        {"reload or 10000 when 0 or absent", "1 a normal active | reload carrier.reloadTime!10000", nullptr,
         {"reload 10000"}},
        {"reload given", "1 a normal active | reload carrier.reloadTime!10000",
         [](FakeEnv& e) { e.carrier["reloadTime"] = 5000; }, {"reload 5000"}},
        {"the value named by attr=", "1 a late boosterSideEffect attr=boosterArmorHPPenalty | ship boost armorHP by carrier.$attr",
         [](FakeEnv& e) { e.carrier["boosterArmorHPPenalty"] = -16; }, {"ship boost armorHP -16"}},
        {"a named skill's value", "1 a normal passive | ship boost agility by skill(\"Advanced Spaceship Command\").agilityBonus lvl \"Advanced Spaceship Command\"",
         [](FakeEnv& e) { e.skillItems["Advanced Spaceship Command"]["agilityBonus"] = -5; },
         {"ship boost agility -5 skill=Advanced Spaceship Command"}},
    });
}

TEST(EffectTableRun, LevelsAndSkills) {
    // levelIfSkill stands for the carrier's level in a skill context and for 1 in an implant's.
    // With a bonus of 5 at level 4, the same line gives 5 * 4 = 20 for the skill and 5 for the
    // implant.
    const char* skillLine = "1 a normal passive | modules(all) boost damageMultiplier by carrier.bonus * levelIfSkill";
    // Builds the setup for a given context; level and bonus stay the same, so a difference between
    // two cases comes from the context alone.
    auto withModule = [](ContextMask mask) {
        return [mask](FakeEnv& e) {
            e.ctx = mask;
            e.level = 4;
            e.carrier["bonus"] = 5;
            // modules(all) needs a module to write to; without one the log would stay empty.
            e.add(ListKind::Modules, "m0");
        };
    };
    // There are two ways for a level to count. "lvl" leaves the value at 5 and hands the skill's
    // name on with the write, whereas "* level" multiplies before writing.
    runCases({
        {"x level(S) passes the skill", "1 a normal passive | ship boost x by carrier.shipBonusGF lvl \"Gallente Frigate\"",
         [](FakeEnv& e) { e.carrier["shipBonusGF"] = 5; }, {"ship boost x 5 skill=Gallente Frigate"}},
        {"x carrier level", "1 a normal passive | ship increase x by carrier.bonus * level",
         [](FakeEnv& e) {
             // 2 * 3 = 6 is written, and no skill name goes with it, because the level is already
             // in the value.
             e.level = 3;
             e.carrier["bonus"] = 2;
         },
         {"ship increase x 6"}},
        {"carrier level of a skill: by the level", skillLine, withModule(CtxSkill), {"m0 boost damageMultiplier 20"}},
        {"carrier level for an implant: once", skillLine, withModule(CtxImplant), {"m0 boost damageMultiplier 5"}},
        {"the level itself", "1 a normal passive | modules(group \"Gas Cloud Scoops\") increase maxGroupActive by level",
         [](FakeEnv& e) {
             // Here the level is itself the amount, so the module gets 3 without any attribute
             // being read. The charLevel case below takes the level from charLevels by skill name
             // instead, and 5 * 2 gives 10.
             e.level = 3;
             // add returns a reference to the new entry, which lets the test fill in its item in
             // the same statement.
             e.add(ListKind::Modules, "scoop").item.group = "Gas Cloud Scoops";
         },
         {"scoop increase maxGroupActive 3"}},
        {"the character's level of a skill", "1 a normal passive | ship increase x by charLevel(\"Drones\") * 2",
         [](FakeEnv& e) { e.charLevels["Drones"] = 5; }, {"ship increase x 10"}},
    });
}

TEST(EffectTableRun, Stacking) {
    // velocityBonus is left unset in the cases that use this line, so the boost is by 0 and is
    // still written. What tells them apart is whether "stack=default" follows: it does for a
    // module and is left off for the three contexts in the brackets.
    const char* byContext =
        "1 a normal passive | ship boost maxVelocity by carrier.velocityBonus * levelIfSkill stackUnless(skill,implant,booster)";
    // The two modifiers divide the contexts between them. lvlIn(ship) passes the skill when a hull
    // runs the line, and unless(ship) lifts the penalty in that same context. A hull therefore
    // gives the skill without a penalty, and the other contexts tried here give the penalty
    // without the skill.
    const char* shipSkill =
        "1 a normal passive | modules(all) boost speed by carrier.shipBonus2CB lvlIn(ship) \"Caldari Battleship\" stack(postPerc) unless(ship)";
    // Runs the hull line in a chosen context, with a bonus of -5 and one module to receive it. The
    // value is -5 in all three results, because the skill is handed on by name and not multiplied
    // in.
    auto withModule = [](ContextMask mask) {
        return [mask](FakeEnv& e) {
            e.ctx = mask;
            e.carrier["shipBonus2CB"] = -5;
            e.add(ListKind::Modules, "m0");
        };
    };
    // The name in brackets is passed on as the penalty group, and a bare "stack" means the group
    // "default". postPerc and postPercent must not be merged, as values in different groups are
    // kept apart.
    runCases({
        {"stacked", "1 a normal passive | ship boost x by 2 stack", nullptr, {"ship boost x 2 stack=default"}},
        {"named group", "1 a normal passive | ship multiply x by 2 stack(postMul)", nullptr, {"ship multiply x 2 stack=postMul"}},
        {"postPerc and postPercent are distinct groups",
         "1 a normal passive | ship boost x by 2 stack(postPerc) ; ship boost x by 3 stack(postPercent)", nullptr,
         {"ship boost x 2 stack=postPerc", "ship boost x 3 stack=postPercent"}},
        {"stacked unless: module", byContext, ctx(CtxModule), {"ship boost maxVelocity 0 stack=default"}},
        {"stacked unless: skill", byContext, ctx(CtxSkill), {"ship boost maxVelocity 0"}},
        {"stacked unless: implant", byContext, ctx(CtxImplant), {"ship boost maxVelocity 0"}},
        {"stacked unless: booster", byContext, ctx(CtxBooster), {"ship boost maxVelocity 0"}},
        {"hull: skill, no penalty", shipSkill, withModule(CtxShip), {"m0 boost speed -5 skill=Caldari Battleship"}},
        {"tactical mode: penalty, no skill", shipSkill, withModule(CtxModule), {"m0 boost speed -5 stack=postPerc"}},
        {"empty context: penalty, no skill", shipSkill, withModule(0), {"m0 boost speed -5 stack=postPerc"}},
    });
}

// The game leaves the bonuses of hulls, subsystems, charges, skills, implants and boosters out of
// every penalty chain, whatever the line asks; modules, drones and fighters, local or projected,
// and a run of no carrier's context are penalised.
TEST(EffectTableRun, CarriersExemptFromStackingPenalties) {
    // Asks for a penalty with no exception, so where the log shows none, the carrier's kind has
    // removed it and not the line.
    const char* stacked = "1 a normal passive | ship boost agility by 10 stack";
    // Names the booster alone. The implant case, which uses the same line, shows that an implant
    // is exempt even when the exception does not mention it.
    const char* stackedUnlessBooster = "1 a normal passive | ship multiply agility by 2 stack(postMul) unless(booster)";
    // A subsystem runs in the module context, so the mask cannot tell it from an ordinary module.
    // The separate flag makes the difference: with it the penalty is dropped, and in the plain
    // module case it stays.
    auto subsystem = [](FakeEnv& e) {
        e.ctx = CtxModule;
        e.subsystem = true;
    };
    // Adding the projected bit to a module does not lift the penalty, and neither does an empty
    // mask. The exemption has to come from a kind of carrier that is recognised, so a run with no
    // known carrier is penalised.
    runCases({
        {"hull", stacked, ctx(CtxShip), {"ship boost agility 10"}},
        {"subsystem", stacked, subsystem, {"ship boost agility 10"}},
        {"module charge", stacked, ctx(CtxModuleCharge), {"ship boost agility 10"}},
        {"drone charge", stacked, ctx(CtxDroneCharge), {"ship boost agility 10"}},
        {"skill", stacked, ctx(CtxSkill), {"ship boost agility 10"}},
        {"implant", stackedUnlessBooster, ctx(CtxImplant), {"ship multiply agility 2"}},
        {"booster", stackedUnlessBooster, ctx(CtxBooster), {"ship multiply agility 2"}},
        {"module", stacked, ctx(CtxModule), {"ship boost agility 10 stack=default"}},
        {"drone", stacked, ctx(CtxDrone), {"ship boost agility 10 stack=default"}},
        {"fighter", stacked, ctx(CtxFighter), {"ship boost agility 10 stack=default"}},
        {"projected module", stacked, ctx(CtxProjected | CtxModule), {"ship boost agility 10 stack=default"}},
        {"no carrier's context", stacked, ctx(0), {"ship boost agility 10 stack=default"}},
    });
}

TEST(EffectTableRun, ConditionsAndProjection) {
    // The range test is written as "not (maxRange < range)" and not as "maxRange >= range" for the
    // sake of runs without a range: the comparison with a missing range does not hold, so its
    // negation does and the line goes on. Turning the condition round could stop those runs.
    const char* disrupt =
        "1 warpDisrupt normal projected,active | when projected and ship.disallowOffensiveModifiers == 0 and "
        "not (carrier.maxRange < range) ; ship increase warpScrambleStatus by carrier.warpScrambleStrength";
    // Builds a projected module with a reach of 20000 at the given distance; an empty optional
    // means that no range is known. The arguments are copied into the lambda, which runs later.
    auto projectedAt = [](std::optional<double> range, double disallow = 0) {
        return [range, disallow](FakeEnv& e) {
            e.ctx = CtxProjected | CtxModule;
            e.range = range;
            e.carrier["maxRange"] = 20000;
            e.carrier["warpScrambleStrength"] = 1;
            // With 0 the attribute is left out altogether. It then reads as 0, which meets the "==
            // 0" condition just as a stored 0 would.
            if (disallow) e.ship["disallowOffensiveModifiers"] = disallow;
        };
    };
    // At exactly 20000 the comparison 20000 < 20000 is false, so the effect still applies; at
    // 25000 it is true and the guard stops the line. A guard acts at its place in the sequence:
    // what stands before it has already been written, as "reload 10000" and "forceReload" show
    // when there is no charge.
    runCases({
        {"run locally: nothing", disrupt, ctx(CtxModule), {}},
        {"projected within range", disrupt, projectedAt(15000), {"ship increase warpScrambleStatus 1"}},
        {"projected at exactly its range", disrupt, projectedAt(20000), {"ship increase warpScrambleStatus 1"}},
        {"projected beyond range", disrupt, projectedAt(25000), {}},
        {"projected without range", disrupt, projectedAt(std::nullopt), {"ship increase warpScrambleStatus 1"}},
        {"target refuses offensive modifiers", disrupt, projectedAt(1000, 1), {}},
        {"a guard stops only what follows",
         "1 a normal active | reload 10000 ; forceReload ; when hasCharge ; carrier set capacitorNeed to -charge.capacitorBonus",
         nullptr, {"reload 10000", "forceReload"}},
        {"a guard that holds",
         "1 a normal active | reload 10000 ; forceReload ; when hasCharge ; carrier set capacitorNeed to -charge.capacitorBonus",
         [](FakeEnv& e) {
             // hasCharge is a state of its own, set apart from the charge's attributes. With it
             // the guard holds, and the negated 800 is written after the two reload entries.
             e.charged = true;
             e.charge["capacitorBonus"] = 800;
         },
         {"reload 10000", "forceReload", "carrier set capacitorNeed -800"}},
        {"not 0", "1 a normal passive | when carrier.p != 0 ; carrier multiply miningAmount by carrier.p / 100", nullptr, {}},
        {"base value present and at least 0: absent",
         "1 a normal passive | when base.capacitorNeed >= 0 ; carrier boost capacitorNeed by charge.capNeedBonus", nullptr, {}},
        {"base value present and at least 0: negative",
         "1 a normal passive | when base.capacitorNeed >= 0 ; carrier boost capacitorNeed by charge.capNeedBonus",
         [](FakeEnv& e) { e.carrierBase["capacitorNeed"] = -1; }, {}},
        {"base value present and at least 0: zero",
         "1 a normal passive | when base.capacitorNeed >= 0 ; carrier boost capacitorNeed by charge.capNeedBonus",
         [](FakeEnv& e) {
             // A base value of 0 passes ">= 0", but an absent one does not, so this read does not
             // fall back to 0 as a plain carrier read would. In the two cases above the log is
             // empty because of the guard: a boost by an absent charge value would still be
             // written, as a boost by 0.
             e.carrierBase["capacitorNeed"] = 0;
             e.charge["capNeedBonus"] = -10;
         },
         {"carrier boost capacitorNeed -10"}},
        {"ship item requires a skill: no", "1 a normal passive | when shipNeeds \"Capital Ships\" ; ship boost agility by 1", nullptr, {}},
        {"ship item requires a skill: yes", "1 a normal passive | when shipNeeds \"Capital Ships\" ; ship boost agility by 1",
         [](FakeEnv& e) { e.shipSkills.insert("Capital Ships"); }, {"ship boost agility 1"}},
        {"pick by the ship item's base attribute: present",
         "1 a normal passive | ship boost capacity by pick(has(shipBase.shipBonusGI), carrier.shipBonusGI, carrier.shipBonusGI2)",
         [](FakeEnv& e) {
             // has() looks at the base attributes of the ship's item, not at the carrier's. The
             // carrier holds both bonuses, 5 and 7, so a wrong choice would show as 7. When the
             // base attribute is missing, pick takes its third argument and gives 7.
             e.shipBase["shipBonusGI"] = 5;
             e.carrier["shipBonusGI"] = 5;
             e.carrier["shipBonusGI2"] = 7;
         },
         {"ship boost capacity 5"}},
        {"pick by the ship item's base attribute: absent",
         "1 a normal passive | ship boost capacity by pick(has(shipBase.shipBonusGI), carrier.shipBonusGI, carrier.shipBonusGI2)",
         [](FakeEnv& e) { e.carrier["shipBonusGI2"] = 7; }, {"ship boost capacity 7"}},
        {"context words", "1 a normal passive | when ctx(drone, fighter) or not projected ; ship boost x by 1",
         ctx(CtxProjected | CtxFighter), {"ship boost x 1"}},
        {"range, range factor, squadron size and resistance",
         "1 a normal projected | ship boost maxVelocity by carrier.speedPenalty * rangeFactor(optimal, falloff) * squadron ; "
         "ship increase seen by range * resistance",
         [](FakeEnv& e) {
             // The range lies one falloff beyond the optimal, 3000 = 1000 + 2000, where the range
             // factor is 0.5. The boost is then -60 * 0.5 * 3 = -90, with 3 as the squadron size,
             // and the second operation gives 3000 * 0.5 = 1500 from the resistance.
             e.range = 3000;
             e.carrier["speedPenalty"] = -60;
             e.carrier["optimal"] = 1000;
             e.carrier["falloff"] = 2000;
             e.squadron = 3;
             e.resist = 0.5;
         },
         {"ship boost maxVelocity -90", "ship increase seen 1500"}},
    });
}

TEST(EffectTableRun, Recorders) {
    // These words hand their arguments to the environment instead of changing an attribute, and
    // the log shows the values after the expressions are worked out. drain takes three arguments
    // or four, the last being the reload, and logs as many as it was given.
    runCases({
        {"command bonus with the line's run time", "1 a early gang | commandBonus carrier.warfareBuff1ID, carrier.warfareBuff1Value",
         [](FakeEnv& e) {
             // The "early" at the end of the entry is not an argument: it comes from the run time
             // column of the line.
             e.carrier["warfareBuff1ID"] = 10;
             e.carrier["warfareBuff1Value"] = -15;
         },
         {"commandBonus 10 -15 early"}},
        {"drain", "1 a normal projected | drain carrier.duration, carrier.energyNeutralizerAmount * resistance, 0",
         [](FakeEnv& e) {
             // Resistance applies because the line multiplies by it: 600 * 0.5 = 300. The other
             // two arguments pass through unchanged.
             e.carrier["duration"] = 12000;
             e.carrier["energyNeutralizerAmount"] = 600;
             e.resist = 0.5;
         },
         {"drain 12000 300 0"}},
        {"drain with reload", "1 a normal projected | drain 1, 2, 3, 4", nullptr, {"drain 1 2 3 4"}},
        {"ecm", "1 a normal projected | ecm charge.scanRadarStrengthBonus", [](FakeEnv& e) { e.charge["scanRadarStrengthBonus"] = 3; },
         {"ecm 3"}},
        {"repair", "1 a normal projected | repair shield, carrier.shieldBonus, carrier.duration / 1000",
         [](FakeEnv& e) {
             // The duration is divided in the line itself, 5000 / 1000 = 5, so the repair is
             // recorded with 5 and not with 5000.
             e.carrier["shieldBonus"] = 400;
             e.carrier["duration"] = 5000;
         },
         {"repair shield 400 5"}},
    });
}

TEST(EffectTableRun, FilteredTargets) {
    // Shared by the cases below. The entries differ in skills, groups, charges and attributes, so
    // that a filter which tests the wrong thing picks the wrong name or too many.
    auto fleet = [](FakeEnv& e) {
        e.carrier["bonus"] = 10;
        // This is the skill that carrierSkill refers to. It is matched by identifier against
        // skillIDs, while filters with a quoted name look at the skills list, so an entry needs
        // both to match both ways.
        e.skillID = 3300;
        auto& gun = e.add(ListKind::Modules, "gun");
        gun.item.skills = {"Gunnery", "Small Hybrid Turret"};
        gun.item.skillIDs = {3300};
        gun.item.group = "Hybrid Weapon";
        // The gun and its charge share a skill but not a group, and Gunnery is on the gun alone.
        // Filters on the module and filters on the charge can therefore be told apart.
        gun.charge.present = true;
        gun.charge.skills = {"Small Hybrid Turret"};
        gun.charge.group = "Hybrid Charge";
        auto& empty = e.add(ListKind::Modules, "empty");
        // A slot without an item. modules(all) must pass over it, or "empty" would appear in the
        // log.
        empty.item.present = false;
        auto& launcher = e.add(ListKind::Modules, "launcher");
        // skillIDs stays empty here, so the launcher never matches carrierSkill.
        launcher.item.skills = {"Missile Launcher Operation"};
        launcher.item.group = "Missile Launcher Heavy";
        // One base value is 0 and the other is 5. baseNonZero must therefore turn duration down
        // although the attribute exists, and accept the second one.
        launcher.item.base = {{"duration", 0}, {"durationECMJammerBurstProjector", 5}};
        // No other module has speed, so the filter "has speed" picks the launcher alone.
        launcher.item.modified = {{"speed", 10}};
        launcher.charge.present = true;
        launcher.charge.skills = {"Heavy Missiles"};
        auto& drone = e.add(ListKind::Drones, "drone");
        drone.item.skills = {"Drones"};
        drone.item.skillIDs = {3300};
        auto& booster = e.add(ListKind::Boosters, "b0");
        // The two boosters have different chance attributes, and their penalties are -10 and 0. In
        // a filter, "@" means the attribute being changed, so it is tested anew for each one in
        // the list: chance1 finds b0 and chance2 finds b1. For "@ < 0", -10 passes, while 0 and
        // the multiplier of 5 do not.
        booster.item.modified = {{"boosterEffectChance1", 0.3}, {"boosterShieldCapacityPenalty", -10},
                                 {"shieldBoostMultiplier", 5}};
        auto& booster2 = e.add(ListKind::Boosters, "b1");
        booster2.item.modified = {{"boosterEffectChance2", 0.2}, {"boosterShieldCapacityPenalty", 0}};
        e.add(ListKind::Implants, "i0").item.group = "Cyberimplant";
        e.add(ListKind::Fighters, "f0").item.skills = {"Light Fighters"};
    };
    // charges(...) and moduleCharges(...) both write to the charge, shown as "gun.charge" or
    // "launcher.charge", but the first tests the charge and the second the module that holds it.
    // Likewise chargeNeeds and chargeGroup test the charge while the write goes to the module.
    runCases({
        {"modules needing a skill", "1 a normal passive | modules(needs \"Gunnery\") boost x by carrier.bonus", fleet,
         {"gun boost x 10"}},
        {"modules needing one of two skills",
         "1 a normal passive | modules(needs \"Gunnery\" or needs \"Missile Launcher Operation\") boost x by 1", fleet,
         {"gun boost x 1", "launcher boost x 1"}},
        {"modules of a group", "1 a normal passive | modules(group \"Missile Launcher Heavy\") boost x by 1", fleet,
         {"launcher boost x 1"}},
        {"all modules skip empty slots", "1 a normal passive | modules(all) boost x by 1", fleet,
         {"gun boost x 1", "launcher boost x 1"}},
        {"modules with an attribute", "1 a normal passive | modules(has speed) boost x by 1", fleet, {"launcher boost x 1"}},
        {"modules whose charge needs a skill", "1 a normal passive | modules(chargeNeeds \"Heavy Missiles\") boost x by 1",
         fleet, {"launcher boost x 1"}},
        {"modules whose charge is in a group", "1 a normal passive | modules(chargeGroup \"Hybrid Charge\") boost x by 1",
         fleet, {"gun boost x 1"}},
        {"charges needing a skill test the charge", "1 a normal passive | charges(needs \"Small Hybrid Turret\") boost x by 1",
         fleet, {"gun.charge boost x 1"}},
        {"charges of modules needing a skill test the module",
         "1 a normal passive | moduleCharges(needs \"Missile Launcher Operation\") boost x by 1", fleet,
         {"launcher.charge boost x 1"}},
        {"and, not", "1 a normal passive | modules(needs \"Gunnery\" and not group \"Hybrid Weapon\") boost x by 1", fleet, {}},
        {"modules needing the carrier skill", "1 a normal passive | modules(needs carrierSkill) increase x by -carrier.bonus * level",
         [&](FakeEnv& e) {
             // The common setup runs first and the level is added after it. The value is then -10
             // * 2 = -20, and the gun is the one module whose skillIDs hold 3300.
             fleet(e);
             e.level = 2;
         },
         {"gun increase x -20"}},
        {"drones needing the carrier skill", "1 a normal passive | drones(needs carrierSkill) boost x by 1", fleet,
         {"drone boost x 1"}},
        {"no carrier skill: nothing", "1 a normal passive | drones(needs carrierSkill) boost x by 1",
         [&](FakeEnv& e) {
             fleet(e);
             // The drone still has 3300 in its skillIDs. Without a carrier skill there is nothing
             // to compare with, so the filter matches nothing instead of everything.
             e.skillID.reset();
         },
         {}},
        {"a non-zero base value of the attribute changed",
         "1 a normal passive | modules(baseNonZero @) boost duration,durationECMJammerBurstProjector by 5", fleet,
         {"launcher boost durationECMJammerBurstProjector 5"}},
        {"boosters with that attribute",
         "1 a normal passive | boosters(has @) boost boosterEffectChance1,boosterEffectChance2 by 1", fleet,
         {"b0 boost boosterEffectChance1 1", "b1 boost boosterEffectChance2 1"}},
        {"boosters whose value is below 0",
         "1 a normal passive | boosters(@ < 0) boost boosterShieldCapacityPenalty,shieldBoostMultiplier by 2", fleet,
         {"b0 boost boosterShieldCapacityPenalty 2"}},
        {"implants of a group", "1 a early passive | implants(group \"Cyberimplant\") multiply x by 1.1", fleet,
         {"i0 multiply x 1.1"}},
        {"fighters", "1 a normal passive | fighters(needs \"Light Fighters\") boost maxVelocity by 1", fleet,
         {"f0 boost maxVelocity 1"}},
    });
}

// "as <id>" runs the operations of that line and keeps its own settings.
TEST(EffectTableRun, AsAnotherLine) {
    const EffectTable& t = builtinEffectTable();
    const EffectLine* targetAttack = t.find(10);
    const EffectLine* miningLaser = t.find(67);
    ASSERT_NE(targetAttack, nullptr);
    ASSERT_NE(miningLaser, nullptr);
    EXPECT_EQ(miningLaser->asID, 10);
    EXPECT_TRUE(targetAttack->dealsDamage);
    // The target deals damage and the line that refers to it does not: settings are not taken over
    // along with the operations.
    EXPECT_FALSE(miningLaser->dealsDamage);
    FakeEnv env;
    // Passes the line itself, whereas run() in the other tests takes an identifier.
    runEffectLine(t, *miningLaser, env);
    EXPECT_EQ(env.log, Log{"reload 1000"});
}

// Built-in lines checked against the examples their rows give.
TEST(EffectTableRun, BuiltinLines) {
    const EffectTable& t = builtinEffectTable();
    // Has no line text, unlike Case, since the line is taken from the built-in tables by its
    // identifier.
    struct BuiltinCase {
        int id;
        std::function<void(FakeEnv&)> setup;
        Log expected;
    };
    const BuiltinCase cases[] = {
        // a turret damage skill effect from an implant applies once; from the skill at level 4, four times
        {157, [](FakeEnv& e) {
             // The level is 4 here as well, and the result must still be 2, which shows that an
             // implant's level is not multiplied in.
             e.ctx = CtxImplant;
             e.level = 4;
             e.carrier["damageMultiplierBonus"] = 2;
             e.add(ListKind::Modules, "turret").item.skills = {"Large Hybrid Turret"};
         },
         {"turret boost damageMultiplier 2"}},
        {157, [](FakeEnv& e) {
             // With nothing but the context changed from the case above, the level now counts: 2 *
             // 4 = 8.
             e.ctx = CtxSkill;
             e.level = 4;
             e.carrier["damageMultiplierBonus"] = 2;
             e.add(ListKind::Modules, "turret").item.skills = {"Large Hybrid Turret"};
         },
         {"turret boost damageMultiplier 8"}},
        {27, [](FakeEnv& e) {
             // 300 over 10000 / 1000 gives 30. The same amount goes to three separate attributes,
             // in this order.
             e.carrier["armorDamageAmount"] = 300;
             e.carrier["duration"] = 10000;
         },
         {"extra increase armorRepair 30", "extra increase armorRepairPreSpool 30", "extra increase armorRepairFullSpool 30"}},
        {607, [](FakeEnv& e) { e.carrier["maxVelocityModifier"] = 0.25; },
         {"extra set cloaked 1", "ship multiply maxVelocity 0.25 stack=postMul"}},
        {2735, [](FakeEnv& e) { e.carrier["boosterArmorHPPenalty"] = -16; }, {"ship boost armorHP -16"}},
        {1616, [](FakeEnv& e) {
             // The level is multiplied into the value, -5 * 5 = -25, so no skill name follows in
             // the log.
             e.level = 5;
             e.carrier["agilityBonus"] = -5;
             e.shipSkills = {"Capital Ships"};
         },
         {"ship boost agility -25"}},
        {3001, [](FakeEnv& e) {
             // The context matters for the result: a module keeps its penalty group, while a hull
             // or an implant would lose it.
             e.ctx = CtxModule;
             e.carrier["overloadRofBonus"] = -15;
             // Base values are held apart from the carrier's current ones, so the bonus is entered
             // in both.
             e.carrierBase["overloadRofBonus"] = -15;
         },
         {"carrier boost speed -15 stack=postPerc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.id));
        FakeEnv env;
        c.setup(env);
        run(t, c.id, env);
        EXPECT_EQ(env.log, c.expected);
    }
}

// Handlers of the table definitions run the line through the environment the runner builds;
// function lines call what is attached to them.
TEST(EffectTableRun, DefinitionsRunThroughTheRunnerAndAttachedFunctions) {
    // The three lines cover the three kinds of handler: operations, an attached function, and
    // none. The table is static and so lives on after the definitions made from it.
    static const EffectTable t = parseText(
        "990001 a normal passive | ship boost x by carrier.y\n"
        "990002 b normal active damage | fn\n"
        "990003 c normal active | none\n");
    FakeEnv env;
    env.carrier["y"] = 3;
    std::vector<ContextMask> seen;
    // The runner stands between a handler and its environment: it receives the context words,
    // prepares an environment, and must call use for the operations to run. This one notes the
    // mask, passes it to the fake environment, and lends it out for the call.
    auto defs = tableDefinitions(t, [&](Fit&, EffectCarrier&, EffectContext context, std::optional<double>,
                                        const EffectOptions&, const EnvUser& use) {
        seen.push_back(contextMask(context));
        env.ctx = contextMask(context);
        use(env);
    });
    // Guards the indexing below; definitions are expected in the order of the table's lines.
    ASSERT_EQ(defs.size(), 3u);
    const std::string_view words[] = {"ship"};
    // The handlers hand the fit and carrier on untouched; these stand-ins are never read.
    alignas(std::max_align_t) static unsigned char fitStandIn[1], carrierStandIn[1];
    Fit* fit = reinterpret_cast<Fit*>(fitStandIn);
    EffectCarrier* carrier = reinterpret_cast<EffectCarrier*>(carrierStandIn);
    // The word "ship" has to arrive at the runner as CtxShip, once, and the operation has to read
    // y = 3 from the environment that the runner lent.
    defs[0].handler(*fit, *carrier, words, std::nullopt, EffectOptions{});
    EXPECT_EQ(seen, std::vector<ContextMask>{CtxShip});
    EXPECT_EQ(env.log, Log{"ship boost x 3"});

    // Not attached yet: nothing happens. Attached: the function runs.
    defs[1].handler(*fit, *carrier, words, std::nullopt, EffectOptions{});
    int calls = 0;
    // The function is attached by identifier after the definitions were made, and the handler that
    // already exists must reach it. The handler therefore has to look the function up when it is
    // called, not when it is built.
    attachEffectFunction(990002, [&](Fit&, EffectCarrier&, EffectContext, std::optional<double>, const EffectOptions&) {
        ++calls;
    });
    defs[1].handler(*fit, *carrier, words, std::nullopt, EffectOptions{});
    EXPECT_EQ(calls, 1);
    // The settings belong to the definition whatever its kind of handler, so a function line keeps
    // "damage" too.
    EXPECT_TRUE(defs[1].dealsDamage);
    // A "none" line has an empty handler, and calling an empty std::function would throw, so
    // callers have to test it first.
    EXPECT_FALSE(static_cast<bool>(defs[2].handler));

    // Attaching to a line whose handler is not "fn" is refused with an exception, so a wrong
    // identifier shows up at once.
    EXPECT_THROW(attachEffectFunction(990003, {}), std::invalid_argument);
    EXPECT_THROW(attachEffectFunction(4, {}), std::invalid_argument);  // a table line, not a function
}

}  // namespace
