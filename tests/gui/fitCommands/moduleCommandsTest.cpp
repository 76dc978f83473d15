// The local module interface commands through a fit's command processor, on the fit commands'
// game data: refusals, subsystems, placeholders put back before an undo, clone and swap
// shortcuts, state changes of a selection, the history limit, and the events they post.

#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/savedRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using morvast::FittingModuleState;
using morvast::FittingSlot;
using Change = test::RecordingUiBridge::FitChange;

class ModuleCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
        bridge->changes.clear();
    }

    CommandProcessor& processor() { return getCommandProcessor(fitID); }
    template <class C, class... Args>
    bool submit(Args&&... args) {
        return processor().Submit(std::make_unique<C>(fitID, std::forward<Args>(args)...));
    }

    // One line per position: the slot kind of a placeholder, else the module's record.
    std::vector<std::string> layout() {
        std::vector<std::string> out;
        for (const auto& m : fit(fitID)->modules)
            out.push_back(m->isEmpty() ? "empty " + std::to_string(morvast::toInt(m->slot()))
                                       : describeRecord(*fromModule(m.get())));
        return out;
    }
    int positionOf(int itemID) {
        const auto& mods = fit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty() && mods[i]->item()->ID == itemID) return static_cast<int>(i);
        return -1;
    }
    std::vector<int> emptyPositions(FittingSlot slot) {
        std::vector<int> out;
        const auto& mods = fit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (mods[i]->isEmpty() && mods[i]->slot() == slot) out.push_back(static_cast<int>(i));
        return out;
    }
    FittingModuleState stateAt(int position) { return fit(fitID)->modules[static_cast<std::size_t>(position)]->state(); }
    Change plain() const { return {{fitID}, {}, {}}; }
    Change with(const std::string& action, std::vector<int> typeIDs) const { return {{fitID}, action, std::move(typeIDs)}; }

    int fitID = 0;
};

TEST_F(ModuleCommands, AddingToAFullRackIsRefusedButRemembersTheItem) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannonII));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const auto before = layout();
    bridge->changes.clear();

    EXPECT_FALSE(submit<GuiAddLocalModuleCommand>(kScatterCannon));
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    EXPECT_EQ(processor().GetCommands().size(), 3u);
    auto recent = service::Market::getInstance().getRecentlyUsed();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front()->ID, kScatterCannon);
    // The fitted modules were left in place and the new one appears nowhere.
    EXPECT_EQ(positionOf(kScatterCannon), -1);
}

TEST_F(ModuleCommands, AddedModulesStartInTheirActiveStateLimit) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kBlockedBooster));
    EXPECT_EQ(stateAt(positionOf(kShieldBooster)), FittingModuleState::ACTIVE);
    EXPECT_EQ(stateAt(positionOf(kBlockedBooster)), FittingModuleState::ONLINE);
    EXPECT_EQ(bridge->changes, (std::vector<Change>{with("modadd", {kShieldBooster}), with("modadd", {kBlockedBooster})}));
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(positionOf(kBlockedBooster), -1);
    EXPECT_EQ(bridge->changes.back(), with("moddel", {kBlockedBooster}));
}

TEST_F(ModuleCommands, SubsystemReplacesTheOneInItsSlotAndUndoRestoresIt) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kSubsystemA));
    const int position = positionOf(kSubsystemA);
    ASSERT_GE(position, 0);
    const auto withA = layout();

    // The same subsystem again changes nothing.
    EXPECT_FALSE(submit<GuiAddLocalModuleCommand>(kSubsystemA));
    EXPECT_EQ(layout(), withA);

    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kSubsystemB));
    EXPECT_EQ(positionOf(kSubsystemB), position);
    EXPECT_EQ(positionOf(kSubsystemA), -1);

    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), withA);
    ASSERT_TRUE(processor().Redo());
    EXPECT_EQ(positionOf(kSubsystemB), position);
}

