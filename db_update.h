#pragma once
// The game database's check against the game-data dumps in `staticdata`, and its rebuild.

#include <optional>

namespace altrix {

// True when eve.db must be rebuilt from the dumps, false when it is current, and nullopt
// when there are no readable dumps to compare with (the database is then used as it is).
std::optional<bool> db_needs_update();

// Rebuilds eve.db from the dumps, then leaves the data layer open on it.
void update_db();

}  // namespace altrix
