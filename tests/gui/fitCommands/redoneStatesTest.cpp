// The module states an interface-level command records between an undo and a redo: a redo
// gives back the states its undo took away and keeps them no longer; the states a redo replaced
// are put back before the next undo, so that the command's own steps are taken back from the
// fit they left, and then dropped too.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using morvast::FittingModuleState;

// The state click of the window on a module, with the states it keeps recorded in view.
class SeenStateClick : public GuiChangeLocalModuleStatesCommand {
public:
    using GuiChangeLocalModuleStatesCommand::GuiChangeLocalModuleStatesCommand;
    using GuiCommand::recordedStates;
};

// A command on one module that stands for one linking another fit: while the link is there
// (`linked`), its step sets the module's state to `state` and its undo takes that change back;
// with the linked fit gone (deleted between an undo and a redo) the step has nothing to do, nor
// its undo anything to take back, as a redo of a link to a deleted fit.
class LinkedStateCommand final : public GuiCommand {
public:
    LinkedStateCommand(int fitID, int position, const bool& linked, FittingModuleState state)
        : GuiCommand("Linked State", fitID), position_(position), linked_(linked), state_(state) {}
    using GuiCommand::recordedStates;

protected:
    bool perform() override {
        if (linked_) {
            found_ = module().state();
            module().setState(state_);
        }
        finish(true, false, false, std::nullopt);
        return true;
    }
    bool revert() override {
        if (found_) module().setState(*std::exchange(found_, std::nullopt));
        finish(true, false, false, std::nullopt);
        return true;
    }

private:
    morvast::Module& module() const {
        return *service::Fit::getInstance().getFit(fitID)->modules[static_cast<std::size_t>(position_)];
    }
    const int position_;
    const bool& linked_;
    const FittingModuleState state_;
    std::optional<FittingModuleState> found_;
};

class RedoneStates : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
        ASSERT_TRUE(processor().Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kShieldBooster)));
        const auto& modules = fit(fitID)->modules;
        for (std::size_t i = 0; i < modules.size(); ++i)
            if (!modules[i]->isEmpty()) position = static_cast<int>(i);
        ASSERT_GE(position, 0);
    }

    CommandProcessor& processor() { return getCommandProcessor(fitID); }
    FittingModuleState state() { return fit(fitID)->modules[static_cast<std::size_t>(position)]->state(); }

    int fitID = 0;
    int position = -1;  // of the shield booster, the fit's one module
};

// A click undone and redone holds no states afterwards: its redo came out as its first do, and
// the states its undo recorded were given back (none kept); the next undo records them again.
TEST_F(RedoneStates, AClickUndoneAndRedoneKeepsNoStates) {
    ASSERT_EQ(state(), FittingModuleState::ACTIVE);
    auto click = std::make_unique<SeenStateClick>(fitID, position, std::vector<int>{position}, "right");
    const SeenStateClick& seen = *click;
    ASSERT_TRUE(processor().Submit(std::move(click)));
    const FittingModuleState clicked = state();
    ASSERT_NE(clicked, FittingModuleState::ACTIVE);
    EXPECT_EQ(seen.recordedStates(), 0u) << "after the do";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(processor().Undo());
        EXPECT_EQ(state(), FittingModuleState::ACTIVE);
        EXPECT_EQ(seen.recordedStates(), 1u) << "after the undo: the state it took away";
        ASSERT_TRUE(processor().Redo());
        EXPECT_EQ(state(), clicked);
        EXPECT_EQ(seen.recordedStates(), 0u) << "after the redo";
    }
}

// Whatever came before, in any order: each undo leaves the module as it was before the command,
// each redo as its first do left it, the linked fit there or gone; the command then keeps the
// states the undo took away until the redo, and after a redo only the states that redo replaced
// (when the link was gone, so that its step did not set the state), until the next undo.
TEST_F(RedoneStates, UndoAndRedoInAnyOrderGiveBackTheFitAndKeepOnlyWhatTheNextStepNeeds) {
    std::mt19937 random(test::testSeed());
    auto& service = service::Fit::getInstance();
    const auto before = FittingModuleState::ONLINE;
    const auto done = FittingModuleState::ACTIVE;
    int undoneAfterGivenBack = 0;  // undos after a redo that gave back states its step did not set
    for (int sequence = 0; sequence < 40; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        fit(fitID)->modules[static_cast<std::size_t>(position)]->setState(before);
        service.recalc(fit(fitID));
        bool linked = true;
        auto command = std::make_unique<LinkedStateCommand>(fitID, position, linked, done);
        const LinkedStateCommand& seen = *command;
        ASSERT_TRUE(processor().Submit(std::move(command)));
        ASSERT_EQ(state(), done);
        bool isDone = true;
        bool gaveBack = false;  // the last redo gave back states its step did not set
        std::string steps = "do";
        for (int step = 0; step < 16; ++step) {
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                linked = !linked;
                steps += linked ? ", linked again" : ", link gone";
                continue;
            }
            SCOPED_TRACE(steps);
            if (isDone) {
                steps += ", undo";
                ASSERT_TRUE(processor().Undo());
                EXPECT_EQ(morvast::toInt(state()), morvast::toInt(before)) << "the undo gives back the fit before the command";
                EXPECT_EQ(seen.recordedStates(), 1u) << "the state the undo took away";
                if (gaveBack) ++undoneAfterGivenBack;
            } else {
                steps += ", redo";
                ASSERT_TRUE(processor().Redo());
                EXPECT_EQ(morvast::toInt(state()), morvast::toInt(done)) << "the redo gives back the fit the undo took";
                gaveBack = !linked;
                EXPECT_EQ(seen.recordedStates(), gaveBack ? 1u : 0u)
                    << "only the state the redo replaced, when it replaced one";
            }
            isDone = !isDone;
        }
        if (isDone) {
            ASSERT_TRUE(processor().Undo());
        }
        EXPECT_EQ(state(), before);
        dropCommandProcessor(fitID);
    }
    // The sequences took in the undo that needs the states replaced put back.
    EXPECT_GT(undoneAfterGivenBack, 0);
}

}  // namespace
}  // namespace altrix::fitCommands
