/*
 * Answers the look-ups of fits, characters, prices, overrides, sign-on characters and users, and
 * carries out the bulk clears and the release of choices that were removed. Cached look-ups try a
 * text key first, then the database, and the row found is matched by identifier with an object
 * still held before a new one is built. Loading a fit also loads the fits that project onto it or
 * boost it, recursively, so each fit is registered before its links are followed. Cached objects
 * are held weakly, and the removal hook takes deleted records out of the caches. The session and
 * its caches are shared, so the code here uses them under `sd_lock()`, which one thread takes
 * again in nested calls.
 */
#include "morvast/db/saveddata/queries.h"

#include "morvast/db/db.h"
#include "morvast/db/sqlExpr.h"
#include "morvast/db/trackedRow.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/fitLoader.h"
#include "morvast/saveddata/override.h"
#include "morvast/saveddata/price.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace morvast::db {
namespace {

auto queriesLog() { return altrix::logging::get("morvast.db.saveddata"); }

// Records of one kind by identifier, held weakly, and the identifier each cached query key
// answered. Used under sd_lock().
template <class Record>
struct ResultCache {
    std::unordered_map<int, std::weak_ptr<Record>> objects;
    // Several keys can lead to one identifier, for example a user found once by number and once by
    // name. Only the identifier is kept, so a key never keeps a record alive.
    std::map<std::string, int> results;

    std::shared_ptr<Record> object(int id) {
        auto it = objects.find(id);
        if (it == objects.end()) return nullptr;
        auto held = it->second.lock();
        if (!held) objects.erase(it);
        return held;
    }
    // The record remembered for the key, while it is held.
    std::shared_ptr<Record> lookup(const std::string& key) {
        // A key whose record has ended gives null like an unknown key. The caller then asks the
        // database and overwrites the entry through `remember`.
        auto it = results.find(key);
        return it == results.end() ? nullptr : object(it->second);
    }
    void remember(const std::string& key, int id) { results[key] = id; }
    // Removes the object and every key that answered it. If the keys stayed, they could lead to
    // another record stored later under the same identifier.
    void forget(int id) {
        objects.erase(id);
        std::erase_if(results, [id](const auto& entry) { return entry.second == id; });
    }
};

template <class Record>
ResultCache<Record>& cache() {
    return saveddata_session().state<ResultCache<Record>>();
}

// Fits loaded as the source of a projection or command link, held by the fit they are linked
// to for as long as that fit lives.
struct LinkedFitsHeld {
    // The owner is held weakly and its linked fits strongly. A strong owner would keep itself and
    // everything linked to it in memory for the whole session.
    std::vector<std::pair<std::weak_ptr<Fit>, std::vector<std::shared_ptr<Fit>>>> entries;
    void hold(const std::shared_ptr<Fit>& owner, std::shared_ptr<Fit> linked) {
        // The linked fits of an owner that has ended are let go here, at the next call of `hold`,
        // and not at the moment the owner ends.
        std::erase_if(entries, [](const auto& e) { return e.first.expired(); });
        for (auto& [fit, held] : entries)
            if (fit.lock() == owner) {
                held.push_back(std::move(linked));
                return;
            }
        entries.push_back({owner, {std::move(linked)}});
    }
};

void installFitCacheRemovalHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        onRemoved([](const SavedRecord& record) {
            // The hook takes the lock itself, so it does not depend on the code that removes a
            // record holding it.
            std::lock_guard lock(sd_lock());
            if (auto* fit = dynamic_cast<const Fit*>(&record); fit && fit->ID) cache<Fit>().forget(*fit->ID);
            if (auto* sso = dynamic_cast<const SsoCharacter*>(&record); sso && sso->ID)
                cache<SsoCharacter>().forget(*sso->ID);
            if (auto* user = dynamic_cast<const User*>(&record); user && user->ID) cache<User>().forget(*user->ID);
            // Prices are cached under their type number, which is always there, so no check for a
            // missing identifier is needed.
            if (auto* price = dynamic_cast<const Price*>(&record)) cache<Price>().forget(price->typeID);
        });
    });
}