TEST_F(ModuleCommands, RemovingASubsystemUndoesWithItsSlotsBackInPlace) {
    // The subsystem adds a high slot. Three cannons fill all high slots, then the middle one
    // goes, so that the free high placeholder sits before the subsystem's position.
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kSubsystemC));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(emptyPositions(FittingSlot::HIGH).empty());
    const int subsystem = positionOf(kSubsystemC);
    std::vector<int> cannons;
    for (std::size_t i = 0; i < fit(fitID)->modules.size(); ++i)
        if (!fit(fitID)->modules[i]->isEmpty() && fit(fitID)->modules[i]->item()->ID == kAutoCannon)
            cannons.push_back(static_cast<int>(i));
    ASSERT_EQ(cannons.size(), 3u);
    ASSERT_LT(cannons[1], subsystem);
    ASSERT_TRUE(submit<GuiRemoveLocalModuleCommand>(std::vector<int>{cannons[1]}));
    ASSERT_EQ(emptyPositions(FittingSlot::HIGH), std::vector<int>{cannons[1]});
    const auto before = layout();

    ASSERT_TRUE(submit<GuiRemoveLocalModuleCommand>(std::vector<int>{subsystem}));
    // The fill dropped the now surplus high placeholder, ahead of the subsystem's position.
    EXPECT_TRUE(emptyPositions(FittingSlot::HIGH).empty());
    EXPECT_EQ(layout().size(), before.size() - 1);

    // Undo puts that placeholder back first, so the subsystem returns to its own position.
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(positionOf(kSubsystemC), subsystem);
    ASSERT_TRUE(processor().Redo());
    EXPECT_EQ(positionOf(kSubsystemC), -1);
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), before);
}

TEST_F(ModuleCommands, AfterASubsystemThatAddsASlotARefusalChangesNothingAndUndoGivesBackTheOrder) {
    // The subsystem's high slot is appended behind the free subsystem slot at the end of the
    // list. A module the full low rack refuses is taken back with the empty slots at the end,
    // which the fill then builds anew in its own order of racks.
    const auto start = layout();
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kSubsystemC));
    const auto withSubsystem = layout();
    ASSERT_TRUE(fit(fitID)->modules[withSubsystem.size() - 1]->isEmpty());
    ASSERT_EQ(fit(fitID)->modules[withSubsystem.size() - 1]->slot(), FittingSlot::HIGH);
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kDamageControl));
    const auto rowsBefore = test::savedRows(fitID);
    const auto before = layout();

    EXPECT_FALSE(submit<GuiAddLocalModuleCommand>(kDamageControl));
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(test::savedRows(fitID), rowsBefore);

    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), withSubsystem);
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), start);
    ASSERT_TRUE(processor().Redo());
    ASSERT_TRUE(processor().Redo());
    EXPECT_EQ(layout(), before);
}

TEST_F(ModuleCommands, RemovingTwoModulesReportsTheSameSetBothWays) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kDamageControl));
    const auto before = layout();
    bridge->changes.clear();
    ASSERT_TRUE(submit<GuiRemoveLocalModuleCommand>(std::vector<int>{positionOf(kAutoCannon), positionOf(kShieldBooster)}));
    ASSERT_EQ(bridge->changes.size(), 1u);
    EXPECT_EQ(bridge->changes[0].action, "moddel");
    auto reported = bridge->changes[0].typeIDs;
    std::sort(reported.begin(), reported.end());
    // Every fitted module before the removal, the damage control included.
    EXPECT_EQ(reported, (std::vector<int>{kAutoCannon, kShieldBooster, kDamageControl}));
    ASSERT_TRUE(processor().Undo());
    ASSERT_EQ(bridge->changes.size(), 2u);
    EXPECT_EQ(bridge->changes[1].action, "modadd");
    EXPECT_EQ(bridge->changes[1].typeIDs, bridge->changes[0].typeIDs);
    EXPECT_EQ(layout(), before);
}

TEST_F(ModuleCommands, CloneOntoItselfDoesNothingAndPostsNothing) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    const int source = positionOf(kAutoCannon);
    const auto before = layout();
    bridge->changes.clear();
    const int recalcsBefore = recalcs();

    EXPECT_FALSE(submit<GuiCloneLocalModuleCommand>(source, source));
    EXPECT_TRUE(bridge->changes.empty());
    EXPECT_EQ(recalcs(), recalcsBefore);
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(processor().GetCommands().size(), 1u);

    // Onto the free high slot it works, reports the source item, and undoes.
    const int target = emptyPositions(FittingSlot::HIGH).front();
    ASSERT_TRUE(submit<GuiCloneLocalModuleCommand>(source, target));
    EXPECT_EQ(bridge->changes.back(), with("modadd", {kAutoCannon}));
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(bridge->changes.back(), with("moddel", {kAutoCannon}));
    EXPECT_EQ(layout(), before);
}

