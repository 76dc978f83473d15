#pragma once
// The game data of the import and export tests (tests/fixtures/port/gamedata.json), opened
// once per test suite, with the fit service (which gives imported fits their settings) built
// over it afresh.

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/effectCarrier.h"
#include "service/fit.h"
#include "service/port/port.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace altrix::test {

inline std::filesystem::path portGameDataFixture() {
    return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "port" / "gamedata.json";
}

class PortGameDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<FixtureGameDb>("en", portGameDataFixture());
        morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        morvast::registerEffectsOnce();
        service::SettingsProvider::resetForTests();
        service::Fit::resetForTests();
    }
    static void TearDownTestSuite() {
        service::Fit::resetForTests();
        service::SettingsProvider::resetForTests();
        service::Market::resetForTests();
        db_.reset();
    }

private:
    static inline std::unique_ptr<FixtureGameDb> db_;
};

// The one fit a text makes, with the notes of its reading; no fit when it makes none or several.
struct OneFitRead {
    std::shared_ptr<morvast::Fit> fit;
    std::string notes;
};
inline OneFitRead readOneFit(const std::string& text, const std::string& path = {}) {
    auto result = service::Port::importAuto(text, path);
    if (!result || result->fits.size() != 1 || !result->fits[0]) return {nullptr, result ? result->notes : "(nothing)"};
    return {result->fits[0], result->notes};
}

// A fit an import saved, loaded as opening it loads it.
inline std::shared_ptr<morvast::Fit> loadSaved(const service::Port::SavedFit& saved) {
    return morvast::db::getFit(saved.ID);
}

}  // namespace altrix::test
