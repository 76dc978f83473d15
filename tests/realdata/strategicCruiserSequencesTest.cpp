// Seeded random command sequences on the four strategic cruisers, on the real game data:
// subsystem changes through the variations command, by replacement, by adding one and from the
// cargo, mixed with modules added, removed, replaced, cloned, swapped and moved to and from the
// cargo, state changes, charges, drones and cargo, commands the fit refuses, and undo and redo
// at random points. After every undo and redo the fit is exactly as it was at that point of the
// history (saved rows, the module list in order with its empty slots, drones, cargo, figures); a
// refused command changes nothing and leaves the history alone; undoing everything gives the
// start, redoing everything the end. Each seed gives the same sequence on every run.
//
// A run takes 75 sequences of 30 steps per hull; ALTRIX_CRUISER_SEQUENCES sets how many per hull
// (500 for the long run). Two sequences a tester met are kept as fixed cases.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/moves.h"
#include "morvast/db/db.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/realdata/cruiserFit.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;
using morvast::FittingSlot;
using test::CruiserFit;
using test::cruiserFit;
using test::typeIDNamed;

int sequencesPerHull() {
    const char* env = std::getenv("ALTRIX_CRUISER_SEQUENCES");
    return env ? std::max(1, std::atoi(env)) : 75;
}

// A fit's history beside the states it passes through: `states_[n]` is the fit with the first n
// commands of the processor done. Every step is checked against them.
class CheckedHistory {
public:
    explicit CheckedHistory(int fitID) : fitID_(fitID), processor_(getCommandProcessor(fitID)) {
        states_.push_back(cruiserFit(fitID));
    }

    // Submits the command; a refusal must leave the fit and the history as they were.
    bool submit(std::unique_ptr<Command> command, const std::string& what) {
        const auto kept = processor_.GetCommands().size();
        const bool couldRedo = processor_.CanRedo();
        if (!processor_.Submit(std::move(command))) {
            EXPECT_EQ(processor_.GetCommands().size(), kept) << "refused: " << what << trail();
            EXPECT_EQ(processor_.CanRedo(), couldRedo) << "refused: " << what << trail();
            EXPECT_EQ(cruiserFit(fitID_), states_[processor_.doneCount()]) << "refused: " << what << trail();
            trail_.push_back("(refused) " + what);
            return false;
        }
        states_.resize(processor_.doneCount());
        states_.push_back(cruiserFit(fitID_));
        trail_.push_back(what);
        return true;
    }

    void undo() {
        ASSERT_TRUE(processor_.CanUndo()) << trail();
        ASSERT_TRUE(processor_.Undo()) << "undo refused" << trail();
        trail_.push_back("undo");
        ASSERT_EQ(cruiserFit(fitID_), states_[processor_.doneCount()]) << "undo" << trail();
    }

    void redo() {
        ASSERT_TRUE(processor_.CanRedo()) << trail();
        ASSERT_TRUE(processor_.Redo()) << "redo refused" << trail();
        trail_.push_back("redo");
        ASSERT_EQ(cruiserFit(fitID_), states_[processor_.doneCount()]) << "redo" << trail();
    }

    // Undoes everything, then redoes everything, each step checked.
    void undoAllThenRedoAll() {
        while (processor_.doneCount() > 0) {
            undo();
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_FALSE(processor_.CanUndo());
        while (processor_.CanRedo()) {
            redo();
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_EQ(processor_.doneCount(), states_.size() - 1);
    }

    CommandProcessor& processor() { return processor_; }
    std::size_t done() const { return processor_.doneCount(); }

    std::string trail() const {
        std::string out = "\nafter:";
        for (const auto& step : trail_) out += "\n  " + step;
        return out;
    }

private:
    int fitID_;
    CommandProcessor& processor_;
    std::vector<CruiserFit> states_;
    std::vector<std::string> trail_;
};

class StrategicCruiserSequences : public test::RealServicesTest {
protected:
    void SetUp() override {
        test::RealServicesTest::SetUp();
        if (!opened()) return;
        // Thousands of commits: the test's own throw-away file need not wait for the disk.
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().db().exec("PRAGMA synchronous = OFF");
    }

    // A new fit of the hull with the subsystems fitted; its history empty.
    static int cruiser(const char* hull, const std::vector<int>& subsystems) {
        const int fitID = FitService::getInstance().newFit(typeIDNamed(hull));
        auto& processor = getCommandProcessor(fitID);
        for (int subsystem : subsystems)
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, subsystem))) << subsystem;
        dropCommandProcessor(fitID);
        return fitID;
    }

    static int positionOf(int fitID, int itemID) {
        auto fit = FitService::getInstance().getFit(fitID);
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (!fit->modules[i]->isEmpty() && fit->modules[i]->item()->ID == itemID) return static_cast<int>(i);
        return -1;
    }

    void runSequence(const char* hull, std::uint32_t seed, int steps);

    test::ScopedRecordingUiBridge bridge_;
};

