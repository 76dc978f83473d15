// Boosters and the fit's own implants through the interface commands: adds that take a slot
// or replace its occupant, removals, switches, side effects, variations, pasted lists, implant
// sets and the implant source; each undone to the saved rows of before and redone.

#include "gui/fitCommands/calc/implantsBoosters.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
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
// A new booster starts with this side effect off. kBooster and kBoosterII both have it, so its
// state can be followed when one is changed into the other.
constexpr int kArmorHpSideEffect = 2735;

// Gives each test a fresh frigate fit and helpers that act on whichever fit fitID names at the
// moment of the call. None of them holds on to a booster or implant between calls, because a
// command or its undo may put another object in the list.
class ImplantBoosterCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }

    // Going through the fit's own command processor is what lets a later Undo() in a test reach
    // the command. The result tells whether the command was applied.
    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // Item and active flag of each booster, then of each implant, in list order.
    std::vector<std::string> items() {
        // Booster 9402 reads "b9402+" while active and "b9402-" when switched off. Boosters come
        // before implants whatever the order of adding. Side effects and the implant source do not
        // show here; objects() covers those.
        std::vector<std::string> out;
        for (const auto& b : fit(fitID)->boosters) out.push_back("b" + std::to_string(b->itemID()) + (b->active ? "+" : "-"));
        for (const auto& i : fit(fitID)->implants) out.push_back("i" + std::to_string(i->itemID()) + (i->active ? "+" : "-"));
        return out;
    }
    // The returned function reads the fit anew on each call, so the same view serves before a
    // command, after it and after its undo. It describes whole records, so a flipped side effect
    // or a changed implant source makes a difference that items() would miss.
    test::ObjectsView objects() {
        return [this] {
            std::vector<std::string> out;
            for (const auto& b : fit(fitID)->boosters) out.push_back(describeRecord(*fromBooster(b.get())));
            for (const auto& i : fit(fitID)->implants) out.push_back(describeRecord(*fromImplant(i.get())));
            out.push_back("source " + std::to_string(morvast::toInt(fit(fitID)->implantSource())));
            return out;
        };
    }
    // A failed ASSERT_TRUE leaves only this helper. The calling test carries on with the failure
    // recorded, so the checks after it may fail as well.
    void addBooster(int itemID) { ASSERT_TRUE(submit(std::make_unique<GuiAddBoosterCommand>(fitID, itemID))); }
    void addImplant(int itemID) { ASSERT_TRUE(submit(std::make_unique<GuiAddImplantCommand>(fitID, itemID))); }
    // Asking for the source the fit already has is refused, as the last test here shows, and would
    // fail the assertion. Hence the comparison first.
    void useSource(morvast::ImplantLocation source) {
        if (fit(fitID)->implantSource() != source) {
            ASSERT_TRUE(submit(std::make_unique<GuiChangeImplantLocationCommand>(fitID, source)));
        }
    }
    // The position is not checked against the list, so a booster must be fitted there.
    bool sideEffectOn(int position, int effectID) {
        for (const auto& s : fit(fitID)->boosters[static_cast<std::size_t>(position)]->sideEffects())
            if (s.effectID == effectID) return s.active;
        // Without this failure a missing side effect would look like one that is switched off, and
        // an EXPECT_FALSE on the result would pass.
        ADD_FAILURE() << "no side effect " << effectID;
        return false;
    }

    // The table test assigns a new fit for each case. The lambdas there reach this field through
    // the fixture, so they see the current value and not the one from when the table was built.
    int fitID = 0;
};

