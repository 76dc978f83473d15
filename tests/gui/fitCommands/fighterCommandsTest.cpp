// A carrier's own fighter squadrons through the interface commands: adds launched while tubes
// and slots last, removals, sizes, launches, abilities, variations and pasted lists; each
// undone to the saved rows of before and redone. Projected squadrons at the calculation level.

#include "gui/fitCommands/calc/fighters.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fighter.h"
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

// Runs the fighter commands of one carrier fit through its command processor and compares what the
// fit holds before and after. SetUp gives each test a new carrier in fitID, and submit, add,
// squadrons and objects read fitID when they are called, so a test that assigns it another fit
// moves them all along. squadrons() gives short lines to compare with written-out results, while
// objects() gives the full records used for the undo and redo comparison. Tests on a second fit
// bring a view of their own, and the projected commands are run directly, without a processor.
class FighterCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kCarrier);
    }

    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // The fatal assertion returns from add only, so a test whose squadron was refused still runs
    // on and fails at its own checks. Such an assertion also needs a function returning void.
    void add(int itemID) { ASSERT_TRUE(submit(std::make_unique<GuiAddLocalFighterCommand>(fitID, itemID))); }
    // Item, size and launched flag (+/-) of each squadron.
    std::vector<std::string> squadrons() {
        std::vector<std::string> out;
        for (const auto& f : fit(fitID)->fighters)
            out.push_back(std::to_string(f->itemID()) + " x" + std::to_string(f->amount()) + (f->active ? "+" : "-"));
        return out;
    }
    test::ObjectsView objects() {
        // The lambda keeps this, not the ID, so a view made before fitID changes reads the new fit
        // afterwards.
        return [this] {
            std::vector<std::string> out;
            for (const auto& f : fit(fitID)->fighters) out.push_back(describeRecord(*fromFighter(f.get())));
            return out;
        };
    }

    int fitID = 0;
};

// Every case gets a carrier of its own, is arranged, and only then has its command built. The
// result is looked up by the case's position in the expected table.
TEST_F(FighterCommands, EachCommandDoesUndoesAndRedoes) {
    // Steps and commands are held as functions because the table is built before the case's
    // carrier exists: a command built here would carry the ID of the fit from SetUp.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::unique_ptr<Command>()> command;
    };
    // The order is shared with the expected table and with the position 4 tested in the loop, so a
    // case put in between needs its row there and may shift that number.
    const std::vector<Case> cases = {
        {"a squadron comes in launched and full", [] {},
         [&] { return std::make_unique<GuiAddLocalFighterCommand>(fitID, kLightFighter); }},
        {"with every tube taken it stays in the bay",
         [&] {
             add(kLightFighter);
             add(kSupportFighter);
         },
         [&] { return std::make_unique<GuiAddLocalFighterCommand>(fitID, kLightFighterII); }},
        {"removing squadrons", [&] { add(kLightFighter); add(kSupportFighter); },
         [&] { return std::make_unique<GuiRemoveLocalFightersCommand>(fitID, std::vector<int>{0}); }},
        {"a smaller squadron", [&] { add(kLightFighter); },
         [&] { return std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 5); }},
        {"size 0 takes the squadron away", [&] { add(kLightFighter); },
         [&] { return std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 0); }},
        {"recalling squadrons", [&] { add(kLightFighter); add(kSupportFighter); },
         [&] { return std::make_unique<GuiToggleLocalFighterStatesCommand>(fitID, 0, std::vector<int>{1}); }},
        {"an ability across squadrons", [&] { add(kLightFighter); add(kLightFighterPrototype); },
         [&] { return std::make_unique<GuiToggleLocalFighterAbilityStateCommand>(fitID, 0, std::vector<int>{1}, kAttackAbility); }},
        {"a variation goes to the end of the list", [&] { add(kLightFighter); add(kSupportFighter); },
         [&] { return std::make_unique<GuiChangeLocalFighterMetasCommand>(fitID, std::vector<int>{0}, kLightFighterII); }},
        {"pasted squadrons come in the bay", [] {},
         [&] { return std::make_unique<GuiImportLocalFightersCommand>(fitID, std::vector<ImportedItem>{{kLightFighter, 4, {}}, {kSupportFighter, 12, {}}}); }},
    };
    // What each case leaves, in the order above.
    const std::vector<std::vector<std::string>> expected = {
        {"9501 x9+"},
        {"9501 x9+", "9504 x6+", "9502 x9-"},
        {"9504 x6+"},
        {"9501 x5+"},
        {},
        {"9501 x9-", "9504 x6-"},
        {},  // checked below: the attack ability flips on both
        {"9504 x6+", "9502 x9+"},
        {"9501 x4-", "9504 x6-"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        fitID = newFit(kCarrier);
        c.arrange();
        // The flags are taken after the arranging and before the command, as the check runs when
        // the command has already changed them.
        std::vector<bool> attackBefore;
        for (const auto& f : fit(fitID)->fighters)
            for (const auto& a : f->abilities())
                if (a.effectID == kAttackAbility) attackBefore.push_back(a.active);
        test::expectDoUndoRedo(fitID, c.command(), objects(), [&] {
            // An empty row has two meanings: at position 4 (size 0) no squadron may be left, while
            // at position 6 it hands over to the ability check below.
            if (!expected[i].empty() || i == 4) {
                EXPECT_EQ(squadrons(), expected[i]);
                return;
            }
            // Flags are gathered in squadron order, so attack[0] belongs to the main squadron at
            // position 0 and attack[1] to the other one. The size check guards that indexing.
            std::vector<bool> attack;
            for (const auto& f : fit(fitID)->fighters)
                for (const auto& a : f->abilities())
                    if (a.effectID == kAttackAbility) attack.push_back(a.active);
            ASSERT_EQ(attack.size(), 2u);
            EXPECT_EQ(attack[0], !attackBefore[0]);
            // Compared with the main squadron's new flag and not with its own old one: a squadron
            // that began in the other state has to end like the main one, not flip by itself.
            EXPECT_EQ(attack[1], attack[0]) << "the other squadron follows the main one";
        });
    }
}

