// The damage-pattern, target-profile and implant-set services over a fresh saved-data file and
// the market test game database (its implants: 9101 and 9102 in slot 1, 9103 in slot 2,
// 9104 in slot 3).

#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/damagePattern.h"
#include "service/implantSet.h"
#include "service/market.h"
#include "service/targetProfile.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;
using namespace altrix::service;

namespace {

// Drives the three services through import, export, editing and deletion, and checks the results
// both in the objects they return and in the rows of the saved-data file. The direct SQL counts
// matter because an object in memory can look right while its row is missing or left behind.
// Imports report through an exception even when part of the text was saved, so the tests compare
// the message and then look at what was stored. Within a test, state accumulates from step to
// step, and the expected counts depend on that order.
class ProfileServicesTest : public altrix::test::ServiceTest<Market> {
protected:
    ProfileServicesTest()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "market" / "gamedata.json", "altrix-profiles-service") {}

    int count(const std::string& sql) {
        // The query goes to the shared session's own connection, so the saved-data lock is held
        // while it runs. It must yield a row whose first column is a number, as `count(*)` does.
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet(sql).getInt();
    }

    // The message of the import's ImportError, or "" when it raised none.
    template <class Service>
    std::string importMessage(Service& service, std::string_view text) {
        try {
            // `if constexpr` discards the branch not taken, so a service needs only its own import
            // method for this template to compile. An exception other than the service's
            // `ImportError` passes through and fails the test.
            if constexpr (std::is_same_v<Service, ImplantSets>) service.importSets(text);
            else service.importPatterns(text);
        } catch (const typename Service::ImportError& e) {
            return e.what();
        }
        return "";
    }

    static std::set<int> itemIDs(const morvast::ImplantSet& set) {
        // Order does not matter in the comparison, but duplicates would collapse, which is why
        // several tests count the rows as well.
        std::set<int> ids;
        for (const auto& implant : set.implants()) ids.insert(implant->itemID());
        return ids;
    }
};

TEST_F(ProfileServicesTest, DamagePatternImportMessages) {
    auto& service = DamagePattern::getInstance();
    struct Case {
        const char* text;
        const char* message;
        std::size_t saved;  // user patterns afterwards
    };
    // The cases build on each other: 3 patterns after the first, still 3, then 4, still 4. In the
    // first, A, C and E are saved while B (a letter for a number) and D (two amounts) are the
    // errors.
    const Case cases[] = {
        {"DamageProfile = A,1,2,3,4\nDamageProfile = B,1,x,3,4\nDamageProfile = C,5,5,5,5\n"
         "DamageProfile = D,1,2\nDamageProfile = E,0,0,0,9\n",
         "3 patterns imported from clipboard; 2 had errors", 3},
        {"# only a comment\n\n", "No patterns found for import", 3},
        {"DamageProfile = F,1,1,1,1\nDamageProfile = F,2,2,2,2\n", "", 4},  // a name given twice is no error
        {"DamageProfile = G,1,1\n", "No patterns found for import", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importMessage(service, c.text), c.message) << c.text;
        EXPECT_EQ(DamagePattern::getUserDamagePatternList().size(), c.saved) << c.text;
    }
    // Of the two lines for F the later one wins, and they add one pattern rather than two.
    EXPECT_EQ(DamagePattern::getDamagePattern("F")->emAmount, 2);
}

TEST_F(ProfileServicesTest, DamagePatternEditingAndExport) {
    auto pattern = DamagePattern::newPattern("[NPC]Zeta");
    EXPECT_EQ(pattern->emAmount + pattern->thermalAmount + pattern->kineticAmount + pattern->explosiveAmount, 0);
    ASSERT_TRUE(pattern->ID);
    // The lookup must return the very object that was created, not a second one for the same row.
    EXPECT_EQ(DamagePattern::getDamagePattern(*pattern->ID), pattern);

    pattern->update(1, 2, 3, 4);
    DamagePattern::saveChanges(pattern);
    auto copy = DamagePattern::copyPattern(pattern);
    EXPECT_EQ(copy->rawName, "[NPC]Zeta copy");
    DamagePattern::renamePattern(copy, "Alpha");
    // Finding the row by both the new name and the amount 4 shows that the copy took over the
    // updated amounts and that the rename reached the file.
    EXPECT_EQ(count("SELECT count(*) FROM damagePatterns WHERE name = 'Alpha' AND explosiveAmount = 4"), 1);

    // User patterns with these two names can be created, but the export leaves them out.
    DamagePattern::newPattern("Uniform");
    DamagePattern::newPattern("Selected Ammo");
    auto text = DamagePattern::getInstance().exportPatterns();
    EXPECT_EQ(text.find("Uniform"), std::string::npos);
    EXPECT_EQ(text.find("Selected Ammo"), std::string::npos);
    auto alpha = text.find("DamageProfile = Alpha,1,2,3,4");
    auto zeta = text.find("DamageProfile = [NPC]Zeta,1,2,3,4");
    ASSERT_NE(alpha, std::string::npos);
    ASSERT_NE(zeta, std::string::npos);
    // Alpha was created after Zeta, so the order comes from the names and not from the creation.
    EXPECT_LT(alpha, zeta);  // "Alpha" sorts before "[NPC]Zeta"

    DamagePattern::deletePattern(copy);
    EXPECT_FALSE(DamagePattern::getDamagePattern("Alpha"));
    // The user pattern also called "Uniform" does not displace the built-in one from the front of
    // its list.
    EXPECT_EQ(DamagePattern::getBuiltinDamagePatternList().front()->rawName, "Uniform");
}