std::optional<std::string> optText(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

// ---------------------------------------------------------------- fits

std::shared_ptr<Fit> fitByID(int fitID);

// A loaded or stored fit is written at every commit (by any thread) whenever it changed.
void trackFit(const std::shared_ptr<Fit>& fit) {
    saveddata_session().track(fit, [](SavedRecord& record) { return fitChangedInMemory(static_cast<Fit&>(record)); });
}

// Builds the links of a freshly loaded fit to the fits that project onto it or boost it (and
// fills its outgoing links from the link rows).
void loadLinks(const std::shared_ptr<Fit>& fit) {
    // The lock must be held by the caller. The fit must already be in the cache of held fits: the
    // loads below can come back to it when two fits project onto each other.
    auto& sql = saveddata_session().db();
    const int fitID = *fit->ID;
    auto& held = saveddata_session().state<LinkedFitsHeld>();
    std::set<int> incoming;
    {
        SQLite::Statement q(sql,
                            "SELECT sourceID, amount, active, projectionRange, created, modified FROM projectedFits "
                            "WHERE victimID = ? ORDER BY sourceID");
        q.bind(1, fitID);
        // All rows are read before a link is built, because `fitByID` can load more fits, which
        // run this function and its statements again on the same connection.
        std::vector<std::tuple<int, int, bool, std::optional<double>, std::optional<std::string>, std::optional<std::string>>> rows;
        while (q.executeStep())
            rows.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).isNull() ? 0 : q.getColumn(1).getInt(),
                              q.getColumn(2).isNull() || q.getColumn(2).getInt() != 0,
                              q.getColumn(3).isNull() ? std::nullopt : std::optional<double>(q.getColumn(3).getDouble()),
                              optText(q.getColumn(4)), optText(q.getColumn(5)));
        for (const auto& [sourceID, amount, active, range, created, modified] : rows) {
            // A fit projected onto itself uses the object being loaded. For others, `fitByID`
            // gives the held fit or loads it together with its own incoming links.
            auto source = sourceID == fitID ? fit : fitByID(sourceID);
            if (!source || source->isInvalid()) {
                queriesLog()->warn("The fit {0} projected onto fit {1} cannot be built; the projection is left out", sourceID,
                            fitID);
                // The row stays in the database and its source is not added to `incoming`, so one
                // source that cannot be built does not stop the rest of the fit from loading.
                continue;
            }
            // The slot in the source is taken by reference, so a new link is stored at that end at
            // once. A link already there is kept and refilled from the row, which leaves both fits
            // sharing a single link record.
            auto& link = source->projectedOnto[fitID];
            if (!link) link = std::make_shared<ProjectedFit>();
            link->source_fit = source;
            link->victim_fit = fit;
            link->sourceID = sourceID;
            link->victimID = fitID;
            // A null amount was read as 0 above, so null, 0 and negative amounts all become 1,
            // while an amount of 5 stays 5.
            link->amount = amount > 0 ? amount : 1;
            link->active = active;
            link->projectionRange = range;
            link->created = created;
            link->modified = modified;
            fit->victimOf[sourceID] = link;
            // A fit must not hold itself: the strong pointer would keep the weak owner entry from
            // ever expiring, and the fit would stay in memory.
            if (source != fit) held.hold(fit, source);
            incoming.insert(sourceID);
        }
    }
    // Hands over the sources that were really linked, and `std::exchange` leaves an empty set
    // behind for the boosters collected below.
    loadedMembers("victimOf", fitID, std::exchange(incoming, {}));
    {
        SQLite::Statement q(sql,
                            "SELECT boosterID, active, created, modified FROM commandFits WHERE boostedID = ? "
                            "ORDER BY boosterID");
        q.bind(1, fitID);
        // Same order of work as for projections: read everything, then load. A null `active`
        // counts as active here too.
        std::vector<std::tuple<int, bool, std::optional<std::string>, std::optional<std::string>>> rows;
        while (q.executeStep())
            rows.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).isNull() || q.getColumn(1).getInt() != 0,
                              optText(q.getColumn(2)), optText(q.getColumn(3)));
        for (const auto& [boosterID, active, created, modified] : rows) {
            auto booster = boosterID == fitID ? fit : fitByID(boosterID);
            if (!booster || booster->isInvalid()) {
                queriesLog()->warn("The fit {0} boosting fit {1} cannot be built; the command link is left out", boosterID,
                            fitID);
                continue;
            }
            // As with projections, the link is made or found in the booster and then shared with
            // the boosted fit under the booster's number.
            auto& link = booster->boostedOnto[fitID];
            if (!link) link = std::make_shared<CommandFit>();
            link->booster_fit = booster;
            link->boosted_fit = fit;
            link->boosterID = boosterID;
            link->boostedID = fitID;
            link->active = active;
            link->created = created;
            link->modified = modified;
            fit->boostedOf[boosterID] = link;
            if (booster != fit) held.hold(fit, booster);
            incoming.insert(boosterID);
        }
    }
    loadedMembers("boostedOf", fitID, std::exchange(incoming, {}));
    // Outgoing links onto fits that are already held share the link record of the other end;
    // links onto fits not loaded yet are made when those load.
    for (const char* sql_ : {"SELECT victimID FROM projectedFits WHERE sourceID = ?",
                             "SELECT boostedID FROM commandFits WHERE boosterID = ?"}) {
        SQLite::Statement q(sql, sql_);
        q.bind(1, fitID);
        // "SELECT " takes up positions 0 to 6, so position 7 is the first letter of the column:
        // "v" for victimID, "b" for boostedID. Changing the start of either statement changes this
        // test.
        const bool projection = sql_[7] == 'v';
        while (q.executeStep()) {
            // Only the cache is asked, never `fitByID`, so opening a fit does not load every fit
            // it is projected onto or boosts.
            auto other = cache<Fit>().object(q.getColumn(0).getInt());
            // A link of the fit to itself was completed above, where both ends are the same
            // object.
            if (!other || other == fit) continue;
            if (projection) {
                if (auto it = other->victimOf.find(fitID); it != other->victimOf.end()) {
                    // The other fit's link may have been made for an earlier object of this fit,
                    // so it is pointed at the present one before it is shared.
                    it->second->source_fit = fit;
                    fit->projectedOnto[*other->ID] = it->second;
                }
            } else if (auto it = other->boostedOf.find(fitID); it != other->boostedOf.end()) {
                it->second->booster_fit = fit;
                fit->boostedOnto[*other->ID] = it->second;
            }
        }
    }
}

