/*
 * Answers look-ups of game records by ID, English name or SQL condition, mostly by building an
 * Expr and passing it to the loaders in gamedata::detail. Those loaders and the plain statements
 * here read through the calling thread's own session, while the name tables and memos are shared
 * by all threads behind one mutex. Look-ups that fill a shared table check it under the lock,
 * query with the lock released, then lock again to store. A record that does not exist comes back
 * as a null pointer or is left out of the list.
 */
#include "morvast/db/gamedata/queries.h"

#include "morvast/db/db.h"
#include "morvast/gamedataLoader.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace morvast::db {

using namespace morvast::gamedata;
namespace detail = morvast::gamedata::detail;

namespace {

// Process-wide tables shared by all threads: names that were found, and the item memo of
// getItems. They only grow.
struct Caches {
    // Guards every member below. It is not recursive, so no function may call another that locks
    // it while holding it.
    std::mutex mutex;
    std::unordered_map<std::string, int> itemNames, groupNames, categoryNames, metaGroupNames;
    std::unordered_map<int, ItemPtr> itemMemo;
    // An unset optional means not loaded yet, which differs from a loaded set that is empty.
    std::optional<std::set<int>> abyssalTypes;
    // Every English type name under its ASCII letters in lower case.
    std::optional<std::unordered_map<std::string, std::vector<std::string>>> foldedItemNames;
};

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 letters
// stay as they are: "Gun II" becomes "gun ii".
std::string foldedCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

Caches& caches() {
    static Caches c;
    return c;
}

// The member pointer picks which name table to search. The ID is returned by value, so no iterator
// is used after the lock is released.
std::optional<int> rememberedID(std::unordered_map<std::string, int> Caches::*table, std::string_view name) {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    auto it = (c.*table).find(std::string(name));
    return it == (c.*table).end() ? std::nullopt : std::optional<int>(it->second);
}

// With emplace, an ID already stored for the name stays, so a second thread that looked up the
// same name at the same time changes nothing.
void remember(std::unordered_map<std::string, int> Caches::*table, std::string_view name, int id) {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    (c.*table).emplace(std::string(name), id);
}

// Look-up by English name through the kind's name table.
template <class Ptr, class ByID, class ByName>
Ptr byName(std::unordered_map<std::string, int> Caches::*table, std::string_view name, ByID&& byID,
           ByName&& firstNamed) {
    // A remembered name still goes through byID, so the table holds only IDs and the record comes
    // from the by-ID look-up.
    if (auto id = rememberedID(table, name)) return byID(*id);
    Ptr found = firstNamed(SqlValue(std::string(name)));
    // Only hits are remembered. An unknown name is queried again on each call.
    if (found) remember(table, name, found->ID);
    return found;
}

// Takes the rows by value so that the front one can be moved out; no rows give null.
template <class Ptr>
Ptr first(std::vector<Ptr> rows) {
    return rows.empty() ? nullptr : std::move(rows.front());
}

// The type name in the chosen language, English where that language has none.
Column itemNameColumn() {
    // NULLIF turns an empty translation into NULL, and COALESCE then falls through to the English
    // name, so both a missing and an empty translation are covered.
    switch (detail::langIndex()) {
        case 1: return "COALESCE(NULLIF(invtypes.typeName_fr, ''), invtypes.typeName)";
        case 2: return "COALESCE(NULLIF(invtypes.typeName_ja, ''), invtypes.typeName)";
        case 3: return "COALESCE(NULLIF(invtypes.typeName_ko, ''), invtypes.typeName)";
        case 4: return "COALESCE(NULLIF(invtypes.typeName_ru, ''), invtypes.typeName)";
        case 5: return "COALESCE(NULLIF(invtypes.typeName_zh, ''), invtypes.typeName)";
        default: return "invtypes.typeName";
    }
}

constexpr const char* groupJoin = " JOIN invgroups ON invgroups.groupID = invtypes.groupID";
constexpr const char* categoryJoin = " JOIN invcategories ON invcategories.categoryID = invgroups.categoryID";

std::string joinClauses(const std::vector<ItemJoin>& joins) {
    // Flags rather than direct appending: a join asked for twice, or Group together with
    // GroupCategory, still appears once, as SQL would find a repeated table name ambiguous.
    bool group = false, category = false, metaGroup = false, marketGroup = false;
    for (auto j : joins) {
        switch (j) {
            case ItemJoin::Group: group = true; break;
            case ItemJoin::GroupCategory: group = category = true; break;
            case ItemJoin::MetaGroup: metaGroup = true; break;
            case ItemJoin::MarketGroup: marketGroup = true; break;
        }
    }
    std::string sql;
    // The group join must come before the category join, whose ON clause reads
    // invgroups.categoryID. All of these are inner joins, so asking for one also drops types
    // without a matching row.
    if (group) sql += groupJoin;
    if (category) sql += categoryJoin;
    if (metaGroup) sql += " JOIN invmetagroups ON invmetagroups.metaGroupID = invtypes.metaGroupID";
    if (marketGroup) sql += " JOIN invmarketgroups ON invmarketgroups.marketGroupID = invtypes.marketGroupID";
    return sql;
}

// One LIKE pattern per blank-separated word: wildcards literal, "*" any run of characters.
Expr nameContainsEveryWord(std::string_view text, const Expr& where) {
    Expr all;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(' ', start);
        std::string_view word = text.substr(start, end == std::string_view::npos ? end : end - start);
        // Escaping comes before the replacement; the other way round, the "%" made from "*" would
        // be escaped too. The word "50*" ends up as the pattern "%50%%".
        std::string pattern = escapeLike(word, '\\');
        std::replace(pattern.begin(), pattern.end(), '*', '%');
        // The loop body runs at least once, so the caller's condition is applied even for empty
        // text, whose single empty word gives "%%" and matches any name that is not NULL.
        all = all && (like(itemNameColumn(), "%" + pattern + "%", '\\') && where);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return all;
}

std::vector<SqlValue> values(const std::vector<int>& ids) {
    std::vector<SqlValue> out;
    out.reserve(ids.size());
    for (int id : ids) out.emplace_back(std::int64_t{id});
    return out;
}

}  // namespace

