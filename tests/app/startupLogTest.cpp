// What an ordinary start writes to the log file: the log is held back until an error, so a
// start over healthy saved data (fits using built-in damage patterns) leaves the file empty.
#include "config.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "service/settings.h"
#include "startup.h"
#include "tests/support/tempDir.h"
#include "utils/logging.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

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

TEST(StartUpLog, FitsUsingBuiltInPatternsWriteNothingToTheLog) {
    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
    std::ofstream(program.path() / "version.yml") << "version: 1.0.0\n";
    {
        SQLite::Database game((program.path() / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
        game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
    }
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
    config::ForcedConfig forced;
    forced.altrixPath = program.path();
    config::setConfigForced(forced);
    service::SettingsProvider::resetForTests();

    startUp(parseOptions({"-s", save.path().string()}));
    logging::get("altrix")->flush();
    const std::string written = logText(save.path());

    morvast::db::closeForTests();
    logging::bind(nullptr);
    config::logging_setup.reset();
    config::setConfigForced(std::nullopt);
    service::SettingsProvider::resetForTests();

    EXPECT_EQ(written, "") << "nothing went wrong, so the held-back log is not written";
}

}  // namespace