// The held fit of the row, or the fit loaded from it (invalid ones included).
std::shared_ptr<Fit> fitFromRow(const FitRow& row) {
    auto& fits = cache<Fit>();
    // A held fit is answered as it is; the row is not read into it, so changes made in memory
    // survive.
    if (auto held = fits.object(row.ID)) return held;
    auto fit = loadStoredFit(saveddata_session().db(), row);
    // Must come before `loadLinks`. With fits 1 and 2 projected onto each other, loading 1 loads
    // 2, whose links ask for 1 again; the entry made here answers that request, where otherwise
    // the two would load each other without end.
    fits.objects[row.ID] = fit;
    trackFit(fit);
    // A fit without a usable hull gets no links, but it is still cached and tracked. Callers must
    // check `isInvalid()` before they hand it out.
    if (fit->isInvalid())
        queriesLog()->warn("Fit {0} ({1}) has a hull (type {2}) missing from the game data; it is kept but not loaded",
                    row.ID, row.name, row.shipID);
    else
        loadLinks(fit);
    rememberFitRow(*fit);
    rememberFitContent(saveddata_session().db(), *fit);
    return fit;
}

std::shared_ptr<Fit> fitByID(int fitID) {
    // Asks by identifier and not by query key, so `getFit` with `useCache` false still gets the
    // object that is held.
    if (auto held = cache<Fit>().object(fitID)) return held;
    SQLite::Statement q(saveddata_session().db(), std::string("SELECT ") + kFitRowColumns + " FROM fits WHERE ID = ?");
    q.bind(1, fitID);
    if (!q.executeStep()) return nullptr;
    return fitFromRow(readFitRow(q));
}

// The valid fits of the rows that the filter selects.
std::vector<std::shared_ptr<Fit>> fitsWhere(const Expr& filter, const char* tail = " ORDER BY ID") {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    SQLite::Statement q(saveddata_session().db(),
                        std::string("SELECT ") + kFitRowColumns + " FROM fits WHERE " + filter.condition() + tail);
    bind(q, filter);
    // The rows are copied out first, since building a fit runs further statements and may load
    // other fits on the way.
    std::vector<FitRow> rows;
    while (q.executeStep()) rows.push_back(readFitRow(q));
    std::vector<std::shared_ptr<Fit>> fits;
    // Invalid fits are dropped after the query, so a limit in `tail` counts them as well: 100 rows
    // with 3 invalid ones give 97 fits.
    for (const auto& row : rows)
        if (auto fit = fitFromRow(row); fit && !fit->isInvalid()) fits.push_back(std::move(fit));
    return fits;
}

std::vector<SqlValue> values(const std::vector<int>& ids) {
    std::vector<SqlValue> out;
    for (int id : ids) out.emplace_back(static_cast<std::int64_t>(id));
    return out;
}

}  // namespace

std::shared_ptr<Fit> getFit(int fitID, bool useCache) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    auto& fits = cache<Fit>();
    const std::string key = std::to_string(fitID);
    std::shared_ptr<Fit> fit = useCache ? fits.lookup(key) : nullptr;
    if (fit) trackFit(fit);
    if (!fit) {
        fit = fitByID(fitID);
        if (!fit) return nullptr;
        // The key is remembered for an invalid fit too, so asking again finds the held object and
        // not the database; the check below still answers none.
        fits.remember(key, fitID);
    }
    return fit->isInvalid() ? nullptr : fit;
}

std::vector<std::shared_ptr<Fit>> getFitList() { return fitsWhere(Expr()); }