ItemPtr getItem(int typeID) { return detail::itemByID(typeID); }

ItemPtr getItem(std::string_view englishName) {
    return byName<ItemPtr>(&Caches::itemNames, englishName, detail::itemByID, [](SqlValue name) {
        return first(detail::itemsWhere({}, Column("invtypes.typeName") == std::move(name), " LIMIT 1"));
    });
}

// The first call reads all type names into the folded table and later calls only search it. Names
// that differ only in ASCII case share one entry, listed in typeID order.
std::vector<std::string> itemNamesIgnoringCase(std::string_view englishName) {
    auto& c = caches();
    const auto key = foldedCase(englishName);
    {
        std::lock_guard lock(c.mutex);
        if (c.foldedItemNames) {
            auto it = c.foldedItemNames->find(key);
            return it == c.foldedItemNames->end() ? std::vector<std::string>() : it->second;
        }
    }
    std::unordered_map<std::string, std::vector<std::string>> names;
    SQLite::Statement q(get_gamedata_session().db(), "SELECT typeName FROM invtypes ORDER BY typeID");
    while (q.executeStep()) {
        std::string name = q.getColumn(0).getString();
        // The key is folded from the name before push_back moves the string away; std::move itself
        // is only a cast.
        names[foldedCase(name)].push_back(std::move(name));
    }
    std::lock_guard lock(c.mutex);
    // Another thread may have stored its table while this one was reading. The first one stays,
    // and the answer is taken from whichever is stored.
    if (!c.foldedItemNames) c.foldedItemNames = std::move(names);
    auto it = c.foldedItemNames->find(key);
    return it == c.foldedItemNames->end() ? std::vector<std::string>() : it->second;
}

// The result follows the order of typeIDs, repeats included, and skips unknown IDs, so it can be
// shorter than the input: {5, 9, 5} with no type 9 gives type 5 twice. Callers must not match
// results to IDs by position.
std::vector<ItemPtr> getItems(const std::vector<int>& typeIDs) {
    auto& c = caches();
    std::vector<int> missing;
    {
        std::lock_guard lock(c.mutex);
        // Unknown IDs never enter the memo, so they count as missing and are queried again each
        // time.
        for (int id : typeIDs)
            if (!c.itemMemo.count(id)) missing.push_back(id);
    }
    if (!missing.empty()) {
        auto loaded = detail::itemsWhere({}, in("invtypes.typeID", values(missing)));
        std::lock_guard lock(c.mutex);
        for (auto& item : loaded) c.itemMemo.emplace(item->ID, item);
    }
    std::vector<ItemPtr> out;
    std::lock_guard lock(c.mutex);
    for (int id : typeIDs)
        if (auto it = c.itemMemo.find(id); it != c.itemMemo.end()) out.push_back(it->second);
    return out;
}

DynamicItemPtr getMutaplasmid(int typeID) {
    return first(detail::dynamicItemsWhere({}, Column("mutaplasmids.typeID") == std::int64_t{typeID}, " LIMIT 1"));
}

