/*
 * Answers what the game data holds, as the program wants it shown: items, groups, the market tree,
 * variations and the recently used list. Building the single Market fills tables that force an
 * item's group, meta group, market group or visibility, and the look-ups ask these tables before
 * the game data's own values. The list methods rest on those look-ups: they gather candidates,
 * drop duplicates with UniqueList and filter by visibility. The tables are filled in an order that
 * matters, since reverse tables and added items are derived from the ones before them. The
 * recently used list lives in the settings, and attribute overrides in the saved database.
 */
#include "service/market.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/conversions/conversions.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <ostream>
#include <unordered_set>

namespace altrix::service {
namespace gd = morvast::gamedata;
namespace db = morvast::db;

namespace {

auto marketLog() {
    static auto logger = logging::get("service.market");
    return logger;
}

// Guards `instance` and `debugMode`. The Market is built while it is held and the mutex is not
// recursive, so nothing reached from the constructor may call getInstance on the same thread.
std::mutex instanceMutex;
std::unique_ptr<Market> instance;
// Read in buildTables alone, so it has to be set before the first getInstance; a change made later
// does not touch a Market already built.
bool debugMode = false;

// Names both the settings area and the one key in it that holds the list.
constexpr const char* kRecentlyUsedArea = "altrixMarketRecentlyUsedModules";

// The special ships the game data scatters over many groups, shown together.
constexpr const char* kLimitedIssueShips[] = {
    "Opux Luxury Yacht", "Silver Magnate", "Gold Magnate", "Armageddon Imperial Issue",
    "Apocalypse Imperial Issue", "Guardian-Vexor", "Megathron Federate Issue", "Raven State Issue",
    "Tempest Tribal Issue", "Apotheosis", "Zephyr", "Primae", "Council Diplomatic Shuttle", "Freki", "Mimir", "Utu",
    "Adrestia", "Echelon", "Malice", "Vangel", "Cambion", "Etana", "Chremoas", "Moracha",
    "Stratios Emergency Responder", "Miasmos Quafe Ultra Edition", "InterBus Shuttle", "Leopard", "Whiptail",
    "Chameleon", "Victorieux Luxury Yacht", "Imp", "Fiend", "Caedes", "Rabisu", "Victor", "Virtuoso", "Hydra",
    "Tiamat", "Raiju", "Laelaps", "Boobook", "Geri", "Bestla", "Metamorphosis", "Shapash", "Cybele", "Sidewinder",
    "Cobra", "Python", "Skua", "Anhinga",
};

// Hidden by name, even where the game data marks the item as published.
constexpr const char* kForcedUnpublished[] = {
    "Data Subverter I", "QA Cross Protocol Analyzer", "QA Damage Module", "QA ECCM", "QA Immunity Module",
    "QA Multiship Module - 10 Players", "QA Multiship Module - 20 Players", "QA Multiship Module - 40 Players",
    "QA Multiship Module - 5 Players", "QA Remote Armor Repair System - 5 Players",
    "QA Shield Transporter - 5 Players", "Goru's Shuttle", "Guristas Shuttle", "Mobile Decoy Unit",
    "Tournament Micro Jump Unit",
};

// Markers that tell the grades and variants of one implant apart.
const std::vector<std::string>& implantMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> m{"Low-Grade ",  "Low-grade ",  "Mid-Grade ",  "Mid-grade ",
                                   "High-Grade ", "High-grade ", "Limited ",    " - Advanced",
                                   " - Basic",    " - Elite",    " - Improved", " - Standard"};
        // Appends "-600" to "-649", "-700" to "-749" and so on up to "-1000" to "-1049": 250
        // number markers after the 12 worded ones. The leading "0" keeps two digits, so that n = 5
        // gives "-605" and not "-65".
        for (const char* prefix : {"-6", "-7", "-8", "-9", "-10"})
            for (int n = 0; n < 50; ++n) m.push_back(prefix + std::string(n < 10 ? "0" : "") + std::to_string(n));
        return m;
    }();
    return markers;
}

// `what` must not be empty, since an empty text is found at every position and the loop would not
// end. The search goes on from the place of the cut: "Low-grade Snake Alpha" without "Low-grade "
// is "Snake Alpha".
std::string removeAll(std::string text, const std::string& what) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
    return text;
}

// Adds records to a list once each (records compare by kind and identifier).
template <class Ptr>
class UniqueList {
public:
    // Null records are skipped, and a repeated identifier keeps its first place in the list.
    // Identifiers are compared without the kind, so one list must hold records of one kind.
    void add(const Ptr& record) {
        if (record && seen_.insert(record->ID).second) list_.push_back(record);
    }
    void addAll(const std::vector<Ptr>& records) {
        for (const auto& r : records) add(r);
    }
    // Empties the list by moving it out while `seen_` stays filled, so take() is the last call on
    // a list.
    std::vector<Ptr> take() { return std::move(list_); }

private:
    std::vector<Ptr> list_;
    std::unordered_set<int> seen_;
};

