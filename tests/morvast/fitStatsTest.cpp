// The fit's statistics on a small fit: slots, placeholders, resources, bays and drone limits,
// firepower and mining sums with their caches, navigation and targeting.

#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/utils/spoolSupport.h"
#include "tests/morvast/moduleTestSupport.h"

#include <cmath>

namespace morvast::test {
namespace {

using State = FittingModuleState;

class FitStats : public ModuleFixture {};

// The slot kinds of the list, in order.
std::vector<FittingSlot> kindsOf(const Fit& fit) {
    std::vector<FittingSlot> out;
    for (const auto& m : fit.modules) out.push_back(m->slot());
    return out;
}

TEST_F(FitStats, SlotsAndHardpoints) {
    auto fit = newFit();  // 2 low, 2 medium, 3 high, 2 rig, 2 subsystem slots; 2 turrets, 1 launcher
    fitted(*fit, module(ids::kAutoCannon));
    fitted(*fit, module(ids::kLauncher));
    fitted(*fit, module(ids::kDamageControl));
    fit->fill();
    struct Case {
        FittingSlot kind;
        int total;
        int used;
        int free;
    };
    const Case cases[] = {
        {FittingSlot::LOW, 2, 1, 1},       {FittingSlot::MED, 2, 0, 2},       {FittingSlot::HIGH, 3, 2, 1},
        {FittingSlot::RIG, 2, 0, 2},       {FittingSlot::SUBSYSTEM, 2, 0, 2}, {FittingSlot::SERVICE, 0, 0, 0},
        {FittingSlot::F_LIGHT, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(enumName(c.kind)));
        EXPECT_EQ(fit->getNumSlots(c.kind), c.total);
        EXPECT_EQ(fit->getSlotsUsed(c.kind), c.used);
        EXPECT_EQ(fit->getSlotsFree(c.kind), c.free);
        EXPECT_EQ(fit->getSlotsFree(c.kind, true), 0);  // placeholders fill the rest
    }
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::MODE), 0);
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::SYSTEM), 0);
    EXPECT_EQ(fit->getHardpointsUsed(FittingHardpoint::TURRET), 1);
    EXPECT_EQ(fit->getHardpointsFree(FittingHardpoint::TURRET), 1);
    EXPECT_EQ(fit->getHardpointsFree(FittingHardpoint::MISSILE), 0);
    EXPECT_EQ(fit->getHardpointsFree(FittingHardpoint::NONE), 1);
    EXPECT_EQ(fit->modCount(), 3);

    // A hull over-full: free slots go negative.
    fitted(*fit, module(ids::kDamageControl));
    fitted(*fit, module(ids::kDamageControl));
    EXPECT_EQ(fit->getSlotsFree(FittingSlot::LOW), -1);
}

TEST_F(FitStats, FillingAndTrimmingPlaceholders) {
    // One low module on a hull with two low slots: one low placeholder goes at the end.
    auto fit = newFit();
    fitted(*fit, module(ids::kFrigateModule));
    EXPECT_TRUE(fit->fill().empty());
    ASSERT_EQ(fit->modules.size(), 1u + 1 + 2 + 3 + 2 + 2);
    EXPECT_EQ(fit->modules[1]->slot(), FittingSlot::LOW);
    EXPECT_TRUE(fit->modules[1]->isEmpty());
    EXPECT_EQ(fit->modules[1]->position(), 1);
    EXPECT_TRUE(fit->fill().empty());  // nothing more to do

    // Three low placeholders where only one low slot is free: the first two go, the module stays.
    auto crowded = newFit();
    crowded->modules.appendIgnoreEmpty(Module::buildEmpty(FittingSlot::LOW));
    crowded->modules.appendIgnoreEmpty(module(ids::kFrigateModule));
    crowded->modules.appendIgnoreEmpty(Module::buildEmpty(FittingSlot::LOW));
    crowded->modules.appendIgnoreEmpty(Module::buildEmpty(FittingSlot::LOW));
    crowded->modules.insert(1, Module::buildEmpty(FittingSlot::MED));
    auto removed = crowded->fill();
    EXPECT_EQ(removed, (std::map<int, FittingSlot>{{0, FittingSlot::LOW}, {3, FittingSlot::LOW}}));
    EXPECT_EQ(crowded->modules[1]->item()->ID, ids::kFrigateModule);
    EXPECT_EQ(crowded->getSlotsFree(FittingSlot::LOW, true), 0);
    for (std::size_t i = 0; i < crowded->modules.size(); ++i) EXPECT_EQ(crowded->modules[i]->position(), int(i));

    // Trimming: the run of placeholders at the end, then all of them.
    auto tail = crowded->clearTail();
    EXPECT_FALSE(tail.empty());
    EXPECT_FALSE(crowded->modules[crowded->modules.size() - 1]->isEmpty());
    crowded->unfill();
    EXPECT_EQ(kindsOf(*crowded), (std::vector<FittingSlot>{FittingSlot::LOW}));

    auto hullless = std::make_shared<Fit>();
    EXPECT_TRUE(hullless->fill().empty());
    EXPECT_TRUE(hullless->modules.empty());
}

