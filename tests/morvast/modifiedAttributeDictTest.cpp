/*
 * Checks how a store of named attribute values turns base values and recorded modifications into
 * final numbers. A test sets base values, records changes such as increases, multipliers or forced
 * values, then reads the result and often the afflictions, the log of who changed what. Penalties,
 * resistance, caps, rounding and skill scaling are traced with small numbers. The fake fit
 * supplies the current modifier, the ship and the skills, so it has to be set up before a change
 * is recorded. The attribute definitions and the override switch are shared by the whole process,
 * so tests must put them back.
 */
#include "morvast/modifiedAttributeDict.h"

#include "engineTestSupport.h"
#include "morvast/db/db.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace engine_test;

namespace {

// GoogleTest builds a new fixture for each test, so the fit and both items start fresh. The static
// switch and the attribute table do not, which is why SetUp and TearDown handle them explicitly.
class ModifiedAttributeDictTest : public ::testing::Test {
protected:
    void SetUp() override {
        installTestDefinitions();
        ModifiedAttributeDict::overrides_enabled = false;
        // The fit points at the ship's store, which is where resistance values are read from when
        // a projected change is recorded.
        fit.ship = &ship.attrs;
        // Changes are credited to the module until a test puts another modifier here.
        fit.modifier = &module;
    }
    void TearDown() override {
        ModifiedAttributeDict::overrides_enabled = false;
        AttributeTable::instance().invalidate();  // later users read the real game data again
    }

    // Declared before the items because both take its address; members are destroyed in reverse
    // order, so the fit also outlives them.
    FakeFit fit;
    FakeItem ship{1, &fit};
    FakeItem module{2, &fit};
};

// The steps build on each other, so their order matters. After 100 + 10 and the 5% boost the value
// is 115.5. The penalised 1.25 is stronger than the earlier 1.10 and takes the unpenalised first
// place: 115.5 * 1.25 * (1 + 0.1 * 0.869120) = 156.9229. The 0.80 is a decrease with a chain of
// its own, so it applies in full. The last 5 is added after the multipliers.
TEST_F(ModifiedAttributeDictTest, WorkedExampleStepByStep) {
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}}));
    struct Step {
        // The lambdas capture the store by reference and run only in the loop below, one before
        // each read.
        std::function<void()> record;
        double expected;
    };
    const MultiplyOptions penalised{.stackingPenalties = true};
    std::vector<Step> steps{
        {[&] { d.increase("maxVelocity", 10); }, 110.0},
        {[&] { d.boost("maxVelocity", 5); }, 115.5},
        {[&] { d.multiply("maxVelocity", 1.10, penalised); }, 127.05},
        {[&] { d.multiply("maxVelocity", 1.25, penalised); }, 156.9229},
        {[&] { d.multiply("maxVelocity", 0.80, penalised); }, 125.5383},
        {[&] { d.increase("maxVelocity", 5, {.position = Position::Post}); }, 130.5383},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].record();
        // Each read caches; the next recording must make it recompute.
        EXPECT_NEAR(*d.get("maxVelocity"), steps[i].expected, 5e-5) << "step " << i;
    }
}