// Compares identifiers, not pointers, as the same group may be present as two objects; a missing
// group equals nothing, not even another missing one.
bool sameRecord(const std::shared_ptr<const gd::Group>& a, const std::shared_ptr<const gd::Group>& b) {
    return a && b && a->ID == b->ID;
}

// An attribute override row, removed when its item has left the game data.
class OverrideRow final : public db::SavedRecord {
public:
    OverrideRow(int itemID, int attrID) : itemID_(itemID), attrID_(attrID) {}
    // Nothing to write: the object is made just to delete a row that is already there.
    void flushTo(SQLite::Database&) override {}
    void deleteFrom(SQLite::Database& database) override {
        SQLite::Statement remove(database, "DELETE FROM overrides WHERE itemID = ? AND attrID = ?");
        remove.bind(1, itemID_);
        remove.bind(2, attrID_);
        remove.exec();
    }

private:
    int itemID_;
    int attrID_;
};

// Runs `fn` and logs `argument` when it throws, then passes the same exception on. A null result
// is no failure here and is returned without a log line.
template <class Fn>
auto logged(const std::string& argument, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception&) {
        marketLog()->error("Could not get item: {0}", argument);
        throw;
    }
}

}  // namespace

Market& Market::getInstance() {
    std::lock_guard lock(instanceMutex);
    if (!instance) instance.reset(new Market());
    return *instance;
}

void Market::setDebugMode(bool debug) {
    std::lock_guard lock(instanceMutex);
    debugMode = debug;
}

// Destroys the Market, so a reference taken from getInstance earlier must not be used afterwards;
// the next getInstance builds the tables again, without debug mode.
void Market::resetForTests() {
    std::lock_guard lock(instanceMutex);
    instance.reset();
    debugMode = false;
}

Market::Market() {
    recentlyUsed_ = SettingsProvider::getInstance().getSettings(
        kRecentlyUsedArea, nlohmann::json{{kRecentlyUsedArea, nlohmann::json::array()}});
    // The tables are complete before the workers are started.
    buildTables();
    startWorkers();
}

