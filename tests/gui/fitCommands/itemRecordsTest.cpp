// The item records and their conversions, the start state of new modules, the drone stack
// limit and the searches for similar modules and fighters, on the fit commands' game data.

#include "gui/fitCommands/helpers.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/gui/fitCommands/commandFixture.h"

#include <gtest/gtest.h>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using morvast::FittingModuleState;
using morvast::FittingSlot;

// Adds nothing to the base fixture. The free functions below look items up in the game data, so
// they are to be called from tests running on this fixture.
class ItemRecords : public test::FitCommandsFixture {};

// Builds the module straight from its item, outside any fit and without toModule, so the
// conversions have an independent object to work on.
std::shared_ptr<morvast::Module> module(int typeID) {
    return std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
}
// Sets the item and nothing else. State, charge and the other fields keep their defaults, which
// lets a test change just the one field it is about.
ModuleInfo record(int itemID) {
    ModuleInfo info;
    info.itemID = itemID;
    return info;
}
// Amount, state and abilities stay unset, which toFighter must take as a request for the defaults.
FighterInfo fighterRecord(int itemID) {
    FighterInfo info;
    info.itemID = itemID;
    return info;
}
// Does not check the amounts against each other, so a test can ask for the impossible, such as 2
// active drones in a stack of 1.
DroneInfo droneRecord(int itemID, int amount, int amountActive) {
    DroneInfo info;
    info.itemID = itemID;
    info.amount = amount;
    info.amountActive = amountActive;
    return info;
}
// Serves both as a squadron to convert and as the reference for what a new squadron's abilities
// look like.
std::shared_ptr<morvast::Fighter> fighter(int typeID) {
    return std::make_shared<morvast::Fighter>(morvast::db::getItem(typeID));
}

// ---------------------------------------------------------------- modules

TEST_F(ItemRecords, ModuleRecordRoundTripsChargeStateAndSpool) {
    auto original = module(kAutoCannon);
    // The charge has to be accepted here, or the chargeID check below would say nothing about the
    // conversion.
    ASSERT_TRUE(original->setCharge(morvast::db::getItem(kEmpS)));
    // A module without a recorded state comes back online, so offline is a value that would be
    // noticed if it were lost.
    original->setState(FittingModuleState::OFFLINE);
    original->spoolType = morvast::SpoolType::CYCLES;
    original->spoolAmount = 3;

    auto info = fromModule(original.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->itemID, kAutoCannon);
    EXPECT_EQ(info->chargeID, kEmpS);
    EXPECT_EQ(info->state, FittingModuleState::OFFLINE);
    // A plain module is described the same way with and without unmutating.
    EXPECT_EQ(fromModule(original.get(), true), info);

    auto rebuilt = toModule(*info);
    ASSERT_TRUE(rebuilt);
    // Compares the record of the rebuilt module with the first record. Whatever the record
    // describes must therefore survive the way there and back.
    EXPECT_EQ(fromModule(rebuilt.get()), info);
    EXPECT_FALSE(fromModule(nullptr));
}

// Steps two otherwise equal records through the possible hardener choices: none at all, a pattern
// to follow, and not adapting. These are three different values, and equality must keep them
// apart.
TEST_F(ItemRecords, ModuleRecordsDifferingOnlyInHardenerPatternAreNotEqual) {
    using Choice = morvast::RahPatternOverride;
    const auto uniform = std::make_shared<const morvast::DamagePattern>(25, 25, 25, 25);
    ModuleInfo a = record(kShieldBooster);
    ModuleInfo b = a;
    b.rahPatternOverride = Choice{false, uniform};
    // Only b has a choice here, so having none is not the same as following a uniform pattern.
    EXPECT_NE(a, b);
    // Another pattern object of the same amounts is the same choice; other amounts are not.
    a.rahPatternOverride = Choice{false, std::make_shared<const morvast::DamagePattern>(25, 25, 25, 25)};
    // Equality looks at the amounts. The two patterns are separate objects, each with 25 of every
    // kind.
    EXPECT_EQ(a, b);
    a.rahPatternOverride = Choice{false, std::make_shared<const morvast::DamagePattern>(0, 0, 100, 0)};
    EXPECT_NE(a, b);
    // Not adapting differs from every pattern, whatever pattern the choice still points at.
    a.rahPatternOverride = Choice{true, uniform};
    // Both sides point at the same pattern, so the disable flag alone makes the difference.
    EXPECT_NE(a, b);
    b.rahPatternOverride = Choice{true, nullptr};
    // Once both are disabled the pattern no longer counts: one side still points at the uniform
    // pattern and the other at nothing.
    EXPECT_EQ(a, b);
    b.rahPatternOverride.reset();
    // Removing the choice is different from disabling adaptation.
    EXPECT_NE(a, b);
    a.rahPatternOverride.reset();
    EXPECT_EQ(a, b);
}

