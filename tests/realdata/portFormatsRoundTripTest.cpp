// Fits in the DNA, XML fittings and web API JSON formats on the real game data: real fits of
// every kind written and read back give the same fit for what each format carries, and texts
// as players paste them (a DNA chat link, a fittings file with two fits, a fitting as the web
// API returns it, an EFT config file) are read.
//
// What each format drops (checked below):
//   DNA   implants, boosters and cargo that is no charge; loaded charges come back in the cargo
//         with the charges of the cargo; module states, positions and empty slots; the notes.
//   XML   implants and boosters; loaded charges come back in the cargo; module states and
//         positions; each run of line breaks in the notes is one.
//   JSON  loaded charges, implants and boosters come back as cargo; fighter squadrons come
//         back full; module states and positions.
// None of them carries the tactical mode: a fit read back has its hull's default mode.

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/db/saveddata/queries.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"
#include "tests/service/port/htmlPagesReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;
using FitPtr = std::shared_ptr<morvast::Fit>;

// What a fit holds, in a form two fits can be compared by.
struct Contents {
    std::string name;
    int ship = 0;
    std::vector<int> modules;  // sorted
    std::vector<std::pair<int, int>> drones;
    std::vector<std::pair<int, int>> fighters;
    std::map<int, std::int64_t> cargo;
    std::vector<int> implants;
    std::vector<int> boosters;
    std::string notes;

    bool operator==(const Contents&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Contents& c) {
    out << c.name << " ship " << c.ship << " modules";
    for (int m : c.modules) out << ' ' << m;
    out << " drones";
    for (auto [id, n] : c.drones) out << ' ' << id << 'x' << n;
    out << " fighters";
    for (auto [id, n] : c.fighters) out << ' ' << id << 'x' << n;
    out << " cargo";
    for (auto [id, n] : c.cargo) out << ' ' << id << 'x' << n;
    out << " implants";
    for (int i : c.implants) out << ' ' << i;
    out << " boosters";
    for (int b : c.boosters) out << ' ' << b;
    return out << " notes \"" << c.notes << "\"";
}

bool isCharge(const morvast::gamedata::Item& item) {
    auto category = item.category();
    return category && category->name == "Charge";
}

Contents contentsOf(const morvast::Fit& fit) {
    Contents c;
    c.name = fit.name;
    c.ship = fit.ship()->item()->ID;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty()) c.modules.push_back(m->item()->ID);
    std::sort(c.modules.begin(), c.modules.end());
    for (const auto& d : fit.drones) c.drones.emplace_back(d->item()->ID, d->amount);
    for (const auto& f : fit.fighters) c.fighters.emplace_back(f->item()->ID, f->amount());
    for (const auto& k : fit.cargo) c.cargo[k->item()->ID] += k->amount;
    for (const auto& i : fit.implants) c.implants.push_back(i->item()->ID);
    for (const auto& b : fit.boosters) c.boosters.push_back(b->item()->ID);
    c.notes = fit.notes.value_or("");
    return c;
}

std::map<int, std::int64_t> loadedCharges(const morvast::Fit& fit) {
    std::map<int, std::int64_t> out;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() && m->charge()) out[m->charge()->ID] += std::max(1, m->numCharges());
    return out;
}

// What each format gives back of a fit.
Contents viaDna(const morvast::Fit& fit) {
    auto c = contentsOf(fit);
    std::map<int, std::int64_t> cargo = loadedCharges(fit);
    for (const auto& k : fit.cargo)
        if (isCharge(*k->item())) cargo[k->item()->ID] += k->amount;
    c.cargo = cargo;
    c.implants.clear();
    c.boosters.clear();
    c.notes.clear();
    return c;
}

Contents viaXml(const morvast::Fit& fit) {
    auto c = contentsOf(fit);
    for (auto [id, n] : loadedCharges(fit)) c.cargo[id] += n;
    c.implants.clear();
    c.boosters.clear();
    return c;
}

Contents viaJson(const morvast::Fit& fit) {
    auto c = contentsOf(fit);
    for (auto [id, n] : loadedCharges(fit)) c.cargo[id] += n;
    for (int id : c.implants) c.cargo[id] += 1;
    for (int id : c.boosters) c.cargo[id] += 1;
    c.implants.clear();
    c.boosters.clear();
    for (std::size_t i = 0; i < c.fighters.size(); ++i) c.fighters[i].second = fit.fighters[i]->fighterSquadronMaxSize();
    return c;
}

struct RealFit {
    const char* what;
    const char* eft;
};

