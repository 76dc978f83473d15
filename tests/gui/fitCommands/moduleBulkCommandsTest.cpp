// Filling a rack with new modules or with copies of a fitted one, and swapping modules for a
// variation of their item: each through the fit's processor, undone to the saved rows of
// before and redone, with the events they post.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/doUndoRedo.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using morvast::FittingModuleState;
using Change = test::RecordingUiBridge::FitChange;

// Holds one fit and the readers the tests compare it through. Everything here looks up fitID at
// the moment of the call, so a test may assign another fit to it and the same helpers, and lambdas
// that captured the fixture, then work on that one.
class ModuleBulkCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }

    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // One line per position in list order. An empty slot shows its slot kind and a fitted module
    // its record, so a placeholder that moved or vanished makes two layouts differ just as a
    // changed module does.
    std::vector<std::string> layout() {
        std::vector<std::string> out;
        for (const auto& m : fit(fitID)->modules)
            out.push_back(m->isEmpty() ? "empty " + std::to_string(morvast::toInt(m->slot()))
                                       : describeRecord(*fromModule(m.get())));
        return out;
    }
    // Indices into the whole module list, not into one rack, in ascending order. The commands take
    // them as they are. Emptiness is tested first, so the item is read on fitted modules only.
    std::vector<int> positionsOf(int itemID) {
        std::vector<int> out;
        const auto& mods = fit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty() && mods[i]->item()->ID == itemID) out.push_back(static_cast<int>(i));
        return out;
    }
    // Resolves the position anew on each call. A swap puts another object at the same position, so
    // a reference taken before a command may not be the module that sits there afterwards.
    morvast::Module& at(int position) { return *fit(fitID)->modules[static_cast<std::size_t>(position)]; }
    // The event of a refused command: the fit alone, with an empty action and no items.
    Change plain() const { return {{fitID}, {}, {}}; }
    Change with(const std::string& action, std::vector<int> typeIDs) const { return {{fitID}, action, std::move(typeIDs)}; }
    // Hands out a function rather than a finished list, so that the helper can read the layout
    // again after each step it takes.
    test::ObjectsView objects() {
        return [this] { return layout(); };
    }

    int fitID = 0;
};

TEST_F(ModuleBulkCommands, FillsDoUndoAndRedoAsOneStep) {
    // Set-up, command and check are functions because positions exist only once the set-up has
    // run: the clone case asks for the cannon's position while its command is being built.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<std::unique_ptr<Command>()> command;
        std::function<void()> checkDone;
        int reported;  // the item of the events
    };
    const std::vector<Case> cases = {
        {"new modules fill both free high slots",
         [] {},
         [&] { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kAutoCannon); },
         [&] { EXPECT_EQ(positionsOf(kAutoCannon).size(), 2u); },
         kAutoCannon},
        {"new modules fill the free slot next to a fitted one",
         [&] { ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kShieldBooster))); },
         [&] { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kSmallBooster); },
         [&] {
             // The fitted booster keeps its slot and the fill gets the one left over, so there is
             // one of each. Two small boosters would mean that the fill had overwritten a fitted
             // module.
             EXPECT_EQ(positionsOf(kSmallBooster).size(), 1u);
             EXPECT_EQ(positionsOf(kShieldBooster).size(), 1u);
         },
         kSmallBooster},
        {"a subsystem takes its slot once and stops",
         [] {},
         [&] { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kSubsystemA); },
         [&] { EXPECT_EQ(positionsOf(kSubsystemA).size(), 1u); },
         kSubsystemA},
        {"copies carry the charge and state of the module copied",
         [&] {
             ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kAutoCannon)));
             ASSERT_TRUE(submit(std::make_unique<GuiChangeLocalModuleChargesCommand>(
                 fitID, positionsOf(kAutoCannon), std::optional<int>(kEmpS))));
         },
         [&] { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, positionsOf(kAutoCannon).at(0)); },
         [&] {
             auto cannons = positionsOf(kAutoCannon);
             // The source and its copy. The count is settled first, as a loop over too few cannons
             // would pass without checking the copy.
             ASSERT_EQ(cannons.size(), 2u);
             for (int p : cannons) {
                 // Stops the check before the next line reads the ID through a missing charge.
                 ASSERT_TRUE(at(p).charge());
                 EXPECT_EQ(at(p).charge()->ID, kEmpS);
             }
         },
         kAutoCannon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fit gives each case an empty rack and its own command processor, so neither
        // modules nor history carry over from the case before.
        fitID = newFit(kFrigate);
        c.setUp();
        // Set-up commands post events too, such as the modadd for the shield booster. Without this
        // they would take index 0, where the fill's own event is expected.
        bridge->changes.clear();
        test::expectDoUndoRedo(fitID, c.command(), objects(), c.checkDone);
        ASSERT_GE(bridge->changes.size(), 3u);
        // The item is named once however many slots were filled: two new cannons still give a list
        // with the single entry kAutoCannon.
        EXPECT_EQ(bridge->changes[0], with("modadd", {c.reported}));
        EXPECT_EQ(bridge->changes[1], with("moddel", {c.reported})) << "the undo reports the item taken off";
        EXPECT_EQ(bridge->changes[2], with("modadd", {c.reported}));
    }
}

