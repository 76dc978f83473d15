// The mutation commands on a fit's own mutated module and drone stack: requested values set
// through the mutators (kept within the mutaplasmid's range), undo and redo, the values a live
// editor started from, and the refusals.

#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/calc/mutations.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"
#include "tests/gui/fitCommands/mutatedModules.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

// A fresh saved-data file and services over one of the fixture game databases.
class MutationFixture : public test::ServiceTest<service::Market, service::Fit> {
protected:
    // The argument is a bare file name; the fixtures directory and its gamedata folder are put in
    // front of it here, so a derived fixture picks its game database by name alone.
    explicit MutationFixture(const char* gameData)
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / gameData,
                      "altrix-mutation-commands") {}

    // Derived fixtures call this before anything else in their own SetUp, since they go on to
    // create a fit and need the effects registered and the services up by then.
    void SetUp() override {
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
    }

    // The fit is looked up by identifier on every call. The identifier stays 0 until a derived
    // SetUp stores the result of newFit, so neither this nor the helpers built on it may be used
    // before that.
    std::shared_ptr<morvast::Fit> fit() { return service::Fit::getInstance().getFit(fitID); }
    // Every mutator's value by attribute identifier.
    static Mutation values(const morvast::MutatedMixin& item) {
        // The numbers are copied into a mapping of their own, so a snapshot taken before a command
        // keeps its values while the mutators move on. An item without mutators gives an empty
        // mapping.
        Mutation out;
        for (const auto& [attrID, mutator] : item.mutators()) out[attrID] = mutator->value();
        return out;
    }

    test::ScopedRecordingUiBridge bridge;
    int fitID = 0;
};

// ---------------------------------------------------------------- modules

constexpr int kSignatureRadiusAdd = 983;

// Sets up a fit with one mutated extender, one plain extender and at least one empty slot, so that
// each kind of target has a known position. The tests compare against the snapshot taken at the
// end of SetUp.
class ModuleMutation : public MutationFixture {
protected:
    ModuleMutation() : MutationFixture("mutatedModules.json") {}

    void SetUp() override {
        MutationFixture::SetUp();
        fitID = service::Fit::getInstance().newFit(mutatedModules::kCruiser);
        // Only two of the three mutable attributes are given, both inside their ranges: 1100 lies
        // in 800 to 1200 and 22 in 18 to 26. The third, signatureRadiusAdd, still gets a mutator,
        // which the size check below relies on.
        ModuleInfo mutated;
        mutated.itemID = mutatedModules::kMutatedExtender;
        mutated.baseItemID = mutatedModules::kExtender;
        mutated.mutaplasmidID = mutatedModules::kMutaplasmid;
        mutated.mutations = {{kCapacityBonus, 1100.0}, {kCpu, 22.0}};
        ASSERT_TRUE(CalcAddLocalModuleCommand(fitID, mutated).Do());
        ModuleInfo plain;
        plain.itemID = mutatedModules::kExtender;
        ASSERT_TRUE(CalcAddLocalModuleCommand(fitID, plain).Do());
        const auto& mods = fit()->modules;
        // Positions are searched for instead of assumed, so the fixture does not depend on how the
        // racks are laid out. Emptiness is tested first, as only a filled slot can be asked
        // whether it is mutated. With several empty slots the last one is kept.
        for (std::size_t i = 0; i < mods.size(); ++i) {
            if (mods[i]->isEmpty())
                emptyPosition = static_cast<int>(i);
            else
                (mods[i]->isMutated() ? mutatedPosition : plainPosition) = static_cast<int>(i);
        }
        // A position still at -1 was not found. Stopping here matters because module() casts the
        // position to an unsigned index, which would turn -1 into a huge one; a fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_GE(mutatedPosition, 0);
        ASSERT_GE(plainPosition, 0);
        ASSERT_GE(emptyPosition, 0);
        original = values(module(mutatedPosition));
        ASSERT_EQ(original.size(), 3u) << "capacityBonus, cpu and signatureRadiusAdd are mutated";
    }

    // No range check is made, so only positions found by SetUp belong here. The out-of-range case
    // in Refusals hands its position to the command and never to this helper.
    morvast::Module& module(int position) { return *fit()->modules[static_cast<std::size_t>(position)]; }
    Mutation current() { return values(module(mutatedPosition)); }

