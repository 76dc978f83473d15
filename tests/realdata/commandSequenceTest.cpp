// Seeded random sequences of fit commands on a real Vexor: modules added, removed, replaced,
// swapped for another variation, swapped, cloned, switched and loaded; drones, cargo, implants
// and boosters added, removed and switched; a projected fit added and its amount changed; a
// command fit added, switched and removed. Each seed gives the same sequence on every run.
// Commands the fit refuses leave no history and the fit, its figures included, as it was; every
// command accepted must undo and redo: undoing them all one by one passes back through the saved
// rows, the order of the cargo list and the figures of every earlier step down to the start, and
// redoing them all back up to the end.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/gui/fitCommands/savedRows.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;

// The saved rows of the fit, the order of its cargo list and the figures a player reads first.
struct State {
    // Compared as text, row by row and in the order given, so one changed, missing or extra row
    // makes two states differ.
    std::vector<std::string> rows;
    // Item ids in list order, not sorted: a stack that an undo puts back at another position
    // counts as a difference.
    std::vector<int> cargo;
    // Matched by position, so every state must come from the same initialiser in `state`.
    std::vector<double> figures;
    // The defaulted comparison uses plain == on the doubles, with no tolerance. An undo must
    // therefore lead to exactly the same figures, and a NaN among them would make a state unequal
    // even to itself.
    bool operator==(const State&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an ASSERT_EQ on two states fails, so it
// has to stay in the namespace of `State`.
void PrintTo(const State& s, std::ostream* os) {
    for (const auto& r : s.rows) *os << r << "\n";
    *os << "cargo:";
    for (int c : s.cargo) *os << " " << c;
    *os << "\n";
    for (double f : s.figures) *os << f << " ";
}

class CommandSequences : public test::RealServicesTest {
protected:
    // The one measure used for refused commands, undo and redo alike. It asks the service for the
    // fit by id on each call instead of keeping a pointer from an earlier step.
    State state(int fitID) {
        auto fit = FitService::getInstance().getFit(fitID);
        // Only the rows are filled here; the cargo ids and figures follow below.
        State s{test::savedRows(fitID), {}, {}};
        for (const auto& c : fit->cargo) s.cargo.push_back(c->itemID());
        const auto& ehp = fit->ehp();
        double totalEhp = 0;
        // The layers are added up to a single figure, which becomes the last entry of `figures`.
        for (const auto& [layer, value] : ehp) totalEhp += value;
        // A further figure can be added anywhere in this list, since both sides of every
        // comparison are built here.
        s.figures = {fit->cpuUsed(),          fit->pgUsed(),           fit->calibrationUsed(),
                     fit->droneBandwidthUsed(), fit->droneBayUsed(),   fit->cargoBayUsed(),
                     fit->getWeaponDps().total(), fit->getDroneDps().total(), fit->getTotalVolley().total(),
                     fit->maxSpeed(),         fit->alignTime(),        fit->maxTargetRange(),
                     fit->capDelta(),         totalEhp};
        return s;
    }

    // Runs one seeded sequence of `steps` commands on a new Vexor.
    void runSequence(std::uint32_t seed, int steps);

    // A fixture member, so it is in place before the test body starts and stays for all seeds.
    test::ScopedRecordingUiBridge bridge_;
};

// An unknown name is reported with a non-fatal EXPECT, because ASSERT cannot be used in a function
// that returns a value. The test is then marked as failed, but the caller carries on with id 0.
int typeIDOf(const char* name) {
    auto item = morvast::db::getItem(std::string_view(name));
    EXPECT_TRUE(item) << name;
    return item ? item->ID : 0;
}

// Works in three passes: submit random commands and record the state after each accepted one, undo
// them all, then redo them all. `states` holds one entry more than `done`: states[0] is the start
// and states[n] the fit after done[n - 1]. The ASSERT macros leave just this function, so the
// caller has to look for a fatal failure itself.
void CommandSequences::runSequence(std::uint32_t seed, int steps) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(typeIDOf("Vexor"));
    // A fit to project (a webbing Rifter) and a fit to command from (a Claymore with a burst).
    const int projectedFit = service.newFit(typeIDOf("Rifter"));
    const int commandFit = service.newFit(typeIDOf("Claymore"));
    // The CanUndo check after the undo pass needs a history made up of this sequence's commands
    // alone, so the processors are dropped before any is fetched.
    dropCommandProcessor(fitID);
    dropCommandProcessor(projectedFit);
    dropCommandProcessor(commandFit);
    {
        auto& other = getCommandProcessor(projectedFit);
        ASSERT_TRUE(other.Submit(std::make_unique<GuiAddLocalModuleCommand>(projectedFit, typeIDOf("Stasis Webifier II"))));
        auto& command = getCommandProcessor(commandFit);
        ASSERT_TRUE(
            command.Submit(std::make_unique<GuiAddLocalModuleCommand>(commandFit, typeIDOf("Shield Command Burst I"))));
        // `other` and `command` must not be used after these drops; the end of the block puts them
        // out of scope.
        dropCommandProcessor(projectedFit);
        dropCommandProcessor(commandFit);
    }

    // The items belong to different racks, so a randomly chosen one often does not suit a given
    // slot. Entries are picked by index: adding, removing or reordering any of them, here or in
    // the lists below, changes what the seeds do.
    const std::vector<int> modules = {
        typeIDOf("Light Neutron Blaster II"), typeIDOf("Light Ion Blaster II"), typeIDOf("Medium Shield Extender II"),
        typeIDOf("Stasis Webifier II"),       typeIDOf("Warp Scrambler II"),    typeIDOf("Damage Control II"),
        typeIDOf("Drone Damage Amplifier II"), typeIDOf("Medium Armor Repairer II")};
    const std::vector<int> charges = {typeIDOf("Antimatter Charge S"), typeIDOf("Iron Charge S")};
    const std::vector<int> drones = {typeIDOf("Hobgoblin II"), typeIDOf("Hammerhead II")};
    // Both entries of `charges` occur here too, so the same types can be loaded and carried at
    // once.
    const std::vector<int> cargo = {typeIDOf("Nanite Repair Paste"), typeIDOf("Antimatter Charge S"),
                                    typeIDOf("Iron Charge S")};
    const std::vector<int> implants = {typeIDOf("High-grade Amulet Alpha"), typeIDOf("Mid-grade Amulet Beta")};
    const std::vector<int> boosters = {typeIDOf("Standard Blue Pill Booster"), typeIDOf("Standard Crash Booster")};
    // Picked with a literal 3 in case 6, which has to match the number of entries.
    const char* clicks[] = {"left", "right", "ctrl"};

    // The standard fixes the numbers mt19937 gives for a seed. The remainder is taken by hand
    // because the results of std::uniform_int_distribution may differ between library
    // implementations.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so pick(100) gives 0 to 99. `n` must not be zero, which is why the callers
    // test for empty lists first. Every call uses up one number, so an added or dropped call
    // shifts all later choices of the seed.
    auto pick = [&](std::size_t n) { return static_cast<int>(rng() % n); };
    auto& processor = getCommandProcessor(fitID);

    std::vector<State> states = {state(fitID)};
    std::vector<std::string> done;
    // `continue` inside the switch goes on to the next step, so a step that finds nothing to act
    // on still counts towards `steps`.
    for (int step = 0; step < steps; ++step) {
        auto fit = service.getFit(fitID);
        // Positions in the module list, gathered anew at each step because the previous command
        // may have changed the list.
        std::vector<int> fitted, empty;
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            (fit->modules[i]->isEmpty() ? empty : fitted).push_back(static_cast<int>(i));
        // Needs at least one fitted module; the cases that call it check this first.
        auto anyFitted = [&] { return fitted[static_cast<std::size_t>(pick(fitted.size()))]; };
        // A position of the same rack as `position` (for swaps), or any position now and then.
        auto partner = [&](int position) {
            // Empty slots are not left out, so a module may be swapped into a free slot. pick(4)
            // stands before the rack test and is thus drawn once for every other position,
            // whatever its rack.
            std::vector<int> same;
            for (std::size_t i = 0; i < fit->modules.size(); ++i)
                if (static_cast<int>(i) != position &&
                    (pick(4) == 0 || fit->modules[i]->slot() == fit->modules[static_cast<std::size_t>(position)]->slot()))
                    same.push_back(static_cast<int>(i));
            // With no candidate the position itself is returned, and the swap is submitted with
            // both ends equal.
            return same.empty() ? position : same[static_cast<std::size_t>(pick(same.size()))];
        };

        std::unique_ptr<Command> command;
        std::ostringstream what;
        // The labels cover 0 to 18 without a gap, so `command` is set whenever the switch is left
        // by `break`. A new case needs a higher number here as well. Cases 0 and 1 share a body,
        // which makes adding a module twice as likely as any other choice.
        switch (pick(19)) {
            case 0:
            case 1: {
                const int item = modules[static_cast<std::size_t>(pick(modules.size()))];
                what << "add module " << item;
                command = std::make_unique<GuiAddLocalModuleCommand>(fitID, item);
                break;
            }
            case 2:
                if (fitted.empty()) continue;
                {
                    const int position = anyFitted();
                    what << "remove module at " << position;
                    command = std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{position});
                }
                break;
            case 3:
                if (fitted.empty()) continue;
                {
                    const int position = anyFitted();
                    // Drawn without regard to the slot or to what is fitted there; a refusal is an
                    // acceptable outcome and is checked below.
                    const int item = modules[static_cast<std::size_t>(pick(modules.size()))];
                    what << "replace module at " << position << " by " << item;
                    command = std::make_unique<GuiReplaceLocalModuleCommand>(fitID, item, std::vector<int>{position});
                }
                break;
            case 4:
                if (fitted.empty()) continue;
                {
                    // Now and then from an empty slot or across racks: those are refused.
                    const int from = pick(5) == 0 && !empty.empty() ? empty[static_cast<std::size_t>(pick(empty.size()))]
                                                                    : anyFitted();
                    const int to = partner(from);
                    what << "swap " << from << " and " << to;
                    command = std::make_unique<GuiSwapLocalModulesCommand>(fitID, from, to);
                }
                break;
            case 5:
                if (fitted.empty() || empty.empty()) continue;
                {
                    const int from = anyFitted();
                    // Any empty slot may be the target, not just one of the source's rack.
                    const int to = empty[static_cast<std::size_t>(pick(empty.size()))];
                    what << "clone " << from << " to " << to;
                    command = std::make_unique<GuiCloneLocalModuleCommand>(fitID, from, to);
                }
                break;
            case 6:
                if (fitted.empty()) continue;
                {
                    const int main = anyFitted();
                    const char* click = clicks[pick(3)];
                    what << "state " << click << " at " << main;
                    // `main` is itself one of the positions in `fitted`, and the command receives
                    // all of them, not just the clicked one.
                    command = std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, main, fitted, click);
                }
                break;
            case 7:
                if (fitted.empty()) continue;
                {
                    std::optional<int> charge;
                    // One draw in four leaves `charge` without a value, so the command gets
                    // nullopt; the step's text shows that as 0.
                    if (pick(4) != 0) charge = charges[static_cast<std::size_t>(pick(charges.size()))];
                    what << "charge " << charge.value_or(0);
                    // All fitted positions are passed, not just those of the weapons.
                    command = std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, fitted, charge);
                }
                break;
            case 8: {
                const int item = drones[static_cast<std::size_t>(pick(drones.size()))];
                // One to three, never zero.
                const int amount = 1 + pick(3);
                what << "add drones " << item << " x" << amount;
                command = std::make_unique<GuiAddLocalDroneCommand>(fitID, item, amount);
                break;
            }
            case 9:
                if (fit->drones.empty()) continue;
                {
                    const int position = pick(fit->drones.size());
                    what << "remove a drone of stack " << position;
                    command = std::make_unique<GuiRemoveLocalDronesCommand>(fitID, std::vector<int>{position}, 1);
                }
                break;
            case 10:
                if (fit->drones.empty()) continue;
                {
                    const int position = pick(fit->drones.size());
                    what << "toggle drone stack " << position;
                    command = std::make_unique<GuiToggleLocalDroneStatesCommand>(fitID, position, std::vector<int>{position});
                }
                break;
            case 11: {
                const int item = cargo[static_cast<std::size_t>(pick(cargo.size()))];
                const int amount = 1 + pick(100);
                what << "cargo " << item << " x" << amount;
                command = std::make_unique<GuiAddCargoCommand>(fitID, item, amount);
                break;
            }
            case 12:
                if (fit->cargo.empty()) continue;
                {
                    // Cargo is named to the command by item id, whereas drones, implants and
                    // boosters go by their position in the list.
                    const int item = fit->cargo[static_cast<std::size_t>(pick(fit->cargo.size()))]->item()->ID;
                    what << "remove cargo " << item;
                    command = std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{item});
                }
                break;
            case 13: {
                // Drawn before the branch, so both ways use up the same number of random numbers.
                // No case removes the projected fit: once added, later steps change its amount,
                // and it leaves again through undo.
                const int amount = 1 + pick(2);
                if (fit->projectedFits().empty()) {
                    what << "project the Rifter x" << amount;
                    command = std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{projectedFit}, amount);
                } else {
                    what << "projected Rifter amount " << amount;
                    command = std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, projectedFit, amount);
                }
                break;
            }
            case 14:
                // Removing the command fit lets a later step add it again, so one sequence can go
                // through the whole cycle several times.
                if (fit->commandFits().empty()) {
                    what << "command fit added";
                    command = std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{commandFit});
                } else if (pick(2) == 0) {
                    what << "command fit switched";
                    command = std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, commandFit, std::vector<int>{commandFit});
                } else {
                    what << "command fit removed";
                    command = std::make_unique<GuiRemoveCommandFitsCommand>(fitID, std::vector<int>{commandFit});
                }
                break;
            case 15: {
                const int item = implants[static_cast<std::size_t>(pick(implants.size()))];
                what << "implant " << item;
                command = std::make_unique<GuiAddImplantCommand>(fitID, item);
                break;
            }
            case 16: {
                const int item = boosters[static_cast<std::size_t>(pick(boosters.size()))];
                what << "booster " << item;
                command = std::make_unique<GuiAddBoosterCommand>(fitID, item);
                break;
            }
            case 18:
                if (fitted.empty()) continue;
                {
                    // Now and then one that cannot be fitted there (another rack, a second damage
                    // control): those are refused.
                    const int position = anyFitted();
                    const int item = modules[static_cast<std::size_t>(pick(modules.size()))];
                    what << "variation of module at " << position << " to " << item;
                    command = std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{position}, item);
                }
                break;
            case 17:
                // The draw happens only when there is an implant. If it gives 1, or there is no
                // implant, a booster is tried; with no booster either, the step is skipped even
                // though an implant may be present.
                if (!fit->implants.empty() && pick(2) == 0) {
                    what << "remove implant 0";
                    command = std::make_unique<GuiRemoveImplantsCommand>(fitID, std::vector<int>{0});
                } else if (!fit->boosters.empty()) {
                    what << "remove booster 0";
                    command = std::make_unique<GuiRemoveBoostersCommand>(fitID, std::vector<int>{0});
                } else {
                    continue;
                }
                break;
        }
        // Taken before Submit, so that a refused command can be shown to have added nothing to the
        // history.
        const auto stored = processor.GetCommands().size();
        if (!processor.Submit(std::move(command))) {
            // A refused command leaves no history and the fit as it was.
            ASSERT_EQ(processor.GetCommands().size(), stored) << what.str();
            // states.back() is the fit after the last accepted command, so several refusals in a
            // row are all held to the same state.
            ASSERT_EQ(state(fitID), states.back()) << "refused: " << what.str();
            continue;
        }
        // `done` and `states` must grow together, as the passes below pair them by index.
        done.push_back(what.str());
        states.push_back(state(fitID));
    }
    // Skipped and refused steps both lower this count. With 60 steps at least 20 commands must
    // have been accepted; without this check a sequence that was refused throughout would pass
    // with nothing undone.
    ASSERT_GE(done.size(), static_cast<std::size_t>(steps / 3)) << "too few commands were accepted";

    // Lists the first `upTo` accepted commands for a failure message; it is not evaluated while
    // the assertions hold.
    auto history = [&](std::size_t upTo) {
        std::string out;
        for (std::size_t i = 0; i < upTo; ++i) out += "  " + done[i] + "\n";
        return out;
    };
    // Counts down to 1, not 0, so the unsigned index never wraps. With 20 commands, n = 20 undoes
    // done[19] and expects states[19]; the last turn, n = 1, undoes done[0] and expects states[0].
    for (std::size_t n = done.size(); n > 0; --n) {
        ASSERT_TRUE(processor.Undo()) << "undo of " << done[n - 1] << " after\n" << history(n);
        ASSERT_EQ(state(fitID), states[n - 1]) << "undo of " << done[n - 1] << " after\n" << history(n);
    }
    // Holds only if each accepted command made a single history entry, whatever number of changes
    // it carried out inside.
    EXPECT_FALSE(processor.CanUndo());
    // Here the state after the command is expected: n = 1 redoes done[0] and must give states[1].
    for (std::size_t n = 1; n <= done.size(); ++n) {
        ASSERT_TRUE(processor.Redo()) << "redo of " << done[n - 1] << " after\n" << history(n);
        ASSERT_EQ(state(fitID), states[n]) << "redo of " << done[n - 1] << " after\n" << history(n);
    }
    EXPECT_FALSE(processor.CanRedo());
    // `processor` refers to the processor dropped here and must not be used afterwards.
    dropCommandProcessor(fitID);
}

TEST_F(CommandSequences, UndoAllGivesTheStartAndRedoAllTheEnd) {
    // Seed 9 removes a cargo stack that is not the last of the list and undoes it.
    for (std::uint32_t seed : {1u, 9u, 54u, 2026u}) {
        // Adds the seed to every failure reported during this turn of the loop, including those
        // raised inside `runSequence`.
        SCOPED_TRACE("seed " + std::to_string(seed));
        runSequence(seed, 60);
        // A failed ASSERT in `runSequence` returns merely to this loop; without this line the next
        // seed would still run. Failed EXPECTs are not fatal and let the other seeds go on.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace altrix::fitCommands
