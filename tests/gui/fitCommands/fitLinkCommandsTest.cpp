// Projected fits and command fits through the receiving fit's processor, and the fit-level
// commands (name, security, restrictions, rebase): do, undo to the saved rows of before, redo,
// and the refusals that change nothing.

#include "gui/fitCommands/calc/fitLinks.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/doUndoRedo.h"
#include "tests/gui/fitCommands/savedRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using Change = test::RecordingUiBridge::FitChange;

// Tests what ties a fit to others, projections and command links, and the commands on the fit as a
// whole. Interface commands go to the processor of the receiving fit, fitID, while a link is
// looked up from the source fit by the receiver's ID. objects() puts the receiver's links, name,
// restrictions and contents into text lines, to which the test with deleted fits adds the saved
// rows. Table tests give fitID a new fit for each case, and since helpers and lambdas read it when
// called, the arranging and the building of the command must come after that.
class FitLinkCommands : public test::FitCommandsFixture {
protected:
    // Only the receiver is replaced from case to case; other and third stay the sources for a
    // whole test, which is why the checks ask for the link to the current fitID.
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
        other = newFit(kFrigate);
        third = newFit(kFrigate);
    }

    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // Null when the source is not projected onto this fit, which the checks use as the sign of a
    // removed projection. Ask again after each command instead of keeping the pointer, as a
    // removal takes the link away.
    const morvast::ProjectedFit* projection(int sourceID) { return fit(sourceID)->getProjectionInfo(fitID); }
    // Same direction as projection(): the boosting fit is asked about the receiver, and null means
    // no link.
    const morvast::CommandFit* command(int boosterID) { return fit(boosterID)->getCommandInfo(fitID); }
    test::ObjectsView objects() {
        return [this] {
            std::vector<std::string> out;
            auto f = fit(fitID);
            // A line reads like "projected 12 x3 on". The test with deleted fits finds links by
            // this beginning, the word, the ID and a space, so a change of wording here has to be
            // made there too.
            for (const auto& [id, link] : f->victimOf)
                out.push_back("projected " + std::to_string(id) + " x" + std::to_string(link->amount) +
                              (link->active ? " on" : " off"));
            for (const auto& [id, link] : f->boostedOf)
                out.push_back("command " + std::to_string(id) + (link->active ? " on" : " off"));
            out.push_back("name " + f->name);
            out.push_back("restrictions " + std::to_string(f->ignoreRestrictions));
            // Empty slots keep a line of their own, so a module that comes back in another slot
            // makes the comparison fail.
            for (const auto& m : f->modules) out.push_back(m->isEmpty() ? "empty" : describeRecord(*fromModule(m.get())));
            for (const auto& d : f->drones) out.push_back(describeRecord(*fromDrone(d.get())));
            // Cargo order is not kept: a stack taken off whole comes back at the end.
            std::vector<std::string> stacks;
            for (const auto& c : f->cargo) stacks.push_back(describeRecord(*fromCargo(c.get())));
            std::sort(stacks.begin(), stacks.end());
            out.insert(out.end(), stacks.begin(), stacks.end());
            return out;
        };
    }

    int fitID = 0, other = 0, third = 0;
};