    int mutatedPosition = -1, plainPosition = -1, emptyPosition = -1;
    Mutation original;
};

TEST_F(ModuleMutation, SetsTheRequestedValuesWithinRangeAndUndoRestoresThem) {
    // One value inside its range and one beyond it go into the same request: 1150 fits within 800
    // to 1200 and is taken as it is, while cpu 100 lies above the top of its range. The third
    // attribute is left out on purpose.
    CalcChangeLocalModuleMutationCommand command(fitID, mutatedPosition, {{kCapacityBonus, 1150.0}, {kCpu, 100.0}});
    ASSERT_TRUE(command.Do());

    Mutation expected = original;
    expected[kCapacityBonus] = 1150.0;
    expected[kCpu] = 26.0;  // clamped to 20 x 1.3
    EXPECT_EQ(current(), expected) << "attributes left out of the request keep their values";
    // Reads the attribute from the module instead of from the mutator, so a value that was stored
    // but never reached the module's attributes would fail here.
    EXPECT_DOUBLE_EQ(module(mutatedPosition).getModifiedItemAttr("capacityBonus"), 1150.0);
    // The saved mapping holds all three mutated attributes, not just the two requested, and has
    // the values from before the change.
    EXPECT_EQ(command.savedMutation(), original);

    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
    EXPECT_DOUBLE_EQ(module(mutatedPosition).getModifiedItemAttr("capacityBonus"), 1100.0);

    // Done again (a redo), it keeps the values it first read, so a second undo still restores them.
    ASSERT_TRUE(command.Do());
    EXPECT_EQ(current(), expected);
    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
}

// The mutated-item window's live edit: the value is set (within the mutaplasmid's range) and the
// value now held comes back; the fit is not recalculated.
TEST_F(ModuleMutation, LiveEditOfAMutatedValueKeepsItInRange) {
    auto& service = service::Fit::getInstance();
    // The lookup gives a null pointer for an attribute without a mutator, so it is checked before
    // being dereferenced below.
    auto* cpu = module(mutatedPosition).mutator(kCpu);
    ASSERT_TRUE(cpu);
    // The flag is only compared with itself after the edits; whether the fit happens to be
    // calculated at this point does not matter to the test.
    const bool calculated = fit()->calculated();
    EXPECT_DOUBLE_EQ(service.changeMutatedValuePrelim(*cpu, 100.0), 26.0);  // clamped to 20 x 1.3
    EXPECT_DOUBLE_EQ(service.changeMutatedValuePrelim(*cpu, 21.5), 21.5);
    // Sending the value already held is no error: the call returns the held value again, not a
    // sign of failure.
    EXPECT_DOUBLE_EQ(service.changeMutatedValuePrelim(*cpu, 21.5), 21.5);
    EXPECT_DOUBLE_EQ(current().at(kCpu), 21.5);
    EXPECT_EQ(fit()->calculated(), calculated);
}

TEST_F(ModuleMutation, Refusals) {
    struct Case {
        const char* name;
        int position;
        Mutation mutation;
    };
    const std::vector<Case> cases = {
        {"a module that is not mutated", plainPosition, {{kCapacityBonus, 1150.0}}},
        {"an empty slot", emptyPosition, {{kCapacityBonus, 1150.0}}},
        {"a position past the list", 9, {{kCapacityBonus, 1150.0}}},
        {"the values it already holds", mutatedPosition, {}},  // filled in below
    };
    // Each case is taken by value because the next step may fill in its mutation, and the table
    // itself is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mutation.empty()) c.mutation = original;
        // The plain extender is recorded as well as the mutated one, since the first case aims at
        // it: a refused command must leave its target and its neighbour alone.
        const auto plainBefore = fromModule(&module(plainPosition));
        CalcChangeLocalModuleMutationCommand command(fitID, c.position, c.mutation);
        EXPECT_FALSE(command.Do());
        EXPECT_EQ(current(), original);
        EXPECT_EQ(fromModule(&module(plainPosition)), plainBefore);
    }
}

