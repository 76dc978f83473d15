// What an ordinary start writes to the log file: the log is held back until an error, so a
// start over healthy saved data (fits using built-in damage patterns) leaves the file empty.
#include "config.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "service/esi.h"
#include "service/settings.h"
#include "service/update.h"
#include "startup.h"
#include "tests/support/tempDir.h"
#include "utils/logging.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace altrix;

namespace {

std::string logText(const std::filesystem::path& folder) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("altrix") && entry.path().extension() == ".log") {
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return text;
}

// A program folder with an empty game database and a save folder, the configuration pointed at
// them; what the start-up left behind is undone afterwards.
class StartUpLog : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(program.path() / "version.yml") << "version: 1.0.0\n";
        {
            SQLite::Database game((program.path() / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            morvast::db::gamedata_meta().createAll(game);
            game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
        }
        config::ForcedConfig forced;
        forced.altrixPath = program.path();
        config::setConfigForced(forced);
        service::SettingsProvider::resetForTests();
    }
    void TearDown() override {
        morvast::db::closeForTests();
        logging::bind(nullptr);
        config::logging_setup.reset();
        config::setConfigForced(std::nullopt);
        service::SettingsProvider::resetForTests();
    }

    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
};

TEST_F(StartUpLog, FitsUsingBuiltInPatternsWriteNothingToTheLog) {
    // Saved data as an earlier run left it: the "All 5" pilot, fits with the default and with a
    // chosen built-in pattern, none stored.
    const auto savedData = save.path() / "saveddata.db";
    morvast::db::prepareSavedData(savedData, save.path());
    {
        SQLite::Database saved(savedData.string(), SQLite::OPEN_READWRITE);
        saved.exec("INSERT INTO characters (ID, name) VALUES (1, 'All 5')");
        saved.exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation, characterID, builtinDamagePatternID) "
                   "VALUES (1, 587, 'default pattern', 0, 0, 1, NULL), (2, 587, 'chosen pattern', 0, 0, 1, -3)");
    }

    startUp(parseOptions({"-s", save.path().string()}));
    logging::get("altrix")->flush();
    EXPECT_EQ(logText(save.path()), "") << "nothing went wrong, so the held-back log is not written";
}

// An offline start on a fresh save folder: the update check and the web API service (its
// sign-on server, the refresh of tokens) cannot reach their servers. That is no fault: it is
// logged as a warning, and the held-back log is not written.
TEST_F(StartUpLog, AnOfflineStartWritesNothingToTheLog) {
    // Every request goes to a proxy on a port where nothing listens: no server can be reached.
    const char* previousProxy = std::getenv("https_proxy");
    const std::string keptProxy = previousProxy ? previousProxy : "";
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);

    startUp(parseOptions({"-s", save.path().string()}));
    bool checked = false;
    service::Update::CheckUpdate([&](const nlohmann::json&, const service::ReleaseVersion&) { checked = true; });
    service::Update::waitForChecks(2 * service::Update::kTimeout + 1.0);
    startTokenValidation();
    service::Esi::resetForTests();
    logging::get("altrix")->flush();
    const std::string written = logText(save.path());

    if (previousProxy) ::setenv("https_proxy", keptProxy.c_str(), 1);
    else ::unsetenv("https_proxy");

    EXPECT_FALSE(checked);
    EXPECT_EQ(written, "") << "being offline is no error, so the held-back log is not written";
}

}  // namespace
