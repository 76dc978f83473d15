#pragma once
// Helpers shared by both databases' connections.

struct sqlite3;

namespace morvast::db {

// Registers the SQL function `regexp(pattern, text)` behind the REGEXP operator:
// a case-insensitive search for the pattern anywhere in the text. A pattern that does
// not compile, one whose match grows too costly, and a null text all answer false.
void registerRegexp(sqlite3* connection);

}  // namespace morvast::db
