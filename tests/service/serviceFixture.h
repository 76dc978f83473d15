#pragma once
// The common ground of the service tests: a fixture game database with the saved-data tables
// created, the settings kept in a temporary folder, and the service under test started afresh
// before each test and dropped after it.

#include "morvast/db/db.h"
#include "service/settings.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace altrix::test {

// `Services` are the singletons the tests drive (service::Market, service::Fit); each one's
// resetForTests() runs before each test in the order given and again after it in the reverse
// order, ahead of the settings (the market stops its workers there, before the game data
// closes). `savePrefix` names the settings folder.
template <class... Services>
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest(const std::filesystem::path& fixture, const std::string& savePrefix, const std::string& lang = "en")
        : gameDb(lang, fixture), save(savePrefix) {}

    void SetUp() override {
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        restartServices();
    }
    void TearDown() override {
        const std::vector<void (*)()> resets{&Services::resetForTests...};
        for (auto reset = resets.rbegin(); reset != resets.rend(); ++reset) (*reset)();
        service::SettingsProvider::resetForTests();
    }

    // Starts the settings and the service afresh over the same settings folder, as the next
    // run of the program would.
    void restartServices() {
        service::SettingsProvider::resetForTests();
        service::SettingsProvider::setSaveFolder(save.path());
        (Services::resetForTests(), ...);
    }

    FixtureGameDb gameDb;
    TempDir save;
};

}  // namespace altrix::test
