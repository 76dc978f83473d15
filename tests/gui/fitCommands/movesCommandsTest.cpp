// Moving modules and charges between a fit's racks and its cargo, and the cargo commands
// themselves: each through the fit's processor, undone to the saved rows of before and redone.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/gui/fitCommands/doUndoRedo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;
using morvast::FittingModuleState;
using Change = test::RecordingUiBridge::FitChange;
using Held = std::map<int, std::int64_t>;

// Fixture of the move and cargo tests. Its helpers submit commands to the processor of the fit in
// fitID and read the result back from that fit, so a test states positions, charges and cargo
// amounts instead of walking the fit's lists.
class MoveCommands : public test::FitCommandsFixture {
protected:
    // Each test starts on a fresh frigate fit. The two tests that run a table of successful
    // commands replace it again for each case.
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }

    // Hands the command to the processor of the current fit, so whatever a test arranges through
    // the helpers lands in the same undo history as the command under test. The result is the
    // processor's own answer.
    bool submit(std::unique_ptr<Command> command) { return getCommandProcessor(fitID).Submit(std::move(command)); }
    // Fits the module and loads it (charge none: unloaded); its position.
    int fitModule(int itemID, std::optional<int> charge = std::nullopt) {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // do not compile in a function that returns int.
        EXPECT_TRUE(submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, itemID)));
        int position = -1;
        const auto& mods = fit(fitID)->modules;
        // The search runs to the end and keeps the last match, so with several modules of one item
        // the highest position wins. Fitting a second cannon therefore yields the new one only if
        // it landed behind the first. Without a match the position stays -1.
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty() && mods[i]->item()->ID == itemID) position = static_cast<int>(i);
        // Loading is a second command, so a loaded module takes two steps in the undo history and
        // an unloaded one takes one.
        if (charge) {
            EXPECT_TRUE(submit(std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{position}, charge)));
        }
        return position;
    }
    // A failed ASSERT here leaves only this helper. The calling test runs on with the failure
    // recorded, and its cargo checks then fail as well.
    void putInCargo(int itemID, std::int64_t amount) {
        ASSERT_TRUE(submit(std::make_unique<GuiAddCargoCommand>(fitID, itemID, amount)));
    }
    // Gives the first empty position of the slot kind, or -1 when that kind has none left. The
    // Shift-drop test uses the -1 to show that a whole rack was filled.
    int emptySlot(morvast::FittingSlot slot) {
        const auto& mods = fit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (mods[i]->isEmpty() && mods[i]->slot() == slot) return static_cast<int>(i);
        return -1;
    }
    int emptyHighs() {
        int n = 0;
        for (const auto& m : fit(fitID)->modules) n += m->isEmpty() && m->slot() == morvast::FittingSlot::HIGH;
        return n;
    }
    // Amounts summed by item, so neither the order of the stacks nor a split into two stacks of
    // one item matters. A stack left at amount 0 would still make an entry, so a comparison with
    // an empty map also proves that used-up stacks are gone.
    Held cargo() {
        Held out;
        for (const auto& c : fit(fitID)->cargo) out[c->itemID()] += c->amount;
        return out;
    }
    // The position must be a valid index: nothing is checked, and -1 would become a huge one. Look
    // the module up again after a command instead of keeping the reference, since a command may
    // put another object at that position.
    morvast::Module& at(int position) { return *fit(fitID)->modules[static_cast<std::size_t>(position)]; }
    std::optional<int> chargeAt(int position) {
        auto charge = at(position).charge();
        return charge ? std::optional<int>(charge->ID) : std::nullopt;
    }
    // The empty check comes first because an empty slot has no item whose ID could be read.
    std::optional<int> itemAt(int position) {
        return at(position).isEmpty() ? std::nullopt : std::optional<int>(at(position).item()->ID);
    }
    // The view captures the fixture, not a fit: it reads fitID when it is called, so it describes
    // whichever fit is current then. Modules are listed in position order, and an empty slot is
    // listed with its slot kind, so a module that comes back in the wrong place shows up as a
    // difference.
    test::ObjectsView objects() {
        return [this] {
            std::vector<std::string> out;
            for (const auto& m : fit(fitID)->modules)
                out.push_back(m->isEmpty() ? "empty " + std::to_string(morvast::toInt(m->slot()))
                                           : describeRecord(*fromModule(m.get())));
            // A stack taken off whole comes back at the end of the list: cargo order is not kept.
            std::vector<std::string> stacks;
            // Sorting covers the stacks alone. They are appended after the modules, whose order is
            // part of what is compared.
            for (const auto& c : fit(fitID)->cargo) stacks.push_back(describeRecord(*fromCargo(c.get())));
            std::sort(stacks.begin(), stacks.end());
            out.insert(out.end(), stacks.begin(), stacks.end());
            return out;
        };
    }
    Change with(const std::string& action, std::vector<int> typeIDs) const { return {{fitID}, action, std::move(typeIDs)}; }
    // The event of a change to this fit that names no action and no types.
    Change plain() const { return {{fitID}, {}, {}}; }

    // The helpers, the table entries and the object view all read this at the moment they run,
    // which is why a loop can switch to a new fit simply by assigning it.
    int fitID = 0;
};