TEST_F(FighterCommands, CommandsThatCannotApplyChangeNothing) {
    // The light fighter is at position 0 with its full size of 9, the prototype at position 1. The
    // cases below name them by these positions.
    add(kLightFighter);
    add(kLightFighterPrototype);
    const int frigate = newFit(kFrigate);
    struct Case {
        const char* name;
        // Kept per case because the last one is aimed at the frigate. The lambdas below still mean
        // the fixture's fitID, not this member.
        int fitID;
        std::function<std::unique_ptr<Command>()> command;
    };
    const std::vector<Case> cases = {
        {"the size a squadron has", fitID, [&] { return std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 9); }},
        {"an ability the main squadron lacks", fitID,
         [&] { return std::make_unique<GuiToggleLocalFighterAbilityStateCommand>(fitID, 1, std::vector<int>{0}, kMwdAbility); }},
        {"a variation to the item itself", fitID, [&] { return std::make_unique<GuiChangeLocalFighterMetasCommand>(fitID, std::vector<int>{0}, kLightFighter); }},
        // (A squadron for a hull without a fighter bay goes into its cargo: see below.)
        {"a squadron of an item that is no fighter", frigate, [&] { return std::make_unique<GuiAddLocalFighterCommand>(frigate, kEmpS); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view has to read the fit of the case; objects() would read the carrier even when the
        // command goes to the frigate.
        const int id = c.fitID;
        test::expectRefused(id, c.command(), [&] {
            std::vector<std::string> out;
            for (const auto& f : fit(id)->fighters) out.push_back(describeRecord(*fromFighter(f.get())));
            return out;
        });
    }
}

// A size beyond the squadron's (the light fighter's is 9). On a full squadron it changes
// nothing: refused and told, and the history below it still undoes. On a smaller one the squadron
// becomes full, told, and undoes to the size it had.
TEST_F(FighterCommands, SquadronSizesBeyondTheSquadron) {
    auto& processor = getCommandProcessor(fitID);
    add(kLightFighter);
    add(kSupportFighter);
    // 10 is the first size past the limit; all three are held to 9, which the squadron already
    // has, so nothing is left to change.
    for (int asked : {10, 11, 50}) {
        SCOPED_TRACE(asked);
        const auto rowsBefore = test::savedRows(fitID);
        const auto kept = processor.GetCommands().size();
        // Receives the command that Submit turned down, so that its message can still be read.
        std::unique_ptr<Command> refused;
        EXPECT_FALSE(processor.Submit(std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, asked), refused));
        ASSERT_TRUE(refused);
        EXPECT_EQ(dynamic_cast<const GuiCommand&>(*refused).told(),
                  "Test Light Fighter: a squadron holds at most 9 fighters; it has 9 already");
        // An unchanged count means that the refused command was not put into the history, where a
        // later undo would meet it.
        EXPECT_EQ(processor.GetCommands().size(), kept);
        EXPECT_EQ(test::savedRows(fitID), rowsBefore);
        EXPECT_EQ(squadrons(), (std::vector<std::string>{"9501 x9+", "9504 x6+"}));
    }
    ASSERT_TRUE(processor.Undo()) << "the command before the refusals";
    EXPECT_EQ(squadrons(), std::vector<std::string>{"9501 x9+"});
    // Brings the support squadron back, which the checks below expect at position 1.
    ASSERT_TRUE(processor.Redo());

    // Down to 5 first, so that asking for 12 is a real change, from 5 to 9, and not another
    // refusal.
    ASSERT_TRUE(submit(std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 5)));
    auto full = std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 12);
    // The pointer is taken before the move, since the processor owns the command from then on; the
    // message is there to read only after the command has run.
    const auto* told = full.get();
    test::expectDoUndoRedo(fitID, std::move(full), objects(),
                           [&] { EXPECT_EQ(squadrons(), (std::vector<std::string>{"9501 x9+", "9504 x6+"})); });
    EXPECT_EQ(told->told(), "Test Light Fighter: a squadron holds at most 9 fighters; set to 9");
    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(squadrons(), (std::vector<std::string>{"9501 x5+", "9504 x6+"}));
    // The stored number itself must be 5 again, as amount() alone does not show what is saved.
    EXPECT_EQ(fit(fitID)->fighters[0]->amountStored, 5);

    // A stored size beyond the squadron's (older saved data) comes back as it was.
    fit(fitID)->fighters[0]->amountStored = 14;
    // The 14 was set on the object and not by a command, so it is saved here for the undo to be
    // compared with rows that hold it. Asked for 20, the command stores -1, not 9 or 20, and its
    // undo has to bring back 14.
    morvast::db::flush();
    morvast::db::commit();
    test::expectDoUndoRedo(fitID, std::make_unique<GuiChangeLocalFighterAmountCommand>(fitID, 0, 20), objects(),
                           [&] { EXPECT_EQ(fit(fitID)->fighters[0]->amountStored, -1); });
    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(fit(fitID)->fighters[0]->amountStored, 14);
}