namespace {
// Without an owner the filter covers the fits of every owner, including those stored with none.
Expr shipFilter(int shipID, std::optional<int> ownerID) {
    Expr filter = Column("shipID") == static_cast<std::int64_t>(shipID);
    if (ownerID) filter = filter && Column("ownerID") == static_cast<std::int64_t>(*ownerID);
    return filter;
}
}  // namespace

std::vector<std::shared_ptr<Fit>> getFitsWithShip(int shipID, std::optional<int> ownerID) {
    return fitsWhere(shipFilter(shipID, ownerID));
}

std::vector<std::shared_ptr<Fit>> getFitsWithModules(const std::vector<int>& typeIDs) {
    // No types means no fits, and the database is not asked.
    if (typeIDs.empty()) return {};
    // Only the numbers are collected under this lock. DISTINCT keeps a fit that has several
    // matching modules from appearing more than once.
    std::vector<int> fitIDs;
    {
        std::lock_guard lock(sd_lock());
        Expr filter = in("itemID", values(typeIDs));
        SQLite::Statement q(saveddata_session().db(),
                            "SELECT DISTINCT fitID FROM modules WHERE " + filter.condition() + " ORDER BY fitID");
        bind(q, filter);
        while (q.executeStep()) fitIDs.push_back(q.getColumn(0).getInt());
    }
    return fitsWhere(in("ID", values(fitIDs)));
}

namespace {
// The name filter of the fit searches: the text escaped, "*" as the wildcard, anywhere in the name.
Expr nameContains(std::string_view nameLike) {
    std::string pattern = escapeLike(nameLike);
    // Comes after the escaping, so that only the user's "*" becomes a wildcard. Done the other way
    // round, the "%" put in here would be escaped and searched for as a plain character. "Dra*x"
    // ends up as "%Dra%x%".
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    return like("name", "%" + pattern + "%");
}

// Cuts off after the 100 lowest identifiers. Both searches use it, so the fits and the plain rows
// are taken from the same selection.
constexpr const char* kSearchTail = " ORDER BY ID LIMIT 100";

// The plain rows that the filter selects (all rows without one), with the tail's order and limit.
std::vector<FitListRow> fitRowsWhere(const Expr& filter, const char* tail) {
    // Builds no fit objects, so it stays cheap for long lists. It reads what is stored, and rows
    // whose hull is missing from the game data are included.
    std::lock_guard lock(sd_lock());
    std::string sql = "SELECT ID, shipID, name, booster, modified, created, timestamp, notes FROM fits";
    // With an empty filter the whole WHERE is left out, and the tail follows the table name
    // directly.
    if (!filter.empty()) sql += " WHERE " + filter.condition();
    SQLite::Statement q(saveddata_session().db(), sql + tail);
    bind(q, filter);
    std::vector<FitListRow> rows;
    while (q.executeStep())
        rows.push_back({q.getColumn(0).getInt(), q.getColumn(1).getInt(), q.getColumn(2).getString(),
                        !q.getColumn(3).isNull() && q.getColumn(3).getInt() != 0, optText(q.getColumn(4)),
                        optText(q.getColumn(5)), q.getColumn(6).getInt64(), optText(q.getColumn(7))});
    return rows;
}
}  // namespace

std::vector<std::shared_ptr<Fit>> searchFits(std::string_view nameLike) {
    return fitsWhere(nameContains(nameLike), kSearchTail);
}

std::vector<std::shared_ptr<Fit>> getProjectedFits(int fitID) {
    std::vector<int> victims;
    {
        std::lock_guard lock(sd_lock());
        SQLite::Statement q(saveddata_session().db(), "SELECT victimID FROM projectedFits WHERE sourceID = ?");
        q.bind(1, fitID);
        while (q.executeStep()) victims.push_back(q.getColumn(0).getInt());
    }
    return fitsWhere(in("ID", values(victims)));
}

std::vector<FitListRow> getRecentFits() {
    // SQLite sorts null below every value, so in this descending order fits without a modification
    // time come last, and `timestamp` decides among equal ones.
    return fitRowsWhere(Expr(), " ORDER BY modified DESC, timestamp DESC LIMIT 50");
}

std::vector<FitListRow> getFitRowsWithShip(int shipID, std::optional<int> ownerID) {
    return fitRowsWhere(shipFilter(shipID, ownerID), " ORDER BY ID");
}

std::vector<FitListRow> searchFitRows(std::string_view nameLike) {
    return fitRowsWhere(nameContains(nameLike), kSearchTail);
}

std::vector<FitLite> getFitListLite() {
    std::lock_guard lock(sd_lock());
    SQLite::Statement q(saveddata_session().db(), "SELECT ID, name, shipID FROM fits ORDER BY ID");
    std::vector<FitLite> rows;
    while (q.executeStep()) rows.push_back({q.getColumn(0).getInt(), q.getColumn(1).getString(), q.getColumn(2).getInt()});
    return rows;
}

