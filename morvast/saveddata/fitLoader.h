#pragma once
// Bringing a stored fit back from the saved data: its row, then everything it holds, each
// record built from its stored rows. Used by the saved-data fit queries under `sd_lock()`.
//
// A fit whose hull is missing from the game data comes back invalid, with nothing loaded into
// it; its rows stay as they are. A content row whose item is missing, or is not of the kind
// the row needs, is logged and left out of the fit but kept in the saved data.

#include "morvast/db/sqlExpr.h"

#include <memory>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace morvast {

class Fit;
struct FitRow;

// The columns of `fits` in the order readFitRow expects them.
extern const char* const kFitRowColumns;
FitRow readFitRow(SQLite::Statement& q, int firstColumn = 0);

// Builds the fit and loads its contents (not its links to other fits).
std::shared_ptr<Fit> loadStoredFit(SQLite::Database& db, const FitRow& row);

// The values of the fit's own stored columns, and remembering them as stored (fitRows.cpp).
std::vector<db::SqlValue> fitStoredValues(const Fit& fit);
void rememberFitRow(const Fit& fit);
// Remembers what the fit holds in the saved data, against which its next write is compared.
void rememberFitContent(SQLite::Database& db, const Fit& fit);

// Whether the fit, or anything it holds, differs in memory from what it was when last loaded
// or written: a loaded fit that nobody changed is not written again at every commit.
bool fitChangedInMemory(const Fit& fit);

}  // namespace morvast