// A rebuilt hardener keeps the choice itself: the very pattern object it followed, or none.
TEST_F(ItemRecords, ModuleRecordCarriesTheHardenerChoiceThroughARebuild) {
    // Four different amounts, so this pattern cannot be confused with a uniform one.
    const auto pattern = std::make_shared<const morvast::DamagePattern>(10, 20, 30, 40);
    const std::optional<morvast::RahPatternOverride> choices[] = {
        std::nullopt, morvast::RahPatternOverride{true, nullptr}, morvast::RahPatternOverride{false, pattern}};
    for (const auto& choice : choices) {
        auto original = module(kShieldBooster);
        original->rahPatternOverride = choice;
        const auto info = fromModule(original.get());
        ASSERT_TRUE(info);
        auto rebuilt = toModule(*info);
        ASSERT_TRUE(rebuilt);
        // Must be an assertion, since the lines below dereference the rebuilt choice.
        ASSERT_EQ(rebuilt->rahPatternOverride.has_value(), choice.has_value());
        // With no choice recorded, its absence in the rebuilt module is all there is to check.
        if (!choice) continue;
        EXPECT_EQ(rebuilt->rahPatternOverride->disable, choice->disable);
        // Compares pointers, which is stricter than the equality of records: a copy with the same
        // amounts would fail here.
        EXPECT_EQ(rebuilt->rahPatternOverride->pattern, choice->pattern) << "not the same pattern object";
    }
    auto off = module(kShieldBooster);
    off->rahPatternOverride = morvast::RahPatternOverride{true, nullptr};
    // The text form must show the choice too, as tests compare fits through describeRecord.
    EXPECT_NE(describeRecord(*fromModule(off.get())).find("rahPattern=disable"), std::string::npos);
}

// A recorded state wins over the fallback, and either is lowered to what the module can do. With
// neither, the module is online.
TEST_F(ItemRecords, ModuleStateFromRecordOrFallback) {
    struct Case {
        const char* name;
        int itemID;
        std::optional<FittingModuleState> state;
        std::optional<FittingModuleState> fallback;
        FittingModuleState expected;
    };
    // Overheating drops by one or two steps: kSmallBooster cannot overheat and ends active, while
    // kBlockedBooster cannot be active either and ends online. The recorded offline case passes an
    // active fallback to prove that the fallback is ignored when a state is present.
    const Case cases[] = {
        {"recorded overheat kept", kShieldBooster, FittingModuleState::OVERHEATED, std::nullopt, FittingModuleState::OVERHEATED},
        {"overheat lowered to active", kSmallBooster, FittingModuleState::OVERHEATED, std::nullopt, FittingModuleState::ACTIVE},
        {"overheat lowered to online when blocked", kBlockedBooster, FittingModuleState::OVERHEATED, std::nullopt, FittingModuleState::ONLINE},
        {"active lowered for a passive module", kDamageControl, FittingModuleState::ACTIVE, std::nullopt, FittingModuleState::ONLINE},
        {"recorded offline kept", kShieldBooster, FittingModuleState::OFFLINE, FittingModuleState::ACTIVE, FittingModuleState::OFFLINE},
        {"fallback active applies", kShieldBooster, std::nullopt, FittingModuleState::ACTIVE, FittingModuleState::ACTIVE},
        {"fallback active refused when blocked", kBlockedBooster, std::nullopt, FittingModuleState::ACTIVE, FittingModuleState::ONLINE},
        {"no state, no fallback: online", kShieldBooster, std::nullopt, std::nullopt, FittingModuleState::ONLINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleInfo info = record(c.itemID);
        info.state = c.state;
        // An empty fallback is passed on as it is and stands for online.
        auto built = toModule(info, c.fallback);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->state(), c.expected);
    }
}

// A record that cannot be built gives an empty result and one log line, not an exception.
TEST_F(ItemRecords, ModuleRecordsThatCannotBeBuiltGiveNone) {
    // The drone exists in the game data but is no module. It is reported with the same words as
    // the unknown ID below.
    EXPECT_FALSE(toModule(record(kDrone)));
    EXPECT_EQ(logs.count("Invalid item: 9301"), 1);
    EXPECT_FALSE(toModule(record(123456)));
    EXPECT_EQ(logs.count("Invalid item: 123456"), 1);
    ModuleInfo missingCharge = record(kAutoCannon);
    missingCharge.chargeID = 777777;
    // A charge that cannot be set fails the whole module; it is not built without its charge.
    EXPECT_FALSE(toModule(missingCharge));
    EXPECT_EQ(logs.count("Cannot set charge 777777"), 1);
}