// Later steps use earlier ones: the custom group must exist before ships are forced into it, and
// each reverse table is made from its finished forward table.
void Market::buildTables() {
    // The custom group gathering special ships, in the category "Ship".
    auto limited = std::make_shared<gd::Group>();
    limited->ID = LIMITED_ISSUE_GROUP_ID;
    limited->name = "Limited Issue Ships";
    limited->displayName = "Limited Issue Ships";
    limited->published = true;
    if (auto ship = db::getCategory(std::string_view("Ship"))) limited->categoryID = ship->ID;
    customGroups.push_back(limited);

    // Capsule is shown among the shuttles. This entry and the ships below must be in the table
    // before the next loop, which turns it into lists of added items.
    if (auto shuttle = db::getGroup(std::string_view("Shuttle"))) ITEMS_FORCEGROUP["Capsule"] = shuttle;
    for (const char* name : kLimitedIssueShips) ITEMS_FORCEGROUP[name] = limited;
    // getItem does not consult the forced groups, so it can be used while they are still being
    // filled. A name the game data lacks is skipped. The lists are keyed by the new group's
    // identifier, ready for getItemsByGroup.
    for (const auto& [itemName, group] : ITEMS_FORCEGROUP)
        if (auto item = getItem(std::string_view(itemName))) addedItems_[group->ID].push_back(item);

    for (const char* name : kForcedUnpublished) ITEMS_FORCEPUBLISHED[name] = false;
    // Comes after the hidden names, so that in debug mode a ship modifier is shown even if it were
    // listed there.
    if (debugMode)
        if (auto modifiers = db::getGroup(std::string_view("Ship Modifiers")))
            for (const auto& item : modifiers->items()) ITEMS_FORCEPUBLISHED[item->typeName] = true;

    GROUPS_FORCEPUBLISHED["Prototype Exploration Ship"] = false;

    // Item name to the name of its meta group and the name of its parent item.
    ITEMS_FORCEDMETAGROUP = {
        {"'Habitat' Miner I", {"Storyline", "Miner I"}},
        {"'Wild' Miner I", {"Storyline", "Miner I"}},
        {"Khanid Navy Torpedo Launcher", {"Faction", "Torpedo Launcher I"}},
        {"Dread Guristas Standup Variable Spectrum ECM", {"Structure Faction", "Standup Variable Spectrum ECM I"}},
        {"Dark Blood Standup Heavy Energy Neutralizer", {"Structure Faction", "Standup Heavy Energy Neutralizer I"}},
    };
    // Turned round by parent, for getVariationsByItems: "Miner I" leads to both "'Habitat' Miner
    // I" and "'Wild' Miner I".
    for (const auto& [itemName, row] : ITEMS_FORCEDMETAGROUP) ITEMS_FORCEDMETAGROUP_R[row.second].insert(itemName);

    ITEMS_FORCEDMARKETGROUP = {
        {"Advanced Cerebral Accelerator", 2487},
        {"Civilian Hobgoblin", 837},
        {"Civilian Light Missile Launcher", 640},
        {"Civilian Scourge Light Missile", 920},
        {"Civilian Small Remote Armor Repairer", 1059},
        {"Civilian Small Remote Shield Booster", 603},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX10", 1493},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX100", 1493},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX1000", 1493},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX11", 1493},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX110", 1493},
        {"Hardwiring - Zainou 'Sharpshooter' ZMX1100", 1493},
        {"Prototype Cerebral Accelerator", 2487},
        {"Prototype Iris Probe Launcher", 712},
        {"Standard Cerebral Accelerator", 2487},
    };
    // Turned round by market group, for the lists of a group's items: 2487 leads to the Advanced,
    // Prototype and Standard Cerebral Accelerator.
    for (const auto& [itemName, groupID] : ITEMS_FORCEDMARKETGROUP) ITEMS_FORCEDMARKETGROUP_R[groupID].insert(itemName);

    // The fixed answers of marketGroupValidityCheck: true shows the group without looking at its
    // contents, false hides it.
    FORCEDMARKETGROUP = {{685, false}, {681, false}, {1639, false}, {2527, true}};

    // The position in this list is the tab number used for sorting, and entry 0 is the one that
    // takes in the leftovers below, so "normal" has to stay first.
    META_MAP = {{"normal", {0}}, {"faction", {4, 3, 52}}, {"complex", {6}}, {"officer", {5}}};
    // Collects the meta groups named by the entries after "normal" (3, 4, 5, 6 and 52); each other
    // meta group in the game data then joins "normal", so none is left without a tab.
    std::set<int> taken;
    for (std::size_t i = 1; i < META_MAP.size(); ++i) taken.insert(META_MAP[i].second.begin(), META_MAP[i].second.end());
    for (const auto& meta : db::getMetaGroups())
        if (!taken.contains(meta->ID)) META_MAP[0].second.insert(meta->ID);
    for (std::size_t i = 0; i < META_MAP.size(); ++i)
        for (int id : META_MAP[i].second) {
            // For meta group 52 this gives the name "faction" and the tab number 1.
            META_MAP_REVERSE[id] = META_MAP[i].first;
            META_MAP_REVERSE_GROUPED[id] = static_cast<int>(i);
        }

    // Worked out once from the root groups. An item whose market group is not in this set is
    // treated as having no market group.
    SHOWN_MARKET_GROUPS = db::getMarketTreeNodeIds(ROOT_MARKET_GROUPS);
}

// --- look-ups by identity ------------------------------------------------------------------

Market::ItemPtr Market::getItem(int typeID) const {
    return logged(std::to_string(typeID), [&] { return db::getItem(typeID); });
}

// The fraction is cut off, so 587.9 asks for item 587. NaN and infinity are refused first, because
// converting them to int is undefined.
Market::ItemPtr Market::getItem(double typeID) const {
    if (!std::isfinite(typeID)) {
        marketLog()->error("Could not get item: {0}", typeID);
        throw MarketTypeError("Need Item object, integer, float or string as argument");
    }
    return getItem(static_cast<int>(typeID));
}

Market::ItemPtr Market::getItem(std::string_view name) const {
    return logged(std::string(name), [&] {
        // A name a published item carries today is that item's, whatever a rename table says of
        // it: an old name the game gave to another item, a special-edition hull the game keeps.
        auto item = db::getItem(name);
        // Returning here keeps the rename table from redirecting a name that a published item
        // bears.
        if (item && item->published) return item;
        const auto current = conversions::convert(name);
        // A name without a rename gives what was found first, which may be an unpublished item or
        // null; a renamed one is looked up once more under its new name.
        return current == name ? item : db::getItem(current);
    });
}

Market::ItemPtr Market::getItemFromValue(const nlohmann::json& value) const {
    // Tested before is_number, which is true for integers as well and would send them through
    // double.
    if (value.is_number_integer()) return getItem(value.get<int>());
    if (value.is_number()) return getItem(value.get<double>());
    if (value.is_string()) return getItem(std::string_view(value.get_ref<const std::string&>()));
    marketLog()->error("Could not get item: {0}", value.dump());
    throw MarketTypeError("Need Item object, integer, float or string as argument");
}

std::vector<Market::ItemPtr> Market::getItems(const std::vector<int>& typeIDs) const { return db::getItems(typeIDs); }

