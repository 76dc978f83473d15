#pragma once
// The saved-data queries: fits, characters, prices, attribute overrides, sign-on characters,
// users and misc data, the counts the ship browser shows, and the clears of whole tables.
// Every operation holds `sd_lock()` while it uses the saved-data session.
//
// Look-ups by identifier answer the same record object for as long as the program holds it
// (records are kept weakly, by identifier); `useCache` false asks the database again. A
// record removed through `db::remove` is forgotten.
//
// A fit whose hull type has left the game data is invalid: the fit queries leave it out (with
// a warning in the log) but never delete it, so a partial or older game data cannot destroy
// a player's fits; it loads again once its hull is back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {
class Fit;
class Character;
class Price;
class Override;
class SsoCharacter;
class User;
struct MiscData;
}  // namespace morvast

namespace morvast::db {

// ---------------------------------------------------------------- fits

// The fit, or none when there is none or it is invalid. Loading a fit loads what it holds and
// the valid fits that project onto it or boost it.
std::shared_ptr<Fit> getFit(int fitID, bool useCache = true);
// Every valid fit, by identifier.
std::vector<std::shared_ptr<Fit>> getFitList();
// Every valid fit of that hull (and owner, when given).
std::vector<std::shared_ptr<Fit>> getFitsWithShip(int shipID, std::optional<int> ownerID = std::nullopt);
// Every valid fit with at least one module row (projected ones too) of one of the types.
std::vector<std::shared_ptr<Fit>> getFitsWithModules(const std::vector<int>& typeIDs);
// The valid fits whose name contains the text ("*" is a wildcard; LIKE ignores the case of
// ASCII letters); of at most 100 matches.
std::vector<std::shared_ptr<Fit>> searchFits(std::string_view nameLike);
// The fits onto which that fit is projected.
std::vector<std::shared_ptr<Fit>> getProjectedFits(int fitID);

// ---------------------------------------------------------------- plain fit rows
// What the fit lists show, read in one query from the fits table: no fit is loaded, and rows
// of invalid fits come back like any other (the caller leaves out what it cannot show).

struct FitListRow {
    int ID = 0;
    int shipID = 0;
    std::string name;
    bool booster = false;
    std::optional<std::string> modified;
    std::optional<std::string> created;
    std::int64_t timestamp = 0;
    std::optional<std::string> notes;
};
using RecentFit = FitListRow;

// At most 50, latest `modified` first, ties broken by latest `timestamp`.
std::vector<FitListRow> getRecentFits();
// The fits of that hull (and owner, when given), by identifier.
std::vector<FitListRow> getFitRowsWithShip(int shipID, std::optional<int> ownerID = std::nullopt);
// The fits whose name contains the text (escaped and matched as `searchFits`), by
// identifier; at most 100.
std::vector<FitListRow> searchFitRows(std::string_view nameLike);

struct FitLite {
    int ID = 0;
    std::string name;
    int shipID = 0;
};
std::vector<FitLite> getFitListLite();

std::int64_t countAllFits();
// (hull type, number of fits) for every hull that has fits.
std::vector<std::pair<int, std::int64_t>> countFitGroupedByShip();
std::int64_t countFitsWithShip(int shipID, std::optional<int> ownerID = std::nullopt);
std::int64_t countFitsWithShip(const std::vector<int>& shipIDs, std::optional<int> ownerID = std::nullopt);

// ---------------------------------------------------------------- characters

std::shared_ptr<Character> getCharacter(int id);
std::shared_ptr<Character> getCharacter(std::string_view savedName);
std::vector<std::shared_ptr<Character>> getCharacterList();
std::vector<std::shared_ptr<Character>> getCharactersForUser(int ownerID);

// ---------------------------------------------------------------- prices, overrides, misc

std::shared_ptr<Price> getPrice(int typeID, bool useCache = true);
std::vector<std::shared_ptr<Override>> getOverrides(int itemID);
std::vector<std::shared_ptr<Override>> getAllOverrides();
std::optional<MiscData> getMiscData(std::string_view field);

// ---------------------------------------------------------------- sign-on characters, users

std::vector<std::shared_ptr<SsoCharacter>> getSsoCharacters(std::string_view clientHash);
std::shared_ptr<SsoCharacter> getSsoCharacter(int id, std::string_view clientHash,
                                              std::optional<std::string_view> server = std::nullopt,
                                              bool useCache = true);
std::shared_ptr<SsoCharacter> getSsoCharacter(std::string_view characterName, std::string_view clientHash,
                                              std::optional<std::string_view> server = std::nullopt,
                                              bool useCache = true);
std::shared_ptr<User> getUser(int id, bool useCache = true);
std::shared_ptr<User> getUser(std::string_view username, bool useCache = true);

// Called by the records once they are stored, so that later look-ups answer the same object
// (a fit stored this way is also written again at later commits when it changes).
void rememberStored(const std::shared_ptr<Fit>& fit);
void rememberStored(const std::shared_ptr<SsoCharacter>& sso);
void rememberStored(const std::shared_ptr<User>& user);
void rememberStored(const std::shared_ptr<Price>& price);

// ---------------------------------------------------------------- fits left without a choice

// After characters, damage patterns or target profiles were removed: every stored fit that
// names one that no longer exists is given the default instead (the "All 5" character, the
// default built-in pattern, no profile), the fits held in memory and the rows of all others
// alike; committed. Returns the held fits that changed.
std::vector<std::shared_ptr<Fit>> releaseRemovedChoices();

// ---------------------------------------------------------------- clears
// Each deletes every row of its table and commits; returns the number of rows deleted.

int clearPrices();  // held price records are marked deleted
// Every stored damage pattern except those named "Uniform".
int clearDamagePatterns();
int clearTargetProfiles();
int clearOverrides();

}  // namespace morvast::db