// Works from the item ID alone, with no module built. The limits agree with the lowered states in
// the table above.
TEST_F(ItemRecords, ActiveStateLimit) {
    EXPECT_EQ(activeStateLimit(kShieldBooster), FittingModuleState::ACTIVE);  // no activationBlocked at all
    EXPECT_EQ(activeStateLimit(kSmallBooster), FittingModuleState::ACTIVE);
    EXPECT_EQ(activeStateLimit(kBlockedBooster), FittingModuleState::ONLINE);
    EXPECT_EQ(activeStateLimit(kDamageControl), FittingModuleState::ONLINE);
    // An unknown item gets the lower limit, online.
    EXPECT_EQ(activeStateLimit(123456), FittingModuleState::ONLINE);
}

// ---------------------------------------------------------------- drones, fighters, implants, boosters, cargo

TEST_F(ItemRecords, DroneRecordRoundTrip) {
    auto drone = std::make_shared<morvast::Drone>(morvast::db::getItem(kDrone));
    // Total and active amounts differ, so a conversion that mixed them up would show.
    drone->setAmount(4);
    drone->setAmountActive(2);
    auto info = fromDrone(drone.get());
    ASSERT_TRUE(info);
    // Optional fields without a value are written as None and an empty map as {}. The other tests
    // rely on this text form for comparing records.
    EXPECT_EQ(describeRecord(*info),
              "<DroneInfo(itemID=9301, amount=4, amountActive=2, baseItemID=None, mutaplasmidID=None, mutations={})>");
    auto rebuilt = toDrone(*info);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->itemID(), kDrone);
    EXPECT_EQ(rebuilt->amount, 4);
    EXPECT_EQ(rebuilt->amountActive, 2);
    // The record names no base item and no mutaplasmid, so the rebuilt drone must be a plain one.
    EXPECT_FALSE(rebuilt->isMutated());
    EXPECT_FALSE(fromDrone(nullptr));
}

TEST_F(ItemRecords, FighterRecordRoundTripAndDefaults) {
    auto squadron = fighter(kLightFighter);
    squadron->setAmount(5);
    squadron->active = false;
    // Sets every ability and not just the one wanted, so the expected text does not depend on the
    // defaults: 6441 is on and 6465 is off.
    for (auto& ability : squadron->abilities()) ability.active = ability.effectID == kMwdAbility;
    auto info = fromFighter(squadron.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(describeRecord(*info),
              "<FighterInfo(itemID=9501, amount=5, state=False, abilities={6441: True, 6465: False})>");
    auto rebuilt = toFighter(*info);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->amount(), 5);
    EXPECT_FALSE(rebuilt->active);
    // The rebuilt squadron must have the recorded abilities, even where they differ from those of
    // a new one.
    EXPECT_EQ(fromFighter(rebuilt.get())->abilities, info->abilities);

    // Only the item: a full, active squadron with the abilities a new squadron has.
    auto fresh = fighter(kLightFighter);
    auto plain = toFighter(fighterRecord(kLightFighter));
    ASSERT_TRUE(plain);
    // The value -1 stands for a full squadron, so no actual number is stored.
    EXPECT_EQ(plain->amountStored, -1);
    EXPECT_TRUE(plain->active);
    EXPECT_EQ(fromFighter(plain.get())->abilities, fromFighter(fresh.get())->abilities);

    // A mapping naming one ability leaves the others at their defaults; an amount at the
    // squadron size is stored as a full squadron.
    FighterInfo partial = fighterRecord(kLightFighter);
    // The amount of 9 is not kept as a number: the check below finds the marker for a full
    // squadron.
    partial.amount = 9;
    partial.abilities = std::map<int, bool>{{kMwdAbility, true}};
    auto mixed = toFighter(partial);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->amountStored, -1);
    // Copies the map out, because the record it comes from is a temporary that is gone after this
    // statement.
    auto abilities = *fromFighter(mixed.get())->abilities;
    EXPECT_TRUE(abilities.at(kMwdAbility));
    // Compared with a new squadron and not with a fixed value, so the test does not depend on
    // which abilities the game data turns on by default.
    EXPECT_EQ(abilities.at(kAttackAbility), fromFighter(fresh.get())->abilities->at(kAttackAbility));
}

