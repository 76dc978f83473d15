#pragma once
// Writing saved-data rows only when they changed, and telling the owner that they did.
//
// The session remembers, per row, the values last read or written. A row whose values are the
// same as remembered is left alone (its `modified` stamp stays); a changed or new row is
// written and counted in the innermost open `ChangeScope` of the thread, through which a
// fit learns that something it holds changed. After a rolled-back transaction nothing
// remembered is trusted: every row is written again.

#include "morvast/db/savedRow.h"

#include <set>
#include <string>
#include <string_view>

namespace morvast::db {

// Writes the row keyed by `key` (an integer column) like writeStampedRow, unless its values
// are the ones remembered (`force` writes it anyway). Returns whether the row was written.
// Runs under `sd_lock()`.
bool writeTrackedRow(SQLite::Database& db, Column table, Column key, std::span<const Column> columns,
                     const std::vector<SqlValue>& values, RowStamps stamps, bool force = false);

// Remembers the values of a row as read from the database (the loader), or forgets a row.
void rememberRow(Column table, int key, std::vector<SqlValue> values);
void forgetRow(Column table, int key);
// A remembered text under a name and key; false when none is remembered (or it was
// remembered before the last rollback).
void rememberText(Column name, int key, std::string text);
bool rememberedText(Column name, int key, std::string& text);
// Whether `values` are the ones remembered for the row (and nothing was rolled back since).
bool rowMatches(Column table, int key, const std::vector<SqlValue>& values);

// The member keys of one relation of one owner as last read or written ("modules" of fit 7):
// the writer deletes the rows of members that have left the relation, and only those, so
// rows that were never loaded (their item is missing from the game data) are kept.
const std::set<int>& storedMembers(std::string_view relation, int ownerKey);
// As written: restored if the transaction rolls back.
void setStoredMembers(std::string_view relation, int ownerKey, std::set<int> keys);
// As read by a load: kept through a rollback (forgetting them would keep the rows of members
// removed later), at worst naming rows that are gone.
void loadedMembers(std::string_view relation, int ownerKey, std::set<int> keys);

// Everything remembered here while a transaction is open is restored if it rolls back. While
// the session writes a record unkept (SavedDataSession::writeUnkept), what would be remembered
// of a row or an owner's members is forgotten instead.

}  // namespace morvast::db
