#pragma once
// A saved-data file of a player with thousands of fits, on the real game database: one Rifter
// fit is built and stored through the fit model (eight modules with charges where they take
// them, a drone stack and cargo), and its rows are copied for every further fit onto the
// published hulls of the game data, so every fit loads like one the program wrote.

#include <filesystem>
#include <string>
#include <vector>

namespace altrix::test {

struct ManyFitsPlan {
    int fits = 10000;
    int hullFits = 600;  // of these, on the Rifter; the rest spread over the other published hulls
};

struct ManyFits {
    static constexpr int kHull = 587;  // Rifter
    int fits = 0;
    int hullFits = 0;
    int sampleFitID = 0;  // a Rifter fit in the middle of the file
};

// Writes the file at `savedData` (which must not exist yet) at the current schema version, with
// the game database `gameDb`. Opens the data layer for the writing and closes it again.
ManyFits buildManyFitsFile(const std::filesystem::path& gameDb, const std::filesystem::path& savedData,
                           const ManyFitsPlan& plan = {});

// Stores `copies` copies of the stored fit `templateID` (its modules, drones and cargo with it)
// in the open saved data, in one transaction, as "<prefix><n>" with n from 1 and zero-padded
// to six digits; answers the copies' identifiers in that order. As fast as the database
// writes: 20,000 copies of a bare fit take about a second.
std::vector<int> copyStoredFit(int templateID, int copies, const std::string& prefix);

// Deletes fits made by copyStoredFit (with their modules, drones and cargo) in one transaction.
void deleteStoredFits(const std::vector<int>& fitIDs);

// The words the fit names are made of: "<hull> <word> <number>", the word going round this list.
inline constexpr const char* kManyFitsWords[] = {"brawler", "kiter", "tackle", "fleet", "solo", "bait", "scout", "roam"};

}  // namespace altrix::test