TEST_F(ModuleBulkCommands, FillsThatAddNothingAreRefused) {
    // Takes both high slots, which leaves none for the cannon cases below.
    ASSERT_TRUE(submit(std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kAutoCannon)));
    const int cannon = positionsOf(kAutoCannon).at(0);
    // The first empty position of whatever slot kind. With the high slots taken it lies in another
    // rack.
    const int emptyLow = [&] {
        const auto& mods = fit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (mods[i]->isEmpty()) return static_cast<int>(i);
        return -1;
    }();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    // The cases share one fit and the positions worked out above. That holds because a refused
    // command leaves the layout as it was, so the order of the cases does not matter.
    const std::vector<Case> cases = {
        {"new modules on a full rack", [&] { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kAutoCannonII); }},
        {"copies of a module on a full rack", [&] { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, cannon); }},
        {"copies of an empty slot", [&] { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, emptyLow); }},
        {"copies of a position past the rack", [&] { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, 99); }},
        {"an item that is no module", [&] { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, kEmpS); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRefused(fitID, c.command(), objects());
    }
}

TEST_F(ModuleBulkCommands, MetaSwapKeepsChargeAndStateAndReportsTheReplacedItems) {
    ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kAutoCannon)));
    // A different item from the first, so that the events can show two replaced items against a
    // single new one.
    ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kScatterCannon)));
    const int first = positionsOf(kAutoCannon).at(0);
    const int second = positionsOf(kScatterCannon).at(0);
    ASSERT_TRUE(submit(std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{first, second},
                                                                           std::optional<int>(kEmpS))));
    // The first position is the main module and the list is the selection. Only the first cannon
    // is clicked, so the state compared after the swap is one that a command has set.
    ASSERT_TRUE(submit(std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, first, std::vector<int>{first}, "left")));
    const auto stateBefore = at(first).state();
    // Kept only to compare addresses later, never to read through, since the swap takes this
    // object out of the list.
    const auto* oldObject = &at(first);
    bridge->changes.clear();

    test::expectDoUndoRedo(
        fitID, std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{first, second}, kAutoCannonII),
        objects(), [&] {
            // Both new cannons sit at exactly the old positions, so the swap neither moves modules
            // nor shifts the list.
            EXPECT_EQ(positionsOf(kAutoCannonII), (std::vector<int>{first, second}));
            for (int p : {first, second}) {
                ASSERT_TRUE(at(p).charge());
                EXPECT_EQ(at(p).charge()->ID, kEmpS) << "the new module takes the charge";
            }
            EXPECT_EQ(at(first).state(), stateBefore);
        });
    // Do: moddel with both old items, modadd with the new one; the undo the other way round.
    ASSERT_GE(bridge->changes.size(), 4u);
    EXPECT_EQ(bridge->changes[0], with("moddel", {kAutoCannon, kScatterCannon}));
    EXPECT_EQ(bridge->changes[1], with("modadd", {kAutoCannonII}));
    EXPECT_EQ(bridge->changes[2], with("moddel", {kAutoCannonII}));
    EXPECT_EQ(bridge->changes[3], with("modadd", {kAutoCannon, kScatterCannon}));
    // One in-place change per swapped position on do, undo and redo, naming the objects.
    ASSERT_EQ(bridge->inplace.size(), 6u);
    // The cast must name the exact stored type, a shared pointer to a module, or it throws. Entry
    // 0 is the first position on do, so its old object is the cannon fitted at the start.
    auto oldModule = std::any_cast<std::shared_ptr<morvast::Module>>(bridge->inplace[0].oldObject);
    EXPECT_EQ(oldModule.get(), oldObject);
    // The last entry belongs to the redo at the second position. It must name the object now in
    // the list, not the one the first do put there.
    EXPECT_EQ(std::any_cast<std::shared_ptr<morvast::Module>>(bridge->inplace.back().newObject).get(), &at(second));
}

TEST_F(ModuleBulkCommands, MetaSwapUnloadsACharge) {
    ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kAutoCannon)));
    const int cannon = positionsOf(kAutoCannon).at(0);
    ASSERT_TRUE(submit(std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{cannon},
                                                                           std::optional<int>(kEmpS))));
    test::expectDoUndoRedo(fitID,
                           std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{cannon}, kLargeCannon),
                           objects(), [&] {
                               EXPECT_EQ(at(cannon).item()->ID, kLargeCannon);
                               EXPECT_FALSE(at(cannon).charge()) << "the larger cannon cannot take the charge";
                           });
}

TEST_F(ModuleBulkCommands, MetaSwapOfNothingSwappableIsRefused) {
    // The same item as the target of the first swap below, which therefore has nothing to change.
    ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kAutoCannonII)));
    ASSERT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, kShieldBooster)));
    const int cannon = positionsOf(kAutoCannonII).at(0);
    const int booster = positionsOf(kShieldBooster).at(0);
    bridge->changes.clear();
    test::expectRefused(fitID, std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{cannon}, kAutoCannonII),
                        objects());
    // A module of another slot kind cannot become a cannon.
    test::expectRefused(fitID, std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{booster}, kAutoCannon),
                        objects());
    // One plain event for each of the two refusals, with no moddel or modadd before it.
    EXPECT_EQ(bridge->changes, (std::vector<Change>{plain(), plain()}));
    EXPECT_TRUE(bridge->inplace.empty());
}

}  // namespace
}  // namespace altrix::fitCommands
