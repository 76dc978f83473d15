/*
 * Sets up what each test here starts from: the game database is built first, then effects are
 * registered and the saved-data tables are created under the saved-data lock. The static helpers
 * then load items, wrap a hull in a fit and read its attributes through that same data layer. They
 * hold no state of their own, so they rely on a live fixture object.
 */
#pragma once
// The small game database of the drone, fighter, implant, booster and mutation tests
// (tests/fixtures/gamedata/drones.json) with an empty saved-data database beside it.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace morvast::test {

inline std::filesystem::path dronesFixture() {
    return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "drones.json";
}

class DroneFixture : public ::testing::Test {
protected:
    DroneFixture() : gameDb_("en", dronesFixture()) {
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }

    static std::shared_ptr<const gamedata::Item> item(int typeID) {
        auto found = db::getItem(typeID);
        // A wrong typeID fails here with its number instead of as a null pointer later on.
        if (!found) throw std::runtime_error("fixture item missing: " + std::to_string(typeID));
        return found;
    }
    // Two fits in one test need different ids.
    static std::shared_ptr<Fit> newFit(int hullID, int id = 1) {
        auto fit = Fit::create(item(hullID), "fit " + std::to_string(id));
        fit->ID = id;
        return fit;
    }
    static double shipAttr(Fit& fit, const char* name) { return fit.ship()->getModifiedItemAttr(name); }
    static SQLite::Database& savedDb() { return db::saveddata_session().db(); }

    altrix::test::FixtureGameDb gameDb_;
};

}  // namespace morvast::test