Market::GroupPtr Market::getGroup(int groupID) const {
    // The custom groups are made in memory and are not rows of the game data, so they are looked
    // through before the database is asked.
    for (const auto& group : customGroups)
        if (group->ID == groupID) return group;
    return db::getGroup(groupID);
}
Market::GroupPtr Market::getGroup(double groupID) const {
    if (!std::isfinite(groupID)) throw MarketTypeError("Need Group object, integer, float or string as argument");
    return getGroup(static_cast<int>(groupID));
}
Market::GroupPtr Market::getGroup(std::string_view englishName) const {
    for (const auto& group : customGroups)
        if (group->name == englishName) return group;
    return db::getGroup(englishName);
}

Market::CategoryPtr Market::getCategory(int categoryID) const { return db::getCategory(categoryID); }
Market::CategoryPtr Market::getCategory(double categoryID) const {
    if (!std::isfinite(categoryID))
        throw MarketTypeError("Need Category object, integer, float or string as argument");
    return getCategory(static_cast<int>(categoryID));
}
Market::CategoryPtr Market::getCategory(std::string_view englishName) const { return db::getCategory(englishName); }

Market::MetaGroupPtr Market::getMetaGroup(int metaGroupID) const { return db::getMetaGroup(metaGroupID); }
Market::MetaGroupPtr Market::getMetaGroup(double metaGroupID) const {
    if (!std::isfinite(metaGroupID))
        throw MarketTypeError("Need MetaGroup object, integer, float or string as argument");
    return getMetaGroup(static_cast<int>(metaGroupID));
}
Market::MetaGroupPtr Market::getMetaGroup(std::string_view englishName) const { return db::getMetaGroup(englishName); }

Market::MarketGroupPtr Market::getMarketGroup(int marketGroupID) const { return db::getMarketGroup(marketGroupID); }
Market::MarketGroupPtr Market::getMarketGroup(double marketGroupID) const {
    if (!std::isfinite(marketGroupID)) throw MarketTypeError("Need MarketGroup object, integer or float as argument");
    return getMarketGroup(static_cast<int>(marketGroupID));
}

// --- look-ups by item ----------------------------------------------------------------------

Market::GroupPtr Market::getGroupByItem(const ItemPtr& item) const {
    // A forced group wins over the item's own. This table is keyed by typeName, whereas the meta
    // group and market group tables are keyed by name.
    if (auto it = ITEMS_FORCEGROUP.find(item->typeName); it != ITEMS_FORCEGROUP.end()) return it->second;
    return item->group();
}

Market::CategoryPtr Market::getCategoryByItem(const ItemPtr& item) const {
    // Goes through the forced group, so a ship moved into the custom group gets that group's
    // category.
    auto group = getGroupByItem(item);
    return group ? group->category() : nullptr;
}

Market::MetaGroupPtr Market::getMetaGroupByItem(const ItemPtr& item) const {
    if (auto it = ITEMS_FORCEDMETAGROUP.find(item->name); it != ITEMS_FORCEDMETAGROUP.end())
        return db::getMetaGroup(std::string_view(it->second.first));
    return item->metaGroup();
}

// `fallback` stands in for an item without a meta group, so callers can filter and sort without a
// null check.
int Market::getMetaGroupIdByItem(const ItemPtr& item, int fallback) const {
    auto meta = getMetaGroupByItem(item);
    return meta ? meta->ID : fallback;
}

Market::ItemPtr Market::getParentItemByItem(const ItemPtr& item, bool selfparent) const {
    ItemPtr parent;
    if (auto it = ITEMS_FORCEDMETAGROUP.find(item->name); it != ITEMS_FORCEDMETAGROUP.end())
        parent = getItem(std::string_view(it->second.second));
    // Reached also when the forced parent's name finds no item. With `selfparent` the item itself
    // is the last resort; without it, null marks an item that is not a variation of another.
    if (!parent) parent = item->varParent();
    if (!parent && selfparent) parent = item;
    return parent;
}

Market::MarketGroupPtr Market::getMarketGroupByItem(const ItemPtr& item, bool parentcheck) const {
    // A forced market group is final: if it is not among those shown, the answer is null and
    // neither the item's own group nor the parent's is tried.
    if (auto it = ITEMS_FORCEDMARKETGROUP.find(item->name); it != ITEMS_FORCEDMARKETGROUP.end())
        return SHOWN_MARKET_GROUPS.contains(it->second) ? getMarketGroup(it->second) : nullptr;
    // An own group that is not shown also ends the search. The parent is asked only for an item
    // with no market group, where an identifier of 0 counts as none.
    if (item->marketGroupID && *item->marketGroupID != 0)
        return SHOWN_MARKET_GROUPS.contains(*item->marketGroupID) ? item->marketGroup() : nullptr;
    if (parentcheck) {
        auto parent = getParentItemByItem(item, false);
        if (parent && parent->marketGroupID && SHOWN_MARKET_GROUPS.contains(*parent->marketGroupID))
            return parent->marketGroup();
    }
    return nullptr;
}