TEST_F(ItemRecords, ImplantAndBoosterRecordsRoundTrip) {
    auto implant = std::make_shared<morvast::Implant>(morvast::db::getItem(kImplant));
    // A new implant is active, so inactive is the state that would reveal a lost field.
    implant->active = false;
    auto implantInfo = fromImplant(implant.get());
    ASSERT_TRUE(implantInfo);
    EXPECT_EQ(describeRecord(*implantInfo), "<ImplantInfo(itemID=9401, state=False)>");
    auto implantBack = toImplant(*implantInfo);
    ASSERT_TRUE(implantBack);
    EXPECT_EQ(implantBack->itemID(), kImplant);
    EXPECT_FALSE(implantBack->active);
    // A record without a state leaves a rebuilt implant as a new one is: active.
    const ImplantInfo stateless{kImplant, std::nullopt};
    EXPECT_EQ(describeRecord(stateless), "<ImplantInfo(itemID=9401, state=None)>");
    auto fresh = toImplant(stateless);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->active);

    auto booster = std::make_shared<morvast::Booster>(morvast::db::getItem(kBooster));
    // The expected texts list exactly two side effects. Checking the number first makes a change
    // in the game data fail here, with a clear cause.
    ASSERT_EQ(booster->sideEffects().size(), 2u);
    // Switches exactly one of the two on, so a conversion that mixed up the effect IDs would be
    // noticed. The record lists them by ascending ID, 2735 before 2736.
    for (auto& side : booster->sideEffects()) side.active = side.effectID == 2736;
    auto boosterInfo = fromBooster(booster.get());
    ASSERT_TRUE(boosterInfo);
    EXPECT_EQ(describeRecord(*boosterInfo), "<BoosterInfo(itemID=9402, state=True, sideEffects={2735: False, 2736: True})>");
    auto boosterBack = toBooster(*boosterInfo);
    ASSERT_TRUE(boosterBack);
    EXPECT_EQ(fromBooster(boosterBack.get())->sideEffects, boosterInfo->sideEffects);

    // Side effects missing from the record keep the default of a new booster (off).
    auto partial = toBooster(BoosterInfo{kBooster, true, {{2735, true}}});
    ASSERT_TRUE(partial);
    // 2735 is on because the record says so, and 2736 is filled in as off from the new booster.
    EXPECT_EQ(fromBooster(partial.get())->sideEffects, (std::map<int, bool>{{2735, true}, {2736, false}}));
}

TEST_F(ItemRecords, CargoRecordRoundTrip) {
    morvast::Cargo cargo(morvast::db::getItem(kEmpS), 1500);
    // Reads from a plain pointer to a local object, so the resulting record must not depend on
    // owning the cargo.
    auto info = fromCargo(&cargo);
    ASSERT_TRUE(info);
    EXPECT_EQ(describeRecord(*info), "<CargoInfo(itemID=9201, amount=1500)>");
    auto back = toCargo(*info);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemID(), kEmpS);
    EXPECT_EQ(back->amount, 1500);
    // Any item may be cargo, even a ship.
    EXPECT_TRUE(toCargo(CargoInfo{kFrigate, 1}));
    // Only an item missing from the game data is refused.
    EXPECT_FALSE(toCargo(CargoInfo{123456, 1}));
}

// Passes items that exist but belong to another kind, such as a booster given as an implant, plus
// one unknown ID.
TEST_F(ItemRecords, RecordsOfTheWrongKindGiveNoneWithAWarning) {
    EXPECT_FALSE(toDrone(droneRecord(kAutoCannon, 1, 0)));
    EXPECT_FALSE(toFighter(fighterRecord(kDrone)));
    EXPECT_FALSE(toImplant(ImplantInfo{kBooster, true}));
    EXPECT_FALSE(toBooster(BoosterInfo{kImplant, true, {}}));
    EXPECT_FALSE(toImplant(ImplantInfo{123456, true}));
    // Each refusal names its own item and is logged exactly once, so the five IDs can be matched
    // to the five calls above.
    EXPECT_EQ(logs.count("Invalid item: 9101"), 1);
    EXPECT_EQ(logs.count("Invalid item: 9301"), 1);
    EXPECT_EQ(logs.count("Invalid item: 9402"), 1);
    EXPECT_EQ(logs.count("Invalid item: 9401"), 1);
    EXPECT_EQ(logs.count("Invalid item: 123456"), 1);
    // Amounts no stack can have are refused rather than thrown.
    EXPECT_FALSE(toDrone(droneRecord(kDrone, 1, 2)));
}

// ---------------------------------------------------------------- drone stack limit

