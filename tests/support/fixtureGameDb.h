#pragma once
// Game databases for tests, built with the real schema from a readable JSON fixture
// (tests/fixtures/gamedata/gamedata.json by default).

#include "tests/support/tempDir.h"

#include <filesystem>
#include <string>

namespace altrix::test {

// The default game-data fixture.
std::filesystem::path defaultGameDataFixture();

// Creates `dbPath` with every game-database table and fills it from `fixture`: top-level keys
// are table names, rows give columns by name, and rows of invtypes may also give
// "attributes" (attribute name to value) and "effects" (effect names). Throws on unknown
// tables, columns, attributes or effects.
void buildGameDb(const std::filesystem::path& dbPath,
                 const std::filesystem::path& fixture = defaultGameDataFixture());

// Points morvast::config at a game database built from the fixture (with an empty saved-data
// file beside it) in the game-data language `langCode`, and opens the data layer. On
// destruction, closes the data layer, forgets the game-data caches and restores English.
class FixtureGameDb {
public:
    explicit FixtureGameDb(const std::string& langCode = "en",
                           const std::filesystem::path& fixture = defaultGameDataFixture());
    ~FixtureGameDb();
    FixtureGameDb(const FixtureGameDb&) = delete;
    FixtureGameDb& operator=(const FixtureGameDb&) = delete;

    std::filesystem::path gameDbPath() const { return dir_ / "eve.db"; }

private:
    TempDir dir_;
};

}  // namespace altrix::test