TEST_F(FighterCommands, ProjectedSquadronsAtTheCalculationLevel) {
    FighterInfo info;
    info.itemID = kLightFighter;
    // The fixture's fighters carry no projected effect: the list refuses them.
    EXPECT_FALSE(CalcAddProjectedFighterCommand(fitID, info).Do());
    EXPECT_TRUE(fit(fitID)->projectedFighters.empty());
    // The refused add left the list empty, so position 0 names nothing and both commands have to
    // decline.
    EXPECT_FALSE(CalcRemoveProjectedFighterCommand(fitID, 0).Do());
    EXPECT_FALSE(CalcChangeProjectedFighterStateCommand(fitID, 0, false).Do());
}

// A hull without a fighter bay (the test frigate) keeps squadrons in its cargo, full unless
// the pasted list gives their size: an add and a pasted list put them there, say so, and their
// undo takes them out again. With a bay nothing is said.
TEST_F(FighterCommands, OnAHullWithoutAFighterBayTheSquadronsGoIntoTheCargoAndThatIsTold) {
    const int frigate = newFit(kFrigate);
    const auto cargoOf = [&] {
        std::vector<std::pair<int, std::int64_t>> out;
        for (const auto& c : fit(frigate)->cargo) out.emplace_back(c->itemID(), c->amount);
        return out;
    };
    // Squadrons are listed beside the cargo, so one that landed on the frigate itself would show
    // as an extra line.
    const test::ObjectsView cargoView = [&] {
        std::vector<std::string> out;
        for (const auto& [id, amount] : cargoOf()) out.push_back(std::to_string(id) + " x" + std::to_string(amount));
        for (const auto& f : fit(frigate)->fighters) out.push_back("squadron " + std::to_string(f->itemID()));
        return out;
    };
    // The commands are typed as GuiCommand here, because told() is read from them after the run.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<GuiCommand>()> command;
        std::vector<std::pair<int, std::int64_t>> cargo;
        std::string told;
    };
    // The add gives no size and so puts a full squadron of 9 into the cargo; the pasted list says
    // 4, and 4 it stays.
    const std::vector<Case> cases = {
        {"an add", [&] { return std::make_unique<GuiAddLocalFighterCommand>(frigate, kLightFighter); }, {{kLightFighter, 9}},
         "Test Light Fighter: the Test Frigate has no fighter bay; put in the cargo"},
        {"a pasted list",
         [&] { return std::make_unique<GuiImportLocalFightersCommand>(frigate, std::vector<ImportedItem>{{kSupportFighter, 4, {}}}); },
         {{kSupportFighter, 4}},
         "Test Support Fighter: the Test Frigate has no fighter bay; put in the cargo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto command = c.command();
        const auto* kept = command.get();
        test::expectDoUndoRedo(frigate, std::move(command), cargoView, [&] { EXPECT_EQ(cargoOf(), c.cargo); });
        EXPECT_EQ(kept->told(), c.told);
        // The run above ends with the command done. Without this undo the pasted list would find
        // the nine light fighters of the first case still in the cargo.
        getCommandProcessor(frigate).Undo();
    }
    // The carrier from SetUp has a bay, so the same add leaves the message empty and one squadron
    // in the list.
    auto inBay = std::make_unique<GuiAddLocalFighterCommand>(fitID, kLightFighter);
    const auto* kept = inBay.get();
    ASSERT_TRUE(submit(std::move(inBay)));
    EXPECT_EQ(kept->told(), "");
    EXPECT_EQ(squadrons().size(), 1u);
}

}  // namespace
}  // namespace altrix::fitCommands