// Table test for moves that succeed. The arrange step of a case submits the setup and only builds
// the command under test. The shared loop below then runs it, undoes it and redoes it.
TEST_F(MoveCommands, EachMoveDoesUndoesAndRedoes) {
    struct Case {
        const char* name;
        // Sets the fit up and returns the command with the check of its result.
        std::function<std::pair<std::unique_ptr<Command>, std::function<void()>>()> arrange;
        // Compared with the start of the recorded events only, so a case lists what the do posts
        // and leaves out the events that follow it.
        std::vector<std::string> doEvents;  // action words of the do's FitChanged events ("" plain)
    };
    const std::vector<Case> cases = {
        {"a cargo module onto an empty slot comes in online",
         [&] {
             putInCargo(kShieldBooster, 1);
             const int slot = emptySlot(morvast::FittingSlot::MED);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kShieldBooster, slot, false)),
                              std::function<void()>([=, this] {
                                  // The checks copy the positions they use, because they run after
                                  // the arranging function has returned and its locals are gone.
                                  EXPECT_EQ(itemAt(slot), kShieldBooster);
                                  // A single drop from cargo brings the module in online. The
                                  // Shift-drop further down starts the same item active.
                                  EXPECT_EQ(at(slot).state(), FittingModuleState::ONLINE);
                                  EXPECT_EQ(cargo(), Held{});
                              })};
         },
         {"modadd"}},
        {"a cargo module replaces a loaded one, which enters cargo, and keeps its charge",
         [&] {
             const int cannon = fitModule(kAutoCannonII, kEmpS);
             putInCargo(kAutoCannon, 2);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kAutoCannon, cannon, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kAutoCannon);
                                  EXPECT_EQ(chargeAt(cannon), kEmpS);
                                  // Two cannons in cargo less the one fitted leaves 1, and the
                                  // replaced cannon adds its own stack. No charges appear, since
                                  // both cannons hold the same count and there is no difference to
                                  // settle.
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}, {kAutoCannonII, 1}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"a cargo module that cannot take the charge sends it to cargo with its count",
         [&] {
             const int cannon = fitModule(kAutoCannon, kEmpS);
             putInCargo(kLargeCannon, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kLargeCannon, cannon, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kLargeCannon);
                                  EXPECT_EQ(chargeAt(cannon), std::nullopt);
                                  // The full load of 100 goes to cargo because the large cannon
                                  // cannot take this charge. The cannon's own stack of 1 is used
                                  // up and leaves no entry.
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}, {kEmpS, 100}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"a cargo module holding more of the charge takes the difference from cargo, as far as there is",
         [&] {
             const int cannon = fitModule(kAutoCannon, kEmpS);
             putInCargo(kLongCannon, 1);
             // The long cannon holds 200 charges and the old one held 100, so 100 more are wanted
             // while cargo has 30. All 30 are taken, the stack disappears, and the module is still
             // loaded with 200.
             putInCargo(kEmpS, 30);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kLongCannon, cannon, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kLongCannon);
                                  EXPECT_EQ(at(cannon).numCharges(), 200) << "loaded fully either way";
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"a cargo module holding less of the charge puts the difference into cargo",
         [&] {
             const int cannon = fitModule(kLongCannon, kEmpS);
             putInCargo(kAutoCannon, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kAutoCannon, cannon, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kAutoCannon);
                                  EXPECT_EQ(chargeAt(cannon), kEmpS);
                                  // The reverse of the case before: 200 charges were loaded, the
                                  // new cannon holds 100, and the other 100 go to cargo.
                                  EXPECT_EQ(cargo(), (Held{{kLongCannon, 1}, {kEmpS, 100}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"a cargo charge loads a module fully",
         [&] {
             const int cannon = fitModule(kAutoCannon);
             putInCargo(kEmpS, 500);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kEmpS, cannon, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(chargeAt(cannon), kEmpS);
                                  // Loading takes one full load from the stack: 500 less 100
                                  // leaves 400.
                                  EXPECT_EQ(cargo(), (Held{{kEmpS, 400}}));
                              })};
         },
         {""}},
        {"a loaded module moves to cargo with its charge",
         [&] {
             const int cannon = fitModule(kAutoCannon, kEmpS);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, std::nullopt, false)),
                              std::function<void()>([=, this] {
                                  // The position stays in the rack as an empty slot, so the
                                  // positions of the other modules do not shift.
                                  EXPECT_EQ(itemAt(cannon), std::nullopt);
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}, {kEmpS, 100}}));
                              })};
         },
         {""}},
        {"a module dropped with Ctrl on its own stack is copied into it",
         [&] {
             const int cannon = fitModule(kAutoCannon, kEmpS);
             putInCargo(kAutoCannon, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, kAutoCannon, true)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kAutoCannon);
                                  EXPECT_EQ(chargeAt(cannon), kEmpS);
                                  // The copy adds both the module and its charges to cargo while
                                  // the fitted one stays as it was: 1 + 1 cannons, plus 100
                                  // charges that were not in cargo before.
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 2}, {kEmpS, 100}}));
                              })};
         },
         {""}},
        {"a module dropped on a cargo module swaps with it",
         [&] {
             const int cannon = fitModule(kAutoCannon, kEmpS);
             putInCargo(kAutoCannonII, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, kAutoCannonII, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), kAutoCannonII);
                                  EXPECT_EQ(chargeAt(cannon), kEmpS);
                                  // The fitted cannon trades places with the single one in the
                                  // stack. The 100 charges stay in the slot because the incoming
                                  // cannon takes the same load, so none reach cargo.
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"a module dropped on a cargo module of another slot kind moves to cargo instead",
         [&] {
             const int cannon = fitModule(kAutoCannon);
             putInCargo(kShieldBooster, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, kShieldBooster, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(cannon), std::nullopt);
                                  // The booster cannot go into the cannon's slot, so its stack
                                  // stays at 1 and the drop ends as an ordinary move to cargo. The
                                  // event is accordingly the plain one and not the pair a swap
                                  // posts.
                                  EXPECT_EQ(cargo(), (Held{{kShieldBooster, 1}, {kAutoCannon, 1}}));
                              })};
         },
         {""}},
        {"Shift-drop of a cargo module replaces the first like modules, as many as the stack holds",
         [&] {
             const int first = fitModule(kAutoCannon);
             const int second = fitModule(kAutoCannon);
             // Makes sure the two calls returned two different positions in rising order.
             // Otherwise the checks on the first and second module would say nothing.
             EXPECT_LT(first, second);
             putInCargo(kAutoCannonII, 1);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiBatchCargoToLocalModuleCommand>(fitID, kAutoCannonII, first, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(first), kAutoCannonII);
                                  EXPECT_EQ(itemAt(second), kAutoCannon);
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}}));
                              })};
         },
         {"moddel", "modadd"}},
        {"Shift-drop of a cargo module on an empty slot fills the empty slots of its kind",
         [&] {
             putInCargo(kShieldBooster, 5);
             const int slot = emptySlot(morvast::FittingSlot::MED);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiBatchCargoToLocalModuleCommand>(fitID, kShieldBooster, slot, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(emptySlot(morvast::FittingSlot::MED), -1);
                                  EXPECT_EQ(emptyHighs(), 2) << "other kinds stay empty";
                                  EXPECT_EQ(at(slot).state(), FittingModuleState::ACTIVE) << "the starting state";
                                  // Five boosters less the 3 left over means that two medium slots
                                  // were filled.
                                  EXPECT_EQ(cargo(), (Held{{kShieldBooster, 3}}));
                              })};
         },
         {"modadd"}},
        {"Shift-drop of a charge loads as many like modules as the stack has units",
         [&] {
             const int first = fitModule(kAutoCannon);
             const int second = fitModule(kAutoCannon);
             putInCargo(kEmpS, 1);
             // The drop lands on the second cannon, yet the first one is loaded. Like modules are
             // served in rack order, so with a single unit only the first gets a charge and the
             // one dropped on gets none.
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiBatchCargoToLocalModuleCommand>(fitID, kEmpS, second, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(chargeAt(first), kEmpS);
                                  EXPECT_EQ(chargeAt(second), std::nullopt);
                                  EXPECT_EQ(cargo(), Held{}) << "the removal takes at most what the stack holds";
                              })};
         },
         {""}},
        {"Shift-drag of loaded modules to cargo unloads them all",
         [&] {
             const int first = fitModule(kAutoCannon, kEmpS);
             const int second = fitModule(kAutoCannon, kEmpS);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiBatchLocalModuleToCargoCommand>(fitID, first, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(chargeAt(first), std::nullopt);
                                  EXPECT_EQ(chargeAt(second), std::nullopt);
                                  EXPECT_EQ(itemAt(second), kAutoCannon);
                                  // Both loads of 100 arrive in one stack. The cannons themselves
                                  // stay fitted: dragging a loaded module with Shift only unloads,
                                  // and the next case shows that unloaded ones are moved.
                                  EXPECT_EQ(cargo(), (Held{{kEmpS, 200}}));
                              })};
         },
         {""}},
        {"Shift-drag of unloaded modules to cargo moves them all",
         [&] {
             const int first = fitModule(kAutoCannon);
             const int second = fitModule(kAutoCannon);
             return std::pair{std::unique_ptr<Command>(std::make_unique<GuiBatchLocalModuleToCargoCommand>(fitID, first, false)),
                              std::function<void()>([=, this] {
                                  EXPECT_EQ(itemAt(first), std::nullopt);
                                  EXPECT_EQ(itemAt(second), std::nullopt);
                                  EXPECT_EQ(cargo(), (Held{{kAutoCannon, 2}}));
                              })};
         },
         {"moddel", "moddel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fit gives each case its own empty racks, cargo and undo history. It has to be set
        // before the arrange step, which submits its setup to the current fit.
        fitID = newFit(kFrigate);
        auto [command, check] = c.arrange();
        // The setup commands post events too, so the record is cleared after arranging and before
        // the command under test runs.
        bridge->changes.clear();
        test::expectDoUndoRedo(fitID, std::move(command), objects(), check);
        std::vector<std::string> words;
        for (const auto& change : bridge->changes) words.push_back(change.action);
        // Must be an ASSERT: with fewer events than expected, the range built in the next line
        // would run past the end of the words.
        ASSERT_GE(words.size(), c.doEvents.size());
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + static_cast<long>(c.doEvents.size())), c.doEvents);
    }
}