TEST_F(FitStats, ResourcesBaysAndDroneLimits) {
    auto fit = newFit();
    fitted(*fit, module(ids::kAutoCannon, State::ACTIVE));        // cpu 10, power 5
    fitted(*fit, module(ids::kShieldBooster, State::ONLINE));     // cpu 15.125, power 5
    fitted(*fit, module(ids::kDamageControl, State::OFFLINE));    // cpu 30, power 1: offline adds nothing
    fitted(*fit, module(ids::kSmallRig, State::ONLINE));          // calibration 50
    fitted(*fit, module(ids::kLargeRig, State::OFFLINE));         // calibration 150: offline
    fit->fill();
    EXPECT_DOUBLE_EQ(fit->cpuUsed(), 25.12);  // 25.125 to 2 decimals, the half to even
    EXPECT_DOUBLE_EQ(fit->pgUsed(), 10.0);
    EXPECT_DOUBLE_EQ(fit->calibrationUsed(), 50.0);
    EXPECT_DOUBLE_EQ(Fit::getItemAttrSum(fit->modules, "cpu"), 55.125);

    auto stack = std::make_shared<Drone>(db::getItem(ids::kDrone));
    stack->amount = 2;
    stack->amountActive = 1;
    fit->addDrone(stack);
    auto ore = std::make_shared<Cargo>(db::getItem(ids::kPlagioclase), 10);
    fit->addCargo(ore);
    EXPECT_DOUBLE_EQ(fit->droneBandwidthUsed(), 5.0);
    EXPECT_DOUBLE_EQ(fit->droneBayUsed(), 10.0);
    EXPECT_DOUBLE_EQ(fit->cargoBayUsed(), 3.5);
    // The cargo hold counts the entries' modified volume, not the item's own.
    ore->itemModifiedAttributes()->multiply("volume", 2.0);
    EXPECT_DOUBLE_EQ(fit->cargoBayUsed(), 7.0);
    ore->itemModifiedAttributes()->clear();
    EXPECT_EQ(fit->activeDrones(), 1);
    EXPECT_EQ(fit->fighterTubesUsed(), 0);
    EXPECT_DOUBLE_EQ(fit->fighterBayUsed(), 0.0);
    // Bandwidth 25 / volume 5; bay round(52.5) = 52 (half to even) less 10 used, / 5, whole part.
    EXPECT_EQ(fit->getReleaseLimitForDrone(*db::getItem(ids::kDrone)), 5);
    EXPECT_EQ(fit->getStoreLimitForDrone(*db::getItem(ids::kDrone)), 8);
    EXPECT_EQ(fit->getReleaseLimitForDrone(*db::getItem(ids::kAutoCannon)), 0);
    EXPECT_EQ(fit->getStoreLimitForDrone(*db::getItem(ids::kAutoCannon)), 0);
}

TEST_F(FitStats, HullAcceptsItems) {
    struct Case {
        int hullID;
        int itemID;
        bool accepted;
    };
    const Case cases[] = {
        {ids::kFrigate, ids::kCruiserModule, false},  // names other hull groups only
        {ids::kFrigate, ids::kFrigateModule, true},   // names this hull's type
        {ids::kFrigate, ids::kAutoCannon, true},      // names none
        {ids::kFrigate, ids::kServiceModule, false},  // structure item on a ship
        {ids::kCitadel, ids::kServiceModule, true},
        {ids::kCitadel, ids::kAutoCannon, false},  // ship item on a structure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hullID) + " / " + std::to_string(c.itemID));
        EXPECT_EQ(newFit(c.hullID)->canFit(*db::getItem(c.itemID)), c.accepted);
    }
}

TEST_F(FitStats, FirepowerSumsAndTheirCaches) {
    auto fit = newFit();
    fitted(*fit, loaded(ids::kAutoCannon, ids::kEmpS, State::ACTIVE));
    fitted(*fit, loaded(ids::kAutoCannon, ids::kEmpS, State::ACTIVE));
    fitted(*fit, loaded(ids::kLauncher, ids::kLightMissile, State::ONLINE));  // online: deals nothing
    fit->fill();
    // Each cannon: 24 per volley every 2 s.
    EXPECT_DOUBLE_EQ(fit->getWeaponVolley().total(), 48.0);
    // The volley request filled the damage-per-second cache for the same options.
    ASSERT_EQ(fit->stats.weaponDpsMap.count("none"), 1u);
    EXPECT_DOUBLE_EQ(fit->stats.weaponDpsMap.at("none").total(), 24.0);
    EXPECT_DOUBLE_EQ(fit->getWeaponDps().total(), 24.0);
    EXPECT_EQ(fit->getWeaponDps().profile(), nullptr);  // no profile: raw damage
    EXPECT_DOUBLE_EQ(fit->getDroneDps().total(), 0.0);
    EXPECT_DOUBLE_EQ(fit->getTotalDps().total(), 24.0);
    EXPECT_DOUBLE_EQ(fit->getTotalVolley().total(), 48.0);

    // A new profile drops the caches; the new sums carry it (em 36 of 48 resisted by half).
    fit->setTargetProfile(std::make_shared<TargetProfile>(0.5, 0.0, 0.0, 0.0));
    EXPECT_TRUE(fit->stats.weaponVolleyMap.empty());
    EXPECT_DOUBLE_EQ(fit->getWeaponVolley().total(), 48.0 - 18.0);
    EXPECT_NE(fit->getWeaponVolley().profile(), nullptr);

    // The cached value is what a later request sees, until the next clear.
    fit->modules[0]->setState(State::ONLINE);
    EXPECT_DOUBLE_EQ(fit->getWeaponDps().rawEm(), 18.0);
    fit->clear();
    EXPECT_DOUBLE_EQ(fit->getWeaponDps().rawEm(), 9.0);

    EXPECT_EQ(fit->activeModulesIter().size(), 1u);
}

