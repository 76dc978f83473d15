// Mutated modules on their own small game database: one mutator per mutated attribute at the
// merged item's value, clamping, the mutated values as the store's base values in a fit
// calculation, validity, copies and rebases, the module's description record, and mutated
// modules written, the data layer reopened and loaded back (stored values clamped again).

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/effectHandlerHelpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <set>

namespace morvast {
namespace {

// Fixture types: hull 9401, base extender 9410, its variant 9412, result 9411, mutaplasmid 9420.
constexpr int kHull = 9401, kBase = 9410, kVariant = 9412, kResult = 9411, kMutaplasmid = 9420;
constexpr int kSigRadiusAdd = 983;

class ModuleMutationTest : public ::testing::Test {
protected:
    ModuleMutationTest()
        : gameDb_("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "mutatedModules.json") {
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    static std::shared_ptr<const gamedata::Item> item(int typeID) {
        auto found = db::getItem(typeID);
        if (!found) throw std::runtime_error("fixture item missing: " + std::to_string(typeID));
        return found;
    }
    static std::shared_ptr<Module> mutated() {
        return std::make_shared<Module>(item(kResult), item(kBase), db::getDynamicItem(kMutaplasmid));
    }
    static std::set<int> attrIDs(const MutatedMixin& host) {
        std::set<int> out;
        for (const auto& [attrID, mutator] : host.mutators()) out.insert(attrID);
        return out;
    }
    static void restart() {
        db::closeForTests();
        db::open();
    }
    static double stored(int moduleID, int attrID) {
        std::lock_guard lock(db::sd_lock());
        SQLite::Statement q(db::saveddata_session().db(), "SELECT value FROM mutators WHERE moduleID = ? AND attrID = ?");
        q.bind(1, moduleID);
        q.bind(2, attrID);
        return q.executeStep() ? q.getColumn(0).getDouble() : -1.0;
    }
    static int count(const std::string& sql) {
        std::lock_guard lock(db::sd_lock());
        return db::saveddata_session().db().execAndGet(sql).getInt();
    }

    altrix::test::FixtureGameDb gameDb_;
};

TEST_F(ModuleMutationTest, ANewMutatedModuleGetsOneMutatorPerMutatedAttribute) {
    auto m = mutated();
    EXPECT_TRUE(m->isMutated());
    EXPECT_FALSE(m->isInvalid());
    EXPECT_EQ(m->baseItemID, kBase);
    EXPECT_EQ(m->mutaplasmidID, kMutaplasmid);
    EXPECT_EQ(m->slot(), FittingSlot::MED);
    // maxRange is in the mutaplasmid but not on the base module: it has no mutator.
    EXPECT_EQ(attrIDs(*m), (std::set<int>{kCpu, kCapacityBonus, kSigRadiusAdd}));
    // Each at the merged item's value: the result's own cpu, the base item's others.
    EXPECT_DOUBLE_EQ(m->mutator(kCpu)->value(), 20.0);
    EXPECT_DOUBLE_EQ(m->mutator(kCapacityBonus)->value(), 1000.0);
    EXPECT_DOUBLE_EQ(m->mutator(kSigRadiusAdd)->value(), -10.0);
    EXPECT_EQ(m->mutator(kMaxRange), nullptr);
    EXPECT_DOUBLE_EQ(m->mutator(kCapacityBonus)->minMod(), 0.8);  // stored as 0.79999
    EXPECT_DOUBLE_EQ(m->mutator(kCapacityBonus)->maxMod(), 1.2);  // stored as 1.20001
}

TEST_F(ModuleMutationTest, AssignmentsAreClampedAndFeedTheCalculation) {
    struct Row {
        int attrID;
        double assigned, kept;
    } rows[] = {
        {kCapacityBonus, 1100, 1100}, {kCapacityBonus, 1300, 1200}, {kCapacityBonus, 500, 800},
        {kCpu, 10, 18},               {kCpu, 30, 26},
        // A negative base value turns the limits around.
        {kSigRadiusAdd, -11, -11},    {kSigRadiusAdd, -15, -12},    {kSigRadiusAdd, -5, -8},
    };
    auto m = mutated();
    for (const auto& row : rows) {
        m->mutator(row.attrID)->setValue(row.assigned);
        EXPECT_DOUBLE_EQ(m->mutator(row.attrID)->value(), row.kept) << row.attrID << " = " << row.assigned;
    }

    // The mutated bonus (clamped to 1200) is what the online extender adds to the hull.
    m->mutator(kCapacityBonus)->setValue(5000.0);
    auto fit = Fit::create(item(kHull), "Mutated");
    fit->addModule(m);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(m->getModifiedItemAttr("capacityBonus"), 1200.0);
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("shieldCapacity"), 2200.0);
    // A change after the calculation shows in the next one.
    m->mutator(kCapacityBonus)->setValue(900.0);
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("shieldCapacity"), 1900.0);
}

TEST_F(ModuleMutationTest, MutationValidity) {
    // The mutated result type alone is not a valid module.
    EXPECT_THROW(Module(item(kResult)), std::invalid_argument);
    EXPECT_EQ(Module::fromStored(item(kResult), std::nullopt, std::nullopt), nullptr);
    // A missing base item, a missing mutaplasmid.
    EXPECT_EQ(Module::fromStored(item(kResult), 424242, kMutaplasmid), nullptr);
    EXPECT_EQ(Module::fromStored(item(kResult), kBase, 424243), nullptr);
    // A plain module is neither mutated nor invalid, and has no mutators.
    auto plain = Module::fromStored(item(kBase), std::nullopt, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isMutated());
    EXPECT_TRUE(plain->mutators().empty());
    EXPECT_FALSE(plain->describe().baseItemID);
    EXPECT_TRUE(plain->describe().mutations.empty());
}

TEST_F(ModuleMutationTest, CopiesRebasesAndDescriptionsKeepTheMutation) {
    auto m = mutated();
    m->mutator(kCapacityBonus)->setValue(1150.0);
    m->setState(FittingModuleState::OFFLINE);

    auto twin = m->copy();
    EXPECT_TRUE(twin->isMutated());
    EXPECT_EQ(twin->state(), FittingModuleState::OFFLINE);
    EXPECT_DOUBLE_EQ(twin->mutator(kCapacityBonus)->value(), 1150.0);
    EXPECT_DOUBLE_EQ(twin->getModifiedItemAttr("capacityBonus"), 1150.0);
    twin->mutator(kCapacityBonus)->setValue(900.0);
    EXPECT_DOUBLE_EQ(m->mutator(kCapacityBonus)->value(), 1150.0) << "the copy has mutators of its own";

    const ModuleInfo info = m->describe();
    EXPECT_EQ(info.itemID, kResult);
    EXPECT_EQ(info.baseItemID, kBase);
    EXPECT_EQ(info.mutaplasmidID, kMutaplasmid);
    EXPECT_EQ(info.mutations, (std::map<int, double>{{kCpu, 20.0}, {kCapacityBonus, 1150.0}, {kSigRadiusAdd, -10.0}}));

    // Onto a variant: same base item, mutaplasmid and values; the variant's own cpu (25) is now
    // the merged value but the kept mutated value wins, clamped to the base item's range.
    m->mutator(kCpu)->setValue(24.0);
    m->rebase(item(kVariant));
    EXPECT_EQ(m->item()->ID, kVariant);
    EXPECT_TRUE(m->isMutated());
    EXPECT_EQ(m->state(), FittingModuleState::OFFLINE);
    EXPECT_DOUBLE_EQ(m->mutator(kCapacityBonus)->value(), 1150.0);
    EXPECT_DOUBLE_EQ(m->mutator(kCpu)->value(), 24.0);
    EXPECT_DOUBLE_EQ(m->getModifiedItemAttr("cpu"), 24.0);
    EXPECT_DOUBLE_EQ(m->getModifiedItemAttr("capacityBonus"), 1150.0);
}

TEST_F(ModuleMutationTest, SavedReloadedAndClampedAgain) {
    auto fit = Fit::create(item(kHull), "Mutated save");
    auto m = mutated();
    m->mutator(kCapacityBonus)->setValue(1300.0);  // clamped to 1200 at once
    m->mutator(kSigRadiusAdd)->setValue(-11.5);
    fit->addModule(m);
    fit->addModule(std::make_shared<Module>(item(kBase)));
    db::save(fit);
    ASSERT_TRUE(fit->ID && m->ID);
    const int fitID = *fit->ID, moduleID = *m->ID;
    EXPECT_DOUBLE_EQ(stored(moduleID, kCapacityBonus), 1200.0);
    EXPECT_DOUBLE_EQ(stored(moduleID, kSigRadiusAdd), -11.5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mutators"), 3);
    EXPECT_EQ(count("SELECT baseItemID FROM modules WHERE ID = " + std::to_string(moduleID)), kBase);
    EXPECT_EQ(count("SELECT mutaplasmidID FROM modules WHERE ID = " + std::to_string(moduleID)), kMutaplasmid);
    fit.reset();
    m.reset();

    // The game data changed meanwhile: a stored value out of today's range, one of an
    // attribute the mutaplasmid does not mutate, and one missing.
    {
        std::lock_guard lock(db::sd_lock());
        auto& sd = db::saveddata_session().db();
        sd.exec("UPDATE mutators SET value = 5000 WHERE attrID = " + std::to_string(kCapacityBonus));
        sd.exec("DELETE FROM mutators WHERE attrID = " + std::to_string(kCpu));
        sd.exec("INSERT INTO mutators (moduleID, attrID, value) VALUES (" + std::to_string(moduleID) + ", " +
                std::to_string(kMaxRange) + ", 7)");
        db::saveddata_session().commit();
    }
    restart();

    auto back = db::getFit(fitID);
    ASSERT_TRUE(back);
    std::shared_ptr<Module> loaded, plain;
    for (const auto& mod : back->modules) {
        if (mod->isEmpty()) continue;
        (mod->isMutated() ? loaded : plain) = mod;
    }
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isMutated());
    EXPECT_EQ(loaded->ID, moduleID);
    EXPECT_EQ(loaded->item()->ID, kResult);
    EXPECT_EQ(loaded->baseItem()->ID, kBase);
    EXPECT_EQ(attrIDs(*loaded), (std::set<int>{kCpu, kCapacityBonus, kSigRadiusAdd}));
    EXPECT_DOUBLE_EQ(loaded->mutator(kCapacityBonus)->value(), 1200.0);
    EXPECT_DOUBLE_EQ(loaded->mutator(kSigRadiusAdd)->value(), -11.5);
    EXPECT_DOUBLE_EQ(loaded->mutator(kCpu)->value(), 20.0);
    back->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(back->ship()->getModifiedItemAttr("shieldCapacity"), 1000.0 + 1200.0 + 1000.0);

    // Written back: the clamped value, the filled-in one, and the stray row gone.
    db::save(back);
    EXPECT_DOUBLE_EQ(stored(moduleID, kCapacityBonus), 1200.0);
    EXPECT_DOUBLE_EQ(stored(moduleID, kCpu), 20.0);
    EXPECT_DOUBLE_EQ(stored(moduleID, kMaxRange), -1.0);

    // Removing the module takes its mutators with it.
    back->modules.remove(loaded);
    db::save(back);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mutators"), 0);
}

TEST_F(ModuleMutationTest, AMutationOnlyChangeOfALoadedFitIsWrittenAtTheNextCommit) {
    auto fit = Fit::create(item(kHull), "Mutated change");
    auto m = mutated();
    m->mutator(kCapacityBonus)->setValue(1100.0);
    fit->addModule(m);
    db::save(fit);
    const int fitID = *fit->ID, moduleID = *m->ID;
    fit.reset();
    m.reset();
    restart();

    auto back = db::getFit(fitID);
    ASSERT_TRUE(back);
    for (const auto& mod : back->modules)
        if (mod->isMutated()) mod->mutator(kCapacityBonus)->setValue(1150.0);
    db::commit();  // nothing added explicitly: the loaded fit's change alone must reach the file
    EXPECT_DOUBLE_EQ(stored(moduleID, kCapacityBonus), 1150.0);
}

}  // namespace
}  // namespace morvast