// A loaded, active module dragged to cargo and back into its slot: the charge stays in cargo
// and the module comes back online and unloaded (a cargo unit carries no charge or state);
// each step undoes alone.
TEST_F(MoveCommands, AModuleToCargoAndBack) {
    const int booster = fitModule(kShieldBooster);
    // Pins the starting state. Without it, the return as online and the later undo to active would
    // prove nothing.
    ASSERT_EQ(at(booster).state(), FittingModuleState::ACTIVE);
    const int cannon = fitModule(kAutoCannon, kEmpS);
    auto& processor = getCommandProcessor(fitID);
    // Taken after both modules are fitted, so undoing exactly the five moves below must lead back
    // to these rows.
    const auto start = test::savedRows(fitID);

    ASSERT_TRUE(submit(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, std::nullopt, false)));
    ASSERT_TRUE(submit(std::make_unique<GuiLocalModuleToCargoCommand>(fitID, booster, std::nullopt, false)));
    EXPECT_EQ(cargo(), (Held{{kAutoCannon, 1}, {kEmpS, 100}, {kShieldBooster, 1}}));
    const auto inCargo = test::savedRows(fitID);

    ASSERT_TRUE(submit(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kAutoCannon, cannon, false)));
    // The position is still good because the move to cargo left an empty slot there.
    ASSERT_TRUE(submit(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kShieldBooster, booster, false)));
    EXPECT_EQ(itemAt(cannon), kAutoCannon);
    EXPECT_EQ(chargeAt(cannon), std::nullopt);
    EXPECT_EQ(at(booster).state(), FittingModuleState::ONLINE);
    EXPECT_EQ(cargo(), (Held{{kEmpS, 100}}));

    // The charge goes back in from cargo, as a drop of the stack on the cannon.
    ASSERT_TRUE(submit(std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kEmpS, cannon, false)));
    EXPECT_EQ(chargeAt(cannon), kEmpS);
    EXPECT_EQ(cargo(), Held{});

    // Takes back the charge, the booster and the cannon, in that order. The two undos after it
    // take back the moves to cargo.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(test::savedRows(fitID), inCargo);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(test::savedRows(fitID), start);
    // Active state and charge come back although cargo units carry neither, so undo has to restore
    // them from what the command recorded and not from the cargo.
    EXPECT_EQ(at(booster).state(), FittingModuleState::ACTIVE);
    EXPECT_EQ(chargeAt(cannon), kEmpS);
}

