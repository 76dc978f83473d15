/*
 * Looks up stored damage patterns and target profiles and keeps one object per stored row. The
 * templates `list`, `byId` and `byName` hold the SQL flow once, while `PatternTable` and
 * `ProfileTable` supply the select and the row builder for each kind. Every row found goes through
 * `fromRow`, which answers the record already held for the identifier or builds one and remembers
 * it. The identity maps hold records weakly, so callers decide how long a record lives. Look-ups
 * and `rememberStored` take `sd_lock()` first and see to it that the removal hook is installed
 * before they touch a map.
 */
#include "morvast/db/saveddata/profileQueries.h"

#include "morvast/db/db.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/targetProfile.h"

#include <SQLiteCpp/Statement.h>

#include <mutex>
#include <unordered_map>

namespace morvast::db {
namespace {

// Records by identifier, held weakly; one map per saved-data session and record kind. All use
// happens under sd_lock().
template <class Record>
class IdentityMap {
public:
    // The state is chosen by the map's own type, so pattern 5 and profile 5 sit in different maps
    // and cannot be mistaken for each other.
    static IdentityMap& instance() { return saveddata_session().state<IdentityMap>(); }

    // The record still held for `id`, or none.
    std::shared_ptr<Record> find(int id) {
        auto it = records_.find(id);
        if (it == records_.end()) return nullptr;
        auto held = it->second.lock();
        // An entry whose record has ended is dropped when it is asked for; until then it stays in
        // the map as an expired pointer, which does no harm because `lock()` gives null.
        if (!held) records_.erase(it);
        return held;
    }
    void remember(const std::shared_ptr<Record>& record) {
        // A record without an identifier has no row to be found by, so it is left out. An entry
        // already there for the identifier is replaced.
        if (record->ID) records_[*record->ID] = record;
    }
    void forget(int id) { records_.erase(id); }

private:
    std::unordered_map<int, std::weak_ptr<Record>> records_;
};

// Drops removed records from the identity maps, so that a later look-up asks the database.
void installProfileCacheRemovalHook() {
    // Registered once for the whole program. The hook asks for `instance()` when it runs, so it
    // does not tie itself to the map that existed at registration.
    static std::once_flag once;
    std::call_once(once, [] {
        onRemoved([](const SavedRecord& record) {
            // The cast tells the kinds apart, since the hook is called for every kind of removed
            // record; one without an identifier was never put in a map.
            if (auto* pattern = dynamic_cast<const DamagePattern*>(&record); pattern && pattern->ID)
                IdentityMap<DamagePattern>::instance().forget(*pattern->ID);
            if (auto* profile = dynamic_cast<const TargetProfile*>(&record); profile && profile->ID)
                IdentityMap<TargetProfile>::instance().forget(*profile->ID);
        });
    });
}

// Keeps "not set" apart from a stored 0, which `getDouble()` alone would not: it reads a null
// column as 0.0.
std::optional<double> optionalReal(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column.getDouble();
}
std::optional<int> optionalInt(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column.getInt();
}
std::optional<std::string> optionalText(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column.getString();
}

// Rows are read as "stored" values: a null name reads as empty, null amounts as 0.
struct PatternTable {
    using Record = DamagePattern;
    // `build` reads these columns by position, and `fromRow` takes column 0 as the identifier, so
    // a change of order here must be made there too. The text ends after the table name so that
    // callers can add their own WHERE or ORDER BY.
    static constexpr const char* select =
        "SELECT ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, ownerID, created, modified "
        "FROM damagePatterns";
    static std::shared_ptr<DamagePattern> build(SQLite::Statement& q) {
        auto p = std::make_shared<DamagePattern>(q.getColumn(2).getDouble(), q.getColumn(3).getDouble(),
                                                 q.getColumn(4).getDouble(), q.getColumn(5).getDouble());
        p->ID = q.getColumn(0).getInt();
        p->rawName = q.getColumn(1).getString();
        p->ownerID = optionalInt(q.getColumn(6));
        p->created = optionalText(q.getColumn(7));
        p->modified = optionalText(q.getColumn(8));
        return p;
    }
};

struct ProfileTable {
    using Record = TargetProfile;
    static constexpr const char* select =
        "SELECT ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, maxVelocity, signatureRadius, "
        "radius, hp, ownerID, created, modified FROM targetResists";
    static std::shared_ptr<TargetProfile> build(SQLite::Statement& q) {
        // The four damage amounts are plain numbers, while columns 6 to 9 may be null and stay
        // unset in the record.
        auto p = std::make_shared<TargetProfile>(TargetProfile::Values{
            q.getColumn(2).getDouble(), q.getColumn(3).getDouble(), q.getColumn(4).getDouble(),
            q.getColumn(5).getDouble(), optionalReal(q.getColumn(6)), optionalReal(q.getColumn(7)),
            optionalReal(q.getColumn(8)), optionalReal(q.getColumn(9))});
        p->ID = q.getColumn(0).getInt();
        p->rawName = q.getColumn(1).getString();
        p->ownerID = optionalInt(q.getColumn(10));
        p->created = optionalText(q.getColumn(11));
        p->modified = optionalText(q.getColumn(12));
        return p;
    }
};

// The held record of the row's identifier, else a new one built from the row.
template <class Table>
std::shared_ptr<typename Table::Record> fromRow(SQLite::Statement& q) {
    auto& map = IdentityMap<typename Table::Record>::instance();
    // The held record wins over the row: its fields are not refreshed, so changes made in memory
    // and not yet written are not overwritten by a look-up.
    if (auto held = map.find(q.getColumn(0).getInt())) return held;
    auto record = Table::build(q);
    map.remember(record);
    return record;
}

template <class Table>
std::vector<std::shared_ptr<typename Table::Record>> list() {
    std::lock_guard lock(sd_lock());
    installProfileCacheRemovalHook();
    SQLite::Statement q(saveddata_session().db(), std::string(Table::select) + " ORDER BY ID");
    std::vector<std::shared_ptr<typename Table::Record>> records;
    while (q.executeStep()) records.push_back(fromRow<Table>(q));
    return records;
}

template <class Table>
std::shared_ptr<typename Table::Record> byId(int id, bool useCache) {
    std::lock_guard lock(sd_lock());
    installProfileCacheRemovalHook();
    // A hit here runs no SQL. Without the cache the row must still exist for a record to be
    // answered.
    if (useCache)
        if (auto held = IdentityMap<typename Table::Record>::instance().find(id)) return held;
    SQLite::Statement q(saveddata_session().db(), std::string(Table::select) + " WHERE ID = ?");
    q.bind(1, id);
    return q.executeStep() ? fromRow<Table>(q) : nullptr;
}

template <class Table>
std::shared_ptr<typename Table::Record> byName(std::string_view rawName) {
    std::lock_guard lock(sd_lock());
    installProfileCacheRemovalHook();
    // Names may repeat: with the same name under identifiers 4 and 9, the record of 4 is answered.
    SQLite::Statement q(saveddata_session().db(), std::string(Table::select) + " WHERE name = ? ORDER BY ID LIMIT 1");
    q.bind(1, std::string(rawName));
    return q.executeStep() ? fromRow<Table>(q) : nullptr;
}

}  // namespace

std::vector<std::shared_ptr<DamagePattern>> getDamagePatternList() { return list<PatternTable>(); }
std::shared_ptr<DamagePattern> getDamagePattern(int id, bool useCache) { return byId<PatternTable>(id, useCache); }
// A name is always looked up in the database (another record may have taken it since); the
// identity map still answers the record already held for the row found.
std::shared_ptr<DamagePattern> getDamagePattern(std::string_view rawName, bool) {
    return byName<PatternTable>(rawName);
}

std::vector<std::shared_ptr<TargetProfile>> getTargetProfileList() { return list<ProfileTable>(); }
std::shared_ptr<TargetProfile> getTargetProfile(int id, bool useCache) { return byId<ProfileTable>(id, useCache); }
std::shared_ptr<TargetProfile> getTargetProfile(std::string_view rawName, bool) {
    return byName<ProfileTable>(rawName);
}

void rememberStored(const std::shared_ptr<DamagePattern>& pattern) {
    std::lock_guard lock(sd_lock());
    installProfileCacheRemovalHook();
    IdentityMap<DamagePattern>::instance().remember(pattern);
}

void rememberStored(const std::shared_ptr<TargetProfile>& profile) {
    std::lock_guard lock(sd_lock());
    installProfileCacheRemovalHook();
    IdentityMap<TargetProfile>::instance().remember(profile);
}

}  // namespace morvast::db
