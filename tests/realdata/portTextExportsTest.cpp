// The statistics text, the multibuy list and the statistics record for the outside fleet
// simulator (EFS) of real fits on the real game data.

#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "service/appInfo.h"
#include "service/fit.h"
#include "service/numberFormatter.h"
#include "service/port/efs.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;
using service::port::EfsPort;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

class RealTextExports : public RealServicesTest {
protected:
    std::shared_ptr<morvast::Fit> fit(const char* eft) {
        auto result = Port::importFitFromBuffer(eft);
        EXPECT_EQ(result.notes, "");
        EXPECT_EQ(result.fits.size(), 1u);
        auto made = result.fits.at(0);
        service::Fit::getInstance().recalc(made);
        return made;
    }
};

TEST_F(RealTextExports, StatisticsTextOfARifter) {
    auto rifter = fit("[Rifter, Stats]\n\nSmall Armor Repairer II\n\n1MN Afterburner II\n\n"
                      "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n");
    const auto text = Port::exportFitStats(*rifter);
    const auto lines = linesOf(text);
    ASSERT_GE(lines.size(), 14u) << text;
    EXPECT_EQ(lines[0], "Stats (Rifter)");
    EXPECT_EQ(lines[1], "");
    // The firepower line, with the fit's own figures written to three digits.
    using service::formatAmount;
    EXPECT_EQ(lines[2], "DPS: " + formatAmount(rifter->getTotalDps().total(), 3) +
                            " (Weapon: " + formatAmount(rifter->getWeaponDps().total(), 3) + ", Drone: 0, Volley: " +
                            formatAmount(rifter->getTotalVolley().total(), 3) + ")")
        << text;
    EXPECT_GT(rifter->getWeaponDps().total(), 0);
    EXPECT_EQ(lines[3], "");
    // The hull's resistances as the game data gives them (no module changes them here).
    EXPECT_TRUE(lines[4].starts_with("EHP: ")) << text;
    EXPECT_TRUE(lines[5].starts_with("Shield: ") && lines[5].ends_with("(Em: 0%, Th: 20%, Kin: 40%, Exp: 50%)")) << text;
    EXPECT_TRUE(lines[6].starts_with("Armor: ") && lines[6].ends_with("(Em: 60%, Th: 35%, Kin: 25%, Exp: 10%)")) << text;
    EXPECT_TRUE(lines[7].starts_with("Hull: ") && lines[7].ends_with("(Em: 33%, Th: 33%, Kin: 33%, Exp: 33%)")) << text;
    EXPECT_EQ(lines[8], "");
    // One armor repairer: the single line of self armor repair.
    EXPECT_TRUE(lines[9].starts_with("Self armor repair: ") && lines[9].find(" EHP/s") != std::string::npos) << text;
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "Speed: " + formatAmount(rifter->maxSpeed(), 3) + " m/s");
    EXPECT_EQ(lines[12], "Signature: 35 m");
    // "All 5" flies it: capacitor 250 GJ +25%, not stable with the afterburner and repairer on.
    EXPECT_EQ(lines[13], "Capacitor: 312 GJ (Lasts 1m48s)") << text;
    EXPECT_EQ(lines[14], "Targeting range: " + formatAmount(rifter->maxTargetRange() / 1000, 3) + " km");
    EXPECT_EQ(lines[15], "Scan resolution: 825 mm");
    EXPECT_EQ(lines[16], "Sensor strength: " + formatAmount(rifter->scanStrength(), 3));
    EXPECT_EQ(lines.size(), 18u);  // the text ends with a line break
    // The whole text as a player reads it.
    EXPECT_EQ(text,
              "Stats (Rifter)\n\nDPS: 77.9 (Weapon: 77.9, Drone: 0, Volley: 131)\n\n"
              "EHP: 2.26k (Em: 2.62k, Th: 2.22k, Kin: 2.34k, Exp: 2.4k)\n"
              "Shield: 776 (Em: 0%, Th: 20%, Kin: 40%, Exp: 50%)\nArmor: 833 (Em: 60%, Th: 35%, Kin: 25%, Exp: 10%)\n"
              "Hull: 653 (Em: 33%, Th: 33%, Kin: 33%, Exp: 33%)\n\n"
              "Self armor repair: 30.3 EHP/s (Sustained: 25.9 EHP/s)\n\n"
              "Speed: 1193 m/s\nSignature: 35 m\nCapacitor: 312 GJ (Lasts 1m48s)\nTargeting range: 28.1 km\n"
              "Scan resolution: 825 mm\nSensor strength: 9.6\n");
}