// The web's attribute names 2000 as the resisting attribute, which is webResist on the ship. Its
// 0.5 halves the change, not the multiplier: 1 + (0.80 - 1) * 0.5 = 0.90, giving 90.
TEST_F(ModifiedAttributeDictTest, ProjectedWebIsRecordedResisted) {
    FakeFit other;
    FakeItem web{3, &other};
    web.attrs.assign("remoteResistanceID", 2000);
    ship.attrs.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"webResist", 0.5}}));
    fit.modifier = &web;
    // With an origin set, the affliction is filed under that fit instead of the one that owns the
    // ship.
    fit.origin = &other;
    other.modifier = &web;
    FakeEffect effect(100, true);
    ship.attrs.multiply("maxVelocity", 0.80, {.stackingPenalties = true, .effect = &effect});
    EXPECT_NEAR(*ship.attrs.get("maxVelocity"), 90.0, 1e-9);
    auto aff = ship.attrs.getAfflictions("maxVelocity");
    ASSERT_EQ(aff.size(), 1u);
    EXPECT_EQ(aff[0].first, &other);  // credited to the projecting fit
    ASSERT_EQ(aff[0].second.size(), 1u);
    const Affliction& a = aff[0].second[0];
    EXPECT_EQ(a.modifier, &web);
    EXPECT_EQ(a.op, Operator::MULTIPLY);
    // No penalty group was passed, so the change lands in the group called default.
    EXPECT_EQ(a.stackingGroup, penaltyGroupKey("default"));
    EXPECT_DOUBLE_EQ(a.amountBeforeResistance, 0.80);
    EXPECT_NEAR(a.amountAfterResistance, 0.90, 1e-12);
    EXPECT_TRUE(a.used);
}

// Within a group, increases and decreases form separate chains, each sorted with the strongest
// first. The first entry counts in full and the second at 0.869120 of its change: 1.5 * (1 + 0.5 *
// 0.869120) = 2.151840. Separate groups do not penalise each other, so 1.5 * 1.5 stays 2.25.
TEST_F(ModifiedAttributeDictTest, StackingPenaltiesByGroup) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> multipliers;
        double expected;
    };
    const std::vector<Case> cases{
        {"same group", {{"default", 1.5}, {"default", 1.5}}, 2.151840},
        {"different groups", {{"default", 1.5}, {"other", 1.5}}, 2.25},
        {"postPerc and postPercent are separate", {{"postPerc", 1.5}, {"postPercent", 1.5}}, 2.25},
        {"increase and decrease each first", {{"default", 1.3}, {"default", 0.7}}, 1.3 * 0.7},
        {"exact one takes no place", {{"default", 1.0}, {"default", 1.5}, {"default", 1.5}}, 2.151840},
        {"two decreases", {{"default", 0.5}, {"default", 0.5}}, 0.5 * (1 - 0.5 * 0.869120)},
        {"sorted by strength", {{"default", 1.1}, {"default", 1.5}}, 1.5 * (1 + 0.1 * 0.869120)},
    };
    for (const auto& c : cases) {
        ModifiedAttributeDict d;
        // A base of 1.0 makes the result equal to the combined multiplier.
        d.setOriginal(BaseValues::fromNames({{"maxVelocity", 1.0}}));
        for (const auto& [group, m] : c.multipliers)
            d.multiply("maxVelocity", m, {.stackingPenalties = true, .penaltyGroup = group});
        EXPECT_NEAR(*d.get("maxVelocity"), c.expected, 5e-7) << c.name;
    }
}

// A null amount is dropped before it is recorded, whether or not it is penalised. The log
// therefore still holds only the multiplication by 2.
TEST_F(ModifiedAttributeDictTest, NullMultiplierChangesNothing) {
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}}));
    d.multiply("maxVelocity", 2.0);
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 200.0);
    d.multiply("maxVelocity", std::nullopt);
    d.multiply("maxVelocity", std::nullopt, {.stackingPenalties = true});
    d.boost("maxVelocity", std::nullopt);
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 200.0);
    EXPECT_EQ(d.getAfflictions("maxVelocity")[0].second.size(), 1u);
    // Also on an attribute nothing else touched: it stays out of the computed values.
    d.multiply("capLimit", std::nullopt);
    EXPECT_FALSE(d.contains("capLimit"));
    EXPECT_TRUE(d.getAfflictions("capLimit").empty());
}

