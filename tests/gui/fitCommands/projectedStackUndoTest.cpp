// Projected drone stacks and fighter squadrons through undo: a removal, an amount of 0 and a
// variation give back the range, amounts, state, abilities and the place in the projected list;
// an undo whose value is already in place succeeds, so the commands older than it stay undoable.

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fighters.h"
#include "gui/fitCommands/calc/fitLevel.h"
#include "gui/fitCommands/calc/implantsBoosters.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "gui/fitCommands/internalHistory.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/doUndoRedo.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;

// An unset range reads "none" and a range of 0 reads "0.000000", so the two never compare equal.
// The text keeps six decimals: 40000.0 becomes "40000.000000".
std::string rangeText(const std::optional<double>& range) { return range ? std::to_string(*range) : "none"; }

// Members are public because the case tables below reach them through a ProjectedStackUndo
// reference, which protected access would not allow from a test body's lambdas. The using
// declarations open the inherited fit and newFit in the same way.
class ProjectedStackUndo : public test::FitCommandsFixture {
public:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }
    using FitCommandsFixture::fit;
    using FitCommandsFixture::newFit;

    // Looked up by the current fitID at each call, so once a test assigns a new fitID, submits and
    // undos go to that fit's processor.
    CommandProcessor& processor() { return getCommandProcessor(fitID); }
    bool submit(std::unique_ptr<Command> command) { return processor().Submit(std::move(command)); }

    // Every projected stack and squadron in list order: its record and, read from the object
    // itself, its range.
    std::vector<std::string> projected() {
        // Drones come first, then fighters, each in list order, so comparing two results also
        // compares places: the same stacks in another order are unequal. The lines are plain text
        // with no pointers, so a result stays usable after a command has removed the objects it
        // describes.
        std::vector<std::string> out;
        for (const auto& d : fit(fitID)->projectedDrones)
            out.push_back(describeRecord(*fromDrone(d.get())) + " range " + rangeText(d->projectionRange));
        for (const auto& f : fit(fitID)->projectedFighters)
            out.push_back(describeRecord(*fromFighter(f.get())) + " range " + rangeText(f->projectionRange));
        return out;
    }
    // Gives a function rather than a list, so that the caller can read the fit afresh after each
    // step. It captures the fixture and uses the fitID of the moment it is called.
    test::ObjectsView objects() {
        return [this] { return projected(); };
    }

    // Two stacks (the first of 3 with 1 launched) and two squadrons (the first of 4, its web
    // ability off).
    void arrange() {
        // Everything but the launched count goes through submit, so the seven steps lie in the
        // fit's history and undoing them all must leave the projected list empty.
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedDroneCommand>(fitID, kWebDrone)));
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedDroneCommand>(fitID, kHeavyWebDrone)));
        // Drone stacks are named by item type, while the fighter commands below name a squadron by
        // its position in the list, here 0.
        ASSERT_TRUE(submit(std::make_unique<GuiChangeProjectedDroneAmountCommand>(fitID, kWebDrone, 3)));
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFighterCommand>(fitID, kWebFighter)));
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFighterCommand>(fitID, kWebFighterII)));
        ASSERT_TRUE(submit(std::make_unique<GuiChangeProjectedFighterAmountCommand>(fitID, 0, 4)));
        ASSERT_TRUE(submit(std::make_unique<GuiToggleProjectedFighterAbilityStateCommand>(fitID, 0, std::vector<int>{0},
                                                                                          kWebAbility)));
        auto f = fit(fitID);
        ASSERT_EQ(f->projectedDrones.size(), 2u);
        ASSERT_EQ(f->projectedFighters.size(), 2u);
        // Written straight into the object, so the history has no step for it. One launched out of
        // 3 lets a later check tell a kept count from one reset to 0 or raised to the full amount.
        f->projectedDrones[0]->amountActive = 1;
        morvast::db::commit();
    }
    // The first stack and the first squadron brought to the range.
    void rangeFirsts(std::optional<double> range) {
        auto f = fit(fitID);
        // The selection holds raw pointers to the objects now in the lists, so it is built anew
        // for each call. The stack and the squadron go into one command, which is why a single
        // Undo takes both ranges back.
        std::vector<std::any> firsts{f->projectedDrones[0].get(), f->projectedFighters[0].get()};
        ASSERT_TRUE(submit(std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(fitID, firsts, range)));
    }

    // SetUp makes a first fit; the first test replaces the number for each case, and the helpers
    // above follow it.
    int fitID = 0;
    // This and the three fields below are filled by the last test after its fit is arranged. Its
    // case functions read them only when called, so the table can be built before they have
    // values.
    std::string startName;
    morvast::ImplantLocation startSource{};
    bool startFighterActive = false;
    std::optional<double> startSecurity;
};

