/*
 * Reads game-data rows from the SQLite session into shared records and answers questions about
 * them. A `Kind` describes how one record type is selected, and `forEachRow` runs the query and
 * keeps one record per key in the session's `Maps`, so look-ups by identifier, list queries and
 * joins hand out the same object. Descriptions, relations and attribute lists are fetched on first
 * request through lazy members tied to the record's `lazyMutex_`, and their loaders come back
 * through the same query functions. An effect additionally binds once to a handler definition,
 * either the effect table's line or one built from the game data's modifier list. When the
 * session's `Maps` goes, it makes the records drop their pointers to each other, because shared
 * pointers in a ring would never be freed.
 */
#include "morvast/gamedata.h"

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/handler.h"
#include "morvast/effects/modifierFallback.h"
#include "morvast/gamedataLoader.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>

namespace morvast::gamedata {
namespace detail {
namespace {

auto gamedataLog() {
    // The static local puts off the logger look-up until the first message and does it once.
    static auto logger = altrix::logging::get("morvast.gamedata");
    return logger;
}

using Key = std::int64_t;

// The map stores shared pointers, so a record keeps its address when the map rehashes. Records are
// mutable in here and go out as pointers to const.
template <class R>
using IdentityMap = std::unordered_map<Key, std::shared_ptr<R>>;

// NULL and an empty text both come back as an empty string, which is what `chosen` and
// `deferredText` test before they fall back to English.
std::string text(SQLite::Statement& q, int i) { return q.isColumnNull(i) ? std::string() : q.getColumn(i).getString(); }
// Keeps NULL apart from 0: relation getters such as `Item::group` take an empty optional as "no
// such link" and then run no query.
std::optional<int> optInt(SQLite::Statement& q, int i) {
    return q.isColumnNull(i) ? std::nullopt : std::optional<int>(q.getColumn(i).getInt());
}
std::optional<double> optDouble(SQLite::Statement& q, int i) {
    return q.isColumnNull(i) ? std::nullopt : std::optional<double>(q.getColumn(i).getDouble());
}
// NULL counts as false.
bool flag(SQLite::Statement& q, int i) { return !q.isColumnNull(i) && q.getColumn(i).getInt() != 0; }
// The chosen-language text, English where the language has none.
std::string chosen(SQLite::Statement& q, int langColumn, int englishColumn) {
    std::string value = text(q, langColumn);
    return value.empty() ? text(q, englishColumn) : value;
}

// "table.column" followed by the same column in the chosen language.
std::string withLang(const std::string& column, int lang) {
    // This puts two columns into the list, so everything after it moves by one: in the item list
    // typeName takes positions 1 and 2, and raceID follows at 3. `lang` must be a valid index of
    // the mapping, as it is not checked here.
    return column + ", " + column + config::translation_mapping[static_cast<std::size_t>(lang)].second;
}

}  // namespace

// The language setting is compared with the column suffix, the second half of a mapping entry, and
// not with the code in the first half. A setting that matches no suffix gives index 0.
int langIndex() {
    for (std::size_t i = 0; i < config::translation_mapping.size(); ++i)
        if (config::lang == config::translation_mapping[i].second) return static_cast<int>(i);
    return 0;
}

// One session's records, one per key, and the column lists of the language the session
// started with.
struct Maps {
    // The order of the names in these lists is a contract with the `read...` functions below,
    // which fetch columns by position. The language is taken once, so a later change of the
    // setting leaves this session's names in the language it began with.
    Maps() : lang(langIndex()) {
        // Positions for `readItem`: typeID 0, typeName 1 and 2, raceID 3, and so on up to
        // requiredfor at 15.
        itemColumns = "invtypes.typeID, " + withLang("invtypes.typeName", lang) +
                      ", invtypes.raceID, invtypes.factionID, invtypes.published, invtypes.marketGroupID, "
                      "invtypes.iconID, invtypes.graphicID, invtypes.groupID, invtypes.metaLevel, "
                      "invtypes.metaGroupID, invtypes.variationParentTypeID, invtypes.replacements, "
                      "invtypes.reqskills, invtypes.requiredfor";
        groupColumns = "invgroups.groupID, " + withLang("invgroups.name", lang) +
                       ", invgroups.published, invgroups.categoryID, invgroups.iconID";
        categoryColumns = "invcategories.categoryID, " + withLang("invcategories.name", lang) +
                          ", invcategories.published, invcategories.iconID";
        marketGroupColumns = "invmarketgroups.marketGroupID, " + withLang("invmarketgroups.marketGroupName", lang) +
                             ", invmarketgroups.hasTypes, invmarketgroups.parentGroupID, invmarketgroups.iconID";
        metaGroupColumns = "invmetagroups.metaGroupID, " + withLang("invmetagroups.metaGroupName", lang);
        attributeColumns = "dgmattribs.attributeID, dgmattribs.attributeName, dgmattribs.defaultValue, "
                           "dgmattribs.maxAttributeID, dgmattribs.published";
        // One display name per language, in mapping order, starting at position 5. With six
        // languages they fill 5 to 10 and the four columns added next land on 11 to 14;
        // `readAttributeInfo` and `attributeInfoColumnCount` depend on exactly that, so another
        // language means changing all three places.
        for (const auto& [code, suffix] : config::translation_mapping)
            attributeColumns += std::string(", dgmattribs.displayName") + suffix;
        attributeColumns += ", dgmattribs.highIsGood, dgmattribs.iconID, dgmattribs.attributeCategory, dgmattribs.unitID";
        traitsColumns = "invtraits.typeID, " + withLang("invtraits.traitText", lang);
    }
    // A copy would share the records, and its destructor would cut the links of records that the
    // original still hands out.
    Maps(const Maps&) = delete;
    Maps& operator=(const Maps&) = delete;

    // Records of one session may refer to each other; break those links as the session goes.
    ~Maps() {
        // A group holds its items and an item holds its group, so dropping the maps alone would
        // leave both with a count above zero. A record that somebody still holds survives this
        // with its own columns.
        release(items);
        release(groups);
        release(categories);
        release(marketGroups);
        release(metaGroups);
        release(attributeInfos);
        release(dynamicItems);
    }
    template <class R>
    static void release(const IdentityMap<R>& map) {
        for (const auto& [key, record] : map) static_cast<const Record&>(*record).releaseRelations();
    }

    // Index into `config::translation_mapping`, used for the column lists and again by
    // `readAttributeInfo` to pick the display name.
    int lang;
    std::string itemColumns, groupColumns, categoryColumns, marketGroupColumns, metaGroupColumns, attributeColumns,
        traitsColumns;

