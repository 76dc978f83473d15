// The interface-level mutation commands: writing mutated values of a module or a drone stack,
// turning a module into a mutated one and back, and importing a mutated module; each through
// the fit's processor, undone to the saved rows of before and redone.

#include "gui/fitCommands/calc/localModules.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "service/fit.h"
#include "service/market.h"
#include "tests/gui/fitCommands/doUndoRedo.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"
#include "tests/gui/fitCommands/mutatedModules.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using Change = test::RecordingUiBridge::FitChange;


// Runs the interface-level commands on a fit with a mutated and a plain extender that fill both
// medium slots. Tests compare the module list, the saved rows and the changes sent to the bridge.
class MutationGuiCommands : public test::ServiceTest<service::Market, service::Fit> {
protected:
    MutationGuiCommands()
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "mutatedModules.json",
                      "altrix-mutation-gui-commands") {}

    void SetUp() override {
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
        fitID = service::Fit::getInstance().newFit(mutatedModules::kCruiser);
        ModuleInfo mutated;
        mutated.itemID = mutatedModules::kMutatedExtender;
        mutated.baseItemID = mutatedModules::kExtender;
        mutated.mutaplasmidID = mutatedModules::kMutaplasmid;
        mutated.mutations = {{kCapacityBonus, 1100.0}, {kCpu, 22.0}};
        // The two modules get different states, ONLINE here and OFFLINE below, so the conversion
        // and the reversion can each show that they keep the state they found and do not set a
        // fixed one.
        mutated.state = morvast::FittingModuleState::ONLINE;
        ASSERT_TRUE(submitAdd(mutated));
        ModuleInfo plain;
        plain.itemID = mutatedModules::kExtender;
        plain.state = morvast::FittingModuleState::OFFLINE;
        ASSERT_TRUE(submitAdd(plain));
        const auto& mods = fit()->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty()) (mods[i]->isMutated() ? mutatedPosition : plainPosition) = static_cast<int>(i);
        // As -1 means not found, a failed search stops here, before at() would cast it to an
        // unsigned index.
        ASSERT_GE(mutatedPosition, 0);
        ASSERT_GE(plainPosition, 0);
        // Starts the recorded changes from nothing, because tests compare the whole list and not
        // just its last entry.
        bridge->changes.clear();
    }
    void TearDown() override {
        // Processors are looked up by fit identifier, so one left behind could be met by a later
        // test whose fit gets the same identifier. It goes first, while the services it may refer
        // to are still up.
        dropCommandProcessor(fitID);
        ServiceTest::TearDown();
    }

    // Runs the calculation command directly and not through the processor, so the added modules do
    // not enter the undo history and an Undo in a test can only reach that test's own command. It
    // therefore has to commit by itself to get the module into the saved rows.
    bool submitAdd(const ModuleInfo& info) {
        bool added = CalcAddLocalModuleCommand(fitID, info).Do();
        morvast::db::commit();
        return added;
    }
    std::shared_ptr<morvast::Fit> fit() { return service::Fit::getInstance().getFit(fitID); }
    morvast::Module& at(int position) { return *fit()->modules[static_cast<std::size_t>(position)]; }
    // Returns a function and not a list, so the helpers can read the modules afresh at each stage.
    // It captures the fixture and must not outlive it.
    test::ObjectsView objects() {
        return [this] {
            std::vector<std::string> out;
            // Empty slots are listed too, which keeps every entry at its slot's index: a module
            // that came back in another position would show up as a difference.
            for (const auto& m : fit()->modules) out.push_back(m->isEmpty() ? "empty" : describeRecord(*fromModule(m.get())));
            return out;
        };
    }
    static std::shared_ptr<const morvast::gamedata::DynamicItem> mutaplasmid() {
        return morvast::db::getDynamicItem(mutatedModules::kMutaplasmid);
    }
    // The change with nothing but the fit's identifier: no action word and no item identifiers,
    // unlike the "modadd" and "moddel" changes of the import.
    Change plain() const { return {{fitID}, {}, {}}; }

    test::ScopedRecordingUiBridge bridge;
    int fitID = 0;
    int mutatedPosition = -1, plainPosition = -1;
};