// Moves that are refused must leave both the fit and the event record untouched.
TEST_F(MoveCommands, MovesThatCannotApplyChangeNothing) {
    const int cannon = fitModule(kAutoCannon, kEmpS);
    // The charge and the cannon are stocked so that the drops using them fail because of their
    // target and not for want of a stack. The booster is left out on purpose, for the case of an
    // item the cargo lacks.
    putInCargo(kEmpS, 10);
    putInCargo(kAutoCannon, 1);
    putInCargo(kLargeCannon, 1);
    const int emptyHigh = emptySlot(morvast::FittingSlot::HIGH);
    const int emptyLow = emptySlot(morvast::FittingSlot::LOW);
    bridge->changes.clear();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    const std::vector<Case> cases = {
        {"a cargo charge onto an empty slot", [&] { return std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kEmpS, emptyHigh, false); }},
        {"a cargo charge onto a module holding it", [&] { return std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kEmpS, cannon, false); }},
        {"a cargo module onto its own item", [&] { return std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kAutoCannon, cannon, false); }},
        {"an item the cargo lacks", [&] { return std::make_unique<GuiCargoToLocalModuleCommand>(fitID, kShieldBooster, emptyHigh, false); }},
        {"a fitted module onto its own stack", [&] { return std::make_unique<GuiLocalModuleToCargoCommand>(fitID, cannon, kAutoCannon, false); }},
        {"an empty slot to cargo", [&] { return std::make_unique<GuiLocalModuleToCargoCommand>(fitID, emptyHigh, std::nullopt, false); }},
        {"an empty slot Shift-dragged to cargo", [&] { return std::make_unique<GuiBatchLocalModuleToCargoCommand>(fitID, emptyLow, false); }},
        {"a Shift-drop of a charge on an empty slot", [&] { return std::make_unique<GuiBatchCargoToLocalModuleCommand>(fitID, kEmpS, emptyHigh, false); }},
        {"a Shift-drop of a module on another slot kind", [&] { return std::make_unique<GuiBatchCargoToLocalModuleCommand>(fitID, kAutoCannon, emptyLow, false); }},
    };
    // All cases share one fit, which works only because a refused command leaves it unchanged. A
    // case that did apply would also upset the ones after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRefused(fitID, c.command(), objects());
    }
    EXPECT_TRUE(bridge->changes.empty()) << "the early refusals post nothing";
}