void StrategicCruiserSequences::runSequence(const char* hull, std::uint32_t seed, int steps) {
    SCOPED_TRACE(std::string(hull) + ", seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto any = [&](const std::vector<int>& from) { return from[pick(from.size())]; };

    std::vector<std::vector<int>> groups;  // subsystems by group
    std::vector<int> subsystems;           // one of each group, to start with
    for (const auto& [group, items] : test::subsystemsOf(typeIDNamed(hull))) {
        groups.emplace_back();
        for (const auto& item : items) groups.back().push_back(item->ID);
        subsystems.push_back(any(groups.back()));
    }
    ASSERT_EQ(groups.size(), 4u) << hull;
    static const std::vector<const char*> moduleNames = {
        "Damage Control II", "Drone Damage Amplifier II", "1600mm Steel Plates II", "10MN Afterburner II",
        "Medium Shield Extender II", "Warp Scrambler II", "Heavy Electron Blaster II",
        "Heavy Assault Missile Launcher II", "Small Energy Neutralizer II", "Medium Trimark Armor Pump I",
        "Medium Core Defense Field Extender I"};
    std::vector<int> modules;
    for (const char* name : moduleNames) modules.push_back(typeIDNamed(name));
    const std::vector<int> charges = {typeIDNamed("Void M"), typeIDNamed("Antimatter Charge M"),
                                      typeIDNamed("Scourge Heavy Assault Missile")};
    const std::vector<int> drones = {typeIDNamed("Hobgoblin II"), typeIDNamed("Hammerhead II")};
    const std::vector<int> cargo = {typeIDNamed("Void M"), typeIDNamed("Nanite Repair Paste"),
                                    typeIDNamed("10MN Afterburner II")};

    const int fitID = cruiser(hull, subsystems);
    CheckedHistory history(fitID);
    for (int step = 0; step < steps && !HasFailure(); ++step) {
        auto fit = FitService::getInstance().getFit(fitID);
        std::vector<int> fitted, empty, fittedSubsystems;
        for (std::size_t i = 0; i < fit->modules.size(); ++i) {
            const auto& module = fit->modules[i];
            if (module->isEmpty())
                empty.push_back(static_cast<int>(i));
            else if (module->slot() == FittingSlot::SUBSYSTEM)
                fittedSubsystems.push_back(static_cast<int>(i));
            else
                fitted.push_back(static_cast<int>(i));
        }
        const int anyPosition = static_cast<int>(pick(fit->modules.size()));
        // Another subsystem of the group of the one at `position`.
        auto otherSubsystem = [&](int position) {
            const int current = fit->modules[static_cast<std::size_t>(position)]->item()->ID;
            for (const auto& group : groups) {
                if (std::find(group.begin(), group.end(), current) == group.end()) continue;
                int other = current;
                while (other == current) other = any(group);
                return other;
            }
            return current;
        };

        std::unique_ptr<Command> command;
        std::ostringstream what;
        switch (pick(22)) {
            case 0:
            case 1: {
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "variation of the subsystem at " << position << " to " << target;
                command = std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{position}, target);
                break;
            }
            case 2: {
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "replace the subsystem at " << position << " by " << target;
                command = std::make_unique<GuiReplaceLocalModuleCommand>(fitID, target, std::vector<int>{position});
                break;
            }
            case 3: {
                // Now and then the subsystem already fitted: refused.
                const int target = any(groups[pick(groups.size())]);
                what << "add subsystem " << target;
                command = std::make_unique<GuiAddLocalModuleCommand>(fitID, target);
                break;
            }
            case 4: {
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "subsystem " << target << " from the cargo to " << position;
                if (!history.submit(std::make_unique<GuiAddCargoCommand>(fitID, target, 1), "cargo " + std::to_string(target)))
                    continue;
                command = std::make_unique<GuiCargoToLocalModuleCommand>(fitID, target, position, pick(2) == 0);
                break;
            }
            case 5:
            case 6:
            case 7: {
                const int item = any(modules);
                what << "add module " << item;
                command = std::make_unique<GuiAddLocalModuleCommand>(fitID, item);
                break;
            }
            case 8:
                if (fitted.empty()) continue;
                {
                    const int position = any(fitted);
                    what << "remove module at " << position;
                    command = std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{position});
                }
                break;
            case 9: {
                // Into an empty slot or over a module, of its rack or not.
                const int item = any(modules);
                what << "replace at " << anyPosition << " by " << item;
                command = std::make_unique<GuiReplaceLocalModuleCommand>(fitID, item, std::vector<int>{anyPosition});
                break;
            }
            case 10:
            case 11:
                if (fitted.empty()) continue;
                {
                    // Within the rack mostly; across racks and into subsystem slots are refused.
                    const int from = any(fitted);
                    std::vector<int> same;
                    for (std::size_t i = 0; i < fit->modules.size(); ++i)
                        if (static_cast<int>(i) != from &&
                            fit->modules[i]->slot() == fit->modules[static_cast<std::size_t>(from)]->slot())
                            same.push_back(static_cast<int>(i));
                    const int to = !same.empty() && pick(5) != 0 ? any(same) : anyPosition;
                    what << "move " << from << " to " << to;
                    command = std::make_unique<GuiSwapLocalModulesCommand>(fitID, from, to);
                }
                break;
            case 12:
                if (fitted.empty() || empty.empty()) continue;
                {
                    const int from = any(fitted);
                    const int to = any(empty);
                    what << "clone " << from << " to " << to;
                    command = std::make_unique<GuiCloneLocalModuleCommand>(fitID, from, to);
                }
                break;
            case 13:
                if (fitted.empty()) continue;
                {
                    const int position = any(fitted);
                    what << "module at " << position << " to the cargo";
                    command = std::make_unique<GuiLocalModuleToCargoCommand>(fitID, position, std::nullopt, pick(2) == 0);
                }
                break;
            case 14: {
                const int item = typeIDNamed("10MN Afterburner II");
                what << "afterburner from the cargo to " << anyPosition;
                command = std::make_unique<GuiCargoToLocalModuleCommand>(fitID, item, anyPosition, pick(2) == 0);
                break;
            }
            case 15:
                if (fitted.empty()) continue;
                {
                    const int main = any(fitted);
                    const char* click = pick(2) == 0 ? "left" : "right";
                    what << "state " << click << " at " << main;
                    command = std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, main, std::vector<int>{main}, click);
                }
                break;
            case 16:
                if (fitted.empty()) continue;
                {
                    std::optional<int> charge;
                    if (pick(4) != 0) charge = any(charges);
                    what << "charge " << charge.value_or(0);
                    command = std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, fitted, charge);
                }
                break;
            case 17: {
                const int item = any(drones);
                const int amount = 1 + static_cast<int>(pick(5));
                what << "add drones " << item << " x" << amount;
                command = std::make_unique<GuiAddLocalDroneCommand>(fitID, item, amount);
                break;
            }
            case 18:
                if (fit->drones.empty()) continue;
                {
                    const int position = static_cast<int>(pick(fit->drones.size()));
                    if (pick(2) == 0) {
                        what << "remove a drone of stack " << position;
                        command = std::make_unique<GuiRemoveLocalDronesCommand>(fitID, std::vector<int>{position}, 1);
                    } else {
                        what << "toggle drone stack " << position;
                        command = std::make_unique<GuiToggleLocalDroneStatesCommand>(fitID, position,
                                                                                     std::vector<int>{position});
                    }
                }
                break;
            case 19: {
                const int item = any(cargo);
                const int amount = 1 + static_cast<int>(pick(100));
                what << "cargo " << item << " x" << amount;
                command = std::make_unique<GuiAddCargoCommand>(fitID, item, amount);
                break;
            }
            case 20:
                if (fit->cargo.empty()) continue;
                {
                    const int item = fit->cargo[pick(fit->cargo.size())]->item()->ID;
                    what << "remove cargo " << item;
                    command = std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{item});
                }
                break;
            case 21:
                // Undo now and then, and redo some of what was undone.
                if (history.done() > 0 && pick(3) != 0) {
                    history.undo();
                } else if (history.processor().CanRedo()) {
                    history.redo();
                }
                continue;
        }
        history.submit(std::move(command), what.str());
    }
    if (!HasFailure()) history.undoAllThenRedoAll();
    dropCommandProcessor(fitID);
}