TEST_F(MutationGuiCommands, EachCommandDoesUndoesAndRedoes) {
    struct Case {
        const char* name;
        // A factory and not a finished command, so each command is made only when its case runs,
        // after the previous case was undone, and can be handed over with its ownership.
        std::function<std::unique_ptr<Command>()> command;
        std::function<void()> checkDone;
    };
    const std::vector<Case> cases = {
        {"mutated values",
         [&] { return std::make_unique<GuiChangeLocalModuleMutationCommand>(fitID, mutatedPosition, Mutation{{kCapacityBonus, 1150.0}}); },
         [&] { EXPECT_DOUBLE_EQ(at(mutatedPosition).mutator(kCapacityBonus)->value(), 1150.0); }},
        {"convert a plain module",
         [&] { return std::make_unique<GuiConvertMutatedLocalModuleCommand>(fitID, plainPosition, mutaplasmid()); },
         [&] {
             auto& m = at(plainPosition);
             EXPECT_TRUE(m.isMutated());
             // The module's item is now the mutated result 9411, while the extender 9410 it was
             // made from lives on as the base item. Reverting, in the next case, goes the opposite
             // way.
             EXPECT_EQ(m.item()->ID, mutatedModules::kMutatedExtender);
             EXPECT_EQ(fromModule(&m)->baseItemID, std::optional<int>(mutatedModules::kExtender));
             EXPECT_EQ(m.state(), morvast::FittingModuleState::OFFLINE) << "the state is kept";
         }},
        {"revert a mutated module",
         [&] { return std::make_unique<GuiRevertMutatedLocalModuleCommand>(fitID, mutatedPosition); },
         [&] {
             auto& m = at(mutatedPosition);
             EXPECT_FALSE(m.isMutated());
             EXPECT_EQ(m.item()->ID, mutatedModules::kExtender);
             EXPECT_EQ(m.state(), morvast::FittingModuleState::ONLINE) << "the state is kept";
         }},
    };
    // The cases share one fit and one history. The helper ends with the command redone, so each
    // round needs one more Undo, or the next case would start from a changed fit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectDoUndoRedo(fitID, c.command(), objects(), c.checkDone);
        ASSERT_TRUE(getCommandProcessor(fitID).Undo()) << "back to the start for the next case";
        bridge->changes.clear();
    }
}

// The mutated-item window moves values live and, when it closes, submits the values shown with
// those it opened with: the undo goes back to the latter, the redo to the former.
TEST_F(MutationGuiCommands, ValuesAnEditorShowedLiveUndoToThoseItOpenedWith) {
    // This pointer serves only until the command is submitted; the later checks look the mutator
    // up again through at().
    auto* mutator = at(mutatedPosition).mutator(kCpu);
    const double opened = mutator->value();
    // Taken before the live edit, so it shows the rows the final undo has to reach.
    const auto rowsOpened = test::savedRows(fitID);
    // 24 lies within the cpu range of 18 to 26, so the value shown is exactly the one submitted
    // below.
    service::Fit::getInstance().changeMutatedValuePrelim(*mutator, 24.0);
    auto& processor = getCommandProcessor(fitID);
    // Both mappings name cpu alone. The first is what redo returns to (24), the second what undo
    // returns to (22, as set up).
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiChangeLocalModuleMutationCommand>(
        fitID, mutatedPosition, Mutation{{kCpu, 24.0}}, Mutation{{kCpu, opened}})));
    const auto rowsShown = test::savedRows(fitID);
    // The module already held 24 when the command ran, so differing rows show that the command
    // still saved the value and did not skip it as unchanged.
    EXPECT_NE(rowsShown, rowsOpened);
    // Exactly one change is expected since the set-up cleared the list: the live edit adds none of
    // its own.
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain()}));
    ASSERT_TRUE(processor.Undo());
    EXPECT_DOUBLE_EQ(at(mutatedPosition).mutator(kCpu)->value(), opened);
    EXPECT_EQ(test::savedRows(fitID), rowsOpened);
    ASSERT_TRUE(processor.Redo());
    EXPECT_DOUBLE_EQ(at(mutatedPosition).mutator(kCpu)->value(), 24.0);
    EXPECT_EQ(test::savedRows(fitID), rowsShown);
}