TEST_F(ModuleCommands, SwapCommitsWithoutRecalculatingOrFilling) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannonII));
    const int first = positionOf(kAutoCannon);
    const int second = positionOf(kAutoCannonII);
    const auto before = layout();
    bridge->changes.clear();
    const int recalcsBefore = recalcs();

    // Equal positions: refused at once, nothing posted.
    EXPECT_FALSE(submit<GuiSwapLocalModulesCommand>(first, first));
    EXPECT_TRUE(bridge->changes.empty());

    ASSERT_TRUE(submit<GuiSwapLocalModulesCommand>(first, second));
    EXPECT_EQ(positionOf(kAutoCannon), second);
    EXPECT_EQ(positionOf(kAutoCannonII), first);
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain(), plain()}));
    EXPECT_EQ(recalcs(), recalcsBefore);
}

// Clones and swaps stay within one rack and start from a fitted module, as the fitting view's
// drags do; whatever is accepted undoes and redoes to the same saved rows.
TEST_F(ModuleCommands, CloneAndSwapRefuseOtherRacksAndEmptySources) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const int cannon = positionOf(kAutoCannon);
    const int booster = positionOf(kShieldBooster);
    const int emptyHigh = emptyPositions(FittingSlot::HIGH).front();
    const int emptyMedium = emptyPositions(FittingSlot::MED).front();
    const int emptyLow = emptyPositions(FittingSlot::LOW).front();

    enum class Kind { Clone, Swap };
    struct Case {
        const char* what;
        Kind kind;
        int from;
        int to;
        bool accepted;
    };
    const Case cases[] = {
        {"clone into an empty slot of another rack", Kind::Clone, cannon, emptyMedium, false},
        {"clone into an empty low slot", Kind::Clone, booster, emptyLow, false},
        {"clone from an empty slot", Kind::Clone, emptyHigh, emptyMedium, false},
        {"clone onto a fitted module", Kind::Clone, cannon, booster, false},
        {"clone into an empty slot of its rack", Kind::Clone, cannon, emptyHigh, true},
        {"swap with a module of another rack", Kind::Swap, cannon, booster, false},
        {"swap into an empty slot of another rack", Kind::Swap, cannon, emptyMedium, false},
        {"swap starting from an empty slot", Kind::Swap, emptyHigh, cannon, false},
        {"swap from an empty slot to an empty slot", Kind::Swap, emptyMedium, emptyHigh, false},
        {"swap into an empty slot of its rack", Kind::Swap, cannon, emptyHigh, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = layout();
        const auto rowsBefore = test::savedRows(fitID);
        const auto stored = processor().GetCommands().size();
        const bool done = c.kind == Kind::Clone ? submit<GuiCloneLocalModuleCommand>(c.from, c.to)
                                                : submit<GuiSwapLocalModulesCommand>(c.from, c.to);
        ASSERT_EQ(done, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(layout(), before);
            EXPECT_EQ(test::savedRows(fitID), rowsBefore);
            EXPECT_EQ(processor().GetCommands().size(), stored);
            continue;
        }
        const auto after = layout();
        const auto rowsAfter = test::savedRows(fitID);
        ASSERT_TRUE(processor().Undo());
        EXPECT_EQ(layout(), before);
        EXPECT_EQ(test::savedRows(fitID), rowsBefore);
        ASSERT_TRUE(processor().Redo());
        EXPECT_EQ(layout(), after);
        EXPECT_EQ(test::savedRows(fitID), rowsAfter);
        ASSERT_TRUE(processor().Undo());
    }
}

TEST_F(ModuleCommands, CalculationLevelCloneAndSwapRefuseAcrossRacks) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const int cannon = positionOf(kAutoCannon);
    const int booster = positionOf(kShieldBooster);
    const int emptyHigh = emptyPositions(FittingSlot::HIGH).front();
    const int emptyMedium = emptyPositions(FittingSlot::MED).front();
    const auto before = layout();

    EXPECT_FALSE(CalcCloneLocalModuleCommand(fitID, cannon, emptyMedium).Do());
    EXPECT_FALSE(CalcSwapLocalModuleCommand(fitID, cannon, booster).Do());
    EXPECT_FALSE(CalcSwapLocalModuleCommand(fitID, emptyHigh, cannon).Do());
    EXPECT_FALSE(CalcSwapLocalModuleCommand(fitID, cannon, emptyMedium).Do());
    EXPECT_EQ(layout(), before);

    // A swap into an empty slot of the rack undoes from the slot it moved to.
    CalcSwapLocalModuleCommand move(fitID, cannon, emptyHigh);
    ASSERT_TRUE(move.Do());
    EXPECT_EQ(positionOf(kAutoCannon), emptyHigh);
    ASSERT_TRUE(move.Undo());
    EXPECT_EQ(layout(), before);
}

