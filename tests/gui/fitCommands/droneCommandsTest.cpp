// The fit's own drone stacks through the interface commands: adds that merge or start a
// stack, amounts, removals, clones, splits, merges, launches, variations and pasted lists;
// each undone to the saved rows of before and redone. Projected stacks at the calculation level.

#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/doUndoRedo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using Change = test::RecordingUiBridge::FitChange;

// Item, amount and launched amount of a stack.
struct Stack {
    // The launched drones are part of the amount: {kDrone, 5, 2} has two launched and three in the
    // bay.
    int itemID, amount, active;
    bool operator==(const Stack&) const = default;
};
// GoogleTest finds this by argument lookup and uses it in failure messages, so a stack reads as
// {9301 5/2} instead of raw bytes.
void PrintTo(const Stack& s, std::ostream* out) { *out << "{" << s.itemID << " " << s.amount << "/" << s.active << "}"; }

class DroneCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, as newFit needs the services and the saved data it
        // prepares.
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }

    // Goes through the processor of whichever fit fitID names at the moment, so the command is
    // kept and can be undone.
    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // Puts stacks in the bay as they are given (no merging).
    void arrange(const std::vector<Stack>& stacks) {
        for (const auto& s : stacks) {
            DroneInfo info;
            info.itemID = s.itemID;
            info.amount = s.amount;
            info.amountActive = s.active;
            // Run directly and not through the processor, so the arranged stacks leave no entries
            // in the undo history that the tests look at.
            ASSERT_TRUE(CalcAddLocalDroneCommand(fitID, info, true).Do());
        }
        // The rows must be saved before a test takes its picture of the saved data, or the undo
        // would be compared with an incomplete state.
        morvast::db::commit();
    }
    // Keeps the order of the fit's list, because the commands address a stack by its position
    // there.
    std::vector<Stack> stacks() {
        std::vector<Stack> out;
        for (const auto& d : fit(fitID)->drones) out.push_back({d->itemID(), d->amount, d->amountActive});
        return out;
    }
    // The returned view reads fitID when it is called, not when it is made, so it follows a test
    // that switches to a new fit.
    test::ObjectsView objects() {
        return [this] {
            std::vector<std::string> out;
            for (const auto& d : fit(fitID)->drones) out.push_back(describeRecord(*fromDrone(d.get())));
            return out;
        };
    }

    int fitID = 0;
};