std::int64_t countAllFits() {
    std::lock_guard lock(sd_lock());
    return saveddata_session().db().execAndGet("SELECT count(*) FROM fits").getInt64();
}

std::vector<std::pair<int, std::int64_t>> countFitGroupedByShip() {
    std::lock_guard lock(sd_lock());
    // Ships without a stored fit have no group and so no entry; a caller must read a missing ship
    // as 0.
    SQLite::Statement q(saveddata_session().db(), "SELECT shipID, count(ID) FROM fits GROUP BY shipID ORDER BY shipID");
    std::vector<std::pair<int, std::int64_t>> counts;
    while (q.executeStep()) counts.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).getInt64());
    return counts;
}

std::int64_t countFitsWithShip(const std::vector<int>& shipIDs, std::optional<int> ownerID) {
    if (shipIDs.empty()) return 0;
    Expr filter = in("shipID", values(shipIDs));
    if (ownerID) filter = filter && Column("ownerID") == static_cast<std::int64_t>(*ownerID);
    std::lock_guard lock(sd_lock());
    SQLite::Statement q(saveddata_session().db(), "SELECT count(*) FROM fits WHERE " + filter.condition());
    bind(q, filter);
    // The result needs no check: a count without GROUP BY gives exactly one row, with 0 when
    // nothing matches.
    q.executeStep();
    return q.getColumn(0).getInt64();
}

std::int64_t countFitsWithShip(int shipID, std::optional<int> ownerID) {
    return countFitsWithShip(std::vector<int>{shipID}, ownerID);
}

// ---------------------------------------------------------------- characters

std::shared_ptr<Character> getCharacter(int id) { return Character::getCharacter(id); }
std::shared_ptr<Character> getCharacter(std::string_view savedName) { return Character::getCharacter(savedName); }

namespace {
std::vector<std::shared_ptr<Character>> charactersWhere(const Expr& filter) {
    std::lock_guard lock(sd_lock());
    // Only identifiers are read here. The objects come from `Character::getCharacter`, so this
    // list and a single look-up answer through the same path; identifiers for which it gives none
    // are skipped.
    std::vector<int> ids;
    SQLite::Statement q(saveddata_session().db(), "SELECT ID FROM characters WHERE " + filter.condition() + " ORDER BY ID");
    bind(q, filter);
    while (q.executeStep()) ids.push_back(q.getColumn(0).getInt());
    std::vector<std::shared_ptr<Character>> characters;
    for (int id : ids)
        if (auto c = Character::getCharacter(id)) characters.push_back(std::move(c));
    return characters;
}
}  // namespace

std::vector<std::shared_ptr<Character>> getCharacterList() { return charactersWhere(Expr()); }
std::vector<std::shared_ptr<Character>> getCharactersForUser(int ownerID) {
    return charactersWhere(Column("ownerID") == static_cast<std::int64_t>(ownerID));
}

// ---------------------------------------------------------------- prices, overrides, misc

std::shared_ptr<Price> getPrice(int typeID, bool useCache) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    auto& prices = cache<Price>();
    const std::string key = std::to_string(typeID);
    if (useCache)
        if (auto held = prices.lookup(key)) return held;
    SQLite::Statement q(saveddata_session().db(), "SELECT price, time, status FROM prices WHERE typeID = ?");
    q.bind(1, typeID);
    if (!q.executeStep()) return nullptr;
    // Even when the key was not used, a price object still held is answered as it is, and its
    // fields are not refreshed from the row just read.
    auto price = prices.object(typeID);
    if (!price) {
        price = std::make_shared<Price>(typeID);
        // A null price is read as 0.0, so it cannot be told from a stored 0; `status` is read
        // separately from its own column.
        price->price = q.getColumn(0).isNull() ? 0.0 : q.getColumn(0).getDouble();
        price->time = q.getColumn(1).getInt64();
        price->status = static_cast<PriceStatus>(q.getColumn(2).getInt());
        prices.objects[typeID] = price;
    }
    prices.remember(key, typeID);
    return price;
}

namespace {
// Overrides are not kept in a cache here: each call reads the rows again and passes them to
// `Override::fromStored`.
std::vector<std::shared_ptr<Override>> overridesWhere(const Expr& filter) {
    std::lock_guard lock(sd_lock());
    SQLite::Statement q(saveddata_session().db(), "SELECT itemID, attrID, value, created, modified FROM overrides WHERE " +
                                                      filter.condition() + " ORDER BY itemID, attrID");
    bind(q, filter);
    std::vector<std::shared_ptr<Override>> overrides;
    while (q.executeStep())
        overrides.push_back(Override::fromStored(q.getColumn(0).getInt(), q.getColumn(1).getInt(),
                                                 q.getColumn(2).getDouble(), optText(q.getColumn(3)),
                                                 optText(q.getColumn(4))));
    return overrides;
}
}  // namespace