bool Market::getPublicityByItem(const ItemPtr& item) const {
    if (auto it = ITEMS_FORCEPUBLISHED.find(item->typeName); it != ITEMS_FORCEPUBLISHED.end()) return it->second;
    return item->published;
}

bool Market::getPublicityByGroup(const GroupPtr& group) const {
    if (auto it = GROUPS_FORCEPUBLISHED.find(group->name); it != GROUPS_FORCEPUBLISHED.end()) return it->second;
    return group->published;
}

std::vector<Market::ItemPtr> Market::filterItemsByMeta(const std::vector<ItemPtr>& items,
                                                       const std::set<int>& metas) const {
    std::vector<ItemPtr> kept;
    for (const auto& item : items)
        if (metas.contains(getMetaGroupIdByItem(item))) kept.push_back(item);
    return kept;
}

// Builds the key that orders a list by category, market group, parent name, meta tab, meta level
// and then name. Using the parent's name keeps variations next to the item they derive from.
Market::SortKey Market::itemSort(const ItemPtr& item, bool reverseMktGrp) const {
    auto category = getCategoryByItem(item);
    int marketGroupID = -1;
    if (auto mg = getMarketGroupByItem(item)) marketGroupID = mg->ID;
    else marketLog()->warn("unable to find market group for {}", item->typeName);
    // Turns round the order of the market groups alone: 9 and 11 become -9 and -11, so 11 comes
    // first. The -1 of an item without a group becomes 1 and moves from before the positive
    // identifiers to after the negated ones.
    if (reverseMktGrp) marketGroupID = -marketGroupID;
    auto parent = getParentItemByItem(item);
    int metaTab = 0;
    if (auto it = META_MAP_REVERSE_GROUPED.find(getMetaGroupIdByItem(item)); it != META_MAP_REVERSE_GROUPED.end())
        metaTab = it->second;
    return {category ? category->name : std::string(), marketGroupID, parent->name, metaTab,
            item->metaLevel.value_or(0), item->name};
}

// --- market tree ---------------------------------------------------------------------------

std::vector<Market::MarketGroupPtr> Market::getMarketRoot() const {
    // Keeps the order of ROOT_MARKET_GROUPS and leaves out a root the game data does not have.
    std::vector<MarketGroupPtr> roots;
    for (int id : ROOT_MARKET_GROUPS)
        if (auto mg = getMarketGroup(id)) roots.push_back(mg);
    return roots;
}

std::vector<Market::MarketGroupPtr> Market::getMarketGroupChildren(const MarketGroupPtr& mg) const {
    return mg->children();
}

bool Market::marketGroupHasTypesCheck(const MarketGroupPtr& mg) const {
    // A group with forced items counts as holding items even when the game data puts none in it.
    // The exception is one with child groups and no items of its own, which is reported as an
    // outdated table entry.
    if (auto forced = ITEMS_FORCEDMARKETGROUP_R.find(mg->ID); forced != ITEMS_FORCEDMARKETGROUP_R.end()) {
        if (!mg->children().empty() && mg->items().empty()) {
            auto parent = mg->parent();
            std::string names;
            for (const auto& name : forced->second) names += (names.empty() ? "" : ", ") + name;
            marketLog()->error("Market group \"{0}\" contains no items and has children. ITEMS_FORCEDMARKETGROUP is likely "
                         "outdated and will need to be updated for {1} to display correctly.",
                         std::to_string(mg->ID) + " " + mg->name + " (parent: " + (parent ? parent->name : "None") + ")",
                         names);
            return false;
        }
        return true;
    }
    // Without forced items, only a leaf that really lists items passes.
    return !mg->items().empty() && mg->children().empty();
}

bool Market::marketGroupValidityCheck(const MarketGroupPtr& mg) const {
    // The fixed answers come first. After them only a group flagged as holding items is checked; a
    // plain branch passes as it is.
    if (auto it = FORCEDMARKETGROUP.find(mg->ID); it != FORCEDMARKETGROUP.end()) return it->second;
    if (mg->hasTypes && !marketGroupHasTypesCheck(mg)) return false;
    return true;
}

std::optional<int> Market::getIconByMarketGroup(const MarketGroupPtr& mg) const {
    // Shared by the whole recursive search, so each group is tried at most once.
    std::set<int> visited;
    return iconOf(mg, visited);
}