// Forcing overrides changes recorded before and after it, as well as the pre-assigned 7. The
// overridden changes are still logged, so five entries remain.
TEST_F(ModifiedAttributeDictTest, ForcedValueWins) {
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"capped", 50.0}, {"capLimit", 100.0}}));
    d.multiply("maxVelocity", 3.0);
    d.increase("maxVelocity", 40);
    d.preAssign("maxVelocity", 7);
    d.force("maxVelocity", 123.0);
    d.increase("maxVelocity", 1000, {.position = Position::Post});
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 123.0);
    // Forced above the cap: lowered to the cap, the other modifications still ignored.
    d.force("capped", 150.0);
    // If this counted, the result would be 15 or 5 instead of the cap of 100.
    d.multiply("capped", 0.1);
    EXPECT_DOUBLE_EQ(*d.get("capped"), 100.0);
    auto aff = d.getAfflictions("maxVelocity")[0].second;
    ASSERT_EQ(aff.size(), 5u);
    // Entries keep the order of recording; the force was the fourth call.
    EXPECT_EQ(aff[3].op, Operator::FORCE);
    EXPECT_TRUE(aff[3].used);
}

// The cap only lowers: 80 * 2 = 160 becomes 100, and once the limit is 150 the same 160 becomes
// 150.
TEST_F(ModifiedAttributeDictTest, CapAppliesToComputedValues) {
    ModifiedAttributeDict d;
    d.setOriginal(BaseValues::fromNames({{"capped", 80.0}, {"capLimit", 100.0}}));
    d.multiply("capped", 2.0);
    EXPECT_DOUBLE_EQ(*d.get("capped"), 100.0);
    // The cap is the store's current value of the capping attribute.
    d.multiply("capLimit", 1.5);
    // The earlier read cached 100 for this attribute. Multiplying by one keeps the amount but
    // makes the next read compute again with the raised limit.
    d.multiply("capped", 1.0);
    EXPECT_DOUBLE_EQ(*d.get("capped"), 150.0);
    // An attribute capped by itself is read uncapped instead of looping.
    d.setOriginal(BaseValues::fromNames({{"selfCapped", 10.0}}));
    d.multiply("selfCapped", 2.0);
    EXPECT_DOUBLE_EQ(*d.get("selfCapped"), 20.0);
}

TEST_F(ModifiedAttributeDictTest, FittingResourcesRoundToCents) {
    struct Case {
        const char* name;
        double base;
        double expected;
    };
    const std::vector<Case> cases{
        {"cpu", 12.345, 12.35},       // the double is just above the half
        {"cpu", 0.125, 0.12},         // an exact half goes to even
        {"power", 0.375, 0.38},       // an exact half goes to even
        {"cpuOutput", 1.005, 1.0},    // the double is just below the half
        {"powerOutput", 2.5, 2.5},
        {"maxVelocity", 12.345, 12.345},  // other names are not rounded
    };
    for (const auto& c : cases) {
        ModifiedAttributeDict d;
        d.setOriginal(BaseValues::fromNames({{c.name, c.base}}));
        // Multiplying by one changes no amount but gives the store a recorded modification to
        // compute from.
        d.multiply(c.name, 1.0);
        EXPECT_DOUBLE_EQ(*d.get(c.name), c.expected) << c.name << " " << c.base;
    }
    // Forced values are rounded too.
    ModifiedAttributeDict d;
    d.force("cpu", 0.125);
    EXPECT_DOUBLE_EQ(*d.get("cpu"), 0.12);
}

// Answers for a single attribute; nullopt means there is no mutated value.
struct Mutated : MutatorSource {
    std::optional<double> mutatedValue(AttrKey key) const override {
        if (key == attrKey("maxVelocity")) return 300.0;
        return std::nullopt;
    }
};