std::vector<std::shared_ptr<Override>> getOverrides(int itemID) {
    return overridesWhere(Column("itemID") == static_cast<std::int64_t>(itemID));
}
std::vector<std::shared_ptr<Override>> getAllOverrides() { return overridesWhere(Expr()); }

std::optional<MiscData> getMiscData(std::string_view field) {
    std::lock_guard lock(sd_lock());
    SQLite::Statement q(saveddata_session().db(), "SELECT fieldName, fieldValue FROM miscdata WHERE fieldName = ?");
    q.bind(1, std::string(field));
    // No value at all means that the field has no row. A row whose value is null gives a
    // `MiscData` with an empty value, so the two can be told apart.
    if (!q.executeStep()) return std::nullopt;
    return MiscData{q.getColumn(0).getString(), optText(q.getColumn(1))};
}

// ---------------------------------------------------------------- sign-on characters, users

namespace {

// Ends in WHERE, so every user must add a condition. `ssoFromRow` reads the columns by position.
constexpr const char* kSsoSelect =
    "SELECT ID, client, characterID, characterName, server, refreshToken, accessToken, accessTokenExpires, created, "
    "modified FROM ssoCharacter WHERE ";

std::shared_ptr<SsoCharacter> ssoFromRow(SQLite::Statement& q) {
    auto& ssos = cache<SsoCharacter>();
    const int id = q.getColumn(0).getInt();
    if (auto held = ssos.object(id)) return held;
    // The arguments do not follow the column order: the client is column 1 but comes third, and
    // the access token (6) is passed before the refresh token (5).
    auto sso = std::make_shared<SsoCharacter>(
        q.getColumn(2).getInt(), q.getColumn(3).getString(), q.getColumn(1).getString(), q.getColumn(4).getString(),
        SsoCharacter::StoredTokens{q.getColumn(6).getString(), q.getColumn(5).getString()});
    sso->ID = id;
    sso->accessTokenExpires = optText(q.getColumn(7));
    // An empty text counts as no expiry time, the same as null, so later code has only one "not
    // set" case to handle.
    if (sso->accessTokenExpires && sso->accessTokenExpires->empty()) sso->accessTokenExpires.reset();
    sso->created = optText(q.getColumn(8));
    sso->modified = optText(q.getColumn(9));
    // A second statement, so the caller's `q` stays on its row and can be stepped further
    // afterwards, as `getSsoCharacters` does.
    SQLite::Statement links(saveddata_session().db(),
                            "SELECT characterID FROM ssoCharacterMap WHERE ssoCharacterID = ? ORDER BY characterID");
    links.bind(1, id);
    while (links.executeStep()) sso->characterIDs.push_back(links.getColumn(0).getInt());
    ssos.objects[id] = sso;
    return sso;
}

// `key` must name everything that narrows the search, the client and server included. Otherwise a
// cached answer for one client could be given to another.
std::shared_ptr<SsoCharacter> ssoWhere(const std::string& key, Expr filter, std::string_view clientHash,
                                       std::optional<std::string_view> server, bool useCache) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    auto& ssos = cache<SsoCharacter>();
    if (useCache)
        if (auto held = ssos.lookup(key)) return held;
    filter = filter && Column("client") == std::string(clientHash);
    // Without a server the first match on any server is taken, the one with the lowest identifier.
    if (server) filter = filter && Column("server") == std::string(*server);
    SQLite::Statement q(saveddata_session().db(), kSsoSelect + filter.condition() + " ORDER BY ID LIMIT 1");
    bind(q, filter);
    if (!q.executeStep()) return nullptr;
    auto sso = ssoFromRow(q);
    ssos.remember(key, *sso->ID);
    return sso;
}

std::string ssoKey(const std::string& lookfor, std::string_view clientHash, std::optional<std::string_view> server) {
    // The separators keep the parts apart, and a missing server is written as \x01 so that it
    // differs from an empty server name. Identifier 7 with client "ab" and no server gives "#7",
    // \x1f, "ab", \x1f, \x01.
    return lookfor + '\x1f' + std::string(clientHash) + '\x1f' + (server ? std::string(*server) : std::string("\x01"));
}