std::optional<int> Market::iconOf(const MarketGroupPtr& mg, std::set<int>& visited) const {
    // A null group or one tried before gives no icon, which ends the recursion where child links
    // lead back to a group already seen.
    if (!mg || !visited.insert(mg->ID).second) return std::nullopt;
    if (mg->iconID) return mg->iconID;
    // The nearest group (itself or an ancestor) that the game data marks as holding items.
    MarketGroupPtr holder = mg;
    // Separate from `visited`: this walk upwards may pass groups the outer search has tried, and
    // only a repeat within the walk itself means a loop.
    std::set<int> walked;
    while (holder && !holder->hasTypes) {
        if (!walked.insert(holder->ID).second) return std::nullopt;  // a loop in the tree
        holder = holder->parent();
    }
    if (!holder) return std::nullopt;
    // The flag alone is not trusted: the holder must list items or have forced ones. Its first
    // visible item then gives the icon, and without a visible item there is none.
    if (marketGroupHasTypesCheck(holder)) {
        auto items = getItemsByMarketGroup(holder, false);
        if (items.empty()) return std::nullopt;
        return items.front()->iconID;
    }
    // The holder is a branch after all: take the first icon its child groups give.
    for (const auto& child : holder->children())
        if (auto icon = iconOf(child, visited)) return icon;
    return std::nullopt;
}

// Gathers the group's own and forced items and, with `vars`, variations that have no shown market
// group. Duplicates are dropped, and own items come first.
std::vector<Market::ItemPtr> Market::getItemsByMarketGroup(const MarketGroupPtr& mg, bool vars) const {
    UniqueList<ItemPtr> base;
    base.addAll(mg->items());
    if (auto forced = ITEMS_FORCEDMARKETGROUP_R.find(mg->ID); forced != ITEMS_FORCEDMARKETGROUP_R.end())
        for (const auto& name : forced->second) base.add(getItem(std::string_view(name)));
    auto baseItems = base.take();

    UniqueList<ItemPtr> result;
    result.addAll(baseItems);
    if (vars) {
        // Only base items without a parent are asked for variations; getVariationsByItems then
        // takes them as parents without looking them up again.
        std::vector<ItemPtr> parents;
        for (const auto& item : baseItems)
            if (!getParentItemByItem(item, false)) parents.push_back(item);
        for (const auto& variation : getVariationsByItems(parents, true))
            if (!getMarketGroupByItem(variation, false)) result.add(variation);
    }
    // Visibility is checked last, so that an unpublished base item can still bring in its
    // published variations.
    std::vector<ItemPtr> published;
    for (auto& item : result.take())
        if (getPublicityByItem(item)) published.push_back(std::move(item));
    return published;
}

std::vector<Market::MarketGroupPtr> Market::getImplantTree() const {
    auto root = getMarketGroup(27);
    return root ? root->children() : std::vector<MarketGroupPtr>{};
}

// --- groups and ships ----------------------------------------------------------------------

std::vector<Market::GroupPtr> Market::getGroupsByCategory(const CategoryPtr& category) const {
    std::vector<GroupPtr> groups;
    if (!category) return groups;
    // Both kinds of group pass the visibility check, so "Prototype Exploration Ship" is left out
    // by its forced value; the custom groups come last.
    for (const auto& group : category->groups())
        if (getPublicityByGroup(group)) groups.push_back(group);
    for (const auto& custom : customGroups)
        if (custom->categoryID == category->ID && getPublicityByGroup(custom)) groups.push_back(custom);
    return groups;
}

std::vector<Market::ItemPtr> Market::addedItems(int groupID) const {
    auto it = addedItems_.find(groupID);
    return it == addedItems_.end() ? std::vector<ItemPtr>{} : it->second;
}

std::vector<Market::ItemPtr> Market::getItemsByGroup(const GroupPtr& group) const {
    UniqueList<ItemPtr> candidates;
    // The custom group exists in memory alone, so its contents come entirely from the added items.
    if (group->ID != LIMITED_ISSUE_GROUP_ID) candidates.addAll(group->items());
    candidates.addAll(addedItems(group->ID));
    std::vector<ItemPtr> shown;
    // An item stays only in the group it is assigned to after forcing. A ship moved to the custom
    // group thus drops out of the group the game data gives it, and shows up once.
    for (auto& item : candidates.take())
        if (getPublicityByItem(item) && sameRecord(getGroupByItem(item), group)) shown.push_back(std::move(item));
    return shown;
}

std::vector<Market::GroupPtr> Market::getShipRoot() const {
    UniqueList<GroupPtr> groups;
    for (const char* name : {"Ship", "Structure"}) groups.addAll(getGroupsByCategory(getCategory(std::string_view(name))));
    return groups.take();
}

std::vector<Market::ItemPtr> Market::getShipList(int groupID) const {
    auto group = getGroup(groupID);
    return group ? getItemsByGroup(group) : std::vector<ItemPtr>{};
}

// --- variations and other lists ------------------------------------------------------------