TEST_F(ModuleMutation, ValuesEditedLiveAreUndoneToTheOldMutation) {
    // The editor moved the value already; the command finds nothing left to set but succeeds.
    module(mutatedPosition).mutator(kCapacityBonus)->setValue(1180.0);
    // The snapshot has all three attributes, with capacityBonus at 1180 and the other two as SetUp
    // left them. It plays the part of the values the editor shows when it closes.
    const Mutation edited = current();
    // The fourth argument carries the values from before the live edit. By now the module holds
    // 1180, so a command that read its undo values from the module could only go back to 1180, not
    // to 1100.
    CalcChangeLocalModuleMutationCommand command(fitID, mutatedPosition, edited, original);
    ASSERT_TRUE(command.Do());
    EXPECT_EQ(current(), edited);

    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);

    // An editor that changed nothing submits equal mappings: nothing to do.
    CalcChangeLocalModuleMutationCommand unchanged(fitID, mutatedPosition, original, original);
    // Success rests on the two mappings differing, not on the module having to change: the command
    // above also asked for values already held, yet it was accepted because its old mapping was
    // different.
    EXPECT_FALSE(unchanged.Do());
}

TEST_F(ModuleMutation, UndoSucceedsWhenClampingLeftTheValueWhereItWas) {
    // Both ends of the range: a request beyond the bound the value already sits at changes nothing.
    auto& mutator = *module(mutatedPosition).mutator(kSignatureRadiusAdd);
    // The base value is negative, so the larger factor gives the lower bound: -10 x 1.2 = -12 and
    // -10 x 0.8 = -8. A request of -1000 therefore ends at -12 and one of 1000 at -8.
    for (double request : {-1000.0, 1000.0}) {
        SCOPED_TRACE(request);
        mutator.setValue(request);
        // Taken after the value was set, so it holds the bound and not the number requested.
        const Mutation atBound = current();
        CalcChangeLocalModuleMutationCommand command(fitID, mutatedPosition, {{kSignatureRadiusAdd, request}});
        // The request still differs from the held value (-1000 against -12), so the command is
        // accepted even though nothing moves once the range is applied. A request equal to the
        // held values is refused, as Refusals shows.
        ASSERT_TRUE(command.Do());
        EXPECT_EQ(current(), atBound);
        EXPECT_TRUE(command.Undo()) << "the module holds the values from before the command";
        EXPECT_EQ(current(), atBound);
    }
}

TEST_F(ModuleMutation, UnknownAttributesAreIgnored) {
    constexpr int kShieldCapacity = 263;  // not mutated by this mutaplasmid
    CalcChangeLocalModuleMutationCommand command(fitID, mutatedPosition,
                                                 {{kShieldCapacity, 5.0}, {kCapacityBonus, 900.0}});
    ASSERT_TRUE(command.Do());
    Mutation expected = original;
    expected[kCapacityBonus] = 900.0;
    EXPECT_EQ(current(), expected);
    // Asking for an attribute the mutaplasmid does not cover must not create a mutator for it. The
    // known attribute in the same request is still set, as 900 lies within 800 to 1200.
    EXPECT_EQ(module(mutatedPosition).mutator(kShieldCapacity), nullptr);
    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
}

// ---------------------------------------------------------------- drones

// tests/fixtures/gamedata/drones.json: drone cruiser 9001; mutable drone 9310 (maxVelocity 100,
// damageMultiplier 2), its mutated result 9311 and mutaplasmid 9320 (maxVelocity
// x0.8..1.2, stored slightly off and rounded, damageMultiplier x0.8..1.2).
constexpr int kDroneCruiser = 9001, kDrone = 9310, kMutatedDrone = 9311, kDroneMutaplasmid = 9320;
// Attribute identifiers: they are the keys of a Mutation and the argument of mutator(), while
// getModifiedItemAttr takes the attribute's name.
constexpr int kMaxVelocity = 37, kDamageMultiplier = 64;

// Holds a mutated stack of two drones and a plain stack of one at fixed positions, so unlike the
// module fixture it has no need to search for them.
class DroneMutation : public MutationFixture {
protected:
    DroneMutation() : MutationFixture("drones.json") {}

