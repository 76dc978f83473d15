// The statistics record for the outside fleet simulator, on real fits and the real game data.

#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "service/fit.h"
#include "service/port/efs.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <string>

namespace altrix::test {
namespace {

using service::Port;
using service::port::EfsPort;

class RealEfs : public RealServicesTest {
protected:
    std::shared_ptr<morvast::Fit> fit(const char* eft) {
        auto result = Port::importFitFromBuffer(eft);
        EXPECT_EQ(result.notes, "");
        auto made = result.fits.at(0);
        service::Fit::getInstance().recalc(made);
        return made;
    }
};

TEST_F(RealEfs, RifterRecord) {
    auto rifter = fit("[Rifter, Alpha]\n\nDamage Control II\n\n5MN Microwarpdrive II\nStasis Webifier II\n\n"
                      "200mm AutoCannon II, EMP S\n[Empty High slot]\n200mm AutoCannon II, EMP S\n\n\nWarrior II x1\n\n\nEMP S x200\n");
    const double speed = rifter->maxSpeed();
    const double dps = rifter->getWeaponDps().total();
    const auto text = EfsPort::exportEfs(rifter);
    // The live fit is left as it was.
    EXPECT_EQ(rifter->maxSpeed(), speed);
    EXPECT_EQ(rifter->getWeaponDps().total(), dps);

    const auto record = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(record.begin().key(), "name");
    EXPECT_EQ(record["name"], "Rifter: Alpha");
    EXPECT_EQ(record["efsExportVersion"], 0.06);
    EXPECT_EQ(record["usingMWD"], 1);
    EXPECT_LT(record["unpropedSpeed"].get<double>(), record["maxSpeed"].get<double>());
    EXPECT_LT(record["unpropedSig"].get<double>(), rifter->ship()->getModifiedItemAttr("signatureRadius"));
    EXPECT_EQ(record["mwdPropSpeed"], record["maxSpeed"]);
    EXPECT_EQ(record["shipSize"], "Frigate");
    EXPECT_EQ(record["typeID"], 587);
    // Two autocannons with one charge are one weapon entry of twice one turret's damage; the
    // drone is not launched, so it has no entry.
    const auto& weapons = record["weapons"];
    ASSERT_EQ(weapons.size(), 1u);
    EXPECT_EQ(weapons[0]["type"], "Turret");
    EXPECT_EQ(weapons[0]["name"], "200mm AutoCannon II, EMP S");
    std::shared_ptr<morvast::Module> gun;
    for (const auto& m : rifter->modules)
        if (m && !m->isEmpty() && m->charge()) gun = m;
    ASSERT_TRUE(gun);
    EXPECT_NEAR(weapons[0]["dps"].get<double>(), 2 * gun->getDps().total(), 1e-5);
    EXPECT_NEAR(weapons[0]["cycleTime"].get<double>(), gun->getCycleParameters()->averageTime(), 1e-5);
    // The Rifter's hull cuts small projectile cycle time by 7.5% a level (shipBonusMF -7.5,
    // "All 5"): 1 / 0.625 = 1.6 times the output, so its 3 turrets count as 4.8.
    EXPECT_EQ(record["turretSlots"], 3);
    EXPECT_DOUBLE_EQ(record["effectiveTurrets"].get<double>(), 4.8);
    // A loaded module is named with its charge after a colon and two blanks; empty slots are
    // named but have no identifier.
    const auto& names = record["moduleNames"];
    EXPECT_EQ(names[0], "High Slots:");
    EXPECT_EQ(names[1], "200mm AutoCannon II:  EMP S");
    bool empty = false;
    for (const auto& n : names) empty = empty || n == "Empty Slot";
    EXPECT_TRUE(empty);
    EXPECT_TRUE(record["modTypeIDs"][0].is_array());
    EXPECT_EQ(record["modTypeIDs"][0][0], 2889);
    EXPECT_EQ(record["cargoItemIDs"].size(), 1u);
    // The web is a projection with its keys in order.
    ASSERT_EQ(record["projections"].size(), 1u);
    std::string keys;
    for (const auto& [key, value] : record["projections"][0].items()) keys += key + " ";
    EXPECT_EQ(keys, "type optimal duration speedFactor falloff capacitorNeed ");
}

TEST_F(RealEfs, AncillaryBoosterKeepsItsCharge) {
    auto fit1 = fit("[Caracal, Boosted]\n\nDamage Control II\n\nMedium Ancillary Shield Booster, Navy Cap Booster 50\n\n");
    std::shared_ptr<morvast::Module> booster;
    for (const auto& m : fit1->modules)
        if (m && !m->isEmpty() && m->charge()) booster = m;
    ASSERT_TRUE(booster);
    const auto charge = booster->charge();
    const double need = booster->getModifiedItemAttr("capacitorNeed");
    const auto record = nlohmann::json::parse(EfsPort::exportEfs(fit1));
    EXPECT_EQ(booster->charge(), charge);
    EXPECT_EQ(booster->getModifiedItemAttr("capacitorNeed"), need);
    ASSERT_EQ(record["repairs"].size(), 1u);
    EXPECT_TRUE(record["repairs"][0].contains("unloadedCapacitorNeed"));
    EXPECT_EQ(record["shipSize"], "Cruiser");
}

}  // namespace
}  // namespace altrix::test