// ---------------------------------------------------------------- the cargo commands

TEST_F(MoveCommands, CargoCommandsDoUndoAndRedo) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
        // The whole cargo after the command, not just the stacks it touched. An empty map means
        // that no stack may remain, not even one with amount 0.
        Held after;
    };
    // Each case starts with 5 charges and 3 drones. Adding 10 charges gives 15, and turning the 3
    // drones into the charge merges them to 5 + 3 = 8. With no stack of the new item, the 5
    // charges become a new stack of 5.
    const std::vector<Case> cases = {
        {"add onto a stack", [&] { return std::make_unique<GuiAddCargoCommand>(fitID, kEmpS, 10); }, {{kEmpS, 15}, {kDrone, 3}}},
        {"remove two stacks", [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kEmpS, kDrone}); }, {}},
        {"set an amount", [&] { return std::make_unique<GuiChangeCargosAmountCommand>(fitID, std::vector<int>{kEmpS}, 7); }, {{kEmpS, 7}, {kDrone, 3}}},
        {"set amount 0 takes the stacks off", [&] { return std::make_unique<GuiChangeCargosAmountCommand>(fitID, std::vector<int>{kEmpS, kDrone}, 0); }, {}},
        {"a variation merges into its stack", [&] { return std::make_unique<GuiChangeCargoMetasCommand>(fitID, std::vector<int>{kDrone}, kEmpS); }, {{kEmpS, 8}}},
        {"a variation without a stack", [&] { return std::make_unique<GuiChangeCargoMetasCommand>(fitID, std::vector<int>{kEmpS}, kHeavyDrone); }, {{kHeavyDrone, 5}, {kDrone, 3}}},
        {"a pasted list sums its lines",
         [&] {
             // The heavy drone is named on two lines that are not adjacent, 3 and 2, and must end
             // as one stack of 5. The single charge joins the stack already there: 5 + 1 = 6.
             return std::make_unique<GuiImportCargosCommand>(fitID, std::vector<ImportedItem>{{kHeavyDrone, 3, {}}, {kEmpS, 1, {}}, {kHeavyDrone, 2, {}}});
         },
         {{kEmpS, 6}, {kDrone, 3}, {kHeavyDrone, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fitID = newFit(kFrigate);
        putInCargo(kEmpS, 5);
        putInCargo(kDrone, 3);
        bridge->changes.clear();
        test::expectDoUndoRedo(fitID, c.command(), objects(), [&] { EXPECT_EQ(cargo(), c.after); });
        // The full record is compared here: one plain event each for the do, the undo and the
        // redo, even when a command touches several stacks.
        EXPECT_EQ(bridge->changes, (std::vector<Change>{plain(), plain(), plain()}));
    }
}

// The cargo counterpart of the refused moves, with one difference: these commands still post an
// event when they change nothing.
TEST_F(MoveCommands, CargoCommandsThatChangeNothingAreRefused) {
    putInCargo(kEmpS, 5);
    bridge->changes.clear();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    const std::vector<Case> cases = {
        {"remove an item without a stack", [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kDrone}); }},
        {"set the amount a stack has", [&] { return std::make_unique<GuiChangeCargosAmountCommand>(fitID, std::vector<int>{kEmpS}, 5); }},
        {"a variation to the item itself", [&] { return std::make_unique<GuiChangeCargoMetasCommand>(fitID, std::vector<int>{kEmpS}, kEmpS); }},
        {"an item that does not exist", [&] { return std::make_unique<GuiAddCargoCommand>(fitID, 987654321, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRefused(fitID, c.command(), objects());
    }
    // The vector is built with a count and a value, so it holds one plain event per case, four for
    // the four cases above.
    EXPECT_EQ(bridge->changes, (std::vector<Change>(cases.size(), plain()))) << "the cargo commands close all the same";
    auto recent = service::Market::getInstance().getRecentlyUsed();
    // Checks just that the list holds something, not which item it is or which command put it
    // there.
    ASSERT_FALSE(recent.empty());
}

}  // namespace
}  // namespace altrix::fitCommands