std::shared_ptr<User> userWhere(const std::string& key, const Expr& filter, bool useCache) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    auto& users = cache<User>();
    if (useCache)
        if (auto held = users.lookup(key)) return held;
    SQLite::Statement q(saveddata_session().db(),
                        "SELECT ID, username, password, admin FROM users WHERE " + filter.condition() + " LIMIT 1");
    bind(q, filter);
    if (!q.executeStep()) return nullptr;
    const int id = q.getColumn(0).getInt();
    // The same user may already be held under another key, for instance found by number before and
    // by name now. That object is used again and only the new key is added.
    auto user = users.object(id);
    if (!user) {
        user = std::make_shared<User>(q.getColumn(1).getString());
        user->ID = id;
        user->password = q.getColumn(2).getString();
        user->admin = q.getColumn(3).getInt() != 0;
        users.objects[id] = user;
    }
    users.remember(key, id);
    return user;
}

}  // namespace

std::vector<std::shared_ptr<SsoCharacter>> getSsoCharacters(std::string_view clientHash) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    // Always asks the database, since a list has no single key, but rows whose record is held
    // still give that same object.
    SQLite::Statement q(saveddata_session().db(), std::string(kSsoSelect) + "client = ? ORDER BY ID");
    q.bind(1, std::string(clientHash));
    std::vector<std::shared_ptr<SsoCharacter>> found;
    while (q.executeStep()) found.push_back(ssoFromRow(q));
    return found;
}

std::shared_ptr<SsoCharacter> getSsoCharacter(int id, std::string_view clientHash,
                                              std::optional<std::string_view> server, bool useCache) {
    return ssoWhere(ssoKey("#" + std::to_string(id), clientHash, server), Column("ID") == static_cast<std::int64_t>(id),
                    clientHash, server, useCache);
}

std::shared_ptr<SsoCharacter> getSsoCharacter(std::string_view characterName, std::string_view clientHash,
                                              std::optional<std::string_view> server, bool useCache) {
    return ssoWhere(ssoKey("'" + std::string(characterName), clientHash, server),
                    Column("characterName") == std::string(characterName), clientHash, server, useCache);
}

std::shared_ptr<User> getUser(int id, bool useCache) {
    // The "#" marks a search by number and the "'" below one by name, so user number 7 and a user
    // named "7" have different keys.
    return userWhere("#" + std::to_string(id), Column("ID") == static_cast<std::int64_t>(id), useCache);
}

std::shared_ptr<User> getUser(std::string_view username, bool useCache) {
    return userWhere("'" + std::string(username), Column("username") == std::string(username), useCache);
}

void rememberStored(const std::shared_ptr<Fit>& fit) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    // A fit written and let go (a large import) is loaded when it is wanted.
    if (!fit->ID || !saveddata_session().keepsWrittenMemory()) return;
    auto& fits = cache<Fit>();
    // Already remembered, so it is not tracked a second time and no further rollback step is
    // added.
    if (fits.object(*fit->ID) == fit) return;
    const int id = *fit->ID;
    fits.objects[id] = fit;
    trackFit(fit);
    // A fit whose insert does not commit is neither stored nor tracked.
    auto& session = saveddata_session();
    // The callback holds the fit weakly, so waiting for the end of the transaction does not keep
    // the fit in memory. The identifier is captured by value and is thus still known when the
    // callback runs.
    session.onRollback([&session, &fits, id, weak = std::weak_ptr<Fit>(fit)] {
        auto held = weak.lock();
        // Nothing is undone when the fit has ended or another object has taken its place under
        // this identifier in the meantime.
        if (!held || fits.object(id) != held) return;
        fits.forget(id);
        session.untrack(*held);
    });
}

void rememberStored(const std::shared_ptr<SsoCharacter>& sso) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    // Only the object is recorded, with no query key. The first look-up by number or name still
    // reads the row, finds this object under its identifier and then remembers the key.
    if (sso->ID) cache<SsoCharacter>().objects[*sso->ID] = sso;
}

void rememberStored(const std::shared_ptr<User>& user) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    if (user->ID) cache<User>().objects[*user->ID] = user;
}

void rememberStored(const std::shared_ptr<Price>& price) {
    std::lock_guard lock(sd_lock());
    installFitCacheRemovalHook();
    // Replaces an object held earlier for the type, so later look-ups answer the price stored
    // last.
    cache<Price>().objects[price->typeID] = price;
}

// ---------------------------------------------------------------- fits left without a choice