TEST_F(ItemRecords, DroneStackLimit) {
    // The hull's active-drone limit comes from the pilot's skills; set it by hand here.
    struct Case {
        const char* name;
        double maxActiveDrones;
        int itemID;
        int expected;
    };
    // The results fit one rule: take the larger of 5 and the active drones, then lower it to the
    // release limit unless that is 0. With 3 active and limit 4, 5 becomes 4; with 7 active and
    // limit 0, 7 stays. An item that is no drone has no release limit to apply.
    const Case cases[] = {
        {"3 active drones, release limit 0: at least 5", 3, kHeavyDrone, 5},
        {"3 active drones, release limit 4", 3, kDrone, 4},
        {"7 active drones, release limit 4", 7, kDrone, 4},
        {"7 active drones, release limit 0", 7, kHeavyDrone, 7},
        {"not a drone", 7, kAutoCannon, 7},
    };
    auto f = fit(newFit(kFrigate));
    ASSERT_TRUE(f && f->ship());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the value of the one before, so a single fit serves them all and
        // their order does not matter.
        f->ship()->itemModifiedAttributes()->force("maxActiveDrones", c.maxActiveDrones);
        EXPECT_EQ(droneStackLimit(*f, c.itemID), c.expected);
    }
}

// ---------------------------------------------------------------- similar modules and fighters

TEST_F(ItemRecords, SimilarModulesShareItemOrGroupMarketGroupAndEffects) {
    // The expected numbers below are indexes into this list, so adding or moving an entry changes
    // them.
    std::vector<std::shared_ptr<morvast::Module>> mods{
        module(kAutoCannon),      module(kScatterCannon), morvast::Module::buildEmpty(FittingSlot::HIGH),
        module(kAutoCannonII),    module(kShieldBooster), module(kAutoCannon)};
    // The main module's own position is part of the result. Position 3 holds another item, alike
    // by group, market group and effects; position 5 is the same item again.
    EXPECT_EQ(getSimilarModPositions(mods, *mods[0]), (std::vector<int>{0, 3, 5}));
    // One effect more makes the scatter cannon alike only to itself.
    EXPECT_EQ(getSimilarModPositions(mods, *mods[1]), (std::vector<int>{1}));
    // The main module need not be in the sequence.
    auto outside = module(kShieldBooster);
    EXPECT_EQ(getSimilarModPositions(mods, *outside), (std::vector<int>{4}));
    // An empty main module matches nothing but never the empty slots.
    EXPECT_EQ(getSimilarModPositions(mods, *mods[2]), (std::vector<int>{}));
}

TEST_F(ItemRecords, SimilarFightersShareItemOrGroupAndAbilities) {
    std::vector<std::shared_ptr<morvast::Fighter>> squadrons{
        fighter(kLightFighter), fighter(kLightFighterII), fighter(kLightFighterPrototype),
        fighter(kSupportFighter), fighter(kLightFighter)};
    // Returns the squadrons themselves and not their positions. The comparison is by pointer, so
    // the entries must be the same objects in list order.
    auto similar = getSimilarFighters(squadrons, *squadrons[0]);
    EXPECT_EQ(similar, (std::vector<std::shared_ptr<morvast::Fighter>>{squadrons[0], squadrons[1], squadrons[4]}));
    similar = getSimilarFighters(squadrons, *squadrons[2]);
    // The prototype is alike only to itself, which matches its absence from the result for the
    // first squadron.
    EXPECT_EQ(similar, (std::vector<std::shared_ptr<morvast::Fighter>>{squadrons[2]}));
}

// ---------------------------------------------------------------- restore helpers

TEST_F(ItemRecords, RestoreRemovedDummiesInsertsInAscendingOrder) {
    auto f = fit(newFit(kFrigate));
    // Taken before the call, so the check counts the added rows without assuming how many a new
    // fit has.
    const auto before = f->modules.size();
    // Given in descending order on purpose of the check: position 3 has to be filled before 5.
    // Done the other way round, the later insertion at 3 would push the low slot from 5 to 6.
    restoreRemovedDummies(*f, {{5, FittingSlot::LOW}, {3, FittingSlot::MED}});
    ASSERT_EQ(f->modules.size(), before + 2);
    EXPECT_TRUE(f->modules[3]->isEmpty());
    EXPECT_EQ(f->modules[3]->slot(), FittingSlot::MED);
    EXPECT_EQ(f->modules[5]->slot(), FittingSlot::LOW);
    // Rows behind an insertion move back, so their stored positions must be renumbered to match
    // their indexes again.
    for (std::size_t i = 0; i < f->modules.size(); ++i) EXPECT_EQ(f->modules[i]->position(), static_cast<int>(i));
}

}  // namespace
}  // namespace altrix::fitCommands
