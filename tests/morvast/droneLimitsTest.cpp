// How many drones a hull may launch and store: its bandwidth and drone bay, as the fit counts
// them over its drone stacks.

#include "morvast/saveddata/drone.h"
#include "tests/morvast/droneFixture.h"

namespace morvast {
namespace {

using test::DroneFixture;

class DroneLimitsTest : public DroneFixture {};

// Test Drone Cruiser: bandwidth 25, drone bay 50. Attack drone: volume 10, bandwidth 10;
// mining drone: volume 5.
TEST_F(DroneLimitsTest, BandwidthAndBayLimits) {
    struct Row {
        int amount, active;
        double bandwidthUsed, bayUsed;
        int releaseAttack, storeAttack, storeMiner;
    } rows[] = {
        {0, 0, 0.0, 0.0, 2, 5, 10},
        {3, 2, 20.0, 30.0, 2, 2, 4},
        {5, 0, 0.0, 50.0, 2, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.active) + " of " + std::to_string(row.amount));
        auto fit = newFit(9001);
        if (row.amount > 0) {
            auto stack = std::make_shared<Drone>(item(9301));
            stack->setAmount(row.amount);
            stack->setAmountActive(row.active);
            fit->addDrone(stack);
        }
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(fit->droneBandwidthUsed(), row.bandwidthUsed);
        EXPECT_DOUBLE_EQ(fit->droneBayUsed(), row.bayUsed);
        EXPECT_EQ(fit->activeDrones(), row.active);
        EXPECT_EQ(fit->getReleaseLimitForDrone(*item(9301)), row.releaseAttack);
        EXPECT_EQ(fit->getStoreLimitForDrone(*item(9301)), row.storeAttack);
        EXPECT_EQ(fit->getStoreLimitForDrone(*item(9302)), row.storeMiner);
        EXPECT_EQ(fit->getStoreLimitForDrone(*item(9401)), 0) << "not a drone";
    }
}

}  // namespace
}  // namespace morvast