    // Each map is keyed by what its kind's `key` function returns: a single identifier (for traits
    // the type's), except for `dynamicItems`, whose key packs two.
    IdentityMap<Item> items;
    IdentityMap<Group> groups;
    IdentityMap<Category> categories;
    IdentityMap<MarketGroup> marketGroups;
    IdentityMap<MetaGroup> metaGroups;
    IdentityMap<AttributeInfo> attributeInfos;
    IdentityMap<Effect> effects;
    IdentityMap<Unit> units;
    IdentityMap<Traits> traits;
    IdentityMap<DynamicItem> dynamicItems;
    IdentityMap<AlphaClone> alphaClones;
    IdentityMap<ImplantSet> implantSets;
};

namespace {

// How one kind of record is read: its columns, table, key and row reader.
template <class R>
struct Kind {
    // A pointer to member, because the kinds are global constants while the lists that depend on
    // the language belong to one session. When it is null `fixedColumns` must be set, as
    // `forEachRow` builds a string from it without a test.
    std::string Maps::*columns = nullptr;  // or fixedColumns
    const char* fixedColumns = nullptr;
    const char* table;
    IdentityMap<R> Maps::*map;
    // Called on a row before `read`, so a row whose record is already loaded costs no second
    // conversion.
    Key (*key)(SQLite::Statement&);
    std::shared_ptr<R> (*read)(SQLite::Statement&, const Maps&);
};

Key firstColumn(SQLite::Statement& q) { return q.getColumn(0).getInt64(); }

// `typeName` stays English and `name` is the text to show. Rules that compare names, such as
// `requiresSkill`, must use `typeName` to work in all languages.
std::shared_ptr<Item> readItem(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Item>();
    r->ID = q.getColumn(0).getInt();
    r->typeName = text(q, 1);
    r->name = chosen(q, 2, 1);
    r->raceID = optInt(q, 3);
    r->factionID = optInt(q, 4);
    r->published = flag(q, 5);
    r->marketGroupID = optInt(q, 6);
    r->iconID = optInt(q, 7);
    r->graphicID = optInt(q, 8);
    r->groupID = optInt(q, 9);
    r->metaLevel = optInt(q, 10);
    r->metaGroupID = optInt(q, 11);
    r->variationParentTypeID = optInt(q, 12);
    r->replacements = text(q, 13);
    r->reqskills = text(q, 14);
    r->requiredfor = text(q, 15);
    return r;
}

// Here the roles differ from those in an item: `name` is the English text that `groupNamed`
// compares and `displayName` the translated one. Categories follow the same pattern.
std::shared_ptr<Group> readGroup(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Group>();
    r->ID = q.getColumn(0).getInt();
    r->name = text(q, 1);
    r->displayName = chosen(q, 2, 1);
    r->published = flag(q, 3);
    r->categoryID = optInt(q, 4);
    r->iconID = optInt(q, 5);
    return r;
}

std::shared_ptr<Category> readCategory(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Category>();
    r->ID = q.getColumn(0).getInt();
    r->name = text(q, 1);
    r->displayName = chosen(q, 2, 1);
    r->published = flag(q, 3);
    r->iconID = optInt(q, 4);
    return r;
}

// The English text at position 1 serves only as the fallback; a market group keeps no separate
// English name.
std::shared_ptr<MarketGroup> readMarketGroup(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<MarketGroup>();
    r->ID = q.getColumn(0).getInt();
    r->name = chosen(q, 2, 1);
    r->hasTypes = flag(q, 3);
    r->parentGroupID = optInt(q, 4);
    r->iconID = optInt(q, 5);
    return r;
}

std::shared_ptr<MetaGroup> readMetaGroup(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<MetaGroup>();
    r->ID = q.getColumn(0).getInt();
    r->metaGroupName = text(q, 1);
    r->name = chosen(q, 2, 1);
    return r;
}

std::shared_ptr<AttributeInfo> readAttributeInfo(SQLite::Statement& q, const Maps& maps) {
    auto r = std::make_shared<AttributeInfo>();
    r->ID = q.getColumn(0).getInt();
    r->name = text(q, 1);
    r->defaultValue = optDouble(q, 2);
    r->maxAttributeID = optInt(q, 3);
    r->published = flag(q, 4);
    // Positions 5 to 10, one for each language. All are kept, so that the name can be shown in
    // another language than the session's.
    for (int i = 0; i < 6; ++i) r->displayNames[static_cast<std::size_t>(i)] = text(q, 5 + i);
    r->displayName = r->displayNames[static_cast<std::size_t>(maps.lang)];
    // Index 0 is also what `langIndex` gives for an unknown language, so both fallbacks end at the
    // same entry.
    if (r->displayName.empty()) r->displayName = r->displayNames[0];
    r->highIsGood = flag(q, 11);
    r->iconID = optInt(q, 12);
    r->attributeCategory = optInt(q, 13);
    r->unitID = optInt(q, 14);
    return r;
}
// Position of the first extra column after an attribute's own fifteen. `Item::attributes` reads
// its value at 15, and `DynamicItem::attributes` reads min at 15 and max at 16.
constexpr int attributeInfoColumnCount = 15;

std::shared_ptr<Effect> readEffect(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Effect>();
    r->ID = q.getColumn(0).getInt();
    r->name = text(q, 1);
    r->published = flag(q, 2);
    r->isAssistance = flag(q, 3);
    r->isOffensive = flag(q, 4);
    r->resistanceID = q.getColumn(5).getInt();  // NULL reads 0
    r->effectCategory = optInt(q, 6);
    r->modifierInfo = text(q, 7);
    return r;
}

std::shared_ptr<Unit> readUnit(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Unit>();
    r->ID = q.getColumn(0).getInt();
    r->name = text(q, 1);
    r->displayName = text(q, 2);
    return r;
}

std::shared_ptr<Traits> readTraits(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<Traits>();
    r->typeID = q.getColumn(0).getInt();
    r->display = chosen(q, 2, 1);
    return r;
}

// One mutaplasmid type can have several rows with different resulting types, so both identifiers
// go into the key: 2 and 3 give 2 * 2^32 + 3 = 8589934595. The mask keeps a negative second number
// from spilling into the upper half. `loadByID` looks for a plain identifier in the map and so
// does not suit this kind.
Key dynamicItemKey(SQLite::Statement& q) {
    return (q.getColumn(0).getInt64() << 32) | (q.getColumn(1).getInt64() & 0xffffffff);
}
std::shared_ptr<DynamicItem> readDynamicItem(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<DynamicItem>();
    r->ID = q.getColumn(0).getInt();
    r->resultingTypeID = q.getColumn(1).getInt();
    return r;
}

// Declared ahead because `alphaCloneKind` below takes its address.
std::shared_ptr<AlphaClone> readAlphaClone(SQLite::Statement& q, const Maps&);

std::shared_ptr<ImplantSet> readImplantSet(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<ImplantSet>();
    r->ID = q.getColumn(0).getInt();
    r->setName = text(q, 1);
    r->gradeName = text(q, 2);
    r->implants = text(q, 3);
    return r;
}

// The initialisers are positional: session column list, fixed column list, table, map, key
// function, row reader. They hold nothing but addresses and literals, so no session has to exist
// when they are set up.
const Kind<Item> itemKind{&Maps::itemColumns, nullptr, "invtypes", &Maps::items, firstColumn, readItem};
const Kind<Group> groupKind{&Maps::groupColumns, nullptr, "invgroups", &Maps::groups, firstColumn, readGroup};
const Kind<Category> categoryKind{&Maps::categoryColumns, nullptr, "invcategories", &Maps::categories, firstColumn,
                                  readCategory};
const Kind<MarketGroup> marketGroupKind{&Maps::marketGroupColumns, nullptr, "invmarketgroups", &Maps::marketGroups,
                                        firstColumn, readMarketGroup};
const Kind<MetaGroup> metaGroupKind{&Maps::metaGroupColumns, nullptr, "invmetagroups", &Maps::metaGroups,
                                    firstColumn, readMetaGroup};
const Kind<AttributeInfo> attributeInfoKind{&Maps::attributeColumns, nullptr, "dgmattribs", &Maps::attributeInfos,
                                            firstColumn, readAttributeInfo};
const Kind<Effect> effectKind{nullptr,
                              "dgmeffects.effectID, dgmeffects.effectName, dgmeffects.published, "
                              "dgmeffects.isAssistance, dgmeffects.isOffensive, dgmeffects.resistanceID, "
                              "dgmeffects.effectCategory, dgmeffects.modifierInfo",
                              "dgmeffects", &Maps::effects, firstColumn, readEffect};
const Kind<Unit> unitKind{nullptr, "dgmunits.unitID, dgmunits.unitName, dgmunits.displayName", "dgmunits",
                          &Maps::units, firstColumn, readUnit};
const Kind<Traits> traitsKind{&Maps::traitsColumns, nullptr, "invtraits", &Maps::traits, firstColumn, readTraits};
const Kind<DynamicItem> dynamicItemKind{nullptr, "mutaplasmids.typeID, mutaplasmids.resultingTypeID",
                                        "mutaplasmids", &Maps::dynamicItems, dynamicItemKey, readDynamicItem};
const Kind<AlphaClone> alphaCloneKind{nullptr, "alphaClones.alphaCloneID, alphaClones.alphaCloneName",
                                      "alphaClones", &Maps::alphaClones, firstColumn, readAlphaClone};
const Kind<ImplantSet> implantSetKind{nullptr,
                                      "implantsets.setID, implantsets.setName, implantsets.gradeName, "
                                      "implantsets.implants",
                                      "implantsets", &Maps::implantSets, firstColumn, readImplantSet};

// The reference belongs to the current session and must not be kept beyond it.
Maps& sessionMaps() { return db::get_gamedata_session().state<Maps>(); }

// Runs SELECT <kind's columns><extraColumns> FROM <table><joins> [WHERE where]<tail> and hands
// each row's record (the session's own one when already loaded) to `each`.
template <class R, class Each>
void forEachRow(const Kind<R>& kind, std::string_view extraColumns, std::string_view joins, const db::Expr& where,
                std::string_view tail, Each&& each) {
    // The SQL is assembled by plain concatenation, so the caller's pieces bring their own
    // separators: `extraColumns` starts with a comma, `joins` and `tail` start with a space. An
    // empty `where` selects the whole table.
    auto& session = db::get_gamedata_session();
    auto& maps = session.state<Maps>();
    std::string sql = "SELECT ";
    sql += kind.columns ? maps.*(kind.columns) : std::string(kind.fixedColumns);
    // Extra columns come after the kind's own, which leaves the positions that `read` uses
    // untouched.
    sql += extraColumns;
    sql += " FROM ";
    sql += kind.table;
    sql += joins;
    if (!where.empty()) sql += " WHERE " + where.sql();
    sql += tail;
    SQLite::Statement q(session.db(), sql);
    // The values of `where` are bound here and are not part of the text; the statement and the
    // binding must come from the same expression so that the placeholders line up.
    db::bind(q, where);
    auto& map = maps.*(kind.map);
    while (q.executeStep()) {
        Key key = kind.key(q);
        auto it = map.find(key);
        // A record loaded earlier wins and the row's own columns are ignored, which is what keeps
        // one object per key. The record is read before it is inserted, so a reader that throws
        // leaves no empty entry behind.
        if (it == map.end()) it = map.emplace(key, kind.read(q, maps)).first;
        // `each` also gets the statement, still standing on this row, so that it can read the
        // extra columns.
        each(std::shared_ptr<const R>(it->second), q);
    }
}

template <class R>
std::vector<std::shared_ptr<const R>> loadWhere(const Kind<R>& kind, std::string_view joins, const db::Expr& where,
                                                std::string_view tail) {
    // The result keeps the order of the query. A join that yields the same key twice puts the same
    // pointer into the list twice.
    std::vector<std::shared_ptr<const R>> out;
    forEachRow(kind, {}, joins, where, tail, [&](std::shared_ptr<const R> r, SQLite::Statement&) {
        out.push_back(std::move(r));
    });
    return out;
}

template <class R>
std::shared_ptr<const R> loadByID(const Kind<R>& kind, db::Column idColumn, int id) {
    // The map is asked first and the database only on a miss. An identifier that does not exist is
    // not remembered, so asking for it again runs the query again. `idColumn` must be the column
    // that the kind's key comes from, or the map look-up and the query would disagree.
    auto& maps = sessionMaps();
    auto& map = maps.*(kind.map);
    if (auto it = map.find(id); it != map.end()) return it->second;
    // The comparison builds a query expression with the identifier as its value; it is not a bool.
    auto found = loadWhere(kind, {}, idColumn == std::int64_t{id}, " LIMIT 1");
    return found.empty() ? nullptr : found.front();
}

// Unlike the other readers this one runs a second statement, while the outer one is still standing
// on the clone's row. SQLite allows that on one connection.
std::shared_ptr<AlphaClone> readAlphaClone(SQLite::Statement& q, const Maps&) {
    auto r = std::make_shared<AlphaClone>();
    r->ID = q.getColumn(0).getInt();
    r->alphaCloneName = text(q, 1);
    SQLite::Statement skills(db::get_gamedata_session().db(),
                             "SELECT alphaCloneID, typeID, level FROM alphaCloneSkills WHERE alphaCloneID = ? "
                             "ORDER BY typeID");
    skills.bind(1, r->ID);
    while (skills.executeStep()) {
        AlphaCloneSkill s;
        s.alphaCloneID = skills.getColumn(0).getInt();
        s.typeID = skills.getColumn(1).getInt();
        s.level = skills.getColumn(2).getInt();
        r->skills.push_back(s);
    }
    // Must follow the loop: `getSkillLevel` looks only in the index, which would otherwise stay
    // empty.
    r->indexSkills();
    return r;
}

}  // namespace

ItemPtr itemByID(int typeID) {
    // The fast path of every look-up by identifier: the session's own record.
    auto& maps = sessionMaps();
    if (auto it = maps.items.find(typeID); it != maps.items.end()) return it->second;
    return loadByID(itemKind, "invtypes.typeID", typeID);
}
std::vector<ItemPtr> itemsWhere(std::string_view joins, const db::Expr& where, std::string_view tail) {
    return loadWhere(itemKind, joins, where, tail);
}
GroupPtr groupByID(int id) { return loadByID(groupKind, "invgroups.groupID", id); }
std::vector<GroupPtr> groupsWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(groupKind, {}, where, tail);
}
CategoryPtr categoryByID(int id) { return loadByID(categoryKind, "invcategories.categoryID", id); }
std::vector<CategoryPtr> categoriesWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(categoryKind, {}, where, tail);
}
MarketGroupPtr marketGroupByID(int id) { return loadByID(marketGroupKind, "invmarketgroups.marketGroupID", id); }
std::vector<MarketGroupPtr> marketGroupsWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(marketGroupKind, {}, where, tail);
}
MetaGroupPtr metaGroupByID(int id) { return loadByID(metaGroupKind, "invmetagroups.metaGroupID", id); }
std::vector<MetaGroupPtr> metaGroupsWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(metaGroupKind, {}, where, tail);
}
AttributeInfoPtr attributeInfoByID(int id) { return loadByID(attributeInfoKind, "dgmattribs.attributeID", id); }
std::vector<AttributeInfoPtr> attributeInfosWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(attributeInfoKind, {}, where, tail);
}
EffectPtr effectByID(int id) { return loadByID(effectKind, "dgmeffects.effectID", id); }
UnitPtr unitByID(int id) { return loadByID(unitKind, "dgmunits.unitID", id); }
TraitsPtr traitsByTypeID(int typeID) { return loadByID(traitsKind, "invtraits.typeID", typeID); }
// There is no look-up by one identifier for these, since a single type identifier may match
// several rows.
std::vector<DynamicItemPtr> dynamicItemsWhere(std::string_view joins, const db::Expr& where, std::string_view tail) {
    return loadWhere(dynamicItemKind, joins, where, tail);
}
std::vector<std::shared_ptr<const AlphaClone>> alphaClonesWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(alphaCloneKind, {}, where, tail);
}
std::vector<std::shared_ptr<const ImplantSet>> implantSetsWhere(const db::Expr& where, std::string_view tail) {
    return loadWhere(implantSetKind, {}, where, tail);
}

}  // namespace detail