// Each command takes the first stack or squadron away or replaces it; its undo must give back
// the very list there was (range, amounts, state, abilities and order), its redo the list after
// it; the range change before it must then undo too, and so must everything down to the start.
TEST_F(ProjectedStackUndo, RemovalAmountOfNothingAndVariationGiveBackRangeAndPlace) {
    // The command is built by a function, not stored ready made, because the selections need
    // pointers into a fit that exists only once the case has been arranged. An empty checkDone
    // means that the case has no check of its own after the do.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>(ProjectedStackUndo&)> command;
        std::function<void(ProjectedStackUndo&)> checkDone;
    };
    const std::vector<Case> cases = {
        {"stack removed", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             std::vector<std::any> sel{t.fit(t.fitID)->projectedDrones[0].get()};
             return std::make_unique<GuiRemoveProjectedItemsCommand>(t.fitID, sel, kAllDrones);
         }, {}},
        {"stack set to 0", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             // The stack is named by its item type; the 0 is the new amount.
             return std::make_unique<GuiChangeProjectedDroneAmountCommand>(t.fitID, kWebDrone, 0);
         }, {}},
        {"stack to its variation", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             return std::make_unique<GuiChangeProjectedDroneMetasCommand>(t.fitID, std::vector<int>{kWebDrone}, kWebDroneII);
         }, [](ProjectedStackUndo& t) {
             // The new stack goes to the end and keeps the amounts and the range.
             auto f = t.fit(t.fitID);
             // The count stays at 2: the web stack leaves place 0, the heavy one moves up from 1
             // to 0, and the new stack takes place 1.
             ASSERT_EQ(f->projectedDrones.size(), 2u);
             const auto& replaced = *f->projectedDrones[1];
             EXPECT_EQ(replaced.itemID(), kWebDroneII);
             EXPECT_EQ(replaced.amount, 3);
             EXPECT_EQ(replaced.amountActive, 1);
             EXPECT_EQ(replaced.projectionRange, std::optional<double>(40000.0));
         }},
        {"squadron removed", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             std::vector<std::any> sel{t.fit(t.fitID)->projectedFighters[0].get()};
             return std::make_unique<GuiRemoveProjectedItemsCommand>(t.fitID, sel, kAllDrones);
         }, {}},
        {"squadron set to 0", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             // The first 0 is the squadron's position, the second its new amount.
             return std::make_unique<GuiChangeProjectedFighterAmountCommand>(t.fitID, 0, 0);
         }, {}},
        {"squadron to its variation", [](ProjectedStackUndo& t) -> std::unique_ptr<Command> {
             return std::make_unique<GuiChangeProjectedFighterMetasCommand>(t.fitID, std::vector<int>{0}, kWebFighterII);
         }, [](ProjectedStackUndo& t) {
             // The new squadron goes to the end and keeps the size, abilities and range.
             auto f = t.fit(t.fitID);
             ASSERT_EQ(f->projectedFighters.size(), 2u);
             const auto& replaced = *f->projectedFighters[1];
             // The other squadron is a kWebFighterII too, so the item alone does not tell which
             // one stands here. The range does: only the first squadron was brought to 40000.
             EXPECT_EQ(replaced.itemID(), kWebFighterII);
             EXPECT_EQ(replaced.amount(), 4);
             EXPECT_EQ(replaced.projectionRange, std::optional<double>(40000.0));
             // arrange toggled this ability off on the old squadron, so a replacement that did not
             // carry the abilities over would show here.
             for (const auto& ability : replaced.abilities()) {
                 if (ability.effectID == kWebAbility) {
                     EXPECT_FALSE(ability.active);
                 }
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fit for each case starts without projected items, so position 0 is the stack or
        // squadron that arrange adds first, whatever the case before left behind.
        fitID = newFit(kFrigate);
        arrange();
        // A failed ASSERT inside a helper only leaves the helper, so the test has to stop itself
        // here. Otherwise the code below would index lists that may be empty.
        if (HasFatalFailure()) return;
        // Two snapshots are needed: this one from before the range change, and atRange from after
        // it, which is what the undo of the case's command must give back.
        const auto start = projected();
        rangeFirsts(40000.0);
        if (HasFatalFailure()) return;
        const auto atRange = projected();
        // An empty checkDone is passed on as an empty function. Wrapped in the lambda it would
        // look callable, and calling it would throw std::bad_function_call.
        test::expectDoUndoRedo(fitID, c.command(*this), objects(), c.checkDone ? [&] { c.checkDone(*this); }
                                                                               : std::function<void()>{});
        if (HasFatalFailure()) return;
        // The helper ends with the command done, so this takes it back once more, now followed by
        // the older steps.
        ASSERT_TRUE(processor().Undo()) << "the command again";
        EXPECT_EQ(projected(), atRange);
        // One undo covers the range of both the stack and the squadron, as they were changed by
        // one command.
        ASSERT_TRUE(processor().Undo()) << "the range change";
        EXPECT_EQ(projected(), start);
        while (processor().doneCount() > 0) ASSERT_TRUE(processor().Undo());
        // The stacks and squadrons were themselves added by commands, so with no step left done
        // none of them may remain.
        EXPECT_TRUE(projected().empty());
    }
}

// Two stacks, Warrior then Berserker: the Warrior taken away and put back stands first again.
TEST_F(ProjectedStackUndo, AStackPutBackStandsAtItsOldPlace) {
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedDroneCommand>(fitID, kWebDrone)));
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedDroneCommand>(fitID, kWebDroneII)));
    std::vector<std::any> first{fit(fitID)->projectedDrones[0].get()};
    test::expectDoUndoRedo(fitID, std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, first, kAllDrones), objects());
    ASSERT_TRUE(processor().Undo());
    ASSERT_EQ(fit(fitID)->projectedDrones.size(), 2u);
    // Items are checked by place: a stack put back at the end would give kWebDroneII first and
    // kWebDrone second.
    EXPECT_EQ(fit(fitID)->projectedDrones[0]->itemID(), kWebDrone);
    EXPECT_EQ(fit(fitID)->projectedDrones[1]->itemID(), kWebDroneII);
}