// The first source with a value wins: mutator, then override if the switch is on, then the item's
// own value, then the default of the definition. With none of them the answer is nullopt, not
// zero. Both getOriginal and get are checked, since an unmodified attribute must read as its base.
TEST_F(ModifiedAttributeDictTest, BaseValueOrderMutatorOverrideItemDefault) {
    // Lives outside the loop because each store is only given its address.
    Mutated mutators;
    struct Case {
        bool overridesOn;
        bool withMutator;
        const char* name;
        std::optional<double> expected;
    };
    const std::vector<Case> cases{
        {false, false, "maxVelocity", 100.0},  // the item's own value
        {true, false, "maxVelocity", 200.0},   // the override
        {false, true, "maxVelocity", 300.0},   // the mutator, switch off
        {true, true, "maxVelocity", 300.0},    // the mutator wins over the override
        {true, false, "withDefault", 7.0},     // the definition's default
        {true, false, "noDefault", std::nullopt},
        {true, false, "neverDefined", std::nullopt},
    };
    for (const auto& c : cases) {
        ModifiedAttributeDict d;
        d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}}));
        d.setOverrides(std::make_shared<OverrideValues>([] { return BaseValues::fromNames({{"maxVelocity", 200.0}}); }));
        if (c.withMutator) d.setMutators(&mutators);
        // A static switch, so it applies to all stores at once and keeps the last case's value
        // until TearDown turns it off.
        ModifiedAttributeDict::overrides_enabled = c.overridesOn;
        EXPECT_EQ(d.getOriginal(c.name), c.expected) << c.name << c.overridesOn << c.withMutator;
        EXPECT_EQ(d.get(c.name), c.expected) << c.name;
    }
    ModifiedAttributeDict d;
    // The caller's fallback is used only because no other source has a value.
    EXPECT_EQ(d.getOriginal("neverDefined", 4.0), 4.0);
}

// Reading an unknown attribute gives nullopt, but modifying it starts from zero: (0 + 3) * 2 = 6.
// An attribute with a default starts from that instead: 7 + 1 = 8.
TEST_F(ModifiedAttributeDictTest, UnknownAttributeComputesFromZero) {
    ModifiedAttributeDict d;
    EXPECT_EQ(d.get("neverDefined"), std::nullopt);
    d.increase("neverDefined", 3);
    d.multiply("neverDefined", 2);
    EXPECT_DOUBLE_EQ(*d.get("neverDefined"), 6.0);
    d.increase("withDefault", 1);
    EXPECT_DOUBLE_EQ(*d.get("withDefault"), 8.0);
}

// Only the projected effect is scaled by webResist: 10 * 0.6 = 6, giving 106. A local effect, or
// none, adds the full 10.
TEST_F(ModifiedAttributeDictTest, ResistanceScalesProjectedChangesOnly) {
    ship.attrs.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"webResist", 0.6}}));
    module.attrs.assign("remoteResistanceID", 2000);
    FakeEffect projected(10, true);
    FakeEffect local(11, false);
    struct Case {
        const char* name;
        const EffectIdentity* effect;
        double expected;
    };
    const std::vector<Case> cases{
        {"projected", &projected, 106.0},
        {"local effect", &local, 110.0},
        {"no effect", nullptr, 110.0},
    };
    for (const auto& c : cases) {
        // Drops the previous case's increase so that results do not add up; the base values,
        // including the resistance, survive.
        ship.attrs.clear();
        ship.attrs.increase("maxVelocity", 10, {.effect = c.effect});
        EXPECT_NEAR(*ship.attrs.get("maxVelocity"), c.expected, 1e-9) << c.name;
    }
    // A resisted increase records the resisted amount both before and after resistance.
    ship.attrs.clear();
    // Unlike a multiplier, which logs its unresisted amount as the one before resistance, an
    // increase logs 6 in both fields.
    ship.attrs.increase("maxVelocity", 10, {.effect = &projected});
    const auto afflictions = ship.attrs.getAfflictions("maxVelocity");  // a copy, not a view
    // The reference points into the named copy above; taken straight from the returned temporary
    // it would dangle after this statement.
    const Affliction& a = afflictions[0].second[0];
    EXPECT_NEAR(a.amountBeforeResistance, 6.0, 1e-12);
    EXPECT_NEAR(a.amountAfterResistance, 6.0, 1e-12);
}

