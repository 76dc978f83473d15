// Subsystem changes of the four strategic cruisers through the variations command, on the real
// game data. A subsystem moves slots between the racks, so the fill adds and removes empty slots
// around it: undo must give back exactly the fit before the change (saved rows, the order of the
// module list with its empty slots, drones, cargo and the figures a player reads), redo exactly
// the fit after it, however often, also when a module was moved into another slot before. A
// change that takes the drone bay away puts the drones in the cargo and says so; a command the
// fit then refuses changes nothing.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/realdata/cruiserFit.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;
using test::CruiserFit;
using test::subsystemsOf;
using test::typeIDNamed;

class StrategicCruiserCommands : public test::RealServicesTest {
protected:
    static CruiserFit state(int fitID) { return test::cruiserFit(fitID); }

    static int positionOf(int fitID, int itemID) {
        auto fit = FitService::getInstance().getFit(fitID);
        for (const auto& module : fit->modules)
            if (!module->isEmpty() && module->item()->ID == itemID) return *module->position();
        return -1;
    }

    // A new fit of the hull with the subsystems, a few modules and two Hobgoblin II, the
    // afterburner moved into the last empty medium slot; its history holds only that move.
    int cruiser(int hullID, const std::vector<int>& subsystems) {
        auto& service = FitService::getInstance();
        const int fitID = service.newFit(hullID);
        auto& processor = getCommandProcessor(fitID);
        for (int subsystem : subsystems)
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, subsystem))) << subsystem;
        for (const char* name : {"Damage Control II", "Drone Damage Amplifier II", "10MN Afterburner II"})
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed(name)))) << name;
        EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalDroneCommand>(fitID, typeIDNamed("Hobgoblin II"), 2)));
        const int afterburner = positionOf(fitID, typeIDNamed("10MN Afterburner II"));
        int lastEmptyMed = -1;
        auto fit = service.getFit(fitID);
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (fit->modules[i]->isEmpty() && fit->modules[i]->slot() == morvast::FittingSlot::MED)
                lastEmptyMed = static_cast<int>(i);
        EXPECT_GE(afterburner, 0);
        EXPECT_GT(lastEmptyMed, afterburner) << "a free medium slot behind the afterburner";
        dropCommandProcessor(fitID);
        if (afterburner >= 0 && lastEmptyMed > afterburner) {
            EXPECT_TRUE(getCommandProcessor(fitID).Submit(
                std::make_unique<GuiSwapLocalModulesCommand>(fitID, afterburner, lastEmptyMed)));
        }
        return fitID;
    }

    test::ScopedRecordingUiBridge bridge_;
};

// Each subsystem of each hull is changed to from another of its group (the first other one),
// the other groups holding their first subsystem.
TEST_F(StrategicCruiserCommands, EverySubsystemChangeUndoesAndRedoesExactly) {
    const int secondDamageControl = typeIDNamed("Damage Control II");
    for (const char* hull : {"Tengu", "Legion", "Loki", "Proteus"}) {
        const int hullID = typeIDNamed(hull);
        const auto groups = subsystemsOf(hullID);
        ASSERT_EQ(groups.size(), 4u) << hull;
        for (const auto& [group, items] : groups) {
            ASSERT_GE(items.size(), 2u) << hull;
            for (const auto& target : items) {
                SCOPED_TRACE(std::string(hull) + ": to " + target->typeName);
                std::vector<int> subsystems;
                for (const auto& [otherGroup, others] : groups) {
                    const auto& first = others.front()->ID == target->ID ? others[1] : others.front();
                    subsystems.push_back(otherGroup == group ? first->ID : others.front()->ID);
                }
                const int fitID = cruiser(hullID, subsystems);
                auto& processor = getCommandProcessor(fitID);
                const int replaced = subsystems[static_cast<std::size_t>(std::distance(groups.begin(), groups.find(group)))];
                const int position = positionOf(fitID, replaced);
                ASSERT_GE(position, 0);

                const CruiserFit before = state(fitID);
                ASSERT_TRUE(processor.Submit(
                    std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{position}, target->ID)));
                const CruiserFit after = state(fitID);
                ASSERT_NE(after, before);
                EXPECT_EQ(positionOf(fitID, target->ID), position) << "the new subsystem takes the old one's place";

                ASSERT_TRUE(processor.Undo());
                EXPECT_EQ(state(fitID), before) << "undo";
                ASSERT_TRUE(processor.Redo());
                EXPECT_EQ(state(fitID), after) << "redo";
                ASSERT_TRUE(processor.Undo());
                EXPECT_EQ(state(fitID), before) << "second undo";
                ASSERT_TRUE(processor.Redo());
                EXPECT_EQ(state(fitID), after) << "second redo";

                // A second damage control is refused, and leaves the fit and its history alone.
                EXPECT_FALSE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, secondDamageControl)));
                EXPECT_EQ(state(fitID), after) << "refused";
                EXPECT_FALSE(processor.CanRedo());
                ASSERT_TRUE(processor.Undo());
                EXPECT_EQ(state(fitID), before) << "undo after the refusal";

                // The move before it undoes and both redo.
                ASSERT_TRUE(processor.Undo());
                EXPECT_NE(state(fitID), before);
                ASSERT_TRUE(processor.Redo());
                EXPECT_EQ(state(fitID), before) << "the move redone";
                ASSERT_TRUE(processor.Redo());
                EXPECT_EQ(state(fitID), after) << "both redone";
                dropCommandProcessor(fitID);
            }
        }
    }
}

