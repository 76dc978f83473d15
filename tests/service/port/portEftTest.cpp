/*
 * Runs fit texts through importEft and exportEft and checks the fit, the written text and the
 * notes that come out. Texts come from files under the fixtures folder or stand inline, and go
 * through the fixture class, which splits them into lines and keeps the notes of the latest
 * reading. The items named in them are looked up in the game data that the base class opens once
 * for the suite. Several tests compare whole texts byte for byte, so slot counts, blank lines and
 * wording in the expected strings depend on that game data and on the writer's layout.
 */
#include "service/port/eft.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/text.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace altrix::service::port::eft {
namespace {

using morvast::FittingModuleState;
using morvast::FittingSlot;

// Binary mode keeps the line endings as stored, since the result is compared with exported text
// byte for byte. A file that cannot be opened gives an empty string, not an error, so a wrong name
// shows up only in the checks of the caller.
std::string readFit(const std::string& name) {
    std::ifstream in(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "port" / "eft" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PortEft : public test::PortGameDataTest {
protected:
    // The notes are replaced before each reading, so a test that imports several texts must check
    // the notes of one before it reads the next. A text passed as a temporary, as from readFit,
    // lives until this call returns.
    std::shared_ptr<morvast::Fit> import(std::string_view text) {
        auto lines = splitLines(text);
        notes = ImportNotes{};
        return importEft(lines, notes);
    }
    ImportNotes notes;
};

// Text, fit and text again must agree exactly, and the reading must leave no note. A fixture file
// therefore has to be written just as the exporter writes it, down to empty slot lines and the end
// of the text.
TEST_F(PortEft, RealisticFitsReadBackToTheSameText) {
    for (const char* name : {"tackleFrigate.txt", "implantsBoostersCargo.txt", "headerCommasBrackets.txt"}) {
        SCOPED_TRACE(name);
        const auto text = readFit(name);
        auto fit = import(text);
        ASSERT_TRUE(fit);
        EXPECT_EQ(exportEft(*fit, allOptions()), text);
        EXPECT_TRUE(notes.empty()) << notes.text();
    }
}

TEST_F(PortEft, ImportedFitMatchesTheFitBuiltByHand) {
    auto imported = import(readFit("tackleFrigate.txt"));
    ASSERT_TRUE(imported);

    auto byHand = morvast::Fit::create(fetchItem("Rifter"), "Tackle Rifter");
    // A null charge means the module stays unloaded. Charge and state are set before the module
    // joins the fit.
    auto add = [&](const char* name, const char* charge, FittingModuleState state) {
        auto m = std::make_shared<morvast::Module>(fetchItem(name));
        if (charge) m->setCharge(fetchItem(charge));
        m->setState(state);
        byHand->addModule(m);
    };
    add("Damage Control II", nullptr, FittingModuleState::ONLINE);
    add("Small Armor Repairer II", nullptr, FittingModuleState::ONLINE);
    add("5MN Microwarpdrive II", nullptr, FittingModuleState::ONLINE);
    add("Warp Scrambler II", nullptr, FittingModuleState::ONLINE);
    add("Stasis Webifier II", nullptr, FittingModuleState::ONLINE);
    add("200mm AutoCannon II", "EMP S", FittingModuleState::ONLINE);
    add("200mm AutoCannon II", "EMP S", FittingModuleState::ONLINE);
    // This gun differs from the two above in both charge and state, so a reader that gave every
    // gun the same charge, or lost the offline mark, would leave it without a match below.
    add("200mm AutoCannon II", "Republic Fleet EMP S", FittingModuleState::OFFLINE);
    add("Small Projectile Burst Aerator I", nullptr, FittingModuleState::ONLINE);
    add("Small Projectile Burst Aerator I", nullptr, FittingModuleState::ONLINE);
    byHand->addCargo(std::make_shared<morvast::Cargo>(fetchItem("Nanite Repair Paste"), 50));

    // Both fits are calculated before the comparison, as the checks below read modified
    // attributes. The values are compared exactly, without a tolerance, because both fits should
    // go through the same calculation.
    imported->calculateModifiedAttributes();
    byHand->calculateModifiedAttributes();
    for (const char* attr : {"hp", "mass", "maxVelocity", "shieldCapacity", "cpuOutput", "powerOutput", "lowSlots"})
        EXPECT_EQ(imported->ship()->getModifiedItemAttr(attr), byHand->ship()->getModifiedItemAttr(attr)) << attr;

    std::vector<std::shared_ptr<morvast::Module>> importedModules, handModules;
    // The imported fit also holds entries for empty slots, which are dropped here. The fit built
    // by hand is copied unfiltered, so the size check also shows that it holds nothing but the
    // modules added above.
    for (const auto& m : imported->modules)
        if (!m->isEmpty()) importedModules.push_back(m);
    for (const auto& m : byHand->modules) handModules.push_back(m);
    ASSERT_EQ(importedModules.size(), handModules.size());
    for (const auto& hand : handModules) {
        // Same item, charge and state, in the same rack order.
        auto same = std::find_if(importedModules.begin(), importedModules.end(), [&](const auto& m) {
            // No charge counts as ID 0, so an unloaded module matches only another unloaded one
            // and a null charge is never dereferenced.
            return m->item()->ID == hand->item()->ID && m->state() == hand->state() &&
                   (m->charge() ? m->charge()->ID : 0) == (hand->charge() ? hand->charge()->ID : 0);
        });
        ASSERT_NE(same, importedModules.end()) << hand->item()->typeName;
        for (const char* attr : {"cpu", "power", "capacitorNeed", "maxRange", "speedFactor"})
            EXPECT_EQ((*same)->getModifiedItemAttr(attr), hand->getModifiedItemAttr(attr)) << attr;
        // A match is used once. Without this the two guns loaded with EMP S could both be matched
        // to the same imported gun.
        importedModules.erase(same);
    }
}

TEST_F(PortEft, RackPositionsAreKept) {
    // The low rack names three slots and the text has no section for medium slots or rigs. The
    // guns still land in the high rack although theirs is the second section, so the rack follows
    // from the item and not from the place of its section.
    auto fit = import(
        "[Rifter, Positions]\n"
        "[Empty Low slot]\n"
        "Damage Control II\n"
        "[Empty Low slot]\n"
        "\n"
        "200mm AutoCannon II\n"
        "200mm AutoCannon II\n"
        "200mm AutoCannon II\n"
        "200mm AutoCannon II\n");
    ASSERT_TRUE(fit);
    // The expected text lists every slot of the hull, named in the input or not: the fourth low
    // slot, three medium slots and three rig slots are added as empty. Damage Control II stays
    // second in its rack instead of moving up to the first slot.
    EXPECT_EQ(exportModules([&] {
                  std::vector<std::shared_ptr<morvast::Module>> v;
                  for (const auto& m : fit->modules) v.push_back(m);
                  return v;
              }(),
                            allOptions()),
              "[Empty Low slot]\nDamage Control II\n[Empty Low slot]\n[Empty Low slot]\n\n"
              "[Empty Med slot]\n[Empty Med slot]\n[Empty Med slot]\n\n"
              "200mm AutoCannon II\n200mm AutoCannon II\n200mm AutoCannon II\n\n"
              "[Empty Rig slot]\n[Empty Rig slot]\n[Empty Rig slot]");
    // The fourth gun found no high slot; it is told.
    EXPECT_NE(notes.text().find("200mm AutoCannon II does not fit"), std::string::npos) << notes.text();
}

TEST_F(PortEft, UnknownLinesAreToldAndTheRestImports) {
    auto fit = import(
        "[Rifter, Broken]\n"
        "Damage Control II\n"
        "Quantum Flux Capacitor\n"
        "Small Armor Repairer II\n"
        "\n"
        "this line means nothing, really, / [\n"
        "Nanite Repair Paste x10\n");
    ASSERT_TRUE(fit);
    auto text = exportEft(*fit, allOptions());
    // The unknown item's line still takes up its place in the rack: it comes back as an empty low
    // slot between the two modules that were read, so the repairer keeps the third position.
    EXPECT_NE(text.find("Damage Control II\n[Empty Low slot]\nSmall Armor Repairer II"), std::string::npos) << text;
    EXPECT_NE(text.find("Nanite Repair Paste x10"), std::string::npos) << text;
    EXPECT_NE(notes.text().find("Unknown item \"Quantum Flux Capacitor\""), std::string::npos) << notes.text();
    EXPECT_NE(notes.text().find("Unreadable line"), std::string::npos) << notes.text();
}

TEST_F(PortEft, StatesChargesAndBays) {
    // The Thanatos has light and support tubes and no heavy one: the Mantis squadron goes into
    // the cargo, noted.
    auto fit = import(
        "[Thanatos, Carrier]\n"
        "\n"
        "Templar I x9\n"
        "Mantis I x2\n"
        "Templar I x40\n");
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->fighters.size(), 2u);
    // A line giving exactly the squadron size, 9 here, is stored as -1 instead of as a count.
    EXPECT_EQ(fit->fighters[0]->amountStored, -1);  // a full squadron
    EXPECT_EQ(fit->fighters[1]->amount(), 9);  // held at the squadron size
    EXPECT_NE(notes.text().find("\"Mantis I x2\": the Thanatos has no launch tube for Mantis I; put in the cargo"),
              std::string::npos)
        << notes.text();
    // Both squadrons are written with their real size, so neither the stored -1 nor the 40 of the
    // input shows. The Mantis line moves to the cargo section at the end and keeps its count of 2.
    EXPECT_EQ(exportEft(*fit, allOptions()),
              "[Thanatos, Carrier]\n\n"
              "[Empty Low slot]\n[Empty Low slot]\n[Empty Low slot]\n[Empty Low slot]\n[Empty Low slot]\n[Empty Low slot]\n\n"
              "[Empty Med slot]\n[Empty Med slot]\n[Empty Med slot]\n[Empty Med slot]\n[Empty Med slot]\n\n"
              "[Empty High slot]\n[Empty High slot]\n[Empty High slot]\n[Empty High slot]\n[Empty High slot]\n\n"
              "[Empty Rig slot]\n[Empty Rig slot]\n[Empty Rig slot]\n\n\n"
              "Templar I x9\nTemplar I x9\n\n\nMantis I x2");

    auto structure = import("[Astrahus, Market]\n\nStandup Market Hub I\n");
    ASSERT_TRUE(structure);
    EXPECT_TRUE(structure->isStructure());
    // Only part of the text is compared: the service rack follows the same rule as the others,
    // with its unused slots written out after the module.
    EXPECT_NE(exportEft(*structure, allOptions()).find("Standup Market Hub I\n[Empty Service slot]\n[Empty Service slot]"),
              std::string::npos);

    auto subsystems = import("[Tengu, Covert]\nTengu Defensive - Covert Reconfiguration\n");
    ASSERT_TRUE(subsystems);
    EXPECT_NE(exportEft(*subsystems, allOptions()).find("Tengu Defensive - Covert Reconfiguration\n[Empty Subsystem slot]"),
              std::string::npos);
}

TEST_F(PortEft, OptionsLeaveOutWhatIsOff) {
    auto fit = import(readFit("implantsBoostersCargo.txt"));
    ASSERT_TRUE(fit);
    ExportOptions none;
    // Each option is set to false explicitly, with the keys taken from the full set, so the test
    // does not depend on how a missing option is treated.
    for (auto& [o, on] : allOptions()) none[o] = false;
    const auto text = exportEft(*fit, none);
    EXPECT_EQ(text.find("Nanite Repair Paste x100"), std::string::npos);
    EXPECT_EQ(text.find("Squire"), std::string::npos);
    EXPECT_EQ(text.find("Blue Pill"), std::string::npos);
    EXPECT_EQ(text.find(", EMP S"), std::string::npos);
    // The offline mark is no option: it stays when everything else is switched off.
    EXPECT_NE(text.find("Warp Scrambler II /offline"), std::string::npos);
    EXPECT_FALSE(text.ends_with("\n"));

    std::string handed;
    // With a callback the text goes to the callback and the returned string is empty.
    EXPECT_EQ(exportEft(*fit, allOptions(), [&](const std::string& t) { handed = t; }), "");
    EXPECT_EQ(handed, readFit("implantsBoostersCargo.txt"));

    // This fit was never filled with empty slots, so no racks are written at all and only the
    // header and its blank line remain.
    auto bare = morvast::Fit::create(fetchItem("Rifter"), "Bare");
    EXPECT_EQ(exportEft(*bare, allOptions()), "[Rifter, Bare]\n\n");
}

TEST_F(PortEft, MutatedModuleRoundTrips) {
    const auto text = readFit("droneCruiserMutated.txt");
    auto fit = import(text);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(notes.empty()) << notes.text();
    EXPECT_EQ(exportEft(*fit, allOptions()), text);

    std::shared_ptr<morvast::Module> mutated;
    for (const auto& m : fit->modules)
        if (m->isMutated()) mutated = m;
    ASSERT_TRUE(mutated);
    // A mutated module has two items: item() is the mutated type it has become, baseItem() the one
    // it was made from. The text names the base item, which is why the export can carry the same
    // name on mutated and plain lines.
    EXPECT_EQ(mutated->item()->typeName, "Abyssal Drone Damage Amplifier");
    EXPECT_EQ(mutated->baseItem()->typeName, "Drone Damage Amplifier II");
    EXPECT_DOUBLE_EQ(mutated->getModifiedItemAttr("cpu"), 29.5);
    EXPECT_DOUBLE_EQ(mutated->getModifiedItemAttr("damageMultiplier"), 1.225);

    // With mutations off the module is written under its base name, with no reference or block.
    auto options = allOptions();
    options[PortEftOptions::MUTATIONS] = false;
    const auto plain = exportEft(*fit, options);
    // The first of the two amplifiers is the mutated one; without its reference number it can no
    // longer be told from the plain one after it.
    EXPECT_NE(plain.find("Drone Damage Amplifier II\nDrone Damage Amplifier II\nDamage Control II"), std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("Mutaplasmid"), std::string::npos) << plain;
}

TEST_F(PortEft, MutationBlocksAreClampedOrFallBackToThePlainItem) {
    struct Case {
        const char* name;
        const char* block;
        bool mutated;
        double cpu, damageMultiplier;
        const char* note;
    } cases[] = {
        // Values beyond the mutaplasmid's range are held at its ends (cpu 30 x 0.8..1.3).
        {"out of range", "  Radical Drone Damage Amplifier Mutaplasmid\n  cpu 100, damageMultiplier 0.5", true, 39.0, 1.176,
         ""},
        // A value missing from the block stays at the base item's.
        {"partial", "  Radical Drone Damage Amplifier Mutaplasmid\n  cpu 25", true, 25.0, 1.2, ""},
        // A block naming a mutaplasmid the game data has no record of: the plain item, told.
        {"unknown mutaplasmid", "  Decayed Plain Mutaplasmid\n  cpu 25", false, 30.0, 1.2,
         "\"Drone Damage Amplifier II [1]\": mutation block [1] names no mutaplasmid the game data knows; the plain "
         "item is used"},
        // A mutaplasmid of another item: the plain item, told.
        {"wrong mutaplasmid", "  Unstable Stasis Webifier Mutaplasmid\n  cpu 25", false, 30.0, 1.2,
         "\"Drone Damage Amplifier II [1]\": Unstable Stasis Webifier Mutaplasmid does not apply to this item; the "
         "plain item is used"},
    };
    // The expected figures come from the base item's cpu 30 and damageMultiplier 1.2. In the first
    // case cpu 100 is held at 30 x 1.3 = 39, and damageMultiplier 0.5 is raised to 1.176, which is
    // 1.2 x 0.98.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The [1] after the module name points to the block headed [1] below the blank line; the
        // case supplies only the indented lines of that block.
        auto fit = import(std::string("[Vexor, Case]\nDrone Damage Amplifier II [1]\n\n[1] Drone Damage Amplifier II\n") +
                          c.block);
        ASSERT_TRUE(fit);
        std::shared_ptr<morvast::Module> module;
        for (const auto& m : fit->modules)
            if (!m->isEmpty()) module = m;
        ASSERT_TRUE(module);
        EXPECT_EQ(module->isMutated(), c.mutated);
        // A tolerance is used because a bound is a product of base value and factor, which need
        // not equal the decimal literal exactly.
        EXPECT_NEAR(module->getModifiedItemAttr("cpu"), c.cpu, 1e-9);
        EXPECT_NEAR(module->getModifiedItemAttr("damageMultiplier"), c.damageMultiplier, 1e-9);
        // The whole text of the notes is compared. The first two cases expect none: holding a
        // value at its bound and filling in a missing one both happen silently.
        EXPECT_EQ(notes.text(), c.note);
    }
}

// Every line the import changes or leaves out is told, with the reason.
TEST_F(PortEft, NotesNameEveryLineChangedOrLeftOut) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> notes;
    };
    // Each text breaks one rule and expects one note, so lines that are in order, such as the full
    // Templar squadron, must add none. The count 3000000000 exceeds the limit and also the range
    // of a signed 32-bit integer. The second Damage Control II is refused although the Rifter has
    // free low slots, so here a fitting limit decides.
    const std::vector<Case> cases = {
        {"a second booster for a taken slot", "[Rifter, B]\n\nStandard Blue Pill Booster\nSynth Exile Booster\n",
         {"Synth Exile Booster left out: its booster slot already holds Standard Blue Pill Booster"}},
        {"a squadron over its size", "[Thanatos, F]\n\nDromi II x12\nTemplar I x9\n",
         {"\"Dromi II x12\": a squadron of Dromi II holds at most 3; 3 kept"}},
        {"a charge the module does not take", "[Rifter, C]\n\nSmall Armor Repairer II, Nanite Repair Paste\n",
         {"\"Small Armor Repairer II, Nanite Repair Paste\": Small Armor Repairer II does not take Nanite Repair "
          "Paste; fitted without a charge"}},
        {"a count over the limit", "[Rifter, N]\n\nTritanium x3000000000\n",
         {"\"Tritanium x3000000000\": more than 1000000000 of Tritanium; 1000000000 kept"}},
        {"a reference without a block", "[Vexor, R]\n\nHobgoblin II x5 [4]\n",
         {"\"Hobgoblin II x5 [4]\": no mutation block [4]; the plain item is used"}},
        {"a module that does not fit", "[Rifter, H]\n\nDamage Control II\nDamage Control II\n",
         {"\"Damage Control II\": Damage Control II does not fit (no free slot or hardpoint, or a fitting limit); "
          "left out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(import(c.text));
        // Comparing the lists checks the number and order of the notes as well as their wording.
        EXPECT_EQ(notes.list(), c.notes);
    }
}

TEST_F(PortEft, ReferencesRunOnFromModulesToDronesAndBlocksFollowInOrder) {
    auto fit = import(readFit("droneCruiserMutated.txt"));
    ASSERT_TRUE(fit);
    // A second mutated module further down the racks takes the next number.
    std::shared_ptr<morvast::Module> first;
    for (const auto& m : fit->modules)
        if (m->isMutated()) first = m;
    ASSERT_TRUE(first);
    // The change is made on a copy, and the first module must keep its own values: its block below
    // still says cpu 29.5.
    auto second = first->copy();
    // The attribute set here is the one written as cpu in the second block. Its value equals the
    // base item's 30, yet the module still counts as mutated and gets a block.
    second->mutator(50)->setValue(30.0);
    // Rack positions count from 0 and start with the low slots; positions 0 to 2 hold the two
    // amplifiers and the damage control.
    fit->modules.replaceRackPosition(3, second);  // the first empty low slot
    const auto text = exportEft(*fit, allOptions());
    // Only mutated modules use up a number: the plain amplifier between them has none, so the copy
    // gets [2], not [3].
    EXPECT_NE(text.find("Drone Damage Amplifier II [1]\nDrone Damage Amplifier II\nDamage Control II\n"
                        "Drone Damage Amplifier II [2]"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("[1] Drone Damage Amplifier II\n  Radical Drone Damage Amplifier Mutaplasmid\n"
                               "  cpu 29.5, damageMultiplier 1.225\n"
                               "[2] Drone Damage Amplifier II\n  Radical Drone Damage Amplifier Mutaplasmid\n"
                               "  cpu 30.0, damageMultiplier 1.225"))
        << text;
}

}  // namespace
}  // namespace altrix::service::port::eft
