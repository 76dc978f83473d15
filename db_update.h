#pragma once
// The game database's check against the game-data dumps in `staticdata`, and its rebuild.

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace altrix {

// Version of the game database's table layout, stored in its metadata as "schema_version".
inline constexpr int GAMEDATA_SCHEMA_VERSION = 5;

// True when eve.db must be rebuilt from the dumps, false when it is current, and nullopt
// when there are no readable dumps to compare with (the database is then used as it is).
std::optional<bool> db_needs_update();

// The rebuild given up because the program was asked to end (SIGTERM, SIGHUP, or SIGINT unless
// the program runs with it ignored) while it ran: the scratch file is gone and the previous
// game database, if any, is left as it was. What it says is one plain line for the user.
class RebuildCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rebuilds eve.db from the dumps, then leaves the data layer open on it. While it runs, the
// signals that end a session only note the request; the rebuild then stops at its next step
// with RebuildCancelled.
void update_db();

// The same with explicit paths: `programDir` holds the `staticdata` folder, `gameDB` is the game
// database file. The rebuild writes a new file beside `gameDB` and puts it in place only once it
// is complete; until then an existing database stays untouched. It also points the engine
// configuration's game-data connection at `gameDB` before opening the data layer.
std::optional<bool> db_needs_update(const std::filesystem::path& programDir, const std::filesystem::path& gameDB);
void update_db(const std::filesystem::path& programDir, const std::filesystem::path& gameDB);

}  // namespace altrix