TEST_F(FitLinkCommands, ProjectedFitsDoUndoAndRedo) {
    // All three are functions, because they need the receiver that the loop makes just before it
    // runs them.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::unique_ptr<Command>()> command;
        std::function<void()> checkDone;
    };
    // Goes through the processor, so the arranged projection lies in the history below the command
    // under test.
    auto project = [&](int id, int amount) {
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{id}, amount)));
    };
    // The amounts follow from the arranging: one copy and one more give 2 for other, while third,
    // named in the same command, starts at 1. An amount of 25 is held at 20, and 0 removes the
    // link instead of storing a zero. For a fit projected onto itself, source and receiver are the
    // same fit, so it is asked about its own ID.
    const std::vector<Case> cases = {
        {"a new projection is on with one copy", [] {},
         [&] { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other}, 1); },
         [&] {
             ASSERT_TRUE(projection(other));
             EXPECT_EQ(projection(other)->amount, 1);
             EXPECT_TRUE(projection(other)->active);
         }},
        {"projecting it again adds a copy", [&] { project(other, 1); },
         [&] { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other, third}, 1); },
         [&] {
             EXPECT_EQ(projection(other)->amount, 2);
             EXPECT_EQ(projection(third)->amount, 1);
         }},
        {"a fit projected onto itself", [] {},
         [&] { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{fitID}, 1); },
         [&] { EXPECT_TRUE(projection(fitID)); }},
        {"an amount above 20 is held at 20", [&] { project(other, 1); },
         [&] { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, other, 25); },
         [&] { EXPECT_EQ(projection(other)->amount, 20); }},
        {"amount 0 takes the projection away", [&] { project(other, 3); },
         [&] { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, other, 0); },
         [&] { EXPECT_FALSE(projection(other)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new receiver has no links yet; on a shared one, the copies from an earlier case
        // would add to the amounts expected here.
        fitID = newFit(kFrigate);
        c.arrange();
        test::expectDoUndoRedo(fitID, c.command(), objects(), c.checkDone);
    }
}

// The calculation commands are run directly here, so no processor orders them: the test has to
// undo them itself, the last one first.
TEST_F(FitLinkCommands, RemovingCopiesAndUndoingKeepsAmountAndState) {
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other}, 3)));
    // Switched off before the removals, since a new projection comes in switched on: an undo that
    // simply projected the fit again would show by its state.
    CalcChangeProjectedFitStateCommand off(fitID, other, false);
    ASSERT_TRUE(off.Do());
    // 3 copies less 1 leaves 2, so the link itself stays.
    CalcRemoveProjectedFitCommand one(fitID, other, 1);
    ASSERT_TRUE(one.Do());
    EXPECT_EQ(projection(other)->amount, 2);
    CalcRemoveProjectedFitCommand all(fitID, other, CalcRemoveProjectedFitCommand::kAll);
    ASSERT_TRUE(all.Do());
    EXPECT_FALSE(projection(other));
    // The full removal has to give back the 2 copies it found, not the 3 of the beginning, and
    // leave them off.
    ASSERT_TRUE(all.Undo());
    ASSERT_TRUE(projection(other));
    EXPECT_EQ(projection(other)->amount, 2);
    EXPECT_FALSE(projection(other)->active);
    // Puts back the single copy it took, from 2 to 3.
    ASSERT_TRUE(one.Undo());
    EXPECT_EQ(projection(other)->amount, 3);
}

TEST_F(FitLinkCommands, CommandFitsDoUndoAndRedo) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::unique_ptr<Command>()> command;
        std::function<void()> checkDone;
    };
    // Links one fit by its own step in the history, switched on, which the toggle case builds on.
    auto link = [&](int id) { ASSERT_TRUE(submit(std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{id}))); };
    // Where one of two fits is linked already, the command still counts as done for the new one,
    // and its undo has to leave the older link in place. In the toggle case both links are on and
    // the main one decides, so both go off.
    const std::vector<Case> cases = {
        {"add two", [] {}, [&] { return std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{other, third}); },
         [&] {
             ASSERT_TRUE(command(other) && command(third));
             EXPECT_TRUE(command(other)->active);
         }},
        {"add one new of two", [&] { link(other); },
         [&] { return std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{other, third}); },
         [&] { EXPECT_TRUE(command(third)); }},
        {"remove", [&] { link(other); }, [&] { return std::make_unique<GuiRemoveCommandFitsCommand>(fitID, std::vector<int>{other}); },
         [&] { EXPECT_FALSE(command(other)); }},
        {"toggle with the main one on switches all off",
         [&] {
             link(other);
             link(third);
         },
         [&] { return std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, other, std::vector<int>{third}); },
         [&] {
             EXPECT_FALSE(command(other)->active);
             EXPECT_FALSE(command(third)->active);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fitID = newFit(kFrigate);
        c.arrange();
        test::expectDoUndoRedo(fitID, c.command(), objects(), c.checkDone);
    }
}