// A change of its own to the value already there is refused and not kept; a change whose undo
// finds its value already in place (put there by something else) is undone all the same.
TEST_F(ProjectedStackUndo, AnUndoThatFindsItsValueInPlaceSucceeds) {
    // Each case describes one value: how to change it by command, how to set it back by hand and
    // how to read it as text, so that one loop can serve ranges, counts, names and flags alike.
    // Commands are shared pointers because they are handed to InternalCommandHistory.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Command>(ProjectedStackUndo&, bool again)> command;  // again: the value in place
        std::function<void(ProjectedStackUndo&)> putBack;  // sets the value the undo restores, by hand
        std::function<std::string(ProjectedStackUndo&)> value;
    };
    const std::vector<Case> cases = {
        {"stack range",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // A newly added stack has no range, so asking for none repeats the value in place and
             // 40000 changes it.
             return std::make_shared<CalcChangeProjectedDroneProjectionRangeCommand>(
                 t.fitID, kWebDrone, again ? std::nullopt : std::optional<double>(40000.0));
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->projectedDrones[0]->projectionRange.reset(); },
         [](ProjectedStackUndo& t) { return rangeText(t.fit(t.fitID)->projectedDrones[0]->projectionRange); }},
        {"stack state",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // Here the flag doubles as the state asked for: true matches the one launched drone
             // of a newly added stack, false takes the count away from 1.
             return std::make_shared<CalcChangeProjectedDroneStateCommand>(t.fitID, kWebDrone, again);
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->projectedDrones[0]->amountActive = 1; },
         [](ProjectedStackUndo& t) { return std::to_string(t.fit(t.fitID)->projectedDrones[0]->amountActive); }},
        {"squadron range",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             return std::make_shared<CalcChangeProjectedFighterProjectionRangeCommand>(
                 t.fitID, 0, again ? std::nullopt : std::optional<double>(40000.0));
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->projectedFighters[0]->projectionRange.reset(); },
         [](ProjectedStackUndo& t) { return rangeText(t.fit(t.fitID)->projectedFighters[0]->projectionRange); }},
        {"squadron state",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // Asks for the recorded state or its opposite, so the case holds whichever state a
             // new squadron starts in.
             return std::make_shared<CalcChangeProjectedFighterStateCommand>(
                 t.fitID, 0, again ? t.startFighterActive : !t.startFighterActive);
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->projectedFighters[0]->active = t.startFighterActive; },
         [](ProjectedStackUndo& t) { return std::to_string(t.fit(t.fitID)->projectedFighters[0]->active); }},
        {"cargo amount",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // 100 is the amount the test loads below; 7 is simply different from it.
             return std::make_shared<CalcChangeCargoAmountCommand>(t.fitID, CargoInfo{kEmpS, again ? 100 : 7});
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->cargo[0]->amount = 100; },
         [](ProjectedStackUndo& t) { return std::to_string(t.fit(t.fitID)->cargo[0]->amount); }},
        {"fit name",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             return std::make_shared<CalcFitRenameCommand>(t.fitID, again ? t.startName : "Renamed");
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->name = t.startName; },
         [](ProjectedStackUndo& t) { return t.fit(t.fitID)->name; }},
        {"pilot security",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // rangeText serves here as well, since this is also an optional number that may be
             // unset.
             return std::make_shared<CalcChangeFitPilotSecurityCommand>(t.fitID, again ? t.startSecurity
                                                                                       : std::optional<double>(-5.0));
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->pilotSecurity = t.startSecurity; },
         [](ProjectedStackUndo& t) { return rangeText(t.fit(t.fitID)->pilotSecurity); }},
        {"implant source",
         [](ProjectedStackUndo& t, bool again) -> std::shared_ptr<Command> {
             // Picks whichever of FIT and CHARACTER the fit does not start with, so that the
             // command makes a real change.
             return std::make_shared<CalcChangeImplantLocationCommand>(
                 t.fitID, again ? t.startSource : (t.startSource == morvast::ImplantLocation::FIT
                                                       ? morvast::ImplantLocation::CHARACTER
                                                       : morvast::ImplantLocation::FIT));
         },
         [](ProjectedStackUndo& t) { t.fit(t.fitID)->setImplantSource(t.startSource); },
         [](ProjectedStackUndo& t) { return std::to_string(morvast::toInt(t.fit(t.fitID)->implantSource())); }},
    };
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedDroneCommand>(fitID, kWebDrone)));
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFighterCommand>(fitID, kWebFighter)));
    // Run directly rather than through the processor: the cargo is only groundwork, and the cases
    // below use a history of their own.
    ASSERT_TRUE(CalcAddCargoCommand(fitID, CargoInfo{kEmpS, 100}).Do());
    // The starting values are read after the additions, because the squadron must exist, and
    // before the first case changes anything.
    startName = fit(fitID)->name;
    startSource = fit(fitID)->implantSource();
    startFighterActive = fit(fitID)->projectedFighters[0]->active;
    startSecurity = fit(fitID)->pilotSecurity;
    // The cases share one fit, so each has to end with its value as it found it; the last check of
    // the loop makes sure of that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.value(*this);
        EXPECT_FALSE(c.command(*this, true)->Do()) << "a change to the value there is refused";
        EXPECT_EQ(c.value(*this), before);
        // A history for each case, so undoAll has exactly one command to take back.
        InternalCommandHistory history;
        ASSERT_TRUE(history.submit(c.command(*this, false)));
        // Without a real change here, the undo below would find its value in place even without
        // putBack, and the case would prove nothing.
        EXPECT_NE(c.value(*this), before);
        c.putBack(*this);
        // For cargo the amount goes from 100 to 7 by command and back to 100 by hand; the undo
        // then has nothing left to change and must still report success.
        EXPECT_TRUE(history.undoAll()) << "undo with the value in place";
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(c.value(*this), before);
    }
}

}  // namespace
}  // namespace altrix::fitCommands