std::vector<Market::ItemPtr> Market::getVariationsByItems(const std::vector<ItemPtr>& items, bool alreadyparent) const {
    // `parents` gathers the base items and `variations` the result: forced variations first, then
    // the parents, then what the database lists.
    UniqueList<ItemPtr> parents;
    UniqueList<ItemPtr> variations;
    // Names with the grade or variant marker cut out, used below to keep to one implant:
    // "Low-grade Snake Alpha" gives "Snake Alpha", which "High-grade Snake Alpha" contains and
    // "High-grade Snake Beta" does not.
    std::set<std::string> limits;
    for (const auto& item : items) {
        if (item->category() && item->category()->ID == 20 && item->groupID != 303)
            for (const auto& marker : implantMarkers())
                if (item->name.find(marker) != std::string::npos) limits.insert(removeAll(item->name, marker));
        auto parent = alreadyparent ? item : getParentItemByItem(item);
        parents.add(parent);
        // These variations come from the forced table and not from the game data's parent links,
        // so they are added by hand.
        if (auto forced = ITEMS_FORCEDMETAGROUP_R.find(parent->name); forced != ITEMS_FORCEDMETAGROUP_R.end())
            for (const auto& name : forced->second) variations.add(getItem(std::string_view(name)));
    }
    auto parentList = parents.take();
    variations.addAll(parentList);

    std::vector<int> parentIDs;
    std::vector<int> groupIDs;
    for (const auto& parent : parentList) {
        parentIDs.push_back(parent->ID);
        auto category = parent->category();
        // For these categories the group is passed to the query as well as the parent, so the
        // query is not tied to parent links alone.
        if (category && (category->name == "Drone" || category->name == "Fighter" || category->name == "Implant") &&
            parent->groupID)
            groupIDs.push_back(*parent->groupID);
    }
    auto listed = db::getVariations(parentIDs, groupIDs);

    if (!limits.empty()) {
        // With several limits (implants of different sets), an item matching any of them stays.
        std::vector<ItemPtr> narrowed;
        // One match is enough, and the break keeps an item that matches two limits from being
        // listed twice.
        for (const auto& item : listed)
            for (const auto& limit : limits)
                if (item->name.find(limit) != std::string::npos) {
                    narrowed.push_back(item);
                    break;
                }
        // When no listed name contains a limit, the whole list stays rather than becoming empty.
        if (!narrowed.empty()) listed = std::move(narrowed);
    }

    // The empty check is needed because all_of is true for an empty list, and items.front() is
    // read below.
    bool allBoosters = !items.empty() && std::all_of(items.begin(), items.end(), [](const ItemPtr& i) {
        return i->groupID == 303;
    });
    if (allBoosters) {
        auto slot = items.front()->getAttribute("boosterness");
        // Taken from the first item that has a market group. If none has one this stays empty, and
        // then only listed items without a market group are kept.
        std::optional<int> marketGroupID;
        for (const auto& item : items)
            if (item->marketGroupID && *item->marketGroupID != 0) {
                marketGroupID = item->marketGroupID;
                break;
            }
        std::vector<ItemPtr> kept;
        for (const auto& item : listed) {
            bool noMarketGroup = !item->marketGroupID || *item->marketGroupID == 0;
            // A booster stays when its slot equals the first item's and its market group is
            // missing or the same.
            if (item->getAttribute("boosterness") == slot && (noMarketGroup || item->marketGroupID == marketGroupID))
                kept.push_back(item);
        }
        listed = std::move(kept);
    }
    // Parents and forced variations already present are not added a second time.
    variations.addAll(listed);
    return variations.take();
}

std::vector<Market::ItemPtr> Market::getReplacements(const ItemPtr& identity) const {
    // Reads the comma-separated identifiers in the item's `replacements` text: "12, 34,,x" gives
    // 12 and 34, ignores the empty part and logs "x".
    auto item = getItem(identity);
    if (!item || item->replacements.empty()) return {};
    std::vector<int> ids;
    std::string_view text = item->replacements;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) {
            int id = 0;
            auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
            // The number has to fill the whole part: "12a" reads as 12 but stops early, so it is
            // refused.
            if (ec == std::errc() && end == part.data() + part.size()) ids.push_back(id);
            else marketLog()->warn("Replacement \"{}\" of item {} is not an item identifier", part, item->ID);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (ids.empty()) return {};
    std::vector<ItemPtr> found;
    // The game data's own published flag decides here, not the forced visibility.
    for (auto& replacement : getItems(ids))
        if (replacement->published) found.push_back(std::move(replacement));
    return found;
}

