// The statistics text and the multibuy list of real fits on the real game data.

#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/numberFormatter.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;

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
                      "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n\n\nWarrior II x1\n\n\nEMP S x200\n");
    const service::port::MultiBuyOptions options = {{service::PortMultiBuyOptions::LOADED_CHARGES, false},
                                                    {service::PortMultiBuyOptions::CARGO, true},
                                                    {service::PortMultiBuyOptions::IMPLANTS, true},
                                                    {service::PortMultiBuyOptions::BOOSTERS, true},
                                                    {service::PortMultiBuyOptions::OPTIMIZE_PRICES, false}};
    EXPECT_EQ(Port::exportMultiBuy(*rifter, options),
              "Rifter\nEMP S x200\nWarrior II\nDamage Control II\n200mm AutoCannon II x2\n1MN Afterburner II");
}

}  // namespace
}  // namespace altrix::test
