// The command processor and the internal history, on fake commands that change a shared list
// of values and can be told to refuse their Do or Undo.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/internalHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

// The "fit": the values applied so far, in order.
struct World {
    // Order matters to the tests, which compare the whole list: a command undone and done again
    // moves to the end, so a redo in the wrong order shows.
    std::vector<int> applied;
    // Each attempt is noted, refused ones too, so a test can tell a call that was refused from one
    // that was not made.
    std::vector<std::string> calls;
};

// Holds its World by reference, so each test declares the World before the processor or history
// that keeps the commands.
class FakeCommand : public Command {
public:
    FakeCommand(World& world, int value) : Command("Fake " + std::to_string(value)), world_(world), value_(value) {}

    bool Do() override {
        world_.calls.push_back("do " + std::to_string(value_));
        // A refusal uses up one count and leaves the values alone. With refuseDo 1 the first Do
        // returns false and the next one applies, so a later retry can succeed.
        if (refuseDo > 0) {
            --refuseDo;
            return false;
        }
        world_.applied.push_back(value_);
        return true;
    }
    // Notes the call, then spends a refusal if one is left, and only then searches from the newest
    // value back for its own.
    bool Undo() override {
        world_.calls.push_back("undo " + std::to_string(value_));
        if (refuseUndo > 0) {
            --refuseUndo;
            return false;
        }
        // A sound undo takes back exactly its own value.
        for (auto it = world_.applied.rbegin(); it != world_.applied.rend(); ++it) {
            if (*it == value_) {
                // A reverse iterator's base() points one element past the one it reads, so it is
                // advanced first. With {1, 2, 3} and value 2, it.base() is at 3 and
                // std::next(it).base() is at 2, the element to erase.
                world_.applied.erase(std::next(it).base());
                return true;
            }
        }
        // The value is not applied, so undoing a command twice, or one that was never done, counts
        // as a failure instead of passing unnoticed.
        return false;
    }

    int refuseDo = 0;    // the next N calls of Do refuse
    int refuseUndo = 0;  // the next N calls of Undo refuse

private:
    World& world_;
    int value_;
};

// Returns the concrete type so that the refusal counts can be set before the command is handed
// over. A refuseDo of 1 makes the first submit fail.
std::unique_ptr<FakeCommand> fake(World& world, int value, int refuseDo = 0, int refuseUndo = 0) {
    auto command = std::make_unique<FakeCommand>(world, value);
    command->refuseDo = refuseDo;
    command->refuseUndo = refuseUndo;
    return command;
}

// ---------------------------------------------------------------- the processor

struct ProcessorStep {
    // SubmitRefused submits a command that refuses its first Do; UndoRefused makes the current
    // command refuse one Undo and then calls Undo. Only the two submit kinds read the value.
    enum Kind { Submit, SubmitRefused, Undo, Redo, UndoRefused } kind;
    int value = 0;
    // What the processor call itself must return; the state it leaves is compared once, after the
    // last step.
    bool expectedResult = true;
};

struct ProcessorCase {
    std::string name;
    std::vector<ProcessorStep> steps;
    std::vector<int> applied;   // the world afterwards
    // Undone commands that can still be redone count too: after one submit and its undo, one
    // command is kept although nothing is applied.
    std::size_t kept;           // commands kept
    bool canUndo;
    bool canRedo;
};