// The base item's attributes are laid down first and the item's own replace those of the same
// name: base {a: 1, b: 2} with item {b: 3} gives {a: 1, b: 3}. A missing base leaves the item's
// own attributes; a missing item gives null.
std::shared_ptr<const Item> getItemWithBaseItemAttribute(int typeID, int baseItemID) {
    auto item = getItem(typeID);
    if (!item) return nullptr;
    AttributeMap merged;
    if (auto base = getItem(baseItemID)) merged = base->attributes();
    for (const auto& [name, attribute] : item->attributes()) merged.insert_or_assign(name, attribute);
    return item->detachedWithAttributes(std::move(merged));
}

std::shared_ptr<const AlphaClone> getAlphaClone(int alphaCloneID) {
    return first(detail::alphaClonesWhere(Column("alphaClones.alphaCloneID") == std::int64_t{alphaCloneID}, " LIMIT 1"));
}

std::vector<std::shared_ptr<const AlphaClone>> getAlphaCloneList() {
    return detail::alphaClonesWhere({}, " ORDER BY alphaClones.alphaCloneID");
}

GroupPtr getGroup(int groupID) { return detail::groupByID(groupID); }

GroupPtr getGroup(std::string_view englishName) {
    return byName<GroupPtr>(&Caches::groupNames, englishName, detail::groupByID, [](SqlValue name) {
        return first(detail::groupsWhere(Column("invgroups.name") == std::move(name), " LIMIT 1"));
    });
}

CategoryPtr getCategory(int categoryID) { return detail::categoryByID(categoryID); }

CategoryPtr getCategory(std::string_view englishName) {
    return byName<CategoryPtr>(&Caches::categoryNames, englishName, detail::categoryByID, [](SqlValue name) {
        return first(detail::categoriesWhere(Column("invcategories.name") == std::move(name), " LIMIT 1"));
    });
}

MetaGroupPtr getMetaGroup(int metaGroupID) { return detail::metaGroupByID(metaGroupID); }

MetaGroupPtr getMetaGroup(std::string_view englishName) {
    return byName<MetaGroupPtr>(&Caches::metaGroupNames, englishName, detail::metaGroupByID, [](SqlValue name) {
        return first(detail::metaGroupsWhere(Column("invmetagroups.metaGroupName") == std::move(name), " LIMIT 1"));
    });
}

std::vector<MetaGroupPtr> getMetaGroups() { return detail::metaGroupsWhere({}, " ORDER BY invmetagroups.metaGroupID"); }

MarketGroupPtr getMarketGroup(int marketGroupID) { return detail::marketGroupByID(marketGroupID); }

// Walks the tree breadth first with one query per level. The roots are part of the result, even
// those without a row in the table; a root given twice is walked once.
std::set<int> getMarketTreeNodeIds(const std::vector<int>& rootNodeIds) {
    std::set<int> result;
    std::vector<int> level;
    for (int id : rootNodeIds)
        if (result.insert(id).second) level.push_back(id);
    auto& session = get_gamedata_session();
    while (!level.empty()) {
        Expr children = in("parentGroupID", values(level));
        SQLite::Statement q(session.db(), "SELECT marketGroupID FROM invmarketgroups WHERE " + children.sql());
        bind(q, children);
        // The IDs were copied into the bound expression, so the list can be emptied and refilled
        // while the statement is still being stepped.
        level.clear();
        // A group already collected is not walked again, so a loop in damaged data ends.
        while (q.executeStep()) {
            int id = q.getColumn(0).getInt();
            if (result.insert(id).second) level.push_back(id);
        }
    }
    return result;
}

std::vector<ItemPtr> getItemsByCategory(int categoryID, const Expr& where) {
    return detail::itemsWhere(groupJoin, (Column("invgroups.categoryID") == std::int64_t{categoryID}) && where);
}

std::vector<ItemPtr> getItemsByCategory(std::string_view englishName, const Expr& where) {
    auto category = getCategory(englishName);
    if (!category) return {};
    return getItemsByCategory(category->ID, where);
}

std::vector<ItemPtr> searchItems(std::string_view nameLike, const Expr& where, const std::vector<ItemJoin>& join) {
    // No order is given, so which 100 rows are kept when more match is up to SQLite.
    return detail::itemsWhere(joinClauses(join), nameContainsEveryWord(nameLike, where), " LIMIT 100");
}

std::vector<ItemPtr> searchItemsRegex(const std::vector<std::string>& tokens, const Expr& where,
                                      const std::vector<ItemJoin>& join) {
    Expr all;
    for (const auto& token : tokens) all = all && (regexp(itemNameColumn(), token) && where);
    // The loop adds the caller's condition along with each token, so without tokens it has to be
    // set here.
    if (tokens.empty()) all = where;
    return detail::itemsWhere(joinClauses(join), all, " LIMIT 100");
}

