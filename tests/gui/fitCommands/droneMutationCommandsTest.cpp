// Drone stacks turned into mutated ones and back, and mutated drones pasted and edited, on the
// drone game data (tests/fixtures/gamedata/drones.json): each interface command done, undone
// to the saved rows of before and redone. (Projected drones are tried on the real data.)

#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mutator.h"
#include "service/fit.h"
#include "service/market.h"
#include "tests/gui/fitCommands/doUndoRedo.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

constexpr int kCruiser = 9001, kDroneBaylessCarrier = 9003;
constexpr int kMutableDrone = 9310, kMutatedDrone = 9311, kMutaplasmid = 9320;
constexpr int kMaxVelocity = 37;

class DroneMutationCommands : public test::ServiceTest<service::Market, service::Fit> {
protected:
    DroneMutationCommands()
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "drones.json",
                      "altrix-drone-mutation-commands") {}

    void SetUp() override {
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
    }
    void TearDown() override {
        for (int id : fits_) dropCommandProcessor(id);
        ServiceTest::TearDown();
    }
    int newFit(int shipID) {
        const int id = service::Fit::getInstance().newFit(shipID);
        service::Fit::getInstance().getFit(id);
        morvast::db::commit();
        fits_.push_back(id);
        return id;
    }
    std::shared_ptr<morvast::Fit> fit(int id) { return service::Fit::getInstance().getFit(id); }
    test::ObjectsView objects(int id) {
        return [this, id] {
            std::vector<std::string> out;
            for (const auto& d : fit(id)->drones) out.push_back(describeRecord(*fromDrone(d.get())));
            return out;
        };
    }
    void addStack(int id, int itemID, int amount) {
        DroneInfo info;
        info.itemID = itemID;
        info.amount = amount;
        ASSERT_TRUE(CalcAddLocalDroneCommand(id, info, true, true).Do());
        morvast::db::commit();
    }
    static std::shared_ptr<const morvast::gamedata::DynamicItem> mutaplasmid() { return morvast::db::getDynamicItem(kMutaplasmid); }

    test::ScopedRecordingUiBridge bridge;

private:
    std::vector<int> fits_;
};

TEST_F(DroneMutationCommands, MutationCommandsOnDroneStacks) {
    const int id = newFit(kCruiser);
    addStack(id, kMutableDrone, 2);
    auto drone = [&](std::size_t i) { return fit(id)->drones[i]; };

    // Converted, the stack comes back at the end of the list, mutated, with its amounts.
    test::expectDoUndoRedo(id, std::make_unique<GuiConvertMutatedLocalDroneCommand>(id, 0, mutaplasmid()), objects(id), [&] {
        ASSERT_EQ(fit(id)->drones.size(), 1u);
        EXPECT_TRUE(drone(0)->isMutated());
        EXPECT_EQ(drone(0)->itemID(), kMutatedDrone);
        EXPECT_EQ(drone(0)->amount, 2);
    });
    test::expectRefused(id, std::make_unique<GuiConvertMutatedLocalDroneCommand>(id, 0, mutaplasmid()), objects(id));

    // Mutated values written and undone.
    test::expectDoUndoRedo(id, std::make_unique<GuiChangeLocalDroneMutationCommand>(id, 0, Mutation{{kMaxVelocity, 110.0}}),
                           objects(id), [&] { EXPECT_DOUBLE_EQ(drone(0)->mutator(kMaxVelocity)->value(), 110.0); });

    // Reverted, it is a plain stack of the base item again.
    test::expectDoUndoRedo(id, std::make_unique<GuiRevertMutatedLocalDroneCommand>(id, 0), objects(id), [&] {
        EXPECT_FALSE(drone(0)->isMutated());
        EXPECT_EQ(drone(0)->itemID(), kMutableDrone);
    });
    ASSERT_TRUE(getCommandProcessor(id).Undo());

    // A pasted mutated drone is a stack of its own with the pasted values.
    test::expectDoUndoRedo(id,
                           std::make_unique<GuiImportLocalMutatedDroneCommand>(id, service::Market::getInstance().getItem(kMutableDrone),
                                                                                mutaplasmid(), Mutation{{kMaxVelocity, 95.0}}, 1),
                           objects(id), [&] {
                               ASSERT_EQ(fit(id)->drones.size(), 2u);
                               EXPECT_DOUBLE_EQ(drone(1)->mutator(kMaxVelocity)->value(), 95.0);
                           });
    // A pasted list with a mutated line and one whose mutaplasmid is unknown.
    test::expectDoUndoRedo(
        id,
        std::make_unique<GuiImportLocalDronesCommand>(
            id, std::vector<ImportedItem>{{kMutableDrone, 1, ImportedItem::Mutated{mutaplasmid(), {{kMaxVelocity, 90.0}}}},
                                          {kMutableDrone, 1, ImportedItem::Mutated{nullptr, {{kMaxVelocity, 90.0}}}}}),
        objects(id), [&] {
            ASSERT_EQ(fit(id)->drones.size(), 4u);
            EXPECT_TRUE(drone(2)->isMutated());
            EXPECT_FALSE(drone(3)->isMutated()) << "an unknown mutaplasmid imports the plain item";
        });
}

// A hull without a drone bay keeps a pasted mutated drone in its cargo as the base item, without
// its mutation, and says so; its undo takes it out again.
TEST_F(DroneMutationCommands, APastedMutatedDroneOnAHullWithoutADroneBayGoesIntoTheCargoAsItsBaseItem) {
    const int id = newFit(kDroneBaylessCarrier);
    const test::ObjectsView holds = [&] {
        std::vector<std::string> out;
        for (const auto& c : fit(id)->cargo) out.push_back(std::to_string(c->itemID()) + " x" + std::to_string(c->amount));
        for (const auto& d : fit(id)->drones) out.push_back("drone " + describeRecord(*fromDrone(d.get())));
        return out;
    };
    auto command = std::make_unique<GuiImportLocalMutatedDroneCommand>(
        id, service::Market::getInstance().getItem(kMutableDrone), mutaplasmid(), Mutation{{kMaxVelocity, 95.0}}, 2);
    const auto* kept = command.get();
    test::expectDoUndoRedo(id, std::move(command), holds, [&] {
        EXPECT_EQ(holds(), (std::vector<std::string>{std::to_string(kMutableDrone) + " x2"}));
    });
    EXPECT_EQ(kept->told(), "Test Mutable Drone: the Test Carrier has no drone bay; put in the cargo as Test Mutable "
                            "Drone, without its mutation");
}

}  // namespace
}  // namespace altrix::fitCommands
