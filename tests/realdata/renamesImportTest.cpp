// Old item names in pasted fits, on the real game data: names the game changed since the
// older exports of its data are found under their current names, through the EFT reader as a
// player pastes them; a name that a newer item carries today finds that item, and a special
// edition the game still publishes is a hull of its own in every format.

#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/ship.h"
#include "service/conversions/conversions.h"
#include "service/htmlExport.h"
#include "service/market.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using RealRenamedImport = RealServicesTest;

// Every item name of the fit: hull, modules, charges, implants, boosters, cargo.
std::multiset<std::string> itemNames(morvast::Fit& fit) {
    std::multiset<std::string> names;
    for (const auto& m : fit.modules) {
        if (m->isEmpty()) continue;
        names.insert(m->item()->typeName);
        if (m->charge()) names.insert(m->charge()->typeName);
    }
    for (const auto& i : fit.implants) names.insert(i->item()->typeName);
    for (const auto& b : fit.boosters) names.insert(b->item()->typeName);
    for (const auto& c : fit.cargo) names.insert(c->item()->typeName);
    return names;
}

// Twenty old names from the table derived from the exports 119.11.7, 123.6.8 and 126.6.18
// (service/conversions/tables/exportHistory.tbl), each with its current name; the texts below
// hold each old name once.
struct Renamed {
    const char* oldName;
    const char* newName;
};
const Renamed kRenamed[] = {
    {"Adaptive Nano Plating II", "Multispectrum Coating II"},
    {"Energized Adaptive Nano Membrane II", "Multispectrum Energized Membrane II"},
    {"Armor Kinetic Hardener II", "Kinetic Armor Hardener II"},
    {"Armor Thermal Hardener II", "Thermal Armor Hardener II"},
    {"Energized Armor Layering Membrane II", "Layered Energized Membrane II"},
    {"Medium Anti-EM Pump II", "Medium EM Armor Reinforcer II"},
    {"Medium Anti-Thermal Pump II", "Medium Thermal Armor Reinforcer II"},
    {"High-grade Slave Alpha", "High-grade Amulet Alpha"},
    {"High-grade Slave Beta", "High-grade Amulet Beta"},
    {"Quafe Zero", "Quafe Zero Classic"},
    // Renamed twice: first by a written rename pack, then again.
    {"Adaptive Invulnerability Field II", "Multispectrum Shield Hardener II"},
    {"EM Ward Field II", "EM Shield Hardener II"},
    {"Kinetic Deflection Field II", "Kinetic Shield Hardener II"},
    {"Thermal Dissipation Amplifier II", "Thermal Shield Amplifier II"},
    {"Explosive Deflection Amplifier II", "Explosive Shield Amplifier II"},
    {"Caldari Navy Scourge Auto-Targeting Heavy Missile I", "Legion Scourge Auto-Targeting Heavy Missile"},
    {"Medium Anti-Kinetic Screen Reinforcer II", "Medium Kinetic Shield Reinforcer II"},
    {"Medium Anti-Thermal Screen Reinforcer II", "Medium Thermal Shield Reinforcer II"},
    {"Common Moon Ore Mining Crystal I", "Common Moon Mining Crystal Type A I"},
    {"Small Anti-EM Pump II", "Small EM Armor Reinforcer II"},
};

const char* kArmorText =
    "[Maller, Old armor names]\n"
    "\n"
    "Adaptive Nano Plating II\n"
    "Energized Adaptive Nano Membrane II\n"
    "Armor Kinetic Hardener II\n"
    "Armor Thermal Hardener II\n"
    "Energized Armor Layering Membrane II\n"
    "\n"
    "\n"
    "\n"
    "Medium Anti-EM Pump II\n"
    "Medium Anti-Thermal Pump II\n"
    "\n"
    "\n"
    "High-grade Slave Alpha\n"
    "High-grade Slave Beta\n"
    "\n"
    "Quafe Zero\n";

const char* kShieldText =
    "[Caracal, Old shield names]\n"
    "\n"
    "\n"
    "Adaptive Invulnerability Field II\n"
    "EM Ward Field II\n"
    "Kinetic Deflection Field II\n"
    "Thermal Dissipation Amplifier II\n"
    "Explosive Deflection Amplifier II\n"
    "\n"
    "Heavy Missile Launcher II, Caldari Navy Scourge Auto-Targeting Heavy Missile I\n"
    "\n"
    "Medium Anti-Kinetic Screen Reinforcer II\n"
    "Medium Anti-Thermal Screen Reinforcer II\n"
    "\n"
    "\n"
    "\n"
    "Common Moon Ore Mining Crystal I x2\n"
    "Small Anti-EM Pump II x1\n";

TEST_F(RealRenamedImport, TwentyOldNamesAreFoundUnderTheirCurrentNames) {
    std::multiset<std::string> found;
    for (const char* text : {kArmorText, kShieldText}) {
        auto imported = service::Port::importFitFromBuffer(text);
        ASSERT_EQ(imported.fits.size(), 1u) << text;
        ASSERT_TRUE(imported.fits.front());
        EXPECT_EQ(imported.notes.find("Unknown"), std::string::npos) << imported.notes;
        auto names = itemNames(*imported.fits.front());
        found.insert(names.begin(), names.end());
    }
    for (const auto& r : kRenamed) {
        SCOPED_TRACE(r.oldName);
        EXPECT_EQ(service::conversions::convert(r.oldName), r.newName);
        EXPECT_EQ(found.count(r.newName), 1u);
        EXPECT_EQ(found.count(r.oldName), 0u);
    }
}

