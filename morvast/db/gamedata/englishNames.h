#pragma once
// English names of game records whose loaded name is that of the chosen game-data language,
// for orders that must be the same in every language.

#include <string>

namespace morvast::db {

// The English name of a market group ("" when there is none). Read once per group and game
// data load; safe on any thread with a game-data session.
std::string marketGroupEnglishName(int marketGroupID);

}  // namespace morvast::db