// A resistance of 0 is treated like 1, so the multiplier stays 0.5. Scaling by the zero would
// cancel the change and leave 100.
TEST_F(ModifiedAttributeDictTest, ZeroResistanceCountsAsNone) {
    ship.attrs.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"webResist", 0.0}}));
    FakeItem web(40, &fit);
    web.attrs.assign("remoteResistanceID", 2000);
    fit.modifier = &web;
    FakeEffect projected(12, true);
    ship.attrs.multiply("maxVelocity", 0.5, {.effect = &projected});
    EXPECT_DOUBLE_EQ(*ship.attrs.get("maxVelocity"), 50.0);
}

// The effect's own identifier comes first, then the prefixed attribute on the item, then the
// prefixed remote one, and without a prefix the plain remote one. An identifier of 0 counts as not
// set, both on the effect and on the item, so the energyNeutralizer case moves on to 2000.
TEST_F(ModifiedAttributeDictTest, ResistanceAttributeLookup) {
    FakeItem neut(500, &fit);
    neut.attrs.assign("energyNeutralizerResistanceID", 0);
    neut.attrs.assign("energyNeutralizerRemoteResistanceID", 2000);
    neut.attrs.assign("remoteResistanceID", 1234);
    struct Case {
        const char* name;
        FakeEffect effect;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"effect's own", FakeEffect(20, true, 77), 77},
        {"prefix falls back to remote", FakeEffect(21, true, 0, "energyNeutralizer"), 2000},
        {"without prefix", FakeEffect(22, true), 1234},
        {"prefix with nothing", FakeEffect(23, true, 0, "nothingHere"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(getResistanceAttrID(&neut, c.effect), c.expected) << c.name;
    // Answers are cached per item and effect, none included.
    neut.attrs.assign("remoteResistanceID", 999);
    // This is a newly built effect, yet it gets the old answer 1234 instead of 999, so the cache
    // does not depend on the effect object. A new case for this item needs an unused effect
    // number.
    EXPECT_EQ(getResistanceAttrID(&neut, FakeEffect(22, true)), 1234);
    neut.attrs.assign("nothingHereResistanceID", 5);
    EXPECT_EQ(getResistanceAttrID(&neut, FakeEffect(23, true, 0, "nothingHere")), std::nullopt);
    // An identifier without a definition means no resistance.
    ship.attrs.setOriginal(BaseValues::fromNames({{"webResist", 0.3}}));
    fit.modifier = &neut;
    // These numbers have not been looked up above, so no cached answer gets in the way.
    FakeEffect undefinedResist(24, true, 424242), defined(25, true, 2000), notProjected(26, false, 2000);
    EXPECT_EQ(getResistance(&fit, &undefinedResist), 1.0);
    EXPECT_EQ(getResistance(&fit, &defined), 0.3);
    // The identifier is valid, but an effect that is not projected is not resisted.
    EXPECT_EQ(getResistance(&fit, &notProjected), 1.0);
}

// The amount is multiplied by the skill level: 5 * 5 gives a 25% boost, and 2 * 5 an increase of
// 10. Increases go in before multipliers whatever the recording order, so the result is (100 + 10
// + 1) * 1.25 = 138.75.
TEST_F(ModifiedAttributeDictTest, SkillBonusesScaleAndCreditTheSkill) {
    FakeSkill five(5), zero(0);
    fit.skills = {{"Navigation", &five}, {"Untrained", &zero}};
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}}));
    d.boost("maxVelocity", 5, {.skill = "Navigation"});
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 125.0);
    // At level 0 the boost becomes a multiplier of 1.0. It is still logged under the skill, but
    // marked as unused.
    d.boost("maxVelocity", 5, {.skill = "Untrained"});
    d.increase("maxVelocity", 2, {.skill = "Navigation"});
    d.increase("maxVelocity", 1);
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), (100.0 + 10 + 1) * 1.25);
    auto aff = d.getAfflictions("maxVelocity")[0].second;
    ASSERT_EQ(aff.size(), 4u);
    EXPECT_EQ(aff[0].modifier, &five);
    EXPECT_DOUBLE_EQ(aff[0].amountAfterResistance, 1.25);
    EXPECT_EQ(aff[1].modifier, &zero);
    EXPECT_DOUBLE_EQ(aff[1].amountAfterResistance, 1.0);
    EXPECT_FALSE(aff[1].used);
    EXPECT_EQ(aff[2].modifier, &five);
    EXPECT_DOUBLE_EQ(aff[2].amountAfterResistance, 10.0);
    EXPECT_EQ(aff[3].modifier, &module);  // the pending skill was consumed
}