// "Gas Cloud Harvester I" was the name of the scoop, type 25266, until a newer harvester,
// type 60313, took the name; the scoop is "Gas Cloud Scoop I" now. The name finds the item
// that carries it today, not the scoop.
TEST_F(RealRenamedImport, ANameANewerItemCarriesFindsThatItem) {
    EXPECT_EQ(service::conversions::convert("Gas Cloud Harvester I"), "Gas Cloud Harvester I");
    auto& market = service::Market::getInstance();
    auto harvester = market.getItem("Gas Cloud Harvester I");
    ASSERT_TRUE(harvester);
    EXPECT_EQ(harvester->ID, 60313);
    EXPECT_EQ(market.getItem(25266)->typeName, "Gas Cloud Scoop I");

    // The harvester fits mining barges and exhumers only; the scoop travels in the cargo.
    auto imported =
        service::Port::importFitFromBuffer("[Procurer, Gas]\n\nGas Cloud Harvester I\n\n\nGas Cloud Scoop I x1\n");
    ASSERT_EQ(imported.fits.size(), 1u);
    auto& fit = *imported.fits.front();
    std::vector<int> fitted;
    for (const auto& m : fit.modules)
        if (!m->isEmpty()) fitted.push_back(m->item()->ID);
    EXPECT_EQ(fitted, std::vector<int>{60313}) << imported.notes;
    ASSERT_EQ(fit.cargo.size(), 1u);
    EXPECT_EQ(fit.cargo[0]->item()->ID, 25266);
}

// The three special-edition Miasmos hulls are published ships, each of its own. The rename table
// leads the names of two of them to the third (for fits of the days the game merged them); a
// name a published item carries is never renamed, so each is read as itself from every text
// format, written or pasted, as DNA keeps it by its type number, and the market finds and lists
// each under its own name.
TEST_F(RealRenamedImport, PublishedSpecialEditionHullsAreReadAsThemselves) {
    const std::map<std::string, int> hulls = {{"Miasmos Amastris Edition", 32811},
                                              {"Miasmos Quafe Ultramarine Edition", 4388},
                                              {"Miasmos Quafe Ultra Edition", 4363}};
    auto& market = service::Market::getInstance();
    const auto folder = savedDir() / "files";
    std::filesystem::create_directory(folder);
    // Every fit read: its ship by fit name.
    std::map<std::string, int> read;
    auto keep = [&](const std::string& how, const std::vector<service::Port::SavedFit>& saved, const std::string& notes) {
        SCOPED_TRACE(how);
        EXPECT_EQ(notes.find("is now called"), std::string::npos) << notes;
        ASSERT_EQ(saved.size(), 1u) << notes;
        read[saved[0].name] = saved[0].ship->ID;
    };
    for (const auto& [name, typeID] : hulls) {
        SCOPED_TRACE(name);
        const auto item = market.getItem(name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->ID, typeID);
        EXPECT_TRUE(market.getPublicityByItem(item));
        std::set<int> found;
        for (const auto& ship : market.searchShips(name)) found.insert(ship->ID);
        EXPECT_TRUE(found.contains(typeID));
        const std::string id = std::to_string(typeID);

        const auto eft = "[" + name + ", Pasted " + id + "]\n\nDamage Control II\n";
        const auto pasted = service::Port::importFitFromBuffer(eft);
        keep("EFT pasted", pasted.saved, pasted.notes);
        std::ofstream(folder / ("eft" + id + ".txt"), std::ios::binary)
            << "[" + name + ", File " + id + "]\n\nDamage Control II\n";
        const auto file = service::Port::importFitFromFiles({folder / ("eft" + id + ".txt")});
        keep("EFT file", file.saved, file.notes);
        std::ofstream(folder / (name + ".cfg"), std::ios::binary) << "[Config " + id + "]\nDamage Control II\n";
        const auto config = service::Port::importFitFromFiles({folder / (name + ".cfg")});
        keep("EFT config file named after the hull", config.saved, config.notes);
        const auto dna = service::Port::importFitFromBuffer("<url=fitting:" + id + ":2048;1::>DNA " + id + "</url>");
        keep("DNA", dna.saved, dna.notes);
        // Written by the program and read back, under names of their own.
        const auto fit = morvast::db::getFit(pasted.saved.at(0).ID);
        ASSERT_TRUE(fit);
        auto renamed = [&](std::string text, const std::string& to) {
            const std::string from = "Pasted " + id;
            const auto at = text.find(from);
            EXPECT_NE(at, std::string::npos) << text;
            return at == std::string::npos ? text : text.replace(at, from.size(), to + " " + id);
        };
        const auto xml = service::Port::importFitFromBuffer(renamed(*service::Port::exportXml({fit}), "XML"));
        keep("XML", xml.saved, xml.notes);
        const auto written = service::Port::importFitFromBuffer(
            renamed(service::Port::exportEft(*fit, service::port::eft::allOptions()), "EFT"));
        keep("EFT written", written.saved, written.notes);
    }
    for (const auto& [fitName, ship] : read) {
        const auto hull = fitName.substr(fitName.rfind(' ') + 1);
        EXPECT_EQ(std::to_string(ship), hull) << fitName;
    }
    EXPECT_EQ(read.size(), 6 * hulls.size());

    // The full page of all fits: each comes back on its own hull.
    const auto page =
        service::generateFullHtml(service::htmlFitOrder(), std::chrono::system_clock::now(), {}, nullptr);
    ASSERT_TRUE(page);
    const auto fromPage = service::Port::importFitFromBuffer(*page);
    EXPECT_EQ(fromPage.notes.find("is now called"), std::string::npos) << fromPage.notes;
    std::map<std::string, int> onPage;
    for (const auto& saved : fromPage.saved) onPage[saved.name] = saved.ship->ID;
    EXPECT_EQ(onPage, read);
}

}  // namespace
}  // namespace altrix::test