TEST(CommandProcessorTest, HistoryCases) {
    using S = ProcessorStep;
    // In the case that drops undone commands, 1, 2 and 3 are done, 3 and 2 undone, then 4 is
    // submitted. That discards 2 and 3, so {1, 4} is applied, two commands are kept and the redo
    // is refused. A submit that is itself refused discards nothing, so the redo still works there.
    const std::vector<ProcessorCase> cases = {
        {"submit keeps done commands", {{S::Submit, 1}, {S::Submit, 2}}, {1, 2}, 2, true, false},
        {"refused submit is not kept", {{S::Submit, 1}, {S::SubmitRefused, 2, false}}, {1}, 1, true, false},
        {"undo then redo", {{S::Submit, 1}, {S::Submit, 2}, {S::Undo}, {S::Redo}}, {1, 2}, 2, true, false},
        {"undo everything", {{S::Submit, 1}, {S::Undo}, {S::Undo, 0, false}}, {}, 1, false, true},
        {"redo with nothing undone", {{S::Submit, 1}, {S::Redo, 0, false}}, {1}, 1, true, false},
        {"new submit drops the undone commands",
         {{S::Submit, 1}, {S::Submit, 2}, {S::Submit, 3}, {S::Undo}, {S::Undo}, {S::Submit, 4}, {S::Redo, 0, false}},
         {1, 4}, 2, true, false},
        {"refused submit after an undo keeps the redo",
         {{S::Submit, 1}, {S::Submit, 2}, {S::Undo}, {S::SubmitRefused, 3, false}, {S::Redo}}, {1, 2}, 2, true, false},
        // A refused undo would be refused again: Undo is no longer offered, rather than offered
        // and doing nothing, until the history moves on.
        {"a refused undo leaves the command done and offers no undo",
         {{S::Submit, 1}, {S::UndoRefused, 0, false}, {S::Redo, 0, false}}, {1}, 1, false, false},
        {"after a refused undo, undo is refused without trying",
         {{S::Submit, 1}, {S::Submit, 2}, {S::UndoRefused, 0, false}, {S::Undo, 0, false}}, {1, 2}, 2, false, false},
        {"a new command after a refused undo is undone again",
         {{S::Submit, 1}, {S::UndoRefused, 0, false}, {S::Submit, 2}, {S::Undo}}, {1}, 2, true, true},
        {"a redo after a refused undo offers undo again",
         {{S::Submit, 1}, {S::Submit, 2}, {S::Undo}, {S::UndoRefused, 0, false}, {S::Redo}, {S::Undo}},
         {1}, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        CommandProcessor processor(100);
        for (const auto& step : c.steps) {
            switch (step.kind) {
            case S::Submit: EXPECT_EQ(processor.Submit(fake(world, step.value)), step.expectedResult); break;
            case S::SubmitRefused: EXPECT_EQ(processor.Submit(fake(world, step.value, 1)), step.expectedResult); break;
            // This also proves that a second undo after a refused one does not reach the command:
            // its single refusal is already spent, so a real attempt would succeed and return true
            // where false is expected.
            case S::Undo: EXPECT_EQ(processor.Undo(), step.expectedResult); break;
            case S::Redo: EXPECT_EQ(processor.Redo(), step.expectedResult); break;
            case S::UndoRefused:
                // The cast holds because this test submits nothing but FakeCommands. A step of
                // this kind needs a done command before it, as the current command is null when
                // none is done.
                static_cast<FakeCommand*>(processor.GetCurrentCommand())->refuseUndo = 1;
                EXPECT_EQ(processor.Undo(), step.expectedResult);
                break;
            }
        }
        EXPECT_EQ(world.applied, c.applied);
        EXPECT_EQ(processor.GetCommands().size(), c.kept);
        EXPECT_EQ(processor.CanUndo(), c.canUndo);
        EXPECT_EQ(processor.CanRedo(), c.canRedo);
    }
}

TEST(CommandProcessorTest, KeepsAtMostItsLimitAndTheOldestCanNoLongerBeUndone) {
    World world;
    CommandProcessor processor(100);
    // With a limit of 100, submits 101 to 105 each push out the oldest command, 1 to 5 in turn,
    // which leaves "Fake 6" at the front.
    for (int i = 1; i <= 105; ++i) ASSERT_TRUE(processor.Submit(fake(world, i)));
    ASSERT_EQ(processor.GetCommands().size(), 100u);
    EXPECT_EQ(processor.GetCommands().front()->GetName(), "Fake 6");
    EXPECT_EQ(processor.GetCurrentCommand()->GetName(), "Fake 105");
    int undone = 0;
    while (processor.Undo()) ++undone;
    EXPECT_EQ(undone, 100);
    // The first five changes stay: their commands were dropped.
    EXPECT_EQ(world.applied, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(processor.GetCurrentCommand(), nullptr);
    // Redo all again, in order.
    while (processor.Redo()) {}
    // The five changes that could not be undone plus the 100 redone ones; 105 at the end shows
    // that the redo ran from oldest to newest.
    EXPECT_EQ(world.applied.size(), 105u);
    EXPECT_EQ(world.applied.back(), 105);
}

TEST(CommandProcessorTest, PerFitProcessorsAreMadeOnFirstUseAndDroppedWithTheFit) {
    const int fitID = 987654;
    // Processors are looked up by fit identifier and outlive a single test, so anything left under
    // this number is cleared first.
    dropCommandProcessor(fitID);
    EXPECT_FALSE(hasCommandProcessor(fitID));
    World world;
    // This reference is not used after the drop below; the later check asks for the processor
    // again.
    CommandProcessor& processor = getCommandProcessor(fitID);
    EXPECT_EQ(processor.GetMaxCommands(), 100u);
    EXPECT_EQ(&getCommandProcessor(fitID), &processor);
    // Having no fit selects a processor of its own, not the one of this fit.
    EXPECT_NE(&getCommandProcessor(std::nullopt), &processor);
    // Gives the history a command, so that finding it empty after the drop means something.
    processor.Submit(fake(world, 1));
    dropCommandProcessor(fitID);
    EXPECT_FALSE(hasCommandProcessor(fitID));
    // A fit that later gets the same identifier starts with an empty history.
    EXPECT_TRUE(getCommandProcessor(fitID).GetCommands().empty());
    // The check above created a new processor by asking for it, so it is removed again.
    dropCommandProcessor(fitID);
}

// ---------------------------------------------------------------- the internal history

TEST(InternalCommandHistoryTest, SubmitKeepsOnlyDoneCommands) {
    World world;
    InternalCommandHistory history;
    EXPECT_TRUE(history.submit(fake(world, 1)));
    EXPECT_FALSE(history.submit(fake(world, 2, 1)));
    EXPECT_EQ(history.size(), 1u);
    EXPECT_TRUE(history.undoAll());
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(world.applied.empty());
}

struct BatchCase {
    std::string name;
    // The order of the pairs is the order of the batch; the commands get the values 10, 11, 12 and
    // so on.
    std::vector<std::pair<int, int>> refusals;  // per command: (refuseDo, refuseUndo)
    bool applied;
    bool rollbackFailed;
    // Lists the batch's own values only; the 1 of the earlier command is put in front when
    // comparing.
    std::vector<int> worldAfterBatch;
    // Includes the earlier command, so a batch that was rolled back completely leaves 1.
    std::size_t keptAfterBatch;
    std::vector<int> worldAfterUndoAll;
};

TEST(InternalCommandHistoryTest, BatchCases) {
    // In the last case 10 and 11 are done and 12 refuses. The rollback undoes 11, but 10 refuses
    // its undo, so the world is {1, 10} and two commands stay recorded. That refusal is then
    // spent, and undoAll takes back both.
    const std::vector<BatchCase> cases = {
        {"all succeed", {{0, 0}, {0, 0}, {0, 0}}, true, false, {10, 11, 12}, 4, {}},
        {"second refused: first rolled back", {{0, 0}, {1, 0}, {0, 0}}, false, false, {}, 1, {}},
        {"first refused", {{1, 0}, {0, 0}}, false, false, {}, 1, {}},
        {"rollback of the first fails: reported, and it stays recorded",
         {{0, 1}, {0, 0}, {1, 0}}, false, true, {10}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        InternalCommandHistory history;
        // It must survive a failed batch: the rollback may reach only the batch's own commands.
        ASSERT_TRUE(history.submit(fake(world, 1)));  // an earlier command, outside the batch
        std::vector<std::shared_ptr<Command>> batch;
        int value = 10;
        for (auto [refuseDo, refuseUndo] : c.refusals) batch.push_back(fake(world, value++, refuseDo, refuseUndo));
        BatchResult result = history.submitBatch(batch);
        EXPECT_EQ(result.applied, c.applied);
        EXPECT_EQ(static_cast<bool>(result), c.applied);
        EXPECT_EQ(result.rollbackFailed, c.rollbackFailed);
        std::vector<int> expected{1};
        expected.insert(expected.end(), c.worldAfterBatch.begin(), c.worldAfterBatch.end());
        EXPECT_EQ(world.applied, expected);
        EXPECT_EQ(history.size(), c.keptAfterBatch);
        // Undoing everything later never undoes a rolled-back command a second time.
        world.calls.clear();
        EXPECT_TRUE(history.undoAll());
        EXPECT_EQ(world.applied, c.worldAfterUndoAll);
        // The calls were cleared before undoAll, so a command undone twice in that pass would show
        // up here with a count of 2.
        for (const auto& call : world.calls) EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), call), 1);
    }
}