// The log is kept per fit. A store with neither a fit nor a parent still accepts changes but logs
// nothing.
TEST_F(ModifiedAttributeDictTest, AfflictionsNeedAFitAndUseTheParentsOwner) {
    ModifiedAttributeDict loose;
    loose.increase("maxVelocity", 1);
    EXPECT_TRUE(loose.getAfflictions("maxVelocity").empty());
    EXPECT_TRUE(loose.iterAfflictions().empty());
    // No fit set: the parent's owner is the fit.
    module.attrs.preAssign("maxVelocity", 3);
    // Adding zero is logged too, but not marked as used, because it changes nothing.
    module.attrs.increase("cpu", 0);
    auto aff = module.attrs.getAfflictions("maxVelocity");
    ASSERT_EQ(aff.size(), 1u);
    EXPECT_EQ(aff[0].first, &fit);
    EXPECT_TRUE(aff[0].second[0].used);
    EXPECT_FALSE(module.attrs.getAfflictions("cpu")[0].second[0].used);
    EXPECT_EQ(module.attrs.iterAfflictions(), (std::vector<AttrKey>{attrKey("maxVelocity"), attrKey("cpu")}));
    // An explicit fit wins over the parent's owner.
    FakeFit other;
    module.attrs.setFit(&other);
    EXPECT_EQ(module.attrs.fit(), &other);
}

// The value is computed again without the changes of the ignored items. Without the booster it is
// 100 * 0.5 + 10 = 60. The web made both the multiplication and the late addition, so without it
// 200 is left.
TEST_F(ModifiedAttributeDictTest, GetExtendedIgnoresAfflictorsAndAddsMultipliers) {
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"webResist", 0.5}}));
    FakeItem booster(60, &fit), web(61, &fit);
    fit.modifier = &booster;
    d.multiply("maxVelocity", 2.0);
    fit.modifier = &web;
    d.multiply("maxVelocity", 0.5, {.stackingPenalties = true});
    d.increase("maxVelocity", 10, {.position = Position::Post});
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 110.0);

    Afflictor* ignoreBooster[] = {&booster};
    EXPECT_DOUBLE_EQ(*d.getExtended("maxVelocity", nullptr, ignoreBooster), 60.0);
    Afflictor* ignoreWeb[] = {&web};
    EXPECT_DOUBLE_EQ(*d.getExtended("maxVelocity", nullptr, ignoreWeb), 200.0);
    // Nothing ignored and nothing extra: the ordinary value.
    EXPECT_DOUBLE_EQ(*d.getExtended("maxVelocity"), 110.0);

    // An extra multiplier joins its group's penalties, resisted by the ship.
    StackingGroups extra{{"default", {{0.5, std::nullopt}}}};
    EXPECT_NEAR(*d.getExtended("maxVelocity", &extra), 200 * 0.5 * (1 - 0.5 * 0.869120) + 10, 1e-6);
    // Here webResist halves the change first, so 0.5 becomes 0.75. It is then the weaker of the
    // two and is penalised, giving 88.272.
    StackingGroups resisted{{"default", {{0.5, 2000}}}};
    EXPECT_NEAR(*d.getExtended("maxVelocity", &resisted), 200 * 0.5 * (1 - 0.25 * 0.869120) + 10, 1e-6);
    StackingGroups ownGroup{{"other", {{0.5, std::nullopt}}}};
    EXPECT_NEAR(*d.getExtended("maxVelocity", &ownGroup), 200 * 0.5 * 0.5 + 10, 1e-9);
    // The cached value is untouched.
    EXPECT_DOUBLE_EQ(*d.get("maxVelocity"), 110.0);
}