class EveryHull : public StrategicCruiserSequences, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryHull, UndoAndRedoGiveBackExactlyWhatWasThere) {
    const int sequences = sequencesPerHull();
    for (int i = 0; i < sequences; ++i) {
        runSequence(GetParam(), static_cast<std::uint32_t>(i), 30);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(StrategicCruisers, EveryHull, ::testing::Values("Tengu", "Proteus", "Loki", "Legion"),
                         [](const auto& info) { return std::string(info.param); });

// A rig, a subsystem change that moves a medium slot to the low rack, an armour plate in the new
// low slot; undone three times, each undo gives the fit before its step.
TEST_F(StrategicCruiserSequences, ProteusPlatesAfterAPlatingSubsystemUndoToTheStart) {
    const int fitID = cruiser("Proteus", {typeIDNamed("Proteus Core - Electronic Efficiency Gate"),
                                          typeIDNamed("Proteus Defensive - Covert Reconfiguration"),
                                          typeIDNamed("Proteus Offensive - Hybrid Encoding Platform"),
                                          typeIDNamed("Proteus Propulsion - Interdiction Nullifier")});
    {
        auto& processor = getCommandProcessor(fitID);
        for (const char* name : {"Damage Control II", "Drone Damage Amplifier II", "10MN Afterburner II",
                                 "Heavy Electron Blaster II"})
            ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed(name)))) << name;
        const int blaster = positionOf(fitID, typeIDNamed("Heavy Electron Blaster II"));
        ASSERT_TRUE(processor.Submit(
            std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{blaster}, typeIDNamed("Void M"))));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalDroneCommand>(fitID, typeIDNamed("Hobgoblin II"), 5)));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalDroneCommand>(fitID, typeIDNamed("Hammerhead II"), 2)));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddCargoCommand>(fitID, typeIDNamed("Void M"), 100)));
        dropCommandProcessor(fitID);
    }
    auto fit = FitService::getInstance().getFit(fitID);
    ASSERT_DOUBLE_EQ(fit->calibrationUsed(), 0.0);

    CheckedHistory history(fitID);
    ASSERT_TRUE(history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("Medium Trimark Armor Pump I")),
                               "rig"));
    const int defensive = positionOf(fitID, typeIDNamed("Proteus Defensive - Covert Reconfiguration"));
    ASSERT_TRUE(history.submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
                                   fitID, std::vector<int>{defensive}, typeIDNamed("Proteus Defensive - Augmented Plating")),
                               "plating subsystem"));
    ASSERT_TRUE(
        history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("1600mm Steel Plates II")), "plates"));
    for (int i = 0; i < 3; ++i) {
        history.undo();
        if (HasFatalFailure()) return;
    }
    EXPECT_DOUBLE_EQ(fit->calibrationUsed(), 0.0);
    history.undoAllThenRedoAll();
}

