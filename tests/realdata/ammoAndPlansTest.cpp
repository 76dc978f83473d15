// The charge menus' arrangement of real charges, the game implant sets, and a skill plan of a
// real fit's missing skills written and read back, on the game's published data.

#include "morvast/saveddata/implant.h"
#include "service/ammo.h"
#include "service/character.h"
#include "service/precalcImplantSets.h"
#include "tests/realdata/realServices.h"
#include "tests/support/fileText.h"
#include "tests/support/loopBridge.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace altrix::test {
namespace {

using service::Ammo;

// Runs the charge, implant set and skill plan services on real items and compares their results
// with expected names and order. The charge tests fit a module to a Rifter through arrange() and
// then read the group keys and the charge names inside chosen groups. The implant test looks sets
// up by name and expands one grade into implants. The plan test goes the longest way: a new
// pilot's missing skills become a record, the record is stored in the character service, exported
// in three formats, and the XML is parsed and compared with the record.
constexpr int kAutocannon = 484, kLightLauncher = 2404, kStripMiner = 17912, kMinerII = 482, kPulseLaser = 3041;

class AmmoRealDataTest : public RealServicesTest {
protected:
    // The fit is made on the first call and kept, so a second call in the same test adds its
    // module beside the first one. The arrangement returned is that of the module just added, not
    // of the whole fit.
    Ammo::Structured arrange(int moduleID) {
        if (!fit) fit = newFit(kRifter, morvast::Character::getAll5());
        auto m = std::make_shared<morvast::Module>(morvast::db::getItem(moduleID));
        fit->addModule(m);
        return Ammo::getModuleStructuredAmmo(*m);
    }
    // Keeps the groups' own order, so comparing the result with a vector checks the sequence as
    // well as the content.
    static std::vector<std::string> keys(const Ammo::Structured& s) {
        std::vector<std::string> out;
        for (const auto& [key, charges] : s.groups) out.push_back(key);
        return out;
    }
    static std::vector<std::string> names(const std::vector<Ammo::ItemPtr>& charges) {
        std::vector<std::string> out;
        for (const auto& c : charges) out.push_back(c->name);
        return out;
    }
    // Null until arrange() runs. GoogleTest builds a new fixture object for each test, so modules
    // don't pile up from one test to the next.
    std::shared_ptr<morvast::Fit> fit;
};

TEST_F(AmmoRealDataTest, AutocannonChargesRunFromTheLongestReachToTheShortest) {
    const auto s = arrange(kAutocannon);
    EXPECT_EQ(s.kind, "ddTurret");
    EXPECT_EQ(keys(s), (std::vector<std::string>{"Carbonized Lead S", "Nuclear S", "Proton S", "Titanium Sabot S",
                                                 "Depleted Uranium S", "EMP S", "Fusion S", "Phased Plasma S"}));
    // Within a group, from less damage to more.
    EXPECT_EQ(names(s.groups[5].second),
              (std::vector<std::string>{"EMP S", "Arch Angel EMP S", "Republic Fleet EMP S", "Domination EMP S"}));
    // The flat set holds exactly the grouped charges here (no civilian charge fits).
    std::size_t grouped = 0;
    // Adds up the group sizes: a charge left out of the groups, or put in two of them, would make
    // the sum differ from the flat count.
    for (const auto& [key, charges] : s.groups) grouped += charges.size();
    EXPECT_EQ(Ammo::getModuleFlatAmmo(fit->modules[0].get()).size(), grouped);
}

TEST_F(AmmoRealDataTest, PulseLaserCrystalsSplitWhereTheRangeChanges) {
    const auto s = arrange(kPulseLaser);
    EXPECT_EQ(keys(s), (std::vector<std::string>{"Radio S", "Microwave S", "Scorch S", "Infrared S", "Standard S",
                                                 "Ultraviolet S", "Xray S", "Gamma S", "Conflagration S",
                                                 "Multifrequency S"}));
    // Only the two ends of the group are pinned. As with "EMP S" above, the group's key is also
    // the name of its first charge.
    EXPECT_EQ(names(s.groups[0].second).front(), "Radio S");
    EXPECT_EQ(names(s.groups[0].second).back(), "True Sanshas Radio S");
}

TEST_F(AmmoRealDataTest, LightMissilesGoByDamageType) {
    const auto s = arrange(kLightLauncher);
    EXPECT_EQ(s.kind, "ddMissile");
    EXPECT_EQ(keys(s), (std::vector<std::string>{"em", "thermal", "kinetic", "explosive"}));
    const auto kinetic = names(s.groups[2].second);
    EXPECT_EQ(kinetic.front(), "Civilian Scourge Light Missile");  // civilian missiles are not left out
    EXPECT_EQ(kinetic.back(), "Scourge Fury Light Missile");
    // Index 0 is "em" in the key order checked above. at() throws if the group has fewer than
    // three charges, which fails the test instead of reading past the end.
    EXPECT_EQ(names(s.groups[0].second).at(2), "Mjolnir Light Missile");
}

TEST_F(AmmoRealDataTest, MiningCrystalsGoByOreAndThenByTypeAndTech) {
    const auto s = arrange(kStripMiner);
    EXPECT_EQ(s.kind, "miner");
    const auto groupKeys = keys(s);
    // Compared as a set, so this test fixes which ore keys exist but not the order in which the
    // groups come.
    const std::set<std::string> kinds(groupKeys.begin(), groupKeys.end());
    EXPECT_EQ(kinds, (std::set<std::string>{"r4", "r8", "r16", "r32", "r64", "a1", "a2", "a3", "a4", "a5"}));
    for (const auto& [key, charges] : s.groups)
        if (key == "a1") {
            // The type letter sorts before the tech level: A I, A II, then B I, not A I, B I, C I.
            EXPECT_EQ(names(charges),
                      (std::vector<std::string>{"Simple Asteroid Mining Crystal Type A I", "Simple Asteroid Mining Crystal Type A II",
                                                "Simple Asteroid Mining Crystal Type B I", "Simple Asteroid Mining Crystal Type B II",
                                                "Simple Asteroid Mining Crystal Type C I", "Simple Asteroid Mining Crystal Type C II"}));
        }
    // A mining laser without crystals: the general arrangement with its one empty group.
    const auto miner = arrange(kMinerII);
    EXPECT_EQ(miner.kind, "general");
    // An ASSERT, because the next line indexes the group and must not run on an empty list.
    ASSERT_EQ(miner.groups.size(), 1u);
    EXPECT_TRUE(miner.groups[0].second.empty());
}

// ---------------------------------------------------------------- implant sets

TEST_F(AmmoRealDataTest, ImplantSetsAreGroupedBySetAndGrade) {
    const auto sets = service::PrecalcedImplantSets::getStructuredSets();
    // Returns a pointer into the local sets, so it holds only as long as that copy lives, or null
    // when no set has the name. Hence the ASSERT_TRUE before each dereference.
    auto find = [&](const std::string& name) -> const service::PrecalcedImplantSets::Grades* {
        for (const auto& [setName, grades] : sets)
            if (setName == name) return &grades;
        return nullptr;
    };
    const auto* crystal = find("Crystal");
    ASSERT_TRUE(crystal);
    ASSERT_EQ(crystal->size(), 3u);
    EXPECT_EQ((*crystal)[0].first, std::optional<std::string>("High-grade"));
    EXPECT_EQ((*crystal)[1].first, std::optional<std::string>("Mid-grade"));
    EXPECT_EQ((*crystal)[2].first, std::optional<std::string>("Low-grade"));
    const auto* genolution = find("Genolution");
    ASSERT_TRUE(genolution);
    ASSERT_EQ(genolution->size(), 1u);
    EXPECT_FALSE((*genolution)[0].first);  // a set without grades
    std::vector<std::string> implantNames;
    // The grade's second member is a string that stands for the whole set; stringToImplants turns
    // it into implant objects, whose item names are compared.
    for (const auto& implant : service::PrecalcedImplantSets::stringToImplants((*crystal)[0].second))
        implantNames.push_back(implant->item()->name);
    ASSERT_EQ(implantNames.size(), 6u);
    EXPECT_EQ(implantNames[0], "High-grade Crystal Alpha");
    EXPECT_EQ(implantNames[1], "High-grade Crystal Beta");
}

// ---------------------------------------------------------------- skill plans

TEST_F(AmmoRealDataTest, SkillPlanOfARealFitsMissingSkillsIsWrittenAndReadBack) {
    // The service is one instance shared by the process, so it is reset at both ends of the test.
    // This first reset also covers an earlier test that stopped at an ASSERT before its own
    // closing one.
    service::Character::resetForTests();
    auto& characters = service::Character::getInstance();
    auto pilot = characters.newCharacter("Fresh Pilot");
    auto rifter = newFit(kRifter, pilot);
    add(*rifter, kAutocannon, morvast::FittingModuleState::ACTIVE, 185);  // EMP S
    add(*rifter, kLightLauncher, morvast::FittingModuleState::ACTIVE);
    const auto record = service::Character::requirementsRecord(pilot->name(), characters.checkRequirements(*rifter));
    ASSERT_FALSE(record.skills.empty());
    // A set, since the record can name a skill more than once and only its presence matters here.
    std::set<std::string> skills;
    for (const auto& entry : record.skills) skills.insert(entry.skill);
    for (const char* needed : {"Small Projectile Turret", "Gunnery", "Minmatar Frigate", "Spaceship Command", "Missile Launcher Operation"})
        EXPECT_TRUE(skills.count(needed)) << needed;
    // backupSkills is given just a path, a format and a callback, so the record to export has to
    // be stored first.
    characters.setSkillReqs(record);

    ScopedLoopBridge loop;
    TempDir files{"altrix-real-plan"};
    for (const std::string fmt : {"xml", "emp", "txt"}) {
        // The callback writes to this local by reference, so the loop is run until it has fired
        // before the iteration ends.
        bool done = false;
        characters.backupSkills(files / ("plan." + fmt), fmt, [&] { done = true; });
        ASSERT_TRUE(loop->runUntil([&] { return done; })) << fmt;
    }
    const std::string xml = altrix::test::readFileBytes(files / "plan.xml");
    // The emp file is the same XML, gzipped: unpacked, it must match byte for byte.
    EXPECT_EQ(altrix::test::gunzip(altrix::test::readFileBytes(files / "plan.emp")), xml);
    EXPECT_EQ(altrix::test::readFileBytes(files / "plan.txt"), service::Character::exportText(record));

    // Read back: one entry per skill and level, each with its notes, in the record's order.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_EQ(std::string(doc.child("plan").attribute("name").value()), "Altrix exported plan for Fresh Pilot");
    std::vector<std::tuple<int, std::string, int>> entries, expected;
    for (const auto& entry : doc.child("plan").children("entry")) {
        entries.emplace_back(entry.attribute("skillID").as_int(), entry.attribute("skill").value(), entry.attribute("level").as_int());
        EXPECT_EQ(std::string(entry.child("notes").text().get()), entry.attribute("skill").value());
    }
    for (const auto& entry : record.skills) {
        std::tuple<int, std::string, int> key{entry.skillID, entry.skill, entry.level};
        // Keeps the first of equal entries. Records of Gunnery 1, Gunnery 2, Gunnery 1 would give
        // Gunnery 1, Gunnery 2: another level is an entry of its own, a repeat is dropped.
        if (std::find(expected.begin(), expected.end(), key) == expected.end()) expected.push_back(key);
    }
    EXPECT_EQ(entries, expected);
    service::Character::resetForTests();
}

}  // namespace
}  // namespace altrix::test