TEST_F(FitLinkCommands, LinksThatCannotApplyChangeNothing) {
    // These two links are what the cases run into: the projection is at the limit of 20, and other
    // is linked as a command fit. One receiver serves all cases, since a refusal leaves it as it
    // was.
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other}, 20)));
    ASSERT_TRUE(submit(std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{other})));
    constexpr int kMissingFit = 987654;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    // Among these, 20 copies and one more are refused and not just held at 20, as nothing would
    // change. The last case names other, which is linked, as the second fit: with an unlinked main
    // fit there is no state to follow, so even that link stays as it is.
    const std::vector<Case> cases = {
        {"a projection at 20 copies", [&] { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other}, 1); }},
        {"a projected fit that does not exist", [&] { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{kMissingFit}, 1); }},
        {"the amount it has", [&] { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, other, 20); }},
        {"the amount of a fit not projected", [&] { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, third, 2); }},
        {"a command fit linked already", [&] { return std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{other}); }},
        {"a command fit that does not exist", [&] { return std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{kMissingFit}); }},
        {"removing a fit not linked", [&] { return std::make_unique<GuiRemoveCommandFitsCommand>(fitID, std::vector<int>{third}); }},
        {"toggling fits none of which is linked", [&] { return std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, third, std::vector<int>{kMissingFit}); }},
        {"toggling with a main fit not linked", [&] { return std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, third, std::vector<int>{other}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRefused(fitID, c.command(), objects());
    }
}

TEST_F(FitLinkCommands, ProjectedSelectionsThatCannotApplyChangeNothing) {
    ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{other}, 1)));
    // Selections carry raw pointers inside std::any. This one does not keep the fit alive, so it
    // is of use only while the fit stays loaded.
    auto* projected = fit(other).get();
    // Clears what the projection above posted, so that the counts below belong to the refused
    // commands alone.
    bridge->changes.clear();
    // A right click on a projected fit proposes no state: nothing is done or posted.
    test::expectRefused(fitID,
                        std::make_unique<GuiChangeProjectedItemStatesCommand>(fitID, std::any(projected),
                                                                              std::vector<std::any>{projected}, "right"),
                        objects());
    EXPECT_TRUE(bridge->changes.empty());
    // A module without a projected effect is refused by the list; the fit still closes.
    test::expectRefused(fitID, std::make_unique<GuiAddProjectedModuleCommand>(fitID, kAutoCannon), objects());
    EXPECT_TRUE(fit(fitID)->projectedModules.empty());
    // The range a projection has already.
    test::expectRefused(fitID,
                        std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(fitID, std::vector<std::any>{projected},
                                                                                        std::nullopt),
                        objects());
    // Counted from the clearing above: the right click added none, so the two changes come from
    // the module and the range command, which post although they are refused.
    EXPECT_EQ(bridge->changes.size(), 2u);
}