    void SetUp() override {
        MutationFixture::SetUp();
        fitID = service::Fit::getInstance().newFit(kDroneCruiser);
        DroneInfo mutated;
        mutated.itemID = kMutatedDrone;
        mutated.baseItemID = kDrone;
        mutated.mutaplasmidID = kDroneMutaplasmid;
        mutated.amount = 2;
        // Both values lie inside their ranges, 80 to 120 and 1.6 to 2.4, so they are expected to
        // be held as given.
        mutated.mutations = {{kMaxVelocity, 110.0}, {kDamageMultiplier, 2.1}};
        DroneInfo plain;
        plain.itemID = kDrone;
        plain.amount = 1;
        // The order of this list decides the positions: the mutated stack lands at
        // kMutatedPosition and the plain one at kPlainPosition. Swapping them would break every
        // test of this fixture.
        for (const auto& info : {mutated, plain}) {
            // Inside the loop this local hides the fixture's drone() helper, which is usable again
            // after the loop.
            auto drone = toDrone(info);
            ASSERT_TRUE(drone);
            fit()->drones.append(drone);
        }
        // A stack is one entry whatever its amount, so three drones make two entries.
        ASSERT_EQ(fit()->drones.size(), 2u);
        ASSERT_TRUE(drone(kMutatedPosition).isMutated());
        original = values(drone(kMutatedPosition));
        ASSERT_EQ(original.at(kMaxVelocity), 110.0);
    }

    morvast::Drone& drone(int position) { return *fit()->drones[static_cast<std::size_t>(position)]; }
    Mutation current() { return values(drone(kMutatedPosition)); }

    static constexpr int kMutatedPosition = 0;
    static constexpr int kPlainPosition = 1;
    Mutation original;
};

TEST_F(DroneMutation, SetsTheRequestedValuesWithinRangeAndUndoRestoresThem) {
    CalcChangeLocalDroneMutationCommand command(fitID, kMutatedPosition, {{kMaxVelocity, 500.0}});
    ASSERT_TRUE(command.Do());
    Mutation expected = original;
    // The bound is read from the mutator and then pinned to 120 on the next line, so a wrong bound
    // cannot pass just because the value agrees with it. Without the rounding, 100 x 1.20001 would
    // give 120.001.
    expected[kMaxVelocity] = drone(kMutatedPosition).mutator(kMaxVelocity)->maxValue();
    EXPECT_DOUBLE_EQ(expected[kMaxVelocity], 120.0) << "the stored factor 1.20001 counts as 1.2";
    EXPECT_EQ(current(), expected);
    EXPECT_DOUBLE_EQ(drone(kMutatedPosition).getModifiedItemAttr("maxVelocity"), expected[kMaxVelocity]);

    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
    ASSERT_TRUE(command.Do()) << "redo";
    EXPECT_EQ(current(), expected);
    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
}

TEST_F(DroneMutation, RefusesAPlainStackAMissingStackAndTheValuesItHolds) {
    // 90 would be valid for the mutated stack (80 to 120), so it is the target that causes this
    // refusal and the next one, not the value.
    EXPECT_FALSE(CalcChangeLocalDroneMutationCommand(fitID, kPlainPosition, {{kMaxVelocity, 90.0}}).Do());
    EXPECT_FALSE(CalcChangeLocalDroneMutationCommand(fitID, 5, {{kMaxVelocity, 90.0}}).Do());
    EXPECT_FALSE(CalcChangeLocalDroneMutationCommand(fitID, kMutatedPosition, original).Do());
    EXPECT_EQ(current(), original);
    // A plain stack has no mutators, so its mapping is empty; it must still be empty after a
    // command was aimed at it.
    EXPECT_TRUE(values(drone(kPlainPosition)).empty());
}

TEST_F(DroneMutation, ValuesEditedLiveAreUndoneToTheOldMutation) {
    // 2.3 lies inside 1.6 to 2.4, so the mutator holds it unchanged before the command is made.
    drone(kMutatedPosition).mutator(kDamageMultiplier)->setValue(2.3);
    const Mutation edited = current();
    CalcChangeLocalDroneMutationCommand command(fitID, kMutatedPosition, edited, original);
    ASSERT_TRUE(command.Do());
    EXPECT_EQ(current(), edited);
    ASSERT_TRUE(command.Undo());
    EXPECT_EQ(current(), original);
    // Undo must bring back the drone's calculated attribute too, not only the mutator's value.
    EXPECT_DOUBLE_EQ(drone(kMutatedPosition).getModifiedItemAttr("damageMultiplier"), 2.1);
}

}  // namespace
}  // namespace altrix::fitCommands