TEST_F(ProfileServicesTest, TargetProfiles) {
    auto profile = TargetProfile::newPattern("Frigate");
    EXPECT_EQ(profile->emAmount + profile->thermalAmount + profile->kineticAmount + profile->explosiveAmount, 0);
    // Velocity, signature and radius stay unset on a new profile, which differs from a stored
    // zero.
    EXPECT_FALSE(profile->storedMaxVelocity);
    EXPECT_FALSE(profile->storedSignatureRadius);
    EXPECT_FALSE(profile->storedRadius);
    EXPECT_EQ(count("SELECT count(*) FROM targetResists WHERE name = 'Frigate'"), 1);
    auto copy = TargetProfile::copyPattern(profile);
    EXPECT_EQ(copy->rawName, "Frigate copy");
    TargetProfile::renamePattern(copy, "A Cruiser");
    TargetProfile::deletePattern(profile);
    // The original is deleted and its copy remains, so the two do not share a row.
    EXPECT_EQ(TargetProfile::getUserTargetProfileList().size(), 1u);

    auto& service = TargetProfile::getInstance();
    // B has the four resistances and is saved; C has only two and counts as the error.
    EXPECT_EQ(importMessage(service, "TargetProfile = B,10,20,30,40\nTargetProfile = C,10,20\n"),
              "1 patterns imported from clipboard; 1 had errors");
    EXPECT_EQ(importMessage(service, "nothing here"), "No patterns found for import");
    auto text = service.exportPatterns();
    EXPECT_LT(text.find("TargetProfile = A Cruiser"), text.find("TargetProfile = B,10.0"));
    EXPECT_FALSE(TargetProfile::getBuiltinTargetProfileList().empty());
}

TEST_F(ProfileServicesTest, ImplantSetImportCreatesAndExtendsSets) {
    auto& service = ImplantSets::getInstance();
    const char* text = "[A]\nHigh-grade Ascendancy Alpha\nHigh-grade Ascendancy Beta\n";
    EXPECT_EQ(importMessage(service, text), "");
    auto a = ImplantSets::getImplantSet("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(itemIDs(*a), (std::set<int>{9101, 9103}));
    // Each implant of the set has one row in the mapping table, here 9101 and 9103.
    EXPECT_EQ(count("SELECT count(*) FROM implantSetMap"), 2);

    // Into a saved set: a slot already filled keeps its implant.
    auto b = ImplantSets::newSet("B");
    // 9102 fills slot 1 beforehand. The import then drops Alpha (9101, also slot 1) without
    // reporting an error and adds Beta in slot 2.
    ImplantSets::addImplants(*b->ID, {9102});
    EXPECT_EQ(importMessage(service, "[B]\nHigh-grade Ascendancy Alpha\nHigh-grade Ascendancy Beta\n"), "");
    EXPECT_EQ(itemIDs(*ImplantSets::getImplantSet("B")), (std::set<int>{9102, 9103}));
    EXPECT_EQ(ImplantSets::getImplantSetList().size(), 2u);
    // The join limits the count to B, as A's two mapping rows are in the same table.
    EXPECT_EQ(count("SELECT count(*) FROM implantSetMap m JOIN implantSets s ON s.ID = m.setID WHERE s.name = 'B'"), 2);

    // Two read sets of a new name are two sets; "[]" is a set with an empty name.
    EXPECT_EQ(importMessage(service, "[C]\r\nBasic Implant Gamma\x0b[C]\xe2\x80\xa8"
                                     "High-grade Ascendancy Beta\f[]\n  Basic Implant Gamma  \n"),
              "");
    EXPECT_EQ(count("SELECT count(*) FROM implantSets WHERE name = 'C'"), 2);
    auto unnamed = ImplantSets::getImplantSet("");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(itemIDs(*unnamed), (std::set<int>{9104}));
}

TEST_F(ProfileServicesTest, ImplantSetImportErrors) {
    auto& service = ImplantSets::getInstance();
    struct Case {
        const char* text;
        const char* message;
    };
    // Bad lines are counted one by one and do not undo the set around them. In the first case the
    // implant standing before any set is the error, and D is still saved with Beta. Comments and
    // blank lines are no errors.
    const Case cases[] = {
        {"High-grade Ascendancy Alpha\n[D]\nHigh-grade Ascendancy Beta\n", "1 sets imported from clipboard; 1 errors"},
        {"[E]\nNo Such Implant\nMiner I\nHigh-grade Ascendancy Beta\n", "1 sets imported from clipboard; 2 errors"},
        {"[\n", "No patterns found for import"},  // "[" alone names an implant, before any set
        {"# comment\n\n   \n# another", "No patterns found for import"},
    };
    for (const auto& c : cases) EXPECT_EQ(importMessage(service, c.text), c.message) << c.text;
    EXPECT_EQ(itemIDs(*ImplantSets::getImplantSet("D")), (std::set<int>{9103}));
    EXPECT_EQ(itemIDs(*ImplantSets::getImplantSet("E")), (std::set<int>{9103}));
    // Only D and E exist, so the two failed imports left no empty sets behind.
    EXPECT_EQ(ImplantSets::getImplantSetList().size(), 2u);
}

TEST_F(ProfileServicesTest, ImplantSetExportReadsBack) {
    auto& service = ImplantSets::getInstance();
    const std::string header =
        "# Exported from altrix\n#\n# Values are in following format:\n# [Implant Set name]\n# [Implant name]\n"
        "# [Implant name]\n# ...";
    // Without sets the export is the header alone, with no line end after it; the blank line
    // before a set belongs to that set.
    EXPECT_EQ(service.exportSets(), header);

    // "Second" is created first on purpose: the export below lists it last, so sets are ordered by
    // name.
    auto second = ImplantSets::newSet("Second");
    auto first = ImplantSets::newSet("First");
    ImplantSets::addImplants(*first->ID, {9101, 9103});
    std::string text = service.exportSets();
    EXPECT_EQ(text, header + "\n\n[First]\nHigh-grade Ascendancy Alpha\nHigh-grade Ascendancy Beta\n\n[Second]");

    ImplantSets::deleteSet(first);
    ImplantSets::deleteSet(second);
    // Deleting a set must take its implants' rows along, otherwise the two of "First" would still
    // be counted.
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 0);
    EXPECT_EQ(importMessage(service, text), "");
    // Reading the export back and writing it again must give the same text. That needs the header
    // skipped as comments and "Second" kept although it has no implants.
    EXPECT_EQ(service.exportSets(), text);
}

