#pragma once
// Saved-data files as a player's disk may leave them: a sound file with many fits, then the
// same file with one page zeroed, cut short, or replaced by something that is no database.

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
    bool notADatabase;  // the file is no database any more (else: a database that is damaged)
};
const std::vector<SavedDataDamage>& savedDataDamages();

}  // namespace altrix::test