TEST_F(MutationGuiCommands, RefusalsChangeNothing) {
    // An index past the fit's slot list. It goes only to the commands, never to at(), which makes
    // no range check.
    const int outside = 7;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
        bool posts;  // whether the refusal still closes with a plain FitChanged
    };
    const std::vector<Case> cases = {
        {"values the module holds",
         [&] {
             // Collects every mutated value at the moment the case runs, so the request matches
             // what the module holds then. No old mapping is passed, which makes this a plain
             // request without effect.
             Mutation now;
             for (const auto& [attrID, mutator] : at(mutatedPosition).mutators()) now[attrID] = mutator->value();
             return std::make_unique<GuiChangeLocalModuleMutationCommand>(fitID, mutatedPosition, now);
         },
         true},
        {"an editor closed without a change",
         [&] {
             // The same mapping serves as new and old values, as when an editor is opened and
             // closed with nothing moved. One attribute is enough for that.
             Mutation now{{kCpu, at(mutatedPosition).mutator(kCpu)->value()}};
             return std::make_unique<GuiChangeLocalModuleMutationCommand>(fitID, mutatedPosition, now, now);
         },
         true},
        {"mutated values of a plain module",
         [&] { return std::make_unique<GuiChangeLocalModuleMutationCommand>(fitID, plainPosition, Mutation{{kCpu, 21.0}}); },
         true},
        {"convert a mutated module", [&] { return std::make_unique<GuiConvertMutatedLocalModuleCommand>(fitID, mutatedPosition, mutaplasmid()); }, false},
        {"convert past the rack", [&] { return std::make_unique<GuiConvertMutatedLocalModuleCommand>(fitID, outside, mutaplasmid()); }, false},
        {"revert a plain module", [&] { return std::make_unique<GuiRevertMutatedLocalModuleCommand>(fitID, plainPosition); }, false},
        {"revert past the rack", [&] { return std::make_unique<GuiRevertMutatedLocalModuleCommand>(fitID, outside); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case because the check below compares the complete list, and an
        // earlier refusal may have posted.
        bridge->changes.clear();
        test::expectRefused(fitID, c.command(), objects());
        // Refused value changes still post one plain change, while refused conversions and
        // reversions post nothing. Comparing with an empty list in the second case makes an
        // unexpected change fail as well.
        EXPECT_EQ(bridge->changes, c.posts ? std::vector<Change>{plain()} : std::vector<Change>{});
    }
}

TEST_F(MutationGuiCommands, ImportAddsTheMutatedModuleAndAlwaysReportsIt) {
    auto& market = service::Market::getInstance();
    // Both medium slots are taken: the import is refused but still reports the produced item.
    test::expectRefused(fitID,
                        std::make_unique<GuiImportLocalMutatedModuleCommand>(fitID, market.getItem(mutatedModules::kExtender), mutaplasmid(),
                                                                             Mutation{{kCpu, 23.0}}),
                        objects());
    // The refused import leaves the fit alone, yet exactly one change is recorded, and it names
    // the mutated result 9411, not the extender 9410 that was passed in.
    EXPECT_EQ(bridge->changes, (std::vector<Change>{{{fitID}, "modadd", {mutatedModules::kMutatedExtender}}}));

    // Removing the plain extender frees a medium slot for the second attempt. It goes through the
    // processor and so stays in the history beneath the import.
    ASSERT_TRUE(getCommandProcessor(fitID).Submit(std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{plainPosition})));
    // Drops the changes of the refused import and of the removal, so that index 0 below is the
    // import itself.
    bridge->changes.clear();
    test::expectDoUndoRedo(fitID,
                           std::make_unique<GuiImportLocalMutatedModuleCommand>(fitID, market.getItem(mutatedModules::kExtender),
                                                                                mutaplasmid(), Mutation{{kCpu, 23.0}}),
                           objects(), [&] {
                               // Counts modules by their cpu value: the set-up's mutated module
                               // holds 22 and does not match, so exactly one match means the
                               // import added its module once and kept the requested 23.
                               int mutated = 0;
                               for (const auto& m : fit()->modules)
                                   if (!m->isEmpty() && m->isMutated() && m->mutator(kCpu)->value() == 23.0) ++mutated;
                               EXPECT_EQ(mutated, 1);
                           });
    // Guards the two lookups below. The helper goes on to redo the command, so more changes may
    // follow; only those of the first do and the undo are compared.
    ASSERT_GE(bridge->changes.size(), 2u);
    EXPECT_EQ(bridge->changes[0], (Change{{fitID}, "modadd", {mutatedModules::kMutatedExtender}}));
    EXPECT_EQ(bridge->changes[1], (Change{{fitID}, "moddel", {mutatedModules::kMutatedExtender}}));
}

}  // namespace
}  // namespace altrix::fitCommands