// Ignoring an item removes its multiplications, but not the values it pre-assigned or forced.
// Without the factor of 3, maxVelocity stays at the assigned 50 and cpu at the forced 1.
TEST_F(ModifiedAttributeDictTest, GetExtendedKeepsPreAssignAndForceOfIgnoredAfflictor) {
    ModifiedAttributeDict& d = ship.attrs;
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"cpu", 10.0}}));
    d.preAssign("maxVelocity", 50);
    d.multiply("maxVelocity", 3);
    d.force("cpu", 1);
    d.multiply("cpu", 3);
    Afflictor* ignore[] = {&module};
    EXPECT_DOUBLE_EQ(*d.getExtended("maxVelocity", nullptr, ignore), 50.0);
    EXPECT_DOUBLE_EQ(*d.getExtended("cpu", nullptr, ignore), 1.0);
}

TEST_F(ModifiedAttributeDictTest, MappingBehaviour) {
    ModifiedAttributeDict d;
    EXPECT_EQ(d.size(), 0u);
    EXPECT_TRUE(d.keys().empty());
    d.setOriginal(BaseValues::fromNames({{"maxVelocity", 100.0}, {"cpu", 5.0}}));
    d.multiply("capLimit", 2.0);
    d.multiply("cpu", 2.0);
    d.assign("cloaked", 1.0);
    // Base values come first, then attributes that only have modifications. The directly assigned
    // cloaked is not listed here, although size() counts it, so the two differ by one.
    EXPECT_EQ(d.keys(), (std::vector<AttrKey>{attrKey("maxVelocity"), attrKey("cpu"), attrKey("capLimit")}));
    EXPECT_EQ(d.size(), 4u);
    EXPECT_TRUE(d.contains("cloaked"));
    EXPECT_FALSE(d.contains("power"));
    // A directly assigned value is the base of the calculation.
    EXPECT_DOUBLE_EQ(*d.get("cloaked"), 1.0);
    d.multiply("cloaked", 3.0);
    EXPECT_DOUBLE_EQ(*d.get("cloaked"), 3.0);
    // Deleting drops the computed and assigned values, not the recorded modifications.
    d.erase("cloaked");
    EXPECT_FALSE(d.contains("cloaked"));
    d.multiply("cloaked", 1.0);
    // With the assigned 1.0 gone the base is zero, and the factor of 3 recorded earlier still
    // applies.
    EXPECT_DOUBLE_EQ(*d.get("cloaked"), 0.0 * 3.0);
    // Replacing the base values recomputes cached results.
    EXPECT_DOUBLE_EQ(*d.get("cpu"), 10.0);
    // Replaces the whole set instead of merging: cpu becomes 7 * 2 = 14, and maxVelocity no longer
    // has a base, which is why one entry is left at the end.
    d.setOriginal(BaseValues::fromNames({{"cpu", 7.0}}));
    EXPECT_DOUBLE_EQ(*d.get("cpu"), 14.0);
    // clear() forgets modifications, cached and assigned values, but keeps the base values.
    d.clear();
    EXPECT_DOUBLE_EQ(*d.get("cpu"), 7.0);
    EXPECT_FALSE(d.contains("cloaked"));
    EXPECT_EQ(d.size(), 1u);
}