struct UndoAllCase {
    std::string name;
    std::vector<std::pair<int, int>> refusals;  // per command (oldest first): (refuseDo, refuseUndo), set before undoAll
    bool result;
    std::vector<int> worldAfter;
    std::vector<std::string> calls;
    std::size_t keptAfter;
    std::vector<int> worldAfterSecondUndoAll;
};

TEST(InternalCommandHistoryTest, UndoAllCases) {
    // In the last case 3 and 2 are undone and 1 refuses. Redoing starts with the oldest undone
    // command, 2, which refuses as well, so 3 is not tried and only 1 stays applied and recorded.
    const std::vector<UndoAllCase> cases = {
        {"everything undone, newest first", {{0, 0}, {0, 0}, {0, 0}}, true, {}, {"undo 3", "undo 2", "undo 1"}, 0, {}},
        {"partial undo: the middle refuses, the newest is done again",
         {{0, 0}, {0, 1}, {0, 0}}, false, {1, 2, 3}, {"undo 3", "undo 2", "do 3"}, 3, {}},
        {"partial undo: the oldest refuses, the rest are done again in order",
         {{0, 1}, {0, 0}, {0, 0}, {0, 0}}, false, {1, 2, 3, 4},
         {"undo 4", "undo 3", "undo 2", "undo 1", "do 2", "do 3", "do 4"}, 4, {}},
        {"partial undo with a failing redo: only what is applied stays recorded",
         {{0, 1}, {1, 0}, {0, 0}}, false, {1}, {"undo 3", "undo 2", "undo 1", "do 2"}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        InternalCommandHistory history;
        std::vector<FakeCommand*> commands;
        for (std::size_t i = 0; i < c.refusals.size(); ++i) {
            auto command = std::make_shared<FakeCommand>(world, static_cast<int>(i + 1));
            // The raw pointer stays usable after the loop because the history shares ownership of
            // the command.
            commands.push_back(command.get());
            ASSERT_TRUE(history.submit(command));
        }
        for (std::size_t i = 0; i < c.refusals.size(); ++i) {
            // Set only after the submits, since a command that refused its Do then would not have
            // been recorded at all.
            commands[i]->refuseDo = c.refusals[i].first;
            commands[i]->refuseUndo = c.refusals[i].second;
        }
        world.calls.clear();
        EXPECT_EQ(history.undoAll(), c.result);
        EXPECT_EQ(world.applied, c.worldAfter);
        // The exact sequence is compared, since the end state alone would not show extra or
        // misplaced calls.
        EXPECT_EQ(world.calls, c.calls);
        EXPECT_EQ(history.size(), c.keptAfter);
        // The history matches the fit: a second try (nothing refuses now) undoes exactly what
        // is left, each once.
        EXPECT_TRUE(history.undoAll());
        EXPECT_EQ(world.applied, c.worldAfterSecondUndoAll);
        EXPECT_TRUE(history.empty());
    }
}

}  // namespace
}  // namespace altrix::fitCommands