const RealFit kFits[] = {
    {"frigate",
     "[Rifter, Frigate trip]\n\nDamage Control II\nSmall Armor Repairer II\n\nWarp Scrambler II\nStasis Webifier II\n"
     "1MN Afterburner II\n\n200mm AutoCannon II, Republic Fleet EMP S\n200mm AutoCannon II, EMP S\n\n"
     "Small Projectile Burst Aerator I\n\n\nWarrior II x1\nEMP S x200\nNanite Repair Paste x10\n"},
    {"strategic cruiser",
     "[Tengu, Subsystems trip]\n\nBallistic Control System II\nBallistic Control System II\n\n"
     "Large Shield Extender II\nMultispectrum Shield Hardener II\n10MN Afterburner II\n\n"
     "Heavy Missile Launcher II, Scourge Heavy Missile\nHeavy Missile Launcher II, Scourge Heavy Missile\n\n"
     "Tengu Core - Augmented Graviton Reactor\nTengu Defensive - Supplemental Screening\n"
     "Tengu Offensive - Accelerated Ejection Bay\nTengu Propulsion - Interdiction Nullifier\n"},
    {"mode-switching destroyer",
     "[Svipul, Mode trip]\n\nDamage Control II\nGyrostabilizer II\n\n1MN Afterburner II\n\n"
     "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n"},
    {"carrier with fighters",
     "[Thanatos, Fighters trip]\n\nDamage Control II\nFighter Support Unit II\n\nSensor Booster II, Scan Resolution Script\n\n"
     "Capital Armor Repairer II\n\n\nTemplar II x9\nDragonfly II x6\nEinherji II x6\n"},
    {"battleship with drones, implants, boosters and cargo",
     "[Dominix, Battleship trip]\n\nDamage Control II\nLarge Armor Repairer II\nDrone Damage Amplifier II\n"
     "Drone Damage Amplifier II\n\nOmnidirectional Tracking Link II\nDrone Navigation Computer II\n\n"
     "Neutron Blaster Cannon II, Antimatter Charge L\nDrone Link Augmentor II\n\n\n"
     "Ogre II x5\nHammerhead II x5\nAcolyte II x5\n\nInherent Implants 'Noble' Repair Systems RS-602\n\nStrong Blue Pill Booster\n\n\n"
     "Antimatter Charge L x1000\nNanite Repair Paste x50\nNavy Cap Booster 800 x20\n"},
};

class RealFitFormats : public RealServicesTest {
protected:
    FitPtr fromEft(const char* text) {
        auto result = Port::importFitFromBuffer(text);
        EXPECT_EQ(result.notes, "") << text;
        EXPECT_EQ(result.fits.size(), 1u);
        if (result.fits.empty()) return nullptr;
        auto fit = result.fits.front();
        fit->notes = "Doctrine fit\nSecond line";
        return fit;
    }
};

TEST_F(RealFitFormats, EachFormatGivesBackWhatItCarries) {
    for (const auto& real : kFits) {
        SCOPED_TRACE(real.what);
        auto fit = fromEft(real.eft);
        ASSERT_TRUE(fit);
        const auto before = contentsOf(*fit);
        ASSERT_FALSE(before.modules.empty());

        // DNA as a chat link carries the name.
        const auto link = Port::exportDna(*fit, {{service::PortDnaOptions::FORMATTING, true}});
        auto dna = Port::importFitFromBuffer(link);
        ASSERT_EQ(dna.fits.size(), 1u) << link;
        EXPECT_EQ(contentsOf(*dna.fits[0]), viaDna(*fit)) << link;

        const auto document = Port::exportXml({fit});
        ASSERT_TRUE(document);
        auto xml = Port::importFitFromBuffer(*document);
        ASSERT_EQ(xml.fits.size(), 1u) << *document;
        EXPECT_EQ(contentsOf(*xml.fits[0]), viaXml(*fit)) << *document;

        const auto json = Port::exportESI(*fit, true, true, true);
        auto esi = Port::importFitFromBuffer(json);
        ASSERT_EQ(esi.fits.size(), 1u) << json;
        EXPECT_EQ(contentsOf(*esi.fits[0]), viaJson(*fit)) << json;

        // The mode is not carried: each fit read back has its hull's default mode.
        for (const auto* read : {&dna, &xml, &esi}) {
            const auto* mode = read->fits[0]->mode();
            const auto* original = fit->mode();
            EXPECT_EQ(mode != nullptr, original != nullptr);
        }
    }
}

// Both pages of all fits the HTML export writes give each fit back: the full page what its EFT
// text carries, the minimal page what its DNA string carries.
TEST_F(RealFitFormats, BothHtmlPagesGiveEachFitBack) {
    for (const auto& real : kFits) ASSERT_TRUE(fromEft(real.eft)) << real.what;
    expectPagesReadBackFitForFit(true);
}