std::vector<std::shared_ptr<Fit>> releaseRemovedChoices() {
    // Held fits are changed through their setters, and then the rows are updated directly for the
    // others. Both parts end in one commit, and only the held fits that changed are returned.
    std::lock_guard lock(sd_lock());
    auto& session = saveddata_session();
    auto& sql = session.db();
    // The IDs still stored, read once for all the fits held.
    auto storedIDs = [&sql](const char* select) {
        std::unordered_set<int> ids;
        for (SQLite::Statement q(sql, select); q.executeStep();) ids.insert(q.getColumn(0).getInt());
        return ids;
    };
    const auto characterIDs = storedIDs("SELECT ID FROM characters");
    const auto damagePatternIDs = storedIDs("SELECT ID FROM damagePatterns");
    const auto targetProfileIDs = storedIDs("SELECT ID FROM targetResists");
    auto gone = [](const std::optional<int>& id, const std::unordered_set<int>& stored) {
        // An unset identifier is no choice and so cannot be gone; only a number that is no longer
        // stored counts.
        return id && !stored.contains(*id);
    };
    const auto all5 = Character::getAll5();
    std::vector<std::shared_ptr<Fit>> changed;
    for (const auto& [id, weak] : cache<Fit>().objects) {
        // `weak.lock()` is used instead of `object()`, which would erase an expired entry from the
        // map while this loop runs over it.
        auto fit = weak.lock();
        if (!fit) continue;
        bool released = false;
        if (gone(fit->characterID, characterIDs)) {
            // A fit whose character is gone falls back to the built-in `all5` character, while a
            // lost pattern or profile simply becomes unset.
            fit->setCharacter(all5);
            released = true;
        }
        if (gone(fit->damagePatternID, damagePatternIDs)) {
            fit->setDamagePattern(nullptr);
            released = true;
        }
        if (gone(fit->targetResistsID, targetProfileIDs)) {
            fit->setTargetProfile(nullptr);
            released = true;
        }
        if (!released) continue;
        session.add(fit);
        changed.push_back(fit);
    }
    // The fits not in memory: their rows.
    SQLite::Statement characters(sql,
                                 "UPDATE fits SET characterID = ? WHERE characterID IS NOT NULL AND characterID NOT IN "
                                 "(SELECT ID FROM characters)");
    // When the `all5` character has no identifier, null is bound. The IS NOT NULL test in the
    // statement matters if the table of characters is empty: SQLite then finds NOT IN true even
    // for null, and fits without a character would be changed too.
    if (all5 && all5->ID)
        characters.bind(1, *all5->ID);
    else
        characters.bind(1);
    characters.exec();
    sql.exec("UPDATE fits SET damagePatternID = NULL WHERE damagePatternID IS NOT NULL AND damagePatternID NOT IN "
             "(SELECT ID FROM damagePatterns)");
    sql.exec("UPDATE fits SET targetResistsID = NULL WHERE targetResistsID IS NOT NULL AND targetResistsID NOT IN "
             "(SELECT ID FROM targetResists)");
    session.commit();
    return changed;
}

// ---------------------------------------------------------------- clears

namespace {
int clearTable(const char* sql) {
    std::lock_guard lock(sd_lock());
    auto& session = saveddata_session();
    // A refused record of the pending work does not stop the clear; its error follows it.
    std::exception_ptr refused;
    try {
        // Pending work is written first, so that records waiting to go into this table are deleted
        // with the rest and do not turn up after the clear.
        session.flush();
    } catch (...) {
        refused = std::current_exception();
    }
    int deleted = 0;
    try {
        // Inside the session's transaction, so that a failure rolls back like any write.
        session.db().exec("SAVEPOINT clearTable");
        deleted = session.db().exec(sql);
        session.db().exec("RELEASE clearTable");
    } catch (...) {
        // Only the clear is undone; other pending work stays.
        try {
            // ROLLBACK TO undoes the delete but leaves the savepoint open; the RELEASE after it
            // closes it. An error in either is swallowed, so that the caller gets the one that
            // made the clear fail.
            session.db().exec("ROLLBACK TO clearTable");
            session.db().exec("RELEASE clearTable");
        } catch (const SQLite::Exception&) {
        }
        throw;
    }
    // Commits before the kept error is raised, so the clear stands even when this call ends in
    // that error.
    session.commit();
    if (refused) std::rethrow_exception(refused);
    return deleted;
}
}  // namespace

int clearPrices() {
    // Held across both the delete and the cache update, so no other thread can be answered a price
    // whose row is already gone. `clearTable` takes the same lock again inside.
    std::lock_guard lock(sd_lock());
    int deleted = clearTable("DELETE FROM prices");
    auto& prices = cache<Price>();
    for (auto& [id, weak] : prices.objects)
        if (auto price = weak.lock()) price->deleted = true;
    // A deleted record still held elsewhere is not found again, nor taken for a new row.
    prices.objects.clear();
    // The keys go with the objects, so the next request for a type asks the table again.
    prices.results.clear();
    return deleted;
}

// IS NOT treats null as an ordinary value, so patterns without a name are deleted as well; with <>
// they would stay. Only rows named exactly "Uniform" are kept.
int clearDamagePatterns() { return clearTable("DELETE FROM damagePatterns WHERE name IS NOT 'Uniform'"); }
int clearTargetProfiles() { return clearTable("DELETE FROM targetResists"); }
int clearOverrides() { return clearTable("DELETE FROM overrides"); }

}  // namespace morvast::db