TEST_F(ModuleCommands, StateChangesOfASelectionFollowTheMainModule) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kBlockedBooster));
    const int main = positionOf(kShieldBooster);
    const int other = positionOf(kBlockedBooster);
    const std::vector<int> both{main, other};

    struct Step {
        const char* click;
        FittingModuleState mainState;
        FittingModuleState otherState;
    };
    const Step steps[] = {
        {"ctrl", FittingModuleState::OFFLINE, FittingModuleState::OFFLINE},
        {"left", FittingModuleState::ONLINE, FittingModuleState::ONLINE},
        {"right", FittingModuleState::OVERHEATED, FittingModuleState::ONLINE},  // the other cannot activate
        {"left", FittingModuleState::ACTIVE, FittingModuleState::ONLINE},
    };
    std::vector<std::pair<FittingModuleState, FittingModuleState>> history{{stateAt(main), stateAt(other)}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.click);
        ASSERT_TRUE(submit<GuiChangeLocalModuleStatesCommand>(main, both, std::string(step.click)));
        EXPECT_EQ(stateAt(main), step.mainState);
        EXPECT_EQ(stateAt(other), step.otherState);
        history.emplace_back(stateAt(main), stateAt(other));
    }
    // Each undo gives back the states before its step.
    for (std::size_t i = history.size() - 1; i > 0; --i) {
        ASSERT_TRUE(processor().Undo());
        EXPECT_EQ(stateAt(main), history[i - 1].first);
        EXPECT_EQ(stateAt(other), history[i - 1].second);
    }

    // A main position that holds an empty slot is refused with a plain event.
    bridge->changes.clear();
    const int empty = emptyPositions(FittingSlot::HIGH).front();
    EXPECT_FALSE(submit<GuiChangeLocalModuleStatesCommand>(empty, std::vector<int>{empty, main}, std::string("left")));
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    EXPECT_EQ(stateAt(main), history.front().first);
}

TEST_F(ModuleCommands, AHistoryKeepsTheNewestHundredCommands) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const int position = positionOf(kShieldBooster);
    // 100 toggles after the add: the add falls out of the history.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(submit<GuiChangeLocalModuleStatesCommand>(position, std::vector<int>{position}, std::string("left")));
    EXPECT_EQ(processor().GetCommands().size(), 100u);
    EXPECT_EQ(processor().GetCommands().front()->GetName(), "Change Local Module States");

    int undone = 0;
    while (processor().CanUndo()) {
        ASSERT_TRUE(processor().Undo());
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_FALSE(processor().Undo());
    // The module whose addition can no longer be undone stays, in the state it was added in.
    EXPECT_EQ(positionOf(kShieldBooster), position);
    EXPECT_EQ(stateAt(position), FittingModuleState::ACTIVE);
}

TEST_F(ModuleCommands, ReplacingASelectionSkipsTheOtherSlotKind) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const int booster = positionOf(kShieldBooster);
    std::vector<int> selection;
    for (std::size_t i = 0; i < fit(fitID)->modules.size(); ++i)
        if (!fit(fitID)->modules[i]->isEmpty()) selection.push_back(static_cast<int>(i));
    ASSERT_EQ(selection.size(), 3u);
    const auto before = layout();
    bridge->changes.clear();

    ASSERT_TRUE(submit<GuiReplaceLocalModuleCommand>(kAutoCannonII, selection));
    EXPECT_EQ(positionOf(kAutoCannon), -1);
    EXPECT_EQ(positionOf(kShieldBooster), booster);
    EXPECT_EQ(bridge->changes, (std::vector<Change>{with("modadd", {kAutoCannonII})}));
    ASSERT_TRUE(processor().Undo());
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(bridge->changes.back(), with("moddel", {kAutoCannonII}));

    // Nothing of the right kind selected: refused with a plain event.
    bridge->changes.clear();
    EXPECT_FALSE(submit<GuiReplaceLocalModuleCommand>(kAutoCannonII, std::vector<int>{booster}));
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    EXPECT_EQ(layout(), before);
}