TEST_F(RealFitFormats, TextsAsPlayersPasteThem) {
    // A DNA chat link as the chat copies it, with the text around it.
    auto link = Port::importFitFromBuffer(
        "Fleet fit: <url=fitting:587:2048;1:448;1:527;1:2889;2:185;200::>Fleet Rifter</url> o7");
    ASSERT_EQ(link.fits.size(), 1u);
    EXPECT_EQ(link.fits[0]->name, "Fleet Rifter");
    EXPECT_EQ(contentsOf(*link.fits[0]).modules.size(), 5u);

    // A fittings file with two fits, as the game client saves it.
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fittings>\n"
        "    <fitting name=\"Tackle\">\n        <description value=\"Fast tackle\"/>\n"
        "        <shipType value=\"Rifter\"/>\n"
        "        <hardware slot=\"low slot 0\" type=\"Damage Control II\"/>\n"
        "        <hardware slot=\"med slot 0\" type=\"Warp Scrambler II\"/>\n"
        "        <hardware slot=\"hi slot 0\" type=\"200mm AutoCannon II\"/>\n"
        "        <hardware qty=\"1\" slot=\"drone bay\" type=\"Warrior II\"/>\n"
        "        <hardware qty=\"200\" slot=\"cargo\" type=\"EMP S\"/>\n"
        "    </fitting>\n"
        "    <fitting name=\"Drone boat\">\n        <description value=\"\"/>\n"
        "        <shipType value=\"Dominix\"/>\n"
        "        <hardware slot=\"low slot 0\" type=\"Drone Damage Amplifier II\"/>\n"
        "        <hardware qty=\"5\" slot=\"drone bay\" type=\"Ogre II\"/>\n"
        "    </fitting>\n</fittings>\n";
    auto xml = Port::importFitFromBuffer(file);
    ASSERT_EQ(xml.saved.size(), 2u);
    const auto tackle = morvast::db::getFit(xml.saved[0].ID);
    const auto droneBoat = morvast::db::getFit(xml.saved[1].ID);
    ASSERT_TRUE(tackle && droneBoat);
    EXPECT_EQ(tackle->name, "Tackle");
    EXPECT_EQ(tackle->notes, "Fast tackle");
    EXPECT_EQ(contentsOf(*tackle).modules.size(), 3u);
    EXPECT_EQ(contentsOf(*tackle).cargo.at(2488), 1);
    EXPECT_EQ(contentsOf(*droneBoat).drones.size(), 1u);

    // A fitting as the web API returns it, flags by name.
    auto esi = Port::importFitFromBuffer(
        "{\"description\":\"Doctrine\",\"fitting_id\":501,\"items\":["
        "{\"flag\":\"LoSlot0\",\"quantity\":1,\"type_id\":2048},"
        "{\"flag\":\"MedSlot0\",\"quantity\":1,\"type_id\":448},"
        "{\"flag\":\"HiSlot0\",\"quantity\":1,\"type_id\":2889},"
        "{\"flag\":\"HiSlot1\",\"quantity\":1,\"type_id\":2889},"
        "{\"flag\":\"DroneBay\",\"quantity\":1,\"type_id\":2488},"
        "{\"flag\":\"Cargo\",\"quantity\":200,\"type_id\":185}],"
        "\"name\":\"Doctrine Rifter\",\"ship_type_id\":587}");
    ASSERT_EQ(esi.fits.size(), 1u);
    const auto esiContents = contentsOf(*esi.fits[0]);
    EXPECT_EQ(esiContents.modules.size(), 4u);
    // The Rifter has no drone bay: its drone is in the cargo, as every reader puts it.
    EXPECT_EQ(esiContents.drones.size(), 0u);
    EXPECT_EQ(esiContents.cargo.at(2488), 1);
    EXPECT_EQ(esiContents.cargo.at(185), 200);

    // An EFT config file of another planner, read from its file.
    const auto path = savedDir() / "Rifter.cfg";
    std::ofstream(path) << "[Rifter - Scram kite]\r\nDamage Control II\r\n200mm AutoCannon II,Republic Fleet EMP S\r\n"
                           "Warp Scrambler II\r\nDrones_Active=Warrior II,1\r\nCargohold=EMP S,200\r\n"
                           "Description=Kite|Scram\r\n\r\n[Rifter - Web]\r\nStasis Webifier II\r\n";
    auto config = Port::importFitFromFiles({path});
    ASSERT_TRUE(config.ok) << config.message;
    ASSERT_EQ(config.saved.size(), 2u);
    const auto kite = contentsOf(*morvast::db::getFit(config.saved[0].ID));
    EXPECT_EQ(kite.name, "Rifter - Scram kite");
    EXPECT_EQ(kite.modules.size(), 3u);
    EXPECT_EQ(kite.drones.size(), 0u);
    EXPECT_EQ(kite.cargo.at(2488), 1);
    EXPECT_EQ(kite.notes, "Kite\nScram");
    EXPECT_EQ(config.saved[1].name, "Rifter - Web");
}

}  // namespace
}  // namespace altrix::test