// A fit linked to this one and deleted afterwards (through the fit service, as the browser
// deletes) took its links with it. Every command on such a link, and every command older than
// it, still undoes and redoes: what is left of the fit comes back exactly, nothing of the deleted
// fit, and the history never stops. Deleted with the command done or undone; the linked fit is
// the newest, and a fit made after its deletion (new or copied) never takes its place in the
// history: it is linked by no undo or redo.
TEST_F(FitLinkCommands, CommandsOnALinkToADeletedFitUndoAndRedo) {
    // The functions take the linked fit's ID because every run makes, and deletes, a linked fit of
    // its own.
    struct Case {
        const char* name;
        std::function<void(int linked)> arrange;
        std::function<std::unique_ptr<Command>(int linked)> command;
    };
    auto project = [&](int id, int amount) {
        ASSERT_TRUE(submit(std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{id}, amount)));
    };
    auto link = [&](int id) { ASSERT_TRUE(submit(std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{id}))); };
    // Takes the pointer at the moment the command is built, so this has to be called while the
    // linked fit still exists; run() deletes it only after the command is submitted.
    auto selected = [&](int id) { return std::vector<std::any>{fit(id).get()}; };
    // The cases name the doomed fit either alone or next to third, which stays. Alone, the command
    // has nothing left to act on after the deletion; beside third, its other half still has to be
    // undone and redone in full.
    const std::vector<Case> cases = {
        {"projected fit added", [](int) {},
         [&](int linked) { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{linked}, 1); }},
        {"projected fit added beside one that stays", [](int) {},
         [&](int linked) { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{linked, third}, 2); }},
        {"projected fit added once more", [&](int linked) { project(linked, 1); },
         [&](int linked) { return std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{linked}, 1); }},
        {"projected fit removed", [&](int linked) { project(linked, 2); },
         [&](int linked) {
             return std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, selected(linked), CalcRemoveProjectedFitCommand::kAll);
         }},
        {"one copy of a projected fit removed", [&](int linked) { project(linked, 3); },
         [&](int linked) { return std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, selected(linked), 1); }},
        {"projected fit amount", [&](int linked) { project(linked, 1); },
         [&](int linked) { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, linked, 4); }},
        {"projected fit amount 0", [&](int linked) { project(linked, 2); },
         [&](int linked) { return std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, linked, 0); }},
        {"projected fit state",
         [&](int linked) {
             project(linked, 1);
             project(third, 1);
         },
         [&](int linked) {
             // The linked fit comes first and is passed as the main item, so the fit whose state
             // decides for both is the one deleted later.
             std::vector<std::any> both{fit(linked).get(), fit(third).get()};
             return std::make_unique<GuiChangeProjectedItemStatesCommand>(fitID, both[0], both, "left");
         }},
        {"projected fit range",
         [&](int linked) {
             project(linked, 1);
             project(third, 1);
         },
         [&](int linked) {
             // Both projections get the same range, so after the deletion the change on third is
             // the part left to compare.
             std::vector<std::any> both{fit(linked).get(), fit(third).get()};
             return std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(fitID, both, 40000.0);
         }},
        {"command fit added", [](int) {},
         [&](int linked) { return std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{linked, third}); }},
        {"command fits toggled by the deleted one",
         [&](int linked) {
             link(linked);
             link(third);
         },
         [&](int linked) { return std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, linked, std::vector<int>{third}); }},
        {"command fit toggled alone", [&](int linked) { link(linked); },
         [&](int linked) { return std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, linked, std::vector<int>{}); }},
        {"command fit removed", [&](int linked) { link(linked); },
         [&](int linked) { return std::make_unique<GuiRemoveCommandFitsCommand>(fitID, std::vector<int>{linked}); }},
    };
    // Each case on its own, so that a failed assertion ends that case only.
    struct Later {
        const char* name;
        // Called only after the deletion. A result of -1 stands for a copy that failed, which
        // run() asserts against.
        std::function<int()> make;  // the fit made after the deletion, 0 for none
    };
    const std::vector<Later> laters = {
        {"no fit made after", [] { return 0; }},
        {"a new fit made after", [&] { return newFit(kFrigate); }},
        {"a copy made after",
         [&] {
             // other is linked by none of the cases here, so the copy brings along no link that
             // the checks could mistake for one made by an undo or redo.
             const auto copy = service::Fit::getInstance().copyFit(other);
             return copy ? *copy : -1;
         }},
    };
    // One run builds a history of the arranged links, a rename and the command under test, and
    // notes the state after each. Then the linked fit is deleted, and the history is walked down
    // and up again. Each state met is compared with the one noted earlier, less the lines that
    // name the deleted fit.
    auto run = [&](const Case& c, bool undoneFirst, const Later& later) {
        fitID = newFit(kFrigate);
        // Made after the receiver, and the last fit before the deletion, so a fit made later is
        // the next one in line after it.
        const int linked = newFit(kFrigate);
        auto& processor = getCommandProcessor(fitID);
        // What is left of the fit once the linked one is gone: its links are dropped.
        auto withoutLinked = [&](std::vector<std::string> lines) {
            const std::string id = std::to_string(linked);
            // Links appear in two forms: "projected 12 x3 on" from objects() and "projected: 12|"
            // from the saved rows. The space or bar after the ID belongs to the match; without it,
            // ID 12 would also take out the lines of 123.
            std::erase_if(lines, [&](const std::string& line) {
                return line.starts_with("projected " + id + " ") || line.starts_with("command " + id + " ") ||
                       line.starts_with("projected: " + id + "|") || line.starts_with("command: " + id + "|");
            });
            return lines;
        };
        // Joins the loaded fit's lines and its saved rows, so an undo that mends only one of the
        // two is noticed.
        auto state = [&] {
            auto lines = objects()();
            const auto rows = test::savedRows(fitID);
            lines.insert(lines.end(), rows.begin(), rows.end());
            return lines;
        };
        const auto start = state();
        c.arrange(linked);
        const auto arranged = state();
        // The rename touches no link. It lies under the command to show that older, unrelated
        // steps can still be reached past it.
        ASSERT_TRUE(submit(std::make_unique<GuiRenameFitCommand>(fitID, "Renamed")));
        const auto renamed = state();
        ASSERT_TRUE(submit(c.command(linked)));
        const auto done = state();
        // A command that changed nothing would make every later comparison hold for no reason, so
        // the run stops here.
        ASSERT_NE(done, renamed);
        // Counted with the command done, even when it is undone next. With two arranged links, the
        // rename and the command, that is 4.
        const auto steps = processor.doneCount();
        // In this variant the fit is deleted while the command waits to be redone, so its first
        // redo already runs without the linked fit.
        if (undoneFirst) {
            ASSERT_TRUE(processor.Undo());
        }

        service::Fit::getInstance().deleteFit(linked);
        // Everything below rests on the fit being truly gone, so this is asserted before going on.
        ASSERT_FALSE(service::Fit::getInstance().getFit(linked, true));
        const int made = later.make();
        ASSERT_NE(made, -1) << "the copy was made";
        // A line of this fit naming the fit made after the deletion.
        auto namesMade = [&] {
            // Looks for the same four beginnings as withoutLinked, with the later fit's ID. When
            // no fit was made, made is 0 and the answer is always false.
            const auto lines = state();
            const std::string id = std::to_string(made);
            return made != 0 && std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                       return line.starts_with("projected " + id + " ") || line.starts_with("command " + id + " ") ||
                              line.starts_with("projected: " + id + "|") || line.starts_with("command: " + id + "|");
                   });
        };

        // Only needed when the command is still done. After this block both variants stand at the
        // same point, with the rename on top.
        if (!undoneFirst) {
            ASSERT_TRUE(processor.CanUndo());
            ASSERT_TRUE(processor.Undo()) << "the command undone";
            EXPECT_FALSE(namesMade());
            EXPECT_EQ(state(), withoutLinked(renamed));
        }
        ASSERT_TRUE(processor.CanUndo());
        ASSERT_TRUE(processor.Undo()) << "the rename undone";
        EXPECT_EQ(state(), withoutLinked(arranged));
        ASSERT_TRUE(processor.Redo()) << "the rename redone";
        EXPECT_EQ(state(), withoutLinked(renamed));
        // For a command about the deleted fit alone, the expected lines before and after this redo
        // are the same, yet the redo has to succeed.
        ASSERT_TRUE(processor.Redo()) << "the command redone";
        EXPECT_FALSE(namesMade());
        EXPECT_EQ(state(), withoutLinked(done));
        // The redone command counts as a step again even if it had nothing left to change;
        // otherwise the next undo would hit the rename instead.
        EXPECT_EQ(processor.doneCount(), steps);
        // Undone once more because this time it takes back a redo that ran without the linked fit,
        // not the first run that still had it.
        ASSERT_TRUE(processor.Undo()) << "the command undone after its redo";
        EXPECT_EQ(state(), withoutLinked(renamed));
        ASSERT_TRUE(processor.Redo()) << "and redone again";
        EXPECT_EQ(state(), withoutLinked(done));
        // Everything down to the start, the links made before the rename among it, and back.
        while (processor.doneCount() > 0) {
            ASSERT_TRUE(processor.CanUndo());
            // A failed undo leaves the run at this assertion, so the loop cannot go on forever
            // over a count that does not fall.
            ASSERT_TRUE(processor.Undo()) << "step " << processor.doneCount();
        }
        EXPECT_EQ(state(), withoutLinked(start));
        // This also redoes the arranged steps, some of which did nothing but link the deleted fit;
        // each still has to report success for the loop to reach the command.
        while (processor.CanRedo()) {
            ASSERT_TRUE(processor.Redo()) << "step " << processor.doneCount() + 1;
        }
        EXPECT_EQ(state(), withoutLinked(done));
        EXPECT_FALSE(namesMade());
        // Links are looked up from the source fit, so the fit made later is asked directly too: a
        // link known only on its side would not appear in the receiver's lines.
        if (made) {
            auto madeFit = fit(made);
            ASSERT_TRUE(madeFit);
            EXPECT_FALSE(madeFit->getProjectionInfo(fitID));
            EXPECT_FALSE(madeFit->getCommandInfo(fitID));
        }
    };
    // 13 cases, 2 moments of deletion and 3 kinds of later fit make 78 runs, and the trace names
    // all three parts to tell which one failed.
    for (const auto& c : cases) {
        for (const bool undoneFirst : {false, true}) {
            for (const auto& later : laters) {
                SCOPED_TRACE(std::string(c.name) +
                             (undoneFirst ? ", deleted with the command undone, " : ", deleted with the command done, ") +
                             later.name);
                run(c, undoneFirst, later);
            }
        }
    }
}