// The frigate's bandwidth releases at most 4 of the fixture drone at once: a stack holds 4.
TEST_F(DroneCommands, EachCommandDoesUndoesAndRedoes) {
    // The add cases rest on this limit: 2 + 2 fills a stack to exactly 4 and merges, while 2 + 4
    // would make 6 and starts a new stack.
    ASSERT_EQ(droneStackLimit(*fit(fitID), kDrone), 4);
    struct Case {
        const char* name;
        std::vector<Stack> before;
        // A factory and not a finished command, because fitID changes for each case and the
        // command must be built for the new fit.
        std::function<std::unique_ptr<Command>()> command;
        std::vector<Stack> after;
    };
    // Growing a stack launches the added drones when some are out already: 5 with 2 launched has 3
    // in the bay, so 8 means 5 launched. A variation takes positions 2 and then 0, removing each
    // stack and appending its replacement, which is why the stack of 3 ends up before the stack of
    // 2.
    const std::vector<Case> cases = {
        {"an add merges into a bay stack with room", {{kDrone, 2, 0}},
         [&] { return std::make_unique<GuiAddLocalDroneCommand>(fitID, kDrone, 2); }, {{kDrone, 4, 0}}},
        {"an add that overfills the stack starts one", {{kDrone, 2, 0}},
         [&] { return std::make_unique<GuiAddLocalDroneCommand>(fitID, kDrone, 4); }, {{kDrone, 2, 0}, {kDrone, 4, 0}}},
        {"an add never merges into launched drones", {{kDrone, 1, 1}, {kDrone, 1, 0}},
         [&] { return std::make_unique<GuiAddLocalDroneCommand>(fitID, kDrone, 1); }, {{kDrone, 1, 1}, {kDrone, 2, 0}}},
        {"removing one drone of a launched stack", {{kDrone, 3, 3}},
         [&] { return std::make_unique<GuiRemoveLocalDronesCommand>(fitID, std::vector<int>{0}, 1); }, {{kDrone, 2, 2}}},
        {"removing whole stacks", {{kDrone, 3, 0}, {kHeavyDrone, 1, 0}, {kDrone, 2, 0}},
         [&] { return std::make_unique<GuiRemoveLocalDronesCommand>(fitID, std::vector<int>{0, 2}, kAllDrones); },
         {{kHeavyDrone, 1, 0}}},
        {"more drones keep the bay count", {{kDrone, 5, 2}},
         [&] { return std::make_unique<GuiChangeLocalDroneAmountCommand>(fitID, 0, 8); }, {{kDrone, 8, 5}}},
        {"fewer drones launched", {{kDrone, 5, 5}},
         [&] { return std::make_unique<GuiChangeLocalDroneAmountCommand>(fitID, 0, 3); }, {{kDrone, 3, 3}}},
        {"amount 0 takes the stack away", {{kDrone, 5, 0}, {kHeavyDrone, 1, 0}},
         [&] { return std::make_unique<GuiChangeLocalDroneAmountCommand>(fitID, 0, 0); }, {{kHeavyDrone, 1, 0}}},
        {"a clone is a stack of its own", {{kDrone, 2, 1}},
         [&] { return std::make_unique<GuiCloneLocalDroneCommand>(fitID, 0); }, {{kDrone, 2, 1}, {kDrone, 2, 1}}},
        {"a split of a launched stack", {{kDrone, 5, 5}},
         [&] { return std::make_unique<GuiSplitLocalDroneStackCommand>(fitID, 0, 2); }, {{kDrone, 3, 3}, {kDrone, 2, 2}}},
        {"a merge into a launched stack", {{kDrone, 2, 0}, {kDrone, 3, 3}},
         [&] { return std::make_unique<GuiMergeLocalDroneStacksCommand>(fitID, 0, 1); }, {{kDrone, 5, 5}}},
        {"a launch of the bay stacks, a half-launched one left", {{kDrone, 2, 0}, {kDrone, 3, 1}, {kHeavyDrone, 1, 0}},
         [&] { return std::make_unique<GuiToggleLocalDroneStatesCommand>(fitID, 0, std::vector<int>{1, 2}); },
         {{kDrone, 2, 2}, {kDrone, 3, 1}, {kHeavyDrone, 1, 1}}},
        {"a recall follows a launched main stack", {{kDrone, 2, 1}, {kHeavyDrone, 1, 1}},
         [&] { return std::make_unique<GuiToggleLocalDroneStatesCommand>(fitID, 0, std::vector<int>{1}); },
         {{kDrone, 2, 0}, {kHeavyDrone, 1, 0}}},
        {"a variation replaces stacks from the highest down", {{kDrone, 2, 1}, {kHeavyDrone, 1, 0}, {kDrone, 3, 0}},
         [&] { return std::make_unique<GuiChangeLocalDroneMetasCommand>(fitID, std::vector<int>{0, 2}, kHeavyDrone); },
         {{kHeavyDrone, 1, 0}, {kHeavyDrone, 3, 0}, {kHeavyDrone, 2, 1}}},
        {"a pasted list adds stacks of their own", {{kDrone, 1, 0}},
         [&] {
             // The single drone already in the bay has room for two more under the limit of 4, yet
             // the pasted ones must not merge into it.
             return std::make_unique<GuiImportLocalDronesCommand>(fitID, std::vector<ImportedItem>{{kDrone, 2, {}}, {kHeavyDrone, 1, {}}});
         },
         {{kDrone, 1, 0}, {kDrone, 2, 0}, {kHeavyDrone, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fitID = newFit(kFrigate);
        arrange(c.before);
        // Arranging the stacks may have recorded events too; only those of the round trip are to
        // be counted.
        bridge->changes.clear();
        test::expectDoUndoRedo(fitID, c.command(), objects(), [&] { EXPECT_EQ(stacks(), c.after); });
        // One event each for the do, the undo and the redo, and each names this fit alone.
        EXPECT_EQ(bridge->changes, (std::vector<Change>(3, Change{{fitID}, {}, {}})));
    }
}

TEST_F(DroneCommands, CommandsThatCannotApplyChangeNothing) {
    // One fit serves all the cases, since a refused command must leave it as it was. Position 0
    // holds five drones, position 1 one heavy drone, and position 7 does not exist.
    arrange({{kDrone, 5, 0}, {kHeavyDrone, 1, 0}});
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    const std::vector<Case> cases = {
        {"splitting off the whole stack", [&] { return std::make_unique<GuiSplitLocalDroneStackCommand>(fitID, 0, 5); }},
        {"merging a stack onto itself", [&] { return std::make_unique<GuiMergeLocalDroneStacksCommand>(fitID, 0, 0); }},
        {"merging stacks of different items", [&] { return std::make_unique<GuiMergeLocalDroneStacksCommand>(fitID, 0, 1); }},
        {"the amount a stack has", [&] { return std::make_unique<GuiChangeLocalDroneAmountCommand>(fitID, 0, 5); }},
        {"a variation to the item itself", [&] { return std::make_unique<GuiChangeLocalDroneMetasCommand>(fitID, std::vector<int>{0}, kDrone); }},
        {"cloning a stack that is not there", [&] { return std::make_unique<GuiCloneLocalDroneCommand>(fitID, 7); }},
        {"reverting a plain stack", [&] { return std::make_unique<GuiRevertMutatedLocalDroneCommand>(fitID, 0); }},
        {"an item that is no drone", [&] { return std::make_unique<GuiAddLocalDroneCommand>(fitID, kEmpS, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also checks that the refused command is not kept in the history, besides the rows and
        // the objects.
        test::expectRefused(fitID, c.command(), objects());
    }
}

// A hull without a drone bay (the test carrier) keeps drones in its cargo: an add and a pasted
// list put them there, say so, and their undo takes them out again (a pasted mutated drone is
// tried with the mutable drone, in droneMutationCommandsTest.cpp). With a bay nothing is said.
TEST_F(DroneCommands, OnAHullWithoutADroneBayTheDronesGoIntoTheCargoAndThatIsTold) {
    // A second fit beside the frigate of the set-up, which is used at the end to show the case
    // with a bay.
    const int carrier = newFit(kCarrier);
    const auto cargoOf = [&] {
        std::vector<std::pair<int, std::int64_t>> out;
        for (const auto& c : fit(carrier)->cargo) out.emplace_back(c->itemID(), c->amount);
        return out;
    };
    const test::ObjectsView cargoView = [&] {
        std::vector<std::string> out;
        for (const auto& [id, amount] : cargoOf()) out.push_back(std::to_string(id) + " x" + std::to_string(amount));
        // Drones in the fit's own list are part of the view, so an undo or redo that put or left
        // one there would be noticed.
        for (const auto& d : fit(carrier)->drones) out.push_back("drone " + std::to_string(d->itemID()));
        return out;
    };
    const std::string told = "Test Drone: the Test Carrier has no drone bay; put in the cargo";
    struct Case {
        const char* name;
        // Typed as GuiCommand because the test reads told() from it, after the processor has taken
        // it over.
        std::function<std::unique_ptr<GuiCommand>()> command;
        std::vector<std::pair<int, std::int64_t>> cargo;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"an add", [&] { return std::make_unique<GuiAddLocalDroneCommand>(carrier, kDrone, 2); }, {{kDrone, 2}}, told},
        {"a pasted list",
         [&] {
             return std::make_unique<GuiImportLocalDronesCommand>(
                 carrier, std::vector<ImportedItem>{{kDrone, 2, {}}, {kHeavyDrone, 1, {}}});
         },
         {{kDrone, 2}, {kHeavyDrone, 1}},
         told + "\nTest Heavy Drone: the Test Carrier has no drone bay; put in the cargo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto command = c.command();
        // Taken before the move. The processor owns the command from then on and keeps it while it
        // can be undone or redone, so the pointer stays valid for the check below.
        const auto* kept = command.get();
        test::expectDoUndoRedo(carrier, std::move(command), cargoView, [&] { EXPECT_EQ(cargoOf(), c.cargo); });
        EXPECT_EQ(kept->told(), c.told);
        // The round trip ends with the command redone, so it is undone once more to give the next
        // case an empty cargo.
        getCommandProcessor(carrier).Undo();
    }
    auto inBay = std::make_unique<GuiAddLocalDroneCommand>(fitID, kDrone, 2);
    const auto* kept = inBay.get();
    ASSERT_TRUE(submit(std::move(inBay)));
    EXPECT_EQ(kept->told(), "");
    EXPECT_EQ(stacks(), (std::vector<Stack>{{kDrone, 2, 0}}));
}

// A stack made larger than the drone bay holds (the frigate's 100 m3, beside the other stacks)
// takes the size asked, and says what the bay holds; within the bay nothing is said.
TEST_F(DroneCommands, AnAmountBeyondTheDroneBayIsToldAndTaken) {
    struct Case {
        const char* name;
        std::vector<Stack> before;
        int amount;
        std::string told;
    };
    // The bay's 100 m3 hold 100 / 5 = 20 drones. A heavy drone takes 25 m3, which leaves 75 / 5 =
    // 15, so a stack of 16 is the first one too large. Exactly 20 still fits and is not mentioned.
    const std::vector<Case> cases = {
        {"a stack alone, beyond the bay", {{kDrone, 7, 0}}, 712,
         "Test Drone: the drone bay holds at most 20 of them; the stack of 712 overfills it"},
        {"beside a heavy drone's 25 m3", {{kDrone, 7, 0}, {kHeavyDrone, 1, 0}}, 16,
         "Test Drone: the drone bay holds at most 15 of them; the stack of 16 overfills it"},
        {"the whole bay, no more", {{kDrone, 7, 0}}, 20, ""},
        {"fewer drones", {{kDrone, 7, 0}}, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fitID = newFit(kFrigate);
        arrange(c.before);
        auto command = std::make_unique<GuiChangeLocalDroneAmountCommand>(fitID, 0, c.amount);
        const auto* kept = command.get();
        ASSERT_TRUE(submit(std::move(command)));
        // The size must be the one asked for, 712 included: the message informs, it does not cap
        // the amount.
        EXPECT_EQ(stacks().front().amount, c.amount);
        EXPECT_EQ(kept->told(), c.told);
    }
}

// These commands are run by calling Do directly, so no processor or undo history is involved.
TEST_F(DroneCommands, CalculationCommandsOnProjectedStacks) {
    // The fixture's drones carry no projected effect: the list refuses them.
    DroneInfo info;
    info.itemID = kDrone;
    info.amount = 2;
    CalcAddProjectedDroneCommand add(fitID, info);
    EXPECT_FALSE(add.Do());
    // The refused add must not leave a stack behind; the three checks below also depend on the
    // list being empty, as they look for a drone that is not there.
    EXPECT_TRUE(fit(fitID)->projectedDrones.empty());
    EXPECT_FALSE(CalcRemoveProjectedDroneCommand(fitID, kDrone, 1).Do()) << "none projected";
    EXPECT_FALSE(CalcChangeProjectedDroneStateCommand(fitID, kDrone, true).Do());
    EXPECT_FALSE(CalcChangeProjectedDroneAmountCommand(fitID, kDrone, 3).Do());
}

}  // namespace
}  // namespace altrix::fitCommands
