// The item's side of attribute overrides and prices: the override map, setting and deleting
// overrides, the values with overrides, the price record, and stored overrides reaching the
// calculation through the attribute stores.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/override.h"
#include "morvast/saveddata/price.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace morvast;

namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

// Gives each test a game database and the saved-data tables. The switch that lets overrides take
// part is a static shared by all tests in the process, so the destructor turns it off; left on, it
// would change the results of tests that expect the default.
class ItemOverridesTest : public ::testing::Test {
protected:
    ItemOverridesTest() : gameDb_("en", fixture()) {
        // Members are initialised before this body runs, so the game database already exists here.
        // The tables are created under the saved-data lock.
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    ~ItemOverridesTest() override { ModifiedAttributeDict::overrides_enabled = false; }
    static int count(const std::string& sql) {
        // Takes the lock itself; the tests call it after their own locked blocks have ended.
        std::lock_guard lock(db::sd_lock());
        return db::saveddata_session().db().execAndGet(sql).getInt();
    }
    // Reads the calculated value, so the fit's calculation has to run first.
    static double velocity(const Fit& fit) { return fit.ship()->getModifiedItemAttr("maxVelocity"); }
    altrix::test::FixtureGameDb gameDb_;
};

// The map is keyed by attribute name and holds at most one override for each. The merged values
// contain every attribute checked here, overridden or not, and do not depend on the global switch,
// which stays off throughout this test.
TEST_F(ItemOverridesTest, SetChangeAndDeleteKeepTheMapAndTheSavedDataInStep) {
    auto hull = db::getItem(9001);
    auto speed = db::getAttributeInfo("maxVelocity");
    ASSERT_TRUE(hull && speed);
    EXPECT_TRUE(hull->overrides().empty());
    hull->setOverride(speed, 500.0);
    hull->setOverride(speed, 600.0);  // one override, the second value
    ASSERT_EQ(hull->overrides().size(), 1u);
    EXPECT_EQ(hull->overrides().at("maxVelocity")->value, 600.0);
    EXPECT_EQ(count("SELECT count(*) FROM overrides WHERE itemID = 9001 AND value = 600.0"), 1);
    EXPECT_EQ(hull->attribsWithOverrides().at("maxVelocity"), 600.0);
    EXPECT_EQ(hull->attribsWithOverrides().at("armorHP"), *hull->getAttribute("armorHP"));

    auto unused = db::getAttributeInfo("armorHP");
    hull->deleteOverride(*unused);  // none: nothing changes
    EXPECT_EQ(hull->overrides().size(), 1u);
    hull->deleteOverride(*speed);
    EXPECT_TRUE(hull->overrides().empty());
    // Counts without a filter, so a leftover row of either value, 500 or 600, would show.
    EXPECT_EQ(count("SELECT count(*) FROM overrides"), 0);
    EXPECT_EQ(hull->attribsWithOverrides().at("maxVelocity"), *hull->getAttribute("maxVelocity"));
}

// Triggers make SQLite refuse one kind of statement at a time, which reaches the caller as an
// exception. After each refusal the map must still match the stored rows: empty, then 500, then
// 500 again.
TEST_F(ItemOverridesTest, ARefusedOverrideWriteLeavesTheMapAsTheSavedDataHasIt) {
    auto hull = db::getItem(9001);
    auto speed = db::getAttributeInfo("maxVelocity");
    auto refuse = [](const char* when) {
        std::lock_guard lock(db::sd_lock());
        // The trigger has the same name each time, so allow() must drop it before the next
        // refuse() can create another.
        db::saveddata_session().db().exec(std::string("CREATE TRIGGER refuse BEFORE ") + when +
                                          " ON overrides BEGIN SELECT RAISE(ABORT, 'refused'); END");
    };
    auto allow = [] {
        std::lock_guard lock(db::sd_lock());
        db::saveddata_session().db().exec("DROP TRIGGER refuse");
    };
    refuse("INSERT");
    EXPECT_THROW(hull->setOverride(speed, 500.0), SQLite::Exception);
    EXPECT_TRUE(hull->overrides().empty());
    allow();
    hull->setOverride(speed, 500.0);
    refuse("UPDATE");
    // The row exists by now, so the second value is written as an UPDATE; a trigger on INSERT
    // would not stop it.
    EXPECT_THROW(hull->setOverride(speed, 600.0), SQLite::Exception);
    EXPECT_EQ(hull->overrides().at("maxVelocity")->value, 500.0);
    allow();
    refuse("DELETE");
    EXPECT_THROW(hull->deleteOverride(*speed), SQLite::Exception);
    EXPECT_EQ(hull->overrides().size(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM overrides WHERE value = 500.0"), 1);
}

TEST_F(ItemOverridesTest, StoredOverridesOfOtherAttributesOrMissingDefinitionsAreLeftOut) {
    auto armor = db::getAttributeInfo("armorHP");
    ASSERT_TRUE(armor);
    {
        std::lock_guard lock(db::sd_lock());
        // Written with plain SQL, past setOverride, to store one attribute the hull lacks and one
        // that is not defined at all. Both are skipped when the overrides are read, without an
        // error.
        db::saveddata_session().db().exec("INSERT INTO overrides (itemID, attrID, value) VALUES (9002, " +
                                          std::to_string(armor->ID) + ", 5.0), (9002, 999999, 1.0)");
    }
    // The second frigate has no armorHP of its own, and 999999 defines nothing.
    EXPECT_TRUE(db::getItem(9002)->overrides().empty());
}

TEST_F(ItemOverridesTest, AStoredOverrideChangesTheCalculatedValue) {
    auto hull = db::getItem(9001);
    const double base = *hull->getAttribute("maxVelocity");
    // Saved directly, before this test first asks the hull for its overrides, so the calculation
    // has to pick it up from the saved data.
    db::save(std::make_shared<Override>(hull, db::getAttributeInfo("maxVelocity"), base * 2));

    auto fit = Fit::create(hull, "Overridden");
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(velocity(*fit), base);  // overrides are off by default

    // From here on the switch stays on. The multiples 2 and 3 tell the two override values apart,
    // and the return to the base value at the end comes from the deletion, not from the switch.
    ModifiedAttributeDict::overrides_enabled = true;
    // Clearing comes before every further calculation, so that the velocity is worked out anew
    // instead of on top of earlier results.
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(velocity(*fit), base * 2);

    // The fit's stores follow the item's overrides as they change.
    hull->setOverride(db::getAttributeInfo("maxVelocity"), base * 3);
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(velocity(*fit), base * 3);
    hull->deleteOverride(*db::getAttributeInfo("maxVelocity"));
    fit->clear();
    fit->calculateModifiedAttributes();
    EXPECT_DOUBLE_EQ(velocity(*fit), base);
}

// The hold is worked out at the time of the call: 1000 rounds at 0.01 take 10, and at 0.02 they
// take 20. No clear or calculation is needed between the checks; turning the switch on is enough.
TEST_F(ItemOverridesTest, AnOverriddenVolumeCountsInTheCargoHold) {
    auto ammo = db::getItem(9102);  // volume 0.01
    auto fit = Fit::create(db::getItem(9001), "Cargo");
    fit->addCargo(std::make_shared<Cargo>(ammo, 1000));
    EXPECT_DOUBLE_EQ(fit->cargoBayUsed(), 10.0);
    ammo->setOverride(db::getAttributeInfo("volume"), 0.02);
    EXPECT_DOUBLE_EQ(fit->cargoBayUsed(), 10.0);  // overrides are off by default
    ModifiedAttributeDict::overrides_enabled = true;
    EXPECT_DOUBLE_EQ(fit->cargoBayUsed(), 20.0);
}

TEST_F(ItemOverridesTest, ThePriceRecordIsFoundOrCreatedAndRenewedAfterAClear) {
    auto ammo = db::getItem(9102);
    auto price = ammo->price();
    ASSERT_TRUE(price);
    EXPECT_EQ(price->typeID, 9102);
    EXPECT_EQ(price->status, PriceStatus::initialized);
    // A second call must give back the same record, not an equal new one.
    EXPECT_EQ(ammo->price(), price);
    // The new record is committed before the rows are counted.
    db::commit();
    EXPECT_EQ(count("SELECT count(*) FROM prices WHERE typeID = 9102"), 1);

    // The result is the number of records removed. The item must not go on handing out the cleared
    // record, so the next call yields a different one that is not marked deleted.
    EXPECT_EQ(db::clearPrices(), 1);
    auto renewed = ammo->price();
    EXPECT_NE(renewed, price);
    EXPECT_FALSE(renewed->deleted);
}

}  // namespace