// ---------------------------------------------------------------- the fit as a whole

TEST_F(FitLinkCommands, FitLevelCommandsDoUndoAndRedo) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::unique_ptr<Command>()> command;
        std::function<void()> checkDone;
    };
    // Most cases start from a fresh fit. The toggle begins with restrictions in force and so ends
    // with ignoreRestrictions true. The rebase maps two items at once: the cannon in its slot, and
    // the drone item, which lies in the cargo as a stack.
    const std::vector<Case> cases = {
        {"rename", [] {}, [&] { return std::make_unique<GuiRenameFitCommand>(fitID, "Brawler"); },
         [&] { EXPECT_EQ(fit(fitID)->name, "Brawler"); }},
        {"pilot security", [] {}, [&] { return std::make_unique<GuiChangeFitPilotSecurityCommand>(fitID, 2.5); },
         [&] { EXPECT_EQ(fit(fitID)->pilotSecurity, 2.5); }},
        {"system security from nothing stored", [] {},
         [&] { return std::make_unique<GuiChangeFitSystemSecurityCommand>(fitID, morvast::FitSystemSecurity::HISEC); },
         [&] { EXPECT_EQ(fit(fitID)->systemSecurity, morvast::FitSystemSecurity::HISEC); }},
        {"restrictions off", [] {}, [&] { return std::make_unique<GuiToggleFittingRestrictionsCommand>(fitID); },
         [&] { EXPECT_TRUE(fit(fitID)->ignoreRestrictions); }},
        {"rebase of modules, charges, drones and cargo",
         [&] {
             // The 2 drones are turned into the item of the other stack, which holds 1, so one
             // stack of 3 has to remain. The undo has to part them into 2 and 1 again.
             ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kAutoCannon)));
             ASSERT_TRUE(submit(std::make_unique<GuiAddCargoCommand>(fitID, kDrone, 2)));
             ASSERT_TRUE(submit(std::make_unique<GuiAddCargoCommand>(fitID, kHeavyDrone, 1)));
         },
         [&] { return std::make_unique<GuiRebaseItemsCommand>(fitID, std::map<int, int>{{kAutoCannon, kAutoCannonII}, {kDrone, kHeavyDrone}}); },
         [&] {
             // Adds one for each module of the new kind. Empty slots are ruled out first, before
             // the item is read.
             int cannons = 0;
             for (const auto& m : fit(fitID)->modules) cannons += !m->isEmpty() && m->item()->ID == kAutoCannonII;
             EXPECT_EQ(cannons, 1);
             ASSERT_EQ(fit(fitID)->cargo.size(), 1u);
             EXPECT_EQ(fit(fitID)->cargo[0]->amount, 3) << "the stack merged into the new item's";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fitID = newFit(kFrigate);
        c.arrange();
        test::expectDoUndoRedo(fitID, c.command(), objects(), c.checkDone);
    }
}