std::vector<ItemPtr> searchSkills(std::string_view nameLike, const Expr& where) {
    // The filter reads invcategories, which is reachable from a type only through invgroups, hence
    // both joins below in that order.
    Expr filter = nameContainsEveryWord(nameLike, where) && (Column("invcategories.categoryID") == std::int64_t{16});
    return detail::itemsWhere(std::string(groupJoin) + categoryJoin, filter, " LIMIT 100");
}

// The groups are a fallback, used only when no type has one of itemIDs as its variation parent and
// also meets `where`. A condition that rules out every variation therefore leads to the group
// query too.
std::vector<ItemPtr> getVariations(const std::vector<int>& itemIDs, const std::vector<int>& groupIDs,
                                   const Expr& where) {
    if (itemIDs.empty()) return {};
    auto variations = detail::itemsWhere({}, in("invtypes.variationParentTypeID", values(itemIDs)) && where);
    if (!variations.empty() || groupIDs.empty()) return variations;
    return detail::itemsWhere({}, in("invtypes.groupID", values(groupIDs)) && where);
}

AttributeInfoPtr getAttributeInfo(int attributeID) { return detail::attributeInfoByID(attributeID); }

AttributeInfoPtr getAttributeInfo(std::string_view attributeName) {
    return first(
        detail::attributeInfosWhere(Column("dgmattribs.attributeName") == SqlValue(std::string(attributeName)), " LIMIT 1"));
}

// Null means there is no such field; a field whose value is NULL gives a row with an empty string.
std::shared_ptr<const MetaData> getMetaData(std::string_view field) {
    SQLite::Statement q(get_gamedata_session().db(), "SELECT field_name, field_value FROM metadata WHERE field_name = ?");
    q.bind(1, std::string(field));
    if (!q.executeStep()) return nullptr;
    auto row = std::make_shared<MetaData>();
    row->field_name = q.getColumn(0).getString();
    row->field_value = q.isColumnNull(1) ? std::string() : q.getColumn(1).getString();
    return row;
}

std::vector<std::tuple<int, int, double>> directAttributeRequest(const std::vector<SqlValue>& itemIDs,
                                                                 const std::vector<SqlValue>& attrIDs) {
    auto integers = [](const std::vector<SqlValue>& ids) {
        return std::all_of(ids.begin(), ids.end(), [](const SqlValue& v) { return std::holds_alternative<std::int64_t>(v); });
    };
    // Both lists are checked before any SQL is built, attrIDs first, so its error is the one
    // raised when both are wrong. An empty list passes the check.
    if (!integers(attrIDs)) throw TypeError("All attrIDs must be integer");
    if (!integers(itemIDs)) throw TypeError("All itemIDs must be integer");
    Expr filter = in("typeID", itemIDs) && in("attributeID", attrIDs);
    SQLite::Statement q(get_gamedata_session().db(),
                        "SELECT typeID, attributeID, value FROM dgmtypeattribs WHERE " + filter.sql());
    bind(q, filter);
    std::vector<std::tuple<int, int, double>> rows;
    while (q.executeStep())
        rows.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).getInt(), q.getColumn(2).getDouble());
    return rows;
}

// Queries on every call; isAbyssalType is the one that remembers the set.
std::set<int> getAbyssalTypes() {
    SQLite::Statement q(get_gamedata_session().db(), "SELECT DISTINCT resultingTypeID FROM mutaplasmids");
    std::set<int> types;
    while (q.executeStep()) types.insert(q.getColumn(0).getInt());
    return types;
}

DynamicItemPtr getDynamicItem(int typeID) { return getMutaplasmid(typeID); }

std::vector<std::shared_ptr<const ImplantSet>> getAllImplantSets() {
    return detail::implantSetsWhere({}, " ORDER BY implantsets.setID");
}

// Resetting the two optionals makes their next use load them afresh. Records held in the threads'
// sessions are not touched.
void clearGameDataCachesForTests() {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    c.itemNames.clear();
    c.groupNames.clear();
    c.categoryNames.clear();
    c.metaGroupNames.clear();
    c.itemMemo.clear();
    c.abyssalTypes.reset();
    c.foldedItemNames.reset();
}

}  // namespace morvast::db

namespace morvast::gamedata::detail {

// Defined here because caches() sits in this file's unnamed namespace and cannot be reached from
// another source file.
bool isAbyssalType(int typeID) {
    auto& c = db::caches();
    {
        std::lock_guard lock(c.mutex);
        if (c.abyssalTypes) return c.abyssalTypes->count(typeID) != 0;
    }
    // Loaded with the lock released; if two threads load at once, the set stored first is kept.
    auto types = db::getAbyssalTypes();
    std::lock_guard lock(c.mutex);
    if (!c.abyssalTypes) c.abyssalTypes = std::move(types);
    return c.abyssalTypes->count(typeID) != 0;
}

}  // namespace morvast::gamedata::detail