TEST_F(ProfileServicesTest, ImplantSetEditing) {
    auto set = ImplantSets::newSet("Work");
    int id = *set->ID;
    // Adding by identifier replaces what is in the slot, the opposite of the import, which keeps
    // it. The displaced 9101 loses its row too, hence 2 rows below and not 3.
    ImplantSets::addImplants(id, {9101, 9103, 9102});  // 9102 takes slot 1 from 9101
    EXPECT_EQ(itemIDs(*set), (std::set<int>{9102, 9103}));
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 2);
    EXPECT_THROW(ImplantSets::addImplants(id, {483}), std::invalid_argument);  // a module
    EXPECT_THROW(ImplantSets::getImplants(424242), std::invalid_argument);

    // Removal works on the implant object held by the set, so it is looked up by its slot first.
    auto beta = set->inSlot(2);
    ImplantSets::removeImplant(id, beta);
    EXPECT_EQ(itemIDs(*set), (std::set<int>{9102}));
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 1);

    auto copy = ImplantSets::copySet(set);
    EXPECT_EQ(copy->name, "Work copy");
    EXPECT_EQ(itemIDs(*copy), (std::set<int>{9102}));
    ImplantSets::renameSet(copy, "Play");
    EXPECT_EQ(count("SELECT count(*) FROM implantSets WHERE name = 'Play'"), 1);
    // One row for the original and one for the copy: a copy owns its implants, so changing or
    // deleting one set leaves the other alone.
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 2);
    EXPECT_EQ(ImplantSets::getImplants(*copy->ID).size(), 1u);

    ImplantSets::deleteSet(copy);
    EXPECT_FALSE(ImplantSets::getImplantSet("Play"));
    EXPECT_EQ(count("SELECT count(*) FROM implants"), 1);
    // Deleting the copy removed only its own row, and the lookup by ID still gives the original
    // object.
    EXPECT_EQ(ImplantSets::getImplantSet(id), set);
}

// Sets come back from the file with their implants after the saved data is reopened.
TEST_F(ProfileServicesTest, ImplantSetsReloadFromTheFile) {
    auto set = ImplantSets::newSet("Stored");
    ImplantSets::addImplants(*set->ID, {9101, 9104});
    int id = *set->ID;
    // The test lets go of its own reference before the session is closed, and `id` was copied out
    // for that reason. The lookup after reopening then has to build the set from the stored rows.
    set.reset();
    morvast::db::closeForTests();
    morvast::db::open();
    auto loaded = ImplantSets::getImplantSet(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "Stored");
    EXPECT_EQ(itemIDs(*loaded), (std::set<int>{9101, 9104}));
    // The active state has to be right on a loaded implant as well, not only its item.
    EXPECT_TRUE(loaded->implants().front()->active);
}

}  // namespace