// Runs one table of commands through the same cycle of doing, undoing and redoing. Each case has a
// fit of its own.
TEST_F(ImplantBoosterCommands, EachCommandDoesUndoesAndRedoes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // A factory and not a finished command, since the fit and the items the command refers to
        // exist only once the case has been arranged.
        std::function<std::unique_ptr<Command>()> command;
        // The expected items() once the command is applied.
        std::vector<std::string> after;
    };
    // Some rows expect an unchanged or empty list because items() cannot show their effect: a side
    // effect switched on still reads "b9402+", and a change of implant source reads {}. Pasting
    // two boosters of one slot leaves the later one, 9405. An implant set keeps the order it was
    // given, so 9404 comes before 9401.
    const std::vector<Case> cases = {
        {"a booster into a free slot", [] {}, [&] { return std::make_unique<GuiAddBoosterCommand>(fitID, kBooster); }, {"b9402+"}},
        {"a booster replaces the one of its slot", [&] { addBooster(kBooster); },
         [&] { return std::make_unique<GuiAddBoosterCommand>(fitID, kBoosterII); }, {"b9405+"}},
        {"removing boosters", [&] { addBooster(kBooster); },
         [&] { return std::make_unique<GuiRemoveBoostersCommand>(fitID, std::vector<int>{0}); }, {}},
        {"switching a booster off", [&] { addBooster(kBooster); },
         [&] { return std::make_unique<GuiToggleBoosterStatesCommand>(fitID, 0, std::vector<int>{0}); }, {"b9402-"}},
        {"a side effect on", [&] { addBooster(kBooster); },
         [&] { return std::make_unique<GuiToggleBoosterSideEffectStateCommand>(fitID, 0, kArmorHpSideEffect); }, {"b9402+"}},
        {"a booster variation", [&] { addBooster(kBooster); },
         [&] { return std::make_unique<GuiChangeBoosterMetaCommand>(fitID, 0, kBoosterII); }, {"b9405+"}},
        {"pasted boosters", [] {},
         [&] { return std::make_unique<GuiImportBoostersCommand>(fitID, std::vector<ImportedItem>{{kBooster, 1, {}}, {kBooster, 2, {}}}); },
         {"b9402+"}},
        {"pasted boosters of one slot: one of them stays", [] {},
         [&] { return std::make_unique<GuiImportBoostersCommand>(fitID, std::vector<ImportedItem>{{kBooster, 1, {}}, {kBoosterII, 1, {}}}); },
         {"b9405+"}},
        {"implants of two slots", [&] { addImplant(kImplant); },
         [&] { return std::make_unique<GuiAddImplantCommand>(fitID, kSecondSlotImplant); }, {"i9401+", "i9404+"}},
        {"an implant replaces the one of its slot", [&] { addImplant(kImplant); },
         [&] { return std::make_unique<GuiAddImplantCommand>(fitID, kImplantII); }, {"i9403+"}},
        {"an implant added to a fit on its character's implants switches it",
         [&] { useSource(morvast::ImplantLocation::CHARACTER); },
         [&] { return std::make_unique<GuiAddImplantCommand>(fitID, kImplant); }, {"i9401+"}},
        {"removing the middle implant",
         [&] {
             // The two implants take different slots, so both stay, at positions 0 and 1. Removing
             // position 0 then leaves 9404.
             addImplant(kImplant);
             addImplant(kSecondSlotImplant);
         },
         [&] { return std::make_unique<GuiRemoveImplantsCommand>(fitID, std::vector<int>{0}); }, {"i9404+"}},
        {"switching implants off",
         [&] {
             // The command below gets 1 as its main position and a selection holding only 0. Both
             // implants end up off, so the main one is switched along with the selection.
             addImplant(kImplant);
             addImplant(kSecondSlotImplant);
         },
         [&] { return std::make_unique<GuiToggleImplantStatesCommand>(fitID, 1, std::vector<int>{0}); }, {"i9401-", "i9404-"}},
        {"an implant variation", [&] { addImplant(kImplant); },
         [&] { return std::make_unique<GuiChangeImplantMetaCommand>(fitID, 0, kImplantII); }, {"i9403+"}},
        {"pasted implants", [] {},
         [&] { return std::make_unique<GuiImportImplantsCommand>(fitID, std::vector<ImportedItem>{{kImplant, 1, {}}, {kSecondSlotImplant, 1, {}}}); },
         {"i9401+", "i9404+"}},
        {"an implant set", [] {},
         [&] { return std::make_unique<GuiAddImplantSetCommand>(fitID, std::vector<int>{kSecondSlotImplant, kImplant}); },
         {"i9404+", "i9401+"}},
        {"the character's implants", [&] { useSource(morvast::ImplantLocation::FIT); },
         [&] { return std::make_unique<GuiChangeImplantLocationCommand>(fitID, morvast::ImplantLocation::CHARACTER); }, {}},
        {"the fit's own implants", [&] { useSource(morvast::ImplantLocation::CHARACTER); },
         [&] { return std::make_unique<GuiChangeImplantLocationCommand>(fitID, morvast::ImplantLocation::FIT); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new fit must come before arrange(), which adds to the fit in fitID. Leftovers of an
        // earlier case would otherwise end up in the compared list.
        fitID = newFit(kFrigate);
        c.arrange();
        // c.command() runs only now, after arrange(), so position 0 in a command means an item
        // that is already fitted.
        test::expectDoUndoRedo(fitID, c.command(), objects(), [&] { EXPECT_EQ(items(), c.after); });
    }
}

// Follows one side effect through off, on, a variation, the undo of that variation and off again.
// The state must belong to the booster record and survive a change of item.
TEST_F(ImplantBoosterCommands, ASideEffectFlippedTwiceIsBackAndTheVariationKeepsIt) {
    addBooster(kBooster);
    EXPECT_FALSE(sideEffectOn(0, kArmorHpSideEffect));
    ASSERT_TRUE(submit(std::make_unique<GuiToggleBoosterSideEffectStateCommand>(fitID, 0, kArmorHpSideEffect)));
    EXPECT_TRUE(sideEffectOn(0, kArmorHpSideEffect));
    // Drops what the earlier commands reported, so the count of one below belongs to the variation
    // alone.
    bridge->inplace.clear();
    ASSERT_TRUE(submit(std::make_unique<GuiChangeBoosterMetaCommand>(fitID, 0, kBoosterII)));
    EXPECT_TRUE(sideEffectOn(0, kArmorHpSideEffect)) << "the side effect both share keeps its state";
    ASSERT_EQ(bridge->inplace.size(), 1u);
    // The reported object must be the very one the fit now holds, not an equal copy. The cast
    // needs the exact stored type: any_cast throws if the value is anything other than a
    // shared_ptr to Booster.
    EXPECT_EQ(std::any_cast<std::shared_ptr<morvast::Booster>>(bridge->inplace[0].newObject), fit(fitID)->boosters[0]);
    // Takes back only the variation. The item is kBooster again, while the side effect stays on
    // because its toggle came earlier.
    ASSERT_TRUE(getCommandProcessor(fitID).Undo());
    EXPECT_EQ(fit(fitID)->boosters[0]->itemID(), kBooster);
    EXPECT_TRUE(sideEffectOn(0, kArmorHpSideEffect));
    // Toggling after an undo must act on the booster now in the list and start from its state
    // there, so on becomes off.
    ASSERT_TRUE(submit(std::make_unique<GuiToggleBoosterSideEffectStateCommand>(fitID, 0, kArmorHpSideEffect)));
    EXPECT_FALSE(sideEffectOn(0, kArmorHpSideEffect));
}

// The booster, the implant and the FIT source set up first are what the cases run into: the same
// item again, a variation to itself, or the source already in use.
TEST_F(ImplantBoosterCommands, CommandsThatCannotApplyChangeNothing) {
    addBooster(kBooster);
    addImplant(kImplant);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    // All cases share one fit, unlike the table above, because a refused command must leave it as
    // it was. A case that did change something would also disturb the ones after it.
    const std::vector<Case> cases = {
        {"a booster already fitted", [&] { return std::make_unique<GuiAddBoosterCommand>(fitID, kBooster); }},
        {"an implant already fitted", [&] { return std::make_unique<GuiAddImplantCommand>(fitID, kImplant); }},
        {"a side effect the booster lacks", [&] { return std::make_unique<GuiToggleBoosterSideEffectStateCommand>(fitID, 0, 12345); }},
        {"a variation to the item itself", [&] { return std::make_unique<GuiChangeImplantMetaCommand>(fitID, 0, kImplant); }},
        {"the source the fit has", [&] { return std::make_unique<GuiChangeImplantLocationCommand>(fitID, morvast::ImplantLocation::FIT); }},
        {"an empty pasted list", [&] { return std::make_unique<GuiImportImplantsCommand>(fitID, std::vector<ImportedItem>{}); }},
        {"an item that is no implant", [&] { return std::make_unique<GuiAddImplantCommand>(fitID, kEmpS); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view holds records and source, so a refusal that still altered a side effect or the
        // implant source would show.
        test::expectRefused(fitID, c.command(), objects());
    }
}

}  // namespace
}  // namespace altrix::fitCommands