// A hardener's adaptation choice is made through the fit service, outside the history, and
// the commands that rebuild a module keep it: a removed module brought back by undo, and a
// replaced one put back, follow the very pattern object they followed, or still do not adapt.
TEST_F(ModuleCommands, AdaptationChoiceSurvivesRemovalReplacementAndUndo) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kDamageControl));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kShieldBooster));
    const auto pattern = std::make_shared<const morvast::DamagePattern>(0, 0, 100, 0);
    auto& fits = service::Fit::getInstance();
    auto at = [&](int itemID) { return fit(fitID)->modules[static_cast<std::size_t>(positionOf(itemID))]; };
    fits.setRahOverride(fitID, *at(kDamageControl), morvast::RahPatternOverride{true, nullptr});
    fits.setRahOverride(fitID, *at(kShieldBooster), morvast::RahPatternOverride{false, pattern});
    EXPECT_EQ(processor().GetCommands().size(), 2u) << "the choice went into the history";
    auto holdsTheChoices = [&] {
        const auto off = at(kDamageControl)->rahPatternOverride;
        const auto follows = at(kShieldBooster)->rahPatternOverride;
        return off && off->disable && follows && !follows->disable && follows->pattern == pattern;
    };
    ASSERT_TRUE(holdsTheChoices());

    ASSERT_TRUE(submit<GuiRemoveLocalModuleCommand>(std::vector<int>{positionOf(kDamageControl), positionOf(kShieldBooster)}));
    ASSERT_EQ(positionOf(kShieldBooster), -1);
    ASSERT_TRUE(processor().Undo());
    EXPECT_TRUE(holdsTheChoices()) << "undoing the removal lost the choices";

    ASSERT_TRUE(submit<GuiReplaceLocalModuleCommand>(kSmallBooster, std::vector<int>{positionOf(kShieldBooster)}));
    ASSERT_EQ(positionOf(kShieldBooster), -1);
    ASSERT_TRUE(processor().Undo());
    EXPECT_TRUE(holdsTheChoices()) << "undoing the replacement lost the choice";

    // Back to the fit's pattern: a rebuilt module follows the fit's pattern too.
    fits.setRahOverride(fitID, *at(kShieldBooster), std::nullopt);
    ASSERT_TRUE(submit<GuiRemoveLocalModuleCommand>(std::vector<int>{positionOf(kShieldBooster)}));
    ASSERT_TRUE(processor().Undo());
    EXPECT_FALSE(at(kShieldBooster)->rahPatternOverride);
}

TEST_F(ModuleCommands, ChargesAlreadyLoadedAreRefused) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannon));
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kAutoCannonII));
    const std::vector<int> guns{positionOf(kAutoCannon), positionOf(kAutoCannonII)};
    ASSERT_TRUE(submit<GuiChangeLocalModuleChargesCommand>(guns, std::optional<int>(kEmpS)));
    bridge->changes.clear();
    EXPECT_FALSE(submit<GuiChangeLocalModuleChargesCommand>(guns, std::optional<int>(kEmpS)));
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    ASSERT_TRUE(processor().Undo());
    for (int p : guns) EXPECT_FALSE(fit(fitID)->modules[static_cast<std::size_t>(p)]->chargeItem());
}

// A record whose charge the new module does not take: the module is built with the charge
// loaded, and the replacement refuses it ("Invalid charge") or, for a variation change,
// unloads it. A refusal found after the command recalculated answers that the interface must
// recalculate.
TEST_F(ModuleCommands, ReplacingWithARefusedChargeIsRefusedOrUnloadsIt) {
    ASSERT_TRUE(submit<GuiAddLocalModuleCommand>(kDamageControl));
    const int position = positionOf(kDamageControl);
    ModuleInfo record;
    record.itemID = kDamageControl;
    record.chargeID = kEmpS;
    auto built = toModule(record);
    ASSERT_TRUE(built);
    ASSERT_TRUE(built->charge());
    EXPECT_EQ(built->charge()->ID, kEmpS);

    const auto before = layout();
    CalcReplaceLocalModuleCommand refused(fitID, position, record);
    EXPECT_FALSE(refused.Do());
    EXPECT_EQ(logs.count("Invalid charge"), 1);
    EXPECT_TRUE(refused.needsGuiRecalc());
    EXPECT_EQ(layout(), before);

    CalcReplaceLocalModuleCommand unloading(fitID, position, record, true);
    ASSERT_TRUE(unloading.Do());
    EXPECT_TRUE(unloading.unloadedCharge);
    EXPECT_TRUE(unloading.needsGuiRecalc());
    EXPECT_FALSE(fit(fitID)->modules[static_cast<std::size_t>(position)]->charge());
}

}  // namespace
}  // namespace altrix::fitCommands