std::vector<Market::ItemPtr> Market::getItemsWithOverrides() const {
    // The rows are copied out first, so that the query is finished and the lock released before
    // items are looked up and rows removed.
    std::vector<std::pair<int, int>> rows;
    {
        std::lock_guard lock(db::sd_lock());
        SQLite::Statement query(db::saveddata_session().db(), "SELECT itemID, attrID FROM overrides");
        while (query.executeStep()) rows.emplace_back(query.getColumn(0).getInt(), query.getColumn(1).getInt());
    }
    // An item with overrides on several attributes has several rows but is returned once.
    UniqueList<ItemPtr> items;
    for (const auto& [itemID, attrID] : rows) {
        if (auto item = getItem(itemID)) {
            items.add(item);
            continue;
        }
        // Reading the list also tidies it: a row whose item is gone is deleted, one per attribute.
        marketLog()->info("Removing the attribute override of item {}, which no longer exists", itemID);
        db::remove(std::make_shared<OverrideRow>(itemID, attrID));
    }
    return items.take();
}

std::map<int, double> Market::directAttrRequest(const std::vector<ItemPtr>& items,
                                                const std::vector<AttributeInfoPtr>& attribs) const {
    std::vector<db::SqlValue> itemIDs;
    std::vector<db::SqlValue> attrIDs;
    for (const auto& item : items) itemIDs.emplace_back(std::int64_t{item->ID});
    for (const auto& attr : attribs) attrIDs.emplace_back(std::int64_t{attr->ID});
    // Keyed by item alone, so with several attributes an item keeps the value of the row read
    // last; ask for one attribute to get a definite value.
    std::map<int, double> values;
    // With no items or no attributes there is nothing to ask, and the database is not queried.
    if (itemIDs.empty() || attrIDs.empty()) return values;
    for (const auto& [typeID, attrID, value] : db::directAttributeRequest(itemIDs, attrIDs)) values[typeID] = value;
    return values;
}

std::vector<Market::ItemPtr> Market::getRecentlyUsed() {
    auto stored = recentlyUsed_->get(kRecentlyUsedArea);
    std::vector<ItemPtr> items;
    nlohmann::json kept = nlohmann::json::array();
    // Anything stored that is not a list is replaced by an empty one.
    bool changed = !stored.is_array();
    if (stored.is_array()) {
        for (const auto& entry : stored) {
            // Entries that are not numbers, or whose item is no longer found, are dropped, and the
            // order of the rest is kept.
            ItemPtr item = entry.is_number() ? getItem(entry.get<int>()) : nullptr;
            if (item) {
                items.push_back(item);
                kept.push_back(entry);
            } else {
                changed = true;
            }
        }
    }
    // Written back only when something was dropped, so that a plain read leaves the settings
    // alone.
    if (changed) recentlyUsed_->set(kRecentlyUsedArea, kept);
    return items;
}

void Market::storeRecentlyUsed(int itemID) {
    auto stored = recentlyUsed_->get(kRecentlyUsedArea);
    // Copies the list without this item, so that using an item again moves it to the front instead
    // of listing it twice.
    nlohmann::json list = nlohmann::json::array();
    if (stored.is_array())
        for (const auto& entry : stored)
            if (!(entry.is_number() && entry.get<int>() == itemID)) list.push_back(entry);
    auto item = getItem(itemID);
    // Room is made before the insertion: the oldest entries at the end go until the list is one
    // short of the limit, then the newest goes in front. An abyssal or unknown item is not added,
    // but the list without it is still saved.
    if (item && !item->isAbyssal()) {
        while (list.size() >= RECENTLY_USED_LIMIT) list.erase(list.size() - 1);
        list.insert(list.begin(), itemID);
    }
    recentlyUsed_->set(kRecentlyUsedArea, list);
}

void Market::printAllItems(std::ostream& out) const {
    // An ordered set, so an item met in several groups is printed once and the identifiers come
    // out ascending.
    std::set<int> gathered;
    std::set<int> visited;
    // Held in a std::function because the lambda has to call itself by name for the child groups.
    std::function<void(const MarketGroupPtr&, const std::string&)> visit = [&](const MarketGroupPtr& mg,
                                                                               const std::string& path) {
        // A group is printed once, under the first path that reaches it, and a loop in the tree
        // cannot keep the walk going.
        if (!visited.insert(mg->ID).second) return;
        // Builds the path from the root down: "A" with the child "B" prints "A" and then "A > B".
        std::string here = path.empty() ? mg->name : path + " > " + mg->name;
        out << here << "\n";
        for (const auto& item : getItemsByMarketGroup(mg)) gathered.insert(item->ID);
        for (const auto& child : mg->children()) visit(child, here);
    };
    for (int id : ROOT_MARKET_GROUPS)
        if (auto root = getMarketGroup(id)) visit(root, "");
    // The identifiers follow the tree as one bracketed line, such as "[3, 7]", or "[]" when none
    // were found.
    out << "[";
    bool first = true;
    for (int id : gathered) {
        out << (first ? "" : ", ") << id;
        first = false;
    }
    out << "]\n";
}

}  // namespace altrix::service