// A core subsystem change, then a second damage control the hull refuses: the refusal changes
// nothing, and the undo gives the fit before the change.
TEST_F(StrategicCruiserSequences, LokiRefusalAfterACoreChangeChangesNothing) {
    const int fitID = cruiser("Loki", {typeIDNamed("Loki Core - Dissolution Sequencer"),
                                       typeIDNamed("Loki Defensive - Covert Reconfiguration"),
                                       typeIDNamed("Loki Offensive - Projectile Scoping Array"),
                                       typeIDNamed("Loki Propulsion - Interdiction Nullifier")});
    {
        auto& processor = getCommandProcessor(fitID);
        for (const char* name : {"Damage Control II", "Drone Damage Amplifier II", "10MN Afterburner II"})
            ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed(name)))) << name;
        dropCommandProcessor(fitID);
    }
    CheckedHistory history(fitID);
    const int core = positionOf(fitID, typeIDNamed("Loki Core - Dissolution Sequencer"));
    ASSERT_TRUE(history.submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
                                   fitID, std::vector<int>{core}, typeIDNamed("Loki Core - Augmented Nuclear Reactor")),
                               "core subsystem"));
    EXPECT_FALSE(history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("Damage Control II")),
                                "second damage control"));
    history.undo();
    if (HasFatalFailure()) return;
    history.undoAllThenRedoAll();
}

}  // namespace
}  // namespace altrix::fitCommands