// Checks the event that a rename ends with, both when the name changes and when the command is
// refused because the fit has that name already.
TEST_F(FitLinkCommands, RenameClosesWithFitRenamed) {
    ASSERT_TRUE(submit(std::make_unique<GuiRenameFitCommand>(fitID, "Brawler")));
    EXPECT_EQ(bridge->events.back().name, "FitRenamed");
    EXPECT_FALSE(submit(std::make_unique<GuiRenameFitCommand>(fitID, "Brawler"))) << "the name it has";
    EXPECT_EQ(bridge->events.back().name, "FitRenamed") << "posted all the same";
}

// A name longer than a fit's may be is cut as every reader cuts it; undo gives back the name the
// fit had, however long (one stored before the limit held).
TEST_F(FitLinkCommands, RenameKeepsTheNameWithinTheLimit) {
    const std::string stored = std::string(70, 's');
    // Set on the fit directly, since the command itself would cut these 70 characters.
    fit(fitID)->name = stored;
    const std::string typed = std::string(45, 'a') + "\xc3\xa9\xc3\xa9" + std::string(13, 'b');  // 60 characters
    ASSERT_TRUE(submit(std::make_unique<GuiRenameFitCommand>(fitID, typed)));
    // 45 letters and the two accented ones make 47 characters, and the three dots bring them to
    // 50. The cut counts characters, not bytes: each accented letter takes two bytes, so the
    // result is 52 bytes long and no letter is split.
    EXPECT_EQ(fit(fitID)->name, std::string(45, 'a') + "\xc3\xa9\xc3\xa9...");
    ASSERT_TRUE(getCommandProcessor(fitID).Undo());
    // All 70 characters return: the limit applies to a name being given, not to the one an undo
    // puts back.
    EXPECT_EQ(fit(fitID)->name, stored);
    // 49 letters and one four-byte character are 50 characters in 53 bytes, so a limit counted in
    // bytes would cut this name.
    const std::string fifty = std::string(49, 'c') + "\xf0\x9f\x9a\x80";
    ASSERT_TRUE(submit(std::make_unique<GuiRenameFitCommand>(fitID, fifty)));
    EXPECT_EQ(fit(fitID)->name, fifty) << "a name of the longest length is kept whole";
}

TEST_F(FitLinkCommands, FitLevelChangesToWhatItHasAreRefused) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    // Nothing stored for the system security already counts as null-sec, so choosing that is no
    // change, while high-sec in the test above is one. The rebase map names only an item that the
    // empty fit does not hold.
    const std::vector<Case> cases = {
        {"pilot security none when none is stored", [&] { return std::make_unique<GuiChangeFitPilotSecurityCommand>(fitID, std::nullopt); }},
        {"null-sec when nothing is stored", [&] { return std::make_unique<GuiChangeFitSystemSecurityCommand>(fitID, morvast::FitSystemSecurity::NULLSEC); }},
        {"a rebase naming nothing fitted", [&] { return std::make_unique<GuiRebaseItemsCommand>(fitID, std::map<int, int>{{kShieldBooster, kSmallBooster}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRefused(fitID, c.command(), objects());
    }
}

}  // namespace
}  // namespace altrix::fitCommands