TEST_F(RealTextExports, FitWithoutWeaponsHasNoFirepowerSection) {
    auto hauler = fit("[Rifter, Unarmed]\n\nDamage Control II\n");
    const auto lines = linesOf(Port::exportFitStats(*hauler));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(lines[2].starts_with("EHP: "));
}

TEST_F(RealTextExports, MultiBuyOfARealFit) {
    auto rifter = fit("[Rifter, Buy]\n\nDamage Control II\n\n1MN Afterburner II\n\n"
                      "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n\n\nWarrior II x1\nEMP S x200\n");
    const service::port::MultiBuyOptions options = {{service::PortMultiBuyOptions::LOADED_CHARGES, false},
                                                    {service::PortMultiBuyOptions::CARGO, true},
                                                    {service::PortMultiBuyOptions::IMPLANTS, true},
                                                    {service::PortMultiBuyOptions::BOOSTERS, true},
                                                    {service::PortMultiBuyOptions::OPTIMIZE_PRICES, false}};
    EXPECT_EQ(Port::exportMultiBuy(*rifter, options),
              "Rifter\nEMP S x200\nWarrior II\nDamage Control II\n200mm AutoCannon II x2\n1MN Afterburner II");
}

TEST_F(RealTextExports, EfsRecordOfARifter) {
    auto rifter = fit("[Rifter, Alpha]\n\nDamage Control II\n\n5MN Microwarpdrive II\nStasis Webifier II\n\n"
                      "200mm AutoCannon II, EMP S\n[Empty High slot]\n200mm AutoCannon II, EMP S\n\n\nWarrior II x1\nEMP S x200\n");
    const double speed = rifter->maxSpeed();
    const double dps = rifter->getWeaponDps().total();
    const auto startUp = service::appInfo();
    auto info = startUp;
    info.version = "2.61.3";
    service::setAppInfo(info);
    const auto text = EfsPort::exportEfs(rifter);
    // Before start-up has told the version, the record says it is unknown.
    info.version.clear();
    service::setAppInfo(info);
    const auto unknown = nlohmann::json::parse(EfsPort::exportEfs(rifter));
    service::setAppInfo(startUp);
    EXPECT_TRUE(unknown["altrixVersion"].is_null());
    // The live fit is left as it was.
    EXPECT_EQ(rifter->maxSpeed(), speed);
    EXPECT_EQ(rifter->getWeaponDps().total(), dps);

    const auto record = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(record.begin().key(), "name");
    EXPECT_EQ(record["name"], "Rifter: Alpha");
    EXPECT_EQ(record["efsExportVersion"], 0.06);
    EXPECT_EQ(record["altrixVersion"], "2.61.3");
    EXPECT_EQ(record["usingMWD"], 1);
    EXPECT_LT(record["unpropedSpeed"].get<double>(), record["maxSpeed"].get<double>());
    EXPECT_LT(record["unpropedSig"].get<double>(), rifter->ship()->getModifiedItemAttr("signatureRadius"));
    EXPECT_EQ(record["mwdPropSpeed"], record["maxSpeed"]);
    EXPECT_EQ(record["shipSize"], "Frigate");
    EXPECT_EQ(record["typeID"], 587);
    // Two autocannons with one charge are one weapon entry of twice one turret's damage; the
    // Warrior II is cargo (the Rifter has no drone bay), so it has no entry.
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
    EXPECT_EQ(record["cargoItemIDs"].size(), 2u);  // the EMP S and the Warrior II
    // The web is a projection with its keys in order.
    ASSERT_EQ(record["projections"].size(), 1u);
    std::string keys;
    for (const auto& [key, value] : record["projections"][0].items()) keys += key + " ";
    EXPECT_EQ(keys, "type optimal duration speedFactor falloff capacitorNeed ");
}

TEST_F(RealTextExports, EfsRecordPutsTheAncillaryBoosterChargeBack) {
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
