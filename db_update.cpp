#include "db_update.h"

namespace altrix {

std::optional<bool> db_needs_update() { return std::nullopt; }

void update_db() {}

}  // namespace altrix