TEST_F(FitStats, MiningSums) {
    auto fit = newFit();
    fitted(*fit, module(ids::kMiner, State::ACTIVE));
    fitted(*fit, module(ids::kMiner, State::ONLINE));  // not active: mines nothing
    EXPECT_DOUBLE_EQ(fit->minerYield(), 1.02);
    EXPECT_DOUBLE_EQ(fit->minerDrain(), 2.0);
    EXPECT_DOUBLE_EQ(fit->totalYield(), fit->droneYield() + 1.02);
    EXPECT_DOUBLE_EQ(fit->totalDrain(), fit->droneDrain() + 2.0);
}

TEST_F(FitStats, NavigationAndTargeting) {
    auto fit = newFit();
    auto& hull = *fit->ship()->itemModifiedAttributes();
    // The pilot's 2 targets against the hull's 5; a pilot allowing 7 locks the hull's 5.
    EXPECT_EQ(fit->maxTargets(), 2);
    hull.assign("maxTargetsLockedFromSkills", 7);
    EXPECT_EQ(fit->maxTargets(), 5);
    hull.assign("maxLockedTargets", 4.0000001);  // floating-point noise counts as 4
    EXPECT_EQ(fit->maxTargets(), 4);
    EXPECT_DOUBLE_EQ(fit->maxTargetRange(), 20000.0);

    EXPECT_DOUBLE_EQ(fit->scanStrength(), 10.0);
    EXPECT_EQ(fit->scanType(), "Gravimetric");
    EXPECT_EQ(fit->jamChance(), 0.0);
    fit->addProjectedEcm(5.0);
    fit->addProjectedEcm(5.0);
    EXPECT_DOUBLE_EQ(fit->jamChance(), 75.0);  // 1 - 0.5 x 0.5

    EXPECT_DOUBLE_EQ(*fit->probeSize(), 3.5);  // 35 / 10
    hull.assign("signatureRadius", 5.0);
    EXPECT_DOUBLE_EQ(*fit->probeSize(), 1.08);

    // 40000 / scan resolution / asinh(signature)^2 seconds.
    EXPECT_DOUBLE_EQ(*fit->calculateLockTime(35.0), 40000.0 / 600.0 / std::pow(std::asinh(35.0), 2));
    EXPECT_EQ(fit->calculateLockTime(0.0), std::nullopt);
    auto blind = newFit(ids::kBlindFrigate);  // no scan resolution: the scan speed in seconds
    EXPECT_DOUBLE_EQ(*blind->calculateLockTime(35.0), 2.5);
    EXPECT_EQ(blind->probeSize(), std::nullopt);
    blind->addProjectedEcm(1.0);
    EXPECT_DOUBLE_EQ(blind->jamChance(), 100.0);

    EXPECT_DOUBLE_EQ(fit->maxSpeed(), 300.0);                 // no speedLimit
    EXPECT_DOUBLE_EQ(newFit(ids::kDreadnought)->maxSpeed(), 50.0);  // 80 limited to 50
    EXPECT_DOUBLE_EQ(fit->alignTime(), -std::log(0.25) * 3.0 * 1000000.0 / 1000000.0);
    EXPECT_DOUBLE_EQ(fit->warpSpeed(), 5.0);  // base 1 (absent) x 5
    EXPECT_DOUBLE_EQ(fit->maxWarpDistance(), 300.0 / (1000000.0 * 0.000001));
    EXPECT_DOUBLE_EQ(blind->maxWarpDistance(), 0.0);
}

TEST_F(FitStats, DampeningMultiplier) {
    auto fit = newFit();
    EXPECT_DOUBLE_EQ(fit->getDampMultScanRes(), 1.0);
    fitted(*fit, module(ids::kSensorDampener, State::ACTIVE));
    EXPECT_DOUBLE_EQ(fit->getDampMultScanRes(), 0.8);
    fitted(*fit, module(ids::kSensorDampener, State::ACTIVE));
    fitted(*fit, module(ids::kSensorDampener, State::ONLINE));  // not active: no dampening
    EXPECT_NEAR(fit->getDampMultScanRes(), 0.8 * (1.0 - 0.2 * std::exp(-1.0 / 7.1289)), 1e-12);
}

}  // namespace
}  // namespace morvast::test