using detail::gamedataLog;
namespace {

// `langColumn` counts within the select of `perLanguageSelect`: 0 is English and language i stands
// at i + 1, which is why callers pass `langIndex() + 1`. A missing row gives an empty text.
std::string deferredText(const char* sql, int id, std::size_t langColumn) {
    auto& session = db::get_gamedata_session();
    SQLite::Statement q(session.db(), sql);
    q.bind(1, id);
    if (!q.executeStep()) return {};
    std::string value = detail::text(q, static_cast<int>(langColumn));
    return value.empty() ? detail::text(q, 0) : value;
}

// SELECT <English column>, <column in each language> ... WHERE <key> = ?
std::string perLanguageSelect(const char* column, const char* table, const char* key) {
    // All languages are selected, so the text of the statement does not depend on the setting and
    // callers can keep it in a static; the language is chosen when the row is read.
    std::string sql = std::string("SELECT ") + column;
    for (const auto& [code, suffix] : config::translation_mapping) sql += std::string(", ") + column + suffix;
    return sql + " FROM " + table + " WHERE " + key + " = ?";
}

std::string decimal(double v) {
    char buf[64];
    // Whole numbers print without a fraction or an exponent: 5.0 gives "5", while 2.5 takes the
    // other branch and gives "2.5". The finite test and the 1e15 bound come before the cast
    // because converting an infinite or too large double to an integer is undefined.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string address(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// The skills (or items) of a JSON object of type identifiers to levels, in text order.
std::vector<std::pair<ItemPtr, int>> skillLevels(const std::string& json) {
    std::vector<std::pair<ItemPtr, int>> out;
    if (json.empty()) return out;
    // The ordered variant keeps the members in the order of the text. `Item::race` relies on this
    // to tell two races apart, so a sorting JSON type would change its answers.
    auto parsed = altrix::readJson<nlohmann::ordered_json>(json, false);
    if (!parsed.is_object()) return out;
    for (const auto& [key, level] : parsed.items()) {
        int id = 0;
        try {
            // Throws for a key that does not start with a number or does not fit an int; such an
            // entry is skipped and the rest of the object still counts.
            id = std::stoi(key);
        } catch (const std::exception&) {
            continue;
        }
        if (!level.is_number()) continue;
        // An identifier without an item is dropped, so the list can be shorter than the JSON
        // object.
        if (auto item = detail::itemByID(id)) out.emplace_back(std::move(item), level.get<int>());
    }
    return out;
}

}  // namespace

// --- EffectList ---------------------------------------------------------------------------

EffectPtr EffectList::find(std::string_view name) const {
    // Returns the first match in list order. `Item::effects` sorts by identifier, so of two
    // effects with the same name the one with the lower identifier is found.
    for (const auto& e : effects_)
        if (e->name == name) return e;
    return nullptr;
}

// --- Unit -------------------------------------------------------------------------------

namespace {
std::string sizeName(double v) {
    // The cast drops the fraction for the choice of the case, but the default prints the full
    // value: 0.5 selects 0, which has no case, and gives "0.5".
    switch (static_cast<int>(v)) {
        case 1: return "Small";
        case 2: return "Medium";
        case 3: return "Large";
        case 4: return "X-Large";
        default: return decimal(v);
    }
}
template <class Record>
std::string identifiedText(const Record& record, double v) {
    char buf[32];
    // The identifier goes behind the name in brackets: a name "X" with the value 34 becomes "X
    // (34)".
    std::snprintf(buf, sizeof buf, " (%lld)", static_cast<long long>(v));
    return record + buf;
}
std::string itemText(double v) {
    auto item = detail::itemByID(static_cast<int>(v));
    // An identifier with no item shows as the bare number, so the reader still sees the value.
    return item ? identifiedText(item->name, v) : decimal(v);
}
std::string groupText(double v) {
    auto group = detail::groupByID(static_cast<int>(v));
    return group ? identifiedText(group->displayName, v) : decimal(v);
}
std::string attributeText(double v) {
    // Zero shows as a bare "0" without a database look-up.
    if (v == 0) return "0";
    auto info = detail::attributeInfoByID(static_cast<int>(v));
    if (!info) return decimal(v);
    std::string name = info->name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The character functions are undefined for negative values, hence the unsigned cast. The
        // loop turns "capacitorNeed" with the value 6 into "Capacitorneed (6)".
        auto c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return identifiedText(name, v);
}
}  // namespace

// Turns a stored value into the one to show, chosen by the unit's name. Under "Inverse Absolute
// Percent" 0.75 becomes (1 - 0.75) * 100 = 25, under "Modifier Percent" 1.25 becomes 25, and 1500
// "Milliseconds" become 1.5. The result is a number, a bool or a text depending on the unit; a
// name not listed passes the value through.
DisplayValue Unit::SimplifyValue(double v) const {
    if (name == "Inverse Absolute Percent" || name == "Inversed Modifier Percent") return (1 - v) * 100;
    if (name == "Modifier Percent") return (v - 1) * 100;
    if (name == "Sizeclass") return sizeName(v);
    if (name == "Absolute Percent") return v * 100;
    if (name == "Milliseconds") return v / 1000;
    if (name == "Boolean") return v != 0;
    if (name == "typeID") return itemText(v);
    if (name == "groupID") return groupText(v);
    if (name == "attributeID") return attributeText(v);
    return v;
}

// The way back from a shown value: 25 under "Inverse Absolute Percent" gives 1 - 25 / 100 = 0.75.
// A new conversion in `SimplifyValue` needs its inverse here. Identifier units have none, because
// they show as text.
std::optional<double> Unit::ComplicateValue(const DisplayValue& value) const {
    if (name == "typeID" || name == "groupID" || name == "attributeID") return std::nullopt;
    if (name == "Boolean") {
        // Accepts the text form that `PreformatValue` produces; a text other than "Yes" counts as
        // 0.
        if (auto* s = std::get_if<std::string>(&value)) return *s == "Yes" ? 1.0 : 0.0;
        if (auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
        return std::get<double>(value) != 0 ? 1.0 : 0.0;
    }
    const double* d = std::get_if<double>(&value);
    // A text for any other unit, a size name for example, cannot be turned back and gives none. A
    // bare number for a size passes through unchanged at the end.
    if (!d) return std::nullopt;
    if (name == "Inverse Absolute Percent" || name == "Inversed Modifier Percent") return 1 - *d / 100;
    if (name == "Modifier Percent") return *d / 100 + 1;
    if (name == "Absolute Percent") return *d / 100;
    if (name == "Milliseconds") return *d * 1000;
    return *d;
}

// Returns the value to show and the unit text to put behind it. The second part is empty where the
// first already says everything, as with names and "Yes" or "No".
std::pair<DisplayValue, std::string> Unit::PreformatValue(double v) const {
    if (name == "Modifier Percent") {
        double shown = (v - 1) * 100;
        char buf[64];
        // The sign is always printed, and two decimals only when there is a fraction: 1.25 gives
        // "+25", 1.125 gives "+12.50" and 0.875 gives "-12.50".
        if (shown != std::floor(shown))
            std::snprintf(buf, sizeof buf, "%+.2f", shown);
        else
            std::snprintf(buf, sizeof buf, "%+lld", static_cast<long long>(shown));
        return {std::string(buf), displayName};
    }
    if (name == "Volume") return {v, "m\u00b3"};
    if (name == "Sizeclass") return {sizeName(v), ""};
    if (name == "Boolean") return {std::string(v != 0 ? "Yes" : "No"), ""};
    if (name == "typeID") return {itemText(v), ""};
    if (name == "groupID") return {groupText(v), ""};
    if (name == "attributeID") return {attributeText(v), ""};
    return {SimplifyValue(v), displayName};
}

// --- AttributeInfo ------------------------------------------------------------------------

const std::string& AttributeInfo::description() const {
    // The description is not among the columns read with the record; it is fetched on the first
    // call. A missing row or NULL gives an empty text.
    return description_.get(lazyMutex_, [&] {
        auto& session = db::get_gamedata_session();
        SQLite::Statement q(session.db(), "SELECT description FROM dgmattribs WHERE attributeID = ?");
        q.bind(1, ID);
        return q.executeStep() ? detail::text(q, 0) : std::string();
    });
}

UnitPtr AttributeInfo::unit() const {
    return unit_.get(lazyMutex_, [&]() -> UnitPtr { return unitID ? detail::unitByID(*unitID) : nullptr; });
}

// --- Effect -------------------------------------------------------------------------------

const std::string& Effect::description() const {
    return description_.get(lazyMutex_, [&] {
        auto& session = db::get_gamedata_session();
        SQLite::Statement q(session.db(), "SELECT description FROM dgmeffects WHERE effectID = ?");
        q.bind(1, ID);
        return q.executeStep() ? detail::text(q, 0) : std::string();
    });
}

void Effect::bind() const {
    // The acquire here pairs with the release at the end: a thread that sees true also sees the
    // finished `definition_` and `projected_`, and skips the `call_once`.
    if (boundReady_.load(std::memory_order_acquire)) return;
    // Threads that arrive during the first run wait for it. Standard exceptions are caught inside,
    // so a failed binding counts as done and is not tried again on the next call.
    std::call_once(bound_, [&] {
        std::string definitionName = "Effect" + std::to_string(ID);
        gamedataLog()->debug("Loading {0} ({1})", name, definitionName);
        try {
            // The starting point is the table's own definition, null when it has none. The steps
            // below may replace it with one built from the modifier list.
            definition_ = effects::findEffectHandler(ID);
            // Hundreds of game effects change nothing a fit shows and have no definition:
            // that is expected, so it is only worth a debug record.
            std::string fallBackBecause;
            // Stays null when the table has no suitable line at all. It is set only when the line
            // is the right one but differs from the data, and then goes to
            // `modifierListDefinition` along with the effect.
            const effects::EffectHandlerDef* lineOfItsName = nullptr;
            if (effects::fallsBackToModifierList(definition_, name, !modifierInfo.empty())) {
                // The table does not describe this effect for the game data at hand.
                fallBackBecause =
                    definition_ ? "the table's line is " + definition_->name : std::string("the table has no line");
            } else if (!modifierInfo.empty()) {
                // The line of its name does what the data's own list says, or keeps a rule of
                // the program; elsewhere the data wins.
                if (const effects::EffectLine* line = effects::builtinEffectTable().find(ID)) {
                    // Compared only when the game data brings a modifier list and the table has a
                    // line with this identifier. Three outcomes: fall back to the list, keep the
                    // line although it differs (logged with the reason), or agree and say nothing.
                    const effects::LineCheck check = effects::checkLineAgainstModifierList(*this, *line);
                    if (check.fallsBack()) {
                        fallBackBecause = "the table's line differs: " + check.disagreement;
                        lineOfItsName = definition_;
                    }
                    else if (check.tableHolds)
                        gamedataLog()->debug("{0} ({1}) keeps the table's line ({2}): {3}", name, ID, *check.tableHolds,
                                     check.disagreement);
                }
            }
            if (!fallBackBecause.empty()) {
                gamedataLog()->debug("{0} ({1}) runs the game data's modifier list: {2}", name, ID, fallBackBecause);
                // `fallback_` owns the new definition and `definition_` only points into it, so
                // the two must change together. A null result leaves the effect without a
                // definition, like one that was never registered.
                fallback_ = effects::modifierListDefinition(*this, lineOfItsName);
                definition_ = fallback_.get();
            }
            if (!definition_)
                gamedataLog()->debug("No effect handler definition for {0}: {1} is not registered", name, definitionName);
        } catch (const std::exception& e) {
            // After a failure the effect counts as not implemented and `handler` returns the one
            // that does nothing, so one bad definition does not stop the calculation.
            definition_ = nullptr;
            gamedataLog()->critical("Exception generating handler: {}", e.what());
        }
        // Worked out once from the final definition, so that `isProjected` compares no strings on
        // each call.
        projected_ = false;
        if (definition_)
            for (const auto& word : definition_->type)
                if (word == "projected") projected_ = true;
    });
    // Set after the `call_once`, by the threads that waited as well; repeating the store changes
    // nothing.
    boundReady_.store(true, std::memory_order_release);
}

const effects::EffectHandler& Effect::handler() const {
    // A separate flag from the one in `bind`, because an effect may be bound long before its
    // handler is asked for. The message about generating it appears once, at the first request for
    // the handler.
    if (!handlerReady_.load(std::memory_order_acquire)) {
        bind();
        std::call_once(handlerLogged_, [&] {
            gamedataLog()->debug("Generating effect: {0} ({1}) [runTime: {2}]", name, ID, runTimeName());
        });
        handlerReady_.store(true, std::memory_order_release);
    }
    // A definition may lack a handler of its own. Callers get the one that does nothing in that
    // case too, so they can call the result without a test.
    if (definition_ && definition_->handler) return definition_->handler;
    return effects::doNothingHandler();
}

effects::RunTime Effect::runTime() const {
    bind();
    // Normal applies both without a definition and when the definition leaves the run time open.
    return definition_ && definition_->runTime ? *definition_->runTime : effects::RunTime::Normal;
}

std::string_view Effect::runTimeName() const { return effects::runTimeName(runTime()); }

bool Effect::activeByDefault() const {
    bind();
    // An effect without a definition counts as active by default, whereas `dealsDamage` answers
    // false for it.
    return definition_ ? definition_->activeByDefault : true;
}

bool Effect::dealsDamage() const {
    bind();
    return definition_ ? definition_->dealsDamage : false;
}

const std::vector<std::string>& Effect::type() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::vector<std::string> none;
    bind();
    return definition_ ? definition_->type : none;
}

bool Effect::isType(std::string_view word) const {
    for (const auto& t : type())
        if (t == word) return true;
    return false;
}

bool Effect::isProjected() const {
    bind();
    return projected_;
}

bool Effect::isImplemented() const {
    bind();
    // True also for a definition whose handler is empty; what counts is that there is a
    // definition, not that it does something.
    return definition_ != nullptr;
}

const effects::EffectHandlerDef* Effect::definition() const {
    bind();
    return definition_;
}

// Looks up a setting by its name. None means "not set", "no such key" or "no definition", and the
// caller cannot tell these apart.
std::optional<EffectSetting> Effect::getattr(std::string_view key) const {
    const auto* def = definition();
    if (!def) return std::nullopt;
    auto text = [](const std::optional<std::string>& v) -> std::optional<EffectSetting> {
        if (!v) return std::nullopt;
        return EffectSetting(*v);
    };
    // A false flag reads as not set. For `grouped` and `hasCharges` the result is therefore true
    // or none, while `dealsDamage` and `activeByDefault` below give a real false.
    auto flagSet = [](bool v) -> std::optional<EffectSetting> {
        if (!v) return std::nullopt;
        return EffectSetting(true);
    };
    if (key == "prefix") return text(def->prefix);
    if (key == "displayName") return text(def->displayName);
    if (key == "attr") return text(def->attr);
    if (key == "grouped") return flagSet(def->grouped);
    if (key == "hasCharges") return flagSet(def->hasCharges);
    if (key == "dealsDamage") return EffectSetting(def->dealsDamage);
    if (key == "activeByDefault") return EffectSetting(def->activeByDefault);
    if (key == "runTime") {
        if (!def->runTime) return std::nullopt;
        return EffectSetting(std::string(effects::runTimeName(*def->runTime)));
    }
    return std::nullopt;
}

// --- Category, Group ----------------------------------------------------------------------

const std::vector<GroupPtr>& Category::groups() const {
    // The lists in this and the following relations are sorted by identifier, so their order does
    // not depend on how SQLite walks the table.
    return groups_.get(lazyMutex_, [&] {
        return detail::groupsWhere(db::Column("invgroups.categoryID") == std::int64_t{ID}, " ORDER BY invgroups.groupID");
    });
}
void Category::releaseRelations() const { groups_.reset(); }

CategoryPtr Group::category() const {
    return category_.get(lazyMutex_,
                         [&]() -> CategoryPtr { return categoryID ? detail::categoryByID(*categoryID) : nullptr; });
}
const std::vector<ItemPtr>& Group::items() const {
    return items_.get(lazyMutex_, [&] {
        return detail::itemsWhere({}, db::Column("invtypes.groupID") == std::int64_t{ID}, " ORDER BY invtypes.typeID");
    });
}
// Both directions have to go: the category lists this group, and the items point back at it. A new
// lazy member that holds records with a way back belongs in here as well.
void Group::releaseRelations() const {
    category_.reset();
    items_.reset();
}

// --- MarketGroup, MetaGroup ---------------------------------------------------------------

const std::string& MarketGroup::description() const {
    return description_.get(lazyMutex_, [&] {
        static const std::string sql = perLanguageSelect("marketGroupDescription", "invmarketgroups", "marketGroupID");
        // Takes the language set at the time of the first read, while the market group's name
        // comes from the language its session started with.
        return deferredText(sql.c_str(), ID, static_cast<std::size_t>(detail::langIndex()) + 1);
    });
}
MarketGroupPtr MarketGroup::parent() const {
    return parent_.get(lazyMutex_, [&]() -> MarketGroupPtr {
        // Null for a market group at the top of the tree, which has no parent identifier.
        return parentGroupID ? detail::marketGroupByID(*parentGroupID) : nullptr;
    });
}
const std::vector<MarketGroupPtr>& MarketGroup::children() const {
    return children_.get(lazyMutex_, [&] {
        return detail::marketGroupsWhere(db::Column("invmarketgroups.parentGroupID") == std::int64_t{ID},
                                         " ORDER BY invmarketgroups.marketGroupID");
    });
}
const std::vector<ItemPtr>& MarketGroup::items() const {
    return items_.get(lazyMutex_, [&] {
        return detail::itemsWhere({}, db::Column("invtypes.marketGroupID") == std::int64_t{ID},
                                  " ORDER BY invtypes.typeID");
    });
}
std::string MarketGroup::repr() const {
    // May run a query, because the parent is loaded if nobody has asked for it yet.
    auto p = parent();
    return "MarketGroup(ID=" + std::to_string(ID) + ", name=" + name + ", parent=" + (p ? p->name : "None") +
           ") at " + address(this);
}
void MarketGroup::releaseRelations() const {
    parent_.reset();
    children_.reset();
    items_.reset();
}

const std::vector<ItemPtr>& MetaGroup::items() const {
    return items_.get(lazyMutex_, [&] {
        return detail::itemsWhere({}, db::Column("invtypes.metaGroupID") == std::int64_t{ID},
                                  " ORDER BY invtypes.typeID");
    });
}
void MetaGroup::releaseRelations() const { items_.reset(); }

// --- AlphaClone, DynamicItem, ImplantSet ---------------------------------------------------

void AlphaClone::indexSkills() {
    // Has to run again after a change to `skills`, since the look-ups read only this index. If a
    // skill occurs twice the later entry wins.
    levels_.clear();
    for (const auto& s : skills) levels_[s.typeID] = s.level;
}
std::optional<int> AlphaClone::getSkillLevel(int skillTypeID) const {
    auto it = levels_.find(skillTypeID);
    // None means that the clone does not list the skill at all, which is not the same as a listed
    // level 0.
    return it == levels_.end() ? std::nullopt : std::optional<int>(it->second);
}
std::optional<int> AlphaClone::getSkillLevel(const Item& skill) const { return getSkillLevel(skill.ID); }

ItemPtr DynamicItem::item() const {
    // `ID` is the type identifier of the mutaplasmid itself, so it also finds the mutaplasmid's
    // item.
    return item_.get(lazyMutex_, [&] { return detail::itemByID(ID); });
}
ItemPtr DynamicItem::resultingItem() const {
    return resultingItem_.get(lazyMutex_, [&] { return detail::itemByID(resultingTypeID); });
}
const std::vector<DynamicItemAttribute>& DynamicItem::attributes() const {
    return attributes_.get(lazyMutex_, [&] {
        std::vector<DynamicItemAttribute> out;
        // The join goes through the attribute kind, so the session's shared `AttributeInfo` is
        // reused and only the bounds are read for each row.
        detail::forEachRow(detail::attributeInfoKind, ", mutaplasmidAttributes.min, mutaplasmidAttributes.max",
                           " JOIN mutaplasmidAttributes ON mutaplasmidAttributes.attributeID = dgmattribs.attributeID",
                           db::Column("mutaplasmidAttributes.typeID") == std::int64_t{ID},
                           " ORDER BY dgmattribs.attributeID", [&](AttributeInfoPtr info, SQLite::Statement& q) {
                               DynamicItemAttribute a;
                               a.typeID = ID;
                               // Taken from `info` before the pointer is moved into the entry
                               // below.
                               a.attributeID = info->ID;
                               a.min = q.getColumn(detail::attributeInfoColumnCount).getDouble();
                               a.max = q.getColumn(detail::attributeInfoColumnCount + 1).getDouble();
                               a.info = std::move(info);
                               out.push_back(std::move(a));
                           });
        return out;
    });
}
const std::vector<ItemPtr>& DynamicItem::applicableItems() const {
    return applicableItems_.get(lazyMutex_, [&] {
        // In the join table `typeID` is the mutaplasmid and `applicableTypeID` the item it fits.
        // `Item::mutaplasmids` uses the same table the other way round.
        return detail::itemsWhere(" JOIN mutaplasmidItems ON mutaplasmidItems.applicableTypeID = invtypes.typeID",
                                  db::Column("mutaplasmidItems.typeID") == std::int64_t{ID},
                                  " ORDER BY invtypes.typeID");
    });
}
std::string DynamicItem::shortName() const {
    auto mutaplasmid = item();
    // Without an item the name is empty, no rule below matches it, and the result is empty.
    std::string name = mutaplasmid ? mutaplasmid->customName() : std::string();
    static const char* const grades[] = {"Decayed", "Glorified Decayed", "Gravid",  "Glorified Gravid",
                                         "Unstable", "Glorified Unstable", "Radical", "Glorified Radical"};
    for (const char* grade : grades) {
        // The space makes sure that a whole word matches. It also stops a second match after the
        // name has been cut down to the grade, since the bare grade no longer ends in a space.
        // "Glorified Decayed ..." does not start with "Decayed ", so the order of the list does
        // not matter.
        std::string prefix = std::string(grade) + " ";
        if (name.rfind(prefix, 0) == 0) name = grade;
    }
    static const std::regex droneMutaplasmid(R"(((Glorified )?\S+) (\S+) Drone (\S+) Mutaplasmid)");
    // The groups are the grade with an optional "Glorified", that prefix alone, the drone size,
    // and the word after "Drone". "Glorified Exigent Light Drone Firepower Mutaplasmid" becomes
    // "Glorified Exigent Firepower", and the last step makes it "Gl. Exigent Firepower".
    // `match_continuous` ties the match to the start of the name. The match refers into `name`,
    // which works because the new text is complete before it is assigned.
    std::smatch m;
    if (std::regex_search(name, m, droneMutaplasmid, std::regex_constants::match_continuous))
        name = m[1].str() + " " + m[4].str();
    static const std::string glorified = "Glorified ";
    // The search goes on behind the inserted text, whose length is the 4.
    for (auto pos = name.find(glorified); pos != std::string::npos; pos = name.find(glorified, pos + 4))
        name.replace(pos, glorified.size(), "Gl. ");
    return name;
}
// Items list their mutaplasmids and these list the items they apply to, so both sides have to let
// go. The attribute entries hold no items and stay.
void DynamicItem::releaseRelations() const {
    item_.reset();
    resultingItem_.reset();
    applicableItems_.reset();
}

DynamicItemPtr DynamicItemItem::mutaplasmid() const {
    // Queried on each call and not kept; null when the type is not a mutaplasmid.
    auto found = detail::dynamicItemsWhere({}, db::Column("mutaplasmids.typeID") == std::int64_t{typeID}, " LIMIT 1");
    return found.empty() ? nullptr : found.front();
}

std::string ImplantSet::fullName() const { return gradeName.empty() ? setName : gradeName + " " + setName; }

// --- Item ---------------------------------------------------------------------------------

const std::string& Item::description() const {
    return description_.get(lazyMutex_, [&] {
        static const std::string sql = perLanguageSelect("typeDescription", "invtypes", "typeID");
        return deferredText(sql.c_str(), ID, static_cast<std::size_t>(detail::langIndex()) + 1);
    });
}

GroupPtr Item::group() const {
    return group_.get(lazyMutex_, [&]() -> GroupPtr { return groupID ? detail::groupByID(*groupID) : nullptr; });
}
CategoryPtr Item::category() const {
    // Items carry no category identifier of their own; it follows from the group, so an item
    // without a group has no category either.
    auto g = group();
    return g ? g->category() : nullptr;
}
MarketGroupPtr Item::marketGroup() const {
    return marketGroup_.get(lazyMutex_, [&]() -> MarketGroupPtr {
        return marketGroupID ? detail::marketGroupByID(*marketGroupID) : nullptr;
    });
}
MetaGroupPtr Item::metaGroup() const {
    return metaGroup_.get(lazyMutex_,
                          [&]() -> MetaGroupPtr { return metaGroupID ? detail::metaGroupByID(*metaGroupID) : nullptr; });
}
ItemPtr Item::varParent() const {
    return varParent_.get(lazyMutex_, [&]() -> ItemPtr {
        return variationParentTypeID ? detail::itemByID(*variationParentTypeID) : nullptr;
    });
}
const std::vector<ItemPtr>& Item::varChildren() const {
    return varChildren_.get(lazyMutex_, [&] {
        // The reverse of `varParent`: the items that name this one as their parent. The parent
        // itself is not in the list unless its own row names it.
        return detail::itemsWhere({}, db::Column("invtypes.variationParentTypeID") == std::int64_t{ID},
                                  " ORDER BY invtypes.typeID");
    });
}

const AttributeMap& Item::attributes() const {
    return attributes_.get(lazyMutex_, [&] {
        AttributeMap out;
        // No sorting is needed, as the rows go into a map keyed by attribute name.
        detail::forEachRow(detail::attributeInfoKind, ", dgmtypeattribs.value",
                           " JOIN dgmtypeattribs ON dgmtypeattribs.attributeID = dgmattribs.attributeID",
                           db::Column("dgmtypeattribs.typeID") == std::int64_t{ID}, {},
                           [&](AttributeInfoPtr info, SQLite::Statement& q) {
                               auto a = std::make_shared<Attribute>();
                               a->typeID = ID;
                               a->value = q.getColumn(detail::attributeInfoColumnCount).getDouble();
                               // Copied before `info` is moved away in the next statement.
                               std::string key = info->name;
                               a->info = std::move(info);
                               // If two attributes share a name, the row read last stays.
                               out.insert_or_assign(std::move(key), std::move(a));
                           });
        return out;
    });
}

const EffectList& Item::effects() const {
    return effects_.get(lazyMutex_, [&] {
        return EffectList(detail::loadWhere(detail::effectKind,
                                            " JOIN dgmtypeeffects ON dgmtypeeffects.effectID = dgmeffects.effectID",
                                            db::Column("dgmtypeeffects.typeID") == std::int64_t{ID},
                                            " ORDER BY dgmeffects.effectID"));
    });
}

TraitsPtr Item::traits() const {
    return traits_.get(lazyMutex_, [&] { return detail::traitsByTypeID(ID); });
}

const std::vector<DynamicItemPtr>& Item::mutaplasmids() const {
    return mutaplasmids_.get(lazyMutex_, [&] {
        return detail::dynamicItemsWhere(" JOIN mutaplasmidItems ON mutaplasmidItems.typeID = mutaplasmids.typeID",
                                         db::Column("mutaplasmidItems.applicableTypeID") == std::int64_t{ID},
                                         " ORDER BY mutaplasmids.typeID, mutaplasmids.resultingTypeID");
    });
}

std::optional<double> Item::getAttribute(std::string_view attributeName) const {
    const auto& attrs = attributes();
    auto it = attrs.find(attributeName);
    // None tells an attribute that the item lacks from one stored with the value 0. The overload
    // with a fallback keeps this difference: a stored 0 is returned as 0.
    if (it == attrs.end()) return std::nullopt;
    return it->second->value;
}

double Item::getAttribute(std::string_view attributeName, double fallback) const {
    return getAttribute(attributeName).value_or(fallback);
}

std::string Item::getShortName(std::size_t charLimit) const {
    std::string_view stripped = altrix::trimmed(name);
    // The length is counted in characters and not in bytes, so that names in other scripts are not
    // cut too early. A single word is returned whole even above the limit, because one initial
    // would say nothing.
    if (altrix::utf8Length(name) <= charLimit || stripped.find(' ') == std::string_view::npos) return name;
    std::string out;
    std::size_t start = 0;
    // Takes the first character of each word: "Large Shield Extender II" with a limit of 10
    // becomes "LSEI". The last word sets `start` to size + 1, which ends the loop.
    while (start <= stripped.size()) {
        std::size_t end = stripped.find(' ', start);
        if (end == std::string_view::npos) end = stripped.size();
        std::string_view word = stripped.substr(start, end - start);
        // Two spaces in a row produce an empty word, which must be skipped before `front` is
        // called.
        if (!word.empty()) {
            auto first = static_cast<unsigned char>(word.front());
            if (first < 0x80) {
                out.push_back(static_cast<char>(std::toupper(first)));
            } else {  // keep the whole first character of non-ASCII text
                // UTF-8 continuation bytes have the top bits 10, so the count runs to the start of
                // the next character; cutting at one byte would leave invalid text. Such
                // characters are not changed to upper case.
                std::size_t len = 1;
                while (len < word.size() && (static_cast<unsigned char>(word[len]) & 0xC0) == 0x80) ++len;
                out.append(word.substr(0, len));
            }
        }
        start = end + 1;
    }
    return out;
}

std::string Item::customName() const {
    std::string out = name;
    static const std::string from = "Caustic", to = "Tachyon";
    // Continues behind each replacement until no occurrence is left. `name` itself stays as it
    // was, and `DynamicItem::shortName` starts from this result.
    for (auto pos = out.find(from); pos != std::string::npos; pos = out.find(from, pos + to.size()))
        out.replace(pos, from.size(), to);
    return out;
}

bool Item::isType(std::string_view typeWord) const {
    for (const auto& e : effects())
        if (e->isType(typeWord)) return true;
    return false;
}

const std::vector<std::pair<ItemPtr, int>>& Item::requiredSkills() const {
    // Parsed from the JSON text in the item's row on the first call. The result holds item
    // pointers, which is why `releaseRelations` clears it.
    return requiredSkills_.get(lazyMutex_, [&] { return skillLevels(reqskills); });
}
const std::vector<std::pair<ItemPtr, int>>& Item::requiredFor() const {
    return requiredFor_.get(lazyMutex_, [&] { return skillLevels(requiredfor); });
}

namespace {
template <class Match>
bool anyRequired(const std::vector<std::pair<ItemPtr, int>>& skills, std::optional<int> level, Match&& match) {
    // Without a level the skill alone decides. A given level must be equal and not merely reached:
    // a skill required at 4 does not match a question for 3.
    for (const auto& [skill, required] : skills)
        if (match(*skill) && (!level || *level == required)) return true;
    return false;
}
}  // namespace

bool Item::requiresSkill(std::string_view englishSkillName, std::optional<int> level) const {
    // Compares the English name, so the answer does not change with the language of the session.
    return anyRequired(requiredSkills(), level, [&](const Item& s) { return s.typeName == englishSkillName; });
}
bool Item::requiresSkill(int skillTypeID, std::optional<int> level) const {
    return anyRequired(requiredSkills(), level, [&](const Item& s) { return s.ID == skillTypeID; });
}
bool Item::requiresSkill(const Item& skill, std::optional<int> level) const {
    // Uses record equality, that is the same class and the same identifier, so a detached copy of
    // the skill matches too.
    return anyRequired(requiredSkills(), level, [&](const Item& s) { return s == skill; });
}

namespace {
const std::unordered_map<int, std::string>& factionRaces() {
    static const std::unordered_map<int, std::string> map{
        {500001, "caldari"},  {500002, "minmatar"}, {500003, "amarr"},      {500004, "gallente"},
        {500005, "jove"},     {500010, "guristas"}, {500011, "angel"},      {500012, "blood"},
        {500014, "ore"},      {500016, "sisters"},  {500018, "mordu"},      {500019, "sansha"},
        {500020, "serpentis"}, {500026, "triglavian"}, {500027, "upwell"}, {500029, "deathless"}};
    return map;
}
const std::unordered_map<int, std::string>& raceNames() {
    // The keys serve as race identifiers and also as sums of the races of required skills: skills
    // of the races 1 and 4 add up to 5, which gives "sansha".
    static const std::unordered_map<int, std::string> map{
        {1, "caldari"}, {2, "minmatar"},   {4, "amarr"},   {5, "sansha"},   {6, "blood"},
        {8, "gallente"}, {9, "guristas"},  {10, "angelserp"}, {12, "sisters"}, {15, "concord"},
        {16, "jove"},   {32, "sansha"},    {128, "ore"},   {135, "triglavian"}, {168, "upwell"}};
    return map;
}
}  // namespace

const std::optional<std::string>& Item::race() const {
    // The first rule that gives an answer wins: structure, faction, required skills, the item's
    // own race. The loader calls `category` and `requiredSkills`, lazy members on the same
    // `lazyMutex_`, so the lazy `get` has to allow such nesting.
    return race_.get(lazyMutex_, [&]() -> std::optional<std::string> {
        if (categoryNamed("Structure")) return "upwell";
        if (factionID) {
            // A faction without an entry does not end the search; the rules below still get their
            // turn.
            auto it = factionRaces().find(*factionID);
            if (it != factionRaces().end()) return it->second;
        }
        std::vector<int> skillRaces;
        for (const auto& [skill, level] : requiredSkills())
            if (skill->raceID && *skill->raceID != 0) skillRaces.push_back(*skill->raceID);
        // Without any skill that has a race the sum stays 0, which is not in the map, and the
        // item's own race decides.
        int sum = 0;
        for (int r : skillRaces) sum += r;
        if (auto it = raceNames().find(sum); it != raceNames().end()) {
            // 10 stands for two races, told apart by the order in which the skills are listed: 2
            // before 8 gives "angel", 8 before 2 gives "serpentis". This needs `requiredSkills` to
            // keep the order of the text.
            if (sum == 10) return skillRaces == std::vector<int>{2, 8} ? "angel" : "serpentis";
            return it->second;
        }
        if (raceID)
            if (auto it = raceNames().find(*raceID); it != raceNames().end()) return it->second;
        return std::nullopt;
    });
}

bool Item::assistive() const {
    // Reads a flag from the effect's row, so unlike `isType` this binds no effect to its
    // definition.
    return assistive_.get(lazyMutex_, [&] {
        for (const auto& e : effects())
            if (e->isAssistance) return true;
        return false;
    });
}
bool Item::offensive() const {
    return offensive_.get(lazyMutex_, [&] {
        for (const auto& e : effects())
            if (e->isOffensive) return true;
        return false;
    });
}
bool Item::isAbyssal() const { return detail::isAbyssalType(ID); }

bool Item::categoryNamed(std::string_view n) const {
    // The category's `name` is the English text, so these checks work in every language. An item
    // without a category matches none of them.
    auto c = category();
    return c && c->name == n;
}
bool Item::groupNamed(std::string_view n) const {
    auto g = group();
    return g && g->name == n;
}

bool Item::isModule() const { return categoryNamed("Module") || categoryNamed("Structure Module"); }
bool Item::isSubsystem() const { return categoryNamed("Subsystem"); }
bool Item::isCharge() const { return categoryNamed("Charge"); }
bool Item::isCommodity() const { return categoryNamed("Commodity"); }
bool Item::isDrone() const { return categoryNamed("Drone"); }
bool Item::isFighter() const { return categoryNamed("Fighter"); }
// Boosters share the category "Implant" and differ by their group, so an item of that category is
// exactly one of the two.
bool Item::isImplant() const { return categoryNamed("Implant") && !groupNamed("Booster"); }
bool Item::isBooster() const { return groupNamed("Booster") && categoryNamed("Implant"); }
bool Item::isStandup() const {
    if (categoryNamed("Structure Module")) return true;
    if (!isFighter()) return false;
    const auto& attrs = attributes();
    // For fighters the presence of one of these attributes decides; its value is not looked at.
    for (const char* a : {"fighterSquadronIsStandupHeavy", "fighterSquadronIsStandupLight",
                          "fighterSquadronIsStandupSupport"})
        if (attrs.find(std::string_view(a)) != attrs.end()) return true;
    return false;
}

std::string Item::repr() const {
    return "Item(ID=" + std::to_string(ID) + ", name=" + typeName + ", display=" + name + ") at " + address(this);
}

// Makes a copy with its own attribute map that shares the remaining relations with the original. A
// new lazy member of `Item` must be added to the calls below, or the copy would try to load it
// later. `attributes` is left out because it is replaced anyway.
std::shared_ptr<Item> Item::detachedWithAttributes(AttributeMap attributes) const {
    // Everything the copy may be asked for is loaded first, so it never needs a session.
    description();
    group();
    category();
    marketGroup();
    metaGroup();
    varParent();
    varChildren();
    effects();
    traits();
    mutaplasmids();
    requiredSkills();
    requiredFor();
    race();
    assistive();
    offensive();
    std::shared_ptr<Item> copy;
    {
        // Held during the copy so that no other thread fills a lazy member while it is being read.
        std::lock_guard lock(lazyMutex_);
        copy = std::make_shared<Item>(*this);
    }
    // The original may already have loaded its attributes, and the copy took them along; they are
    // cleared before the given map is put in.
    copy->attributes_.reset();
    copy->attributes_.set(std::move(attributes));
    return copy;
}

// Links can form rings through skills as well: a skill's `requiredFor_` holds the item whose
// `requiredSkills_` holds the skill. Copies from `detachedWithAttributes` are not in the session's
// maps, so this is not called for them when the session ends and they keep their links.
void Item::releaseRelations() const {
    group_.reset();
    marketGroup_.reset();
    metaGroup_.reset();
    varParent_.reset();
    varChildren_.reset();
    mutaplasmids_.reset();
    requiredSkills_.reset();
    requiredFor_.reset();
}

}  // namespace morvast::gamedata