// The fallback is returned when the store has no value or when there is no store at all, as with
// the null charge. If the caller passes none, 0.0 is returned.
TEST_F(ModifiedAttributeDictTest, ReadMixinsTurnNoneIntoTheirDefault) {
    struct Holder : ItemAttrShortcut, ChargeAttrShortcut {
        ModifiedAttributeDict item, *charge = nullptr;
        // The interface returns a non-const pointer from a const method, so the constness of the
        // member has to be cast away.
        ModifiedAttributeDict* itemModifiedAttributes() const override { return const_cast<ModifiedAttributeDict*>(&item); }
        ModifiedAttributeDict* chargeModifiedAttributes() const override { return charge; }
    } h;
    h.item.setOriginal(BaseValues::fromNames({{"maxVelocity", 0.0}, {"cpu", 4.0}}));
    h.item.multiply("cpu", 2.0);
    EXPECT_EQ(h.getModifiedItemAttr("maxVelocity", 9.0), 0.0);  // a stored 0 stays 0
    EXPECT_EQ(h.getModifiedItemAttr("neverDefined", 9.0), 9.0);
    EXPECT_EQ(h.getModifiedItemAttr("cpu"), 8.0);
    EXPECT_EQ(h.getItemBaseAttrValue("cpu"), 4.0);
    EXPECT_EQ(h.getModifiedItemAttrExtended("cpu"), 8.0);
    EXPECT_EQ(h.getModifiedChargeAttr("cpu", 3.0), 3.0);  // no charge
    EXPECT_EQ(h.getChargeBaseAttrValue("cpu"), 0.0);
}

// Any text but the two names throws; the exact message is checked too.
TEST(PositionTest, OnlyPreAndPost) {
    EXPECT_EQ(parsePosition("pre"), Position::Pre);
    EXPECT_EQ(parsePosition("post"), Position::Post);
    try {
        parsePosition("middle");
        // Reached only if nothing was thrown, so a silent return also fails the test.
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "position should be either pre or post");
    }
}

// Runs without the fixture, so it loads, replaces and invalidates the shared table itself.
TEST(AttributeTableTest, LoadsDefinitionsFromTheGameDatabase) {
    altrix::test::TempDir dir;
    {
        // The inner scope closes the database before the checks, which shows that the table keeps
        // its own copy of what it loaded.
        SQLite::Database db((dir / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(db);
        db.exec("INSERT INTO dgmattribs (attributeID, attributeName, defaultValue, maxAttributeID) VALUES "
                "(9, 'hp', 0, NULL), (263, 'shieldCapacity', 0, 9), (300, 'tableTestDefault', 2.5, NULL), "
                "(301, NULL, 1, NULL)");
        AttributeTable::instance().loadFrom(db);
    }
    auto& table = AttributeTable::instance();
    EXPECT_TRUE(table.loaded());
    EXPECT_EQ(table.attributeID(attrKey("shieldCapacity")), 263);
    // The cap is stored as an identifier, 9, and resolved to the key of the attribute with that
    // number, hp.
    EXPECT_EQ(table.capKey(attrKey("shieldCapacity")), attrKey("hp"));
    EXPECT_EQ(table.defaultValue(attrKey("tableTestDefault")), 2.5);
    EXPECT_EQ(table.keyForID(300), attrKey("tableTestDefault"));
    // Row 301 has no name, so no key can be made for it.
    EXPECT_EQ(table.keyForID(301), std::nullopt);
    // Definitions replaced: keys stay, facts follow the new data.
    installTestDefinitions();
    EXPECT_EQ(table.attributeID(attrKey("shieldCapacity")), std::nullopt);
    EXPECT_EQ(table.name(attrKey("shieldCapacity")), "shieldCapacity");
    table.invalidate();
    EXPECT_FALSE(table.loaded());
    EXPECT_EQ(table.keyForID(263), std::nullopt);
}

}  // namespace
