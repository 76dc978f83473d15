#pragma once
// Saved-data files as a player's disk may leave them: a sound file with many fits, then the
// same file with one page zeroed, cut short, or replaced by something that is no database or
// by another program's database; and a file left in the middle of a write.

#include "morvast/db/saveddata/prepare.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace altrix::test {

// Writes a saved-data file of the current schema at `file` holding `fits` fits of the Rifter
// (587), each with eight modules (125mm Gatling AutoCannon I, 484).
void writeSavedDataWithFits(const std::filesystem::path& file, int fits);

// Overwrites page `page` (1 is the first) of the database file with zeros.
void zeroPage(const std::filesystem::path& file, int page);

// The page of the table's root in the database file.
int rootPageOf(const std::filesystem::path& file, const std::string& table);

// Ways a saved-data file is damaged, each applied to a sound file with fits.
struct SavedDataDamage {
    const char* name;
    std::function<void(const std::filesystem::path& file)> apply;
    morvast::db::SavedDataCheck::Condition condition;  // what the check finds
    const char* told;  // what start-up says of the file, after its name
};
const std::vector<SavedDataDamage>& savedDataDamages();

// What the transaction cut off by `leaveMidWrite` does: deletes every fit, or gives each a new
// name (which, half written, leaves fits with a name cut short when the write is not undone).
inline constexpr const char* kDeleteAllFits = "DELETE FROM modules; DELETE FROM fits";
inline constexpr const char* kRenameAllFits = "UPDATE fits SET name = 'Renamed by a save that was cut short ' || ID";

// Saved data at `file` as a crash in the middle of a write leaves it: `fits` fits committed,
// then a transaction that ran `cutOff` cut off with part of it in the file and its journal
// beside it. `scratch` is a folder the writing may use.
void leaveMidWrite(const std::filesystem::path& file, int fits, const std::filesystem::path& scratch,
                   const char* cutOff = kDeleteAllFits);

}  // namespace altrix::test