// A Tengu whose offensive subsystem goes from Support Processor (a drone bay) to Accelerated
// Ejection Bay (none): the two Hobgoblin II go to the cargo and that is told; undo puts them back
// in the bay, redo in the cargo again.
TEST_F(StrategicCruiserCommands, ASubsystemThatTakesTheDroneBayAwayPutsTheDronesInTheCargo) {
    const int tengu = typeIDNamed("Tengu");
    const int support = typeIDNamed("Tengu Offensive - Support Processor");
    const int ejection = typeIDNamed("Tengu Offensive - Accelerated Ejection Bay");
    const int hobgoblin = typeIDNamed("Hobgoblin II");
    std::vector<int> subsystems;
    for (const auto& [group, items] : subsystemsOf(tengu)) {
        const bool offensive = std::any_of(items.begin(), items.end(), [&](const auto& i) { return i->ID == support; });
        subsystems.push_back(offensive ? support : items.front()->ID);
    }
    const int fitID = cruiser(tengu, subsystems);
    auto fit = FitService::getInstance().getFit(fitID);
    ASSERT_EQ(fit->drones.size(), 1u);
    ASSERT_TRUE(fit->cargo.empty());
    const CruiserFit before = state(fitID);

    auto command = std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{positionOf(fitID, support)},
                                                                      ejection);
    const auto* kept = command.get();
    auto& processor = getCommandProcessor(fitID);
    ASSERT_TRUE(processor.Submit(std::move(command)));
    EXPECT_EQ(kept->told(), "Hobgoblin II: the Tengu has no drone bay; put in the cargo");
    const auto inCargo = [&] {
        EXPECT_TRUE(fit->drones.empty());
        ASSERT_EQ(fit->cargo.size(), 1u);
        EXPECT_EQ(fit->cargo[0]->itemID(), hobgoblin);
        EXPECT_EQ(fit->cargo[0]->amount, 2);
    };
    inCargo();
    const CruiserFit after = state(fitID);
    EXPECT_DOUBLE_EQ(after.figures[5], 0.0) << "no drone bay used";

    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(state(fitID), before);
    ASSERT_EQ(fit->drones.size(), 1u);
    EXPECT_EQ(fit->drones[0]->amount, 2);
    ASSERT_TRUE(processor.Redo());
    EXPECT_EQ(state(fitID), after);
    inCargo();
    EXPECT_EQ(kept->told(), "Hobgoblin II: the Tengu has no drone bay; put in the cargo");

    // Back to a subsystem with a drone bay: the drones stay in the cargo, where the player now has them.
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
        fitID, std::vector<int>{positionOf(fitID, ejection)}, support)));
    inCargo();
    dropCommandProcessor(fitID);
}

}  // namespace
}  // namespace altrix::fitCommands
