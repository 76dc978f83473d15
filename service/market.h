#pragma once
// The market service: the one gateway through which the program finds game items, groups,
// categories, meta groups and market groups. On top of the game-data queries it converts old
// item names to current ones, applies the program's override tables (items moved to other
// groups, meta groups and market groups; items and groups hidden or shown), keeps the custom
// group "Limited Issue Ships" (identifier -1), answers the market tree, the ship browser's
// groups, item variations and replacements, and keeps the recently used items.
//
// The tables are built once when the service is created and only read afterwards, from any
// thread. Records compare by kind and identifier, never by identity (each thread has its own
// game-data session).

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace morvast::gamedata {
class Item;
class Group;
class Category;
class MetaGroup;
class MarketGroup;
class AttributeInfo;
}  // namespace morvast::gamedata

namespace altrix::service {

class Settings;
class SearchWorkerThread;
class ShipBrowserWorkerThread;

// A look-up argument of a kind the market cannot look up.
struct MarketTypeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class Market {
public:
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
    using GroupPtr = std::shared_ptr<const morvast::gamedata::Group>;
    using CategoryPtr = std::shared_ptr<const morvast::gamedata::Category>;
    using MetaGroupPtr = std::shared_ptr<const morvast::gamedata::MetaGroup>;
    using MarketGroupPtr = std::shared_ptr<const morvast::gamedata::MarketGroup>;
    using AttributeInfoPtr = std::shared_ptr<const morvast::gamedata::AttributeInfo>;

    // Category name, market group, parent name, meta tab, meta level, name.
    using SortKey = std::tuple<std::string, int, std::string, int, int, std::string>;

    static constexpr int LIMITED_ISSUE_GROUP_ID = -1;
    static constexpr std::size_t RECENTLY_USED_LIMIT = 20;

    // The service, created on first use (the game data must be open).
    static Market& getInstance();
    // Debug mode (the -d option) shows the items of "Ship Modifiers"; start-up sets it before
    // the service is first used.
    static void setDebugMode(bool debug);
    // Forgets the service, so tests can build it again over other data.
    static void resetForTests();

    // --- look-ups by identity -------------------------------------------------------------
    // Each logs a failure as "Could not get item: {0}" and passes it on.
    ItemPtr getItem(const ItemPtr& item) const { return item; }
    ItemPtr getItem(int typeID) const;
    ItemPtr getItem(double typeID) const;  // cut to an integer identifier
    // By English name, an old name first replaced by its newest one (renames of renames followed).
    // A name that a published item carries is never replaced: it finds that item.
    ItemPtr getItem(std::string_view name) const;
    ItemPtr getItem(const char* name) const { return getItem(std::string_view(name)); }
    // For values of outside documents: a number or a text; anything else is a MarketTypeError.
    ItemPtr getItemFromValue(const nlohmann::json& value) const;
    std::vector<ItemPtr> getItems(const std::vector<int>& typeIDs) const;

    GroupPtr getGroup(const GroupPtr& group) const { return group; }
    GroupPtr getGroup(int groupID) const;
    GroupPtr getGroup(double groupID) const;
    GroupPtr getGroup(std::string_view englishName) const;
    GroupPtr getGroup(const char* englishName) const { return getGroup(std::string_view(englishName)); }
    CategoryPtr getCategory(const CategoryPtr& category) const { return category; }
    CategoryPtr getCategory(int categoryID) const;
    CategoryPtr getCategory(double categoryID) const;
    CategoryPtr getCategory(std::string_view englishName) const;
    CategoryPtr getCategory(const char* englishName) const { return getCategory(std::string_view(englishName)); }
    MetaGroupPtr getMetaGroup(const MetaGroupPtr& metaGroup) const { return metaGroup; }
    MetaGroupPtr getMetaGroup(int metaGroupID) const;
    MetaGroupPtr getMetaGroup(double metaGroupID) const;
    MetaGroupPtr getMetaGroup(std::string_view englishName) const;
    MetaGroupPtr getMetaGroup(const char* englishName) const { return getMetaGroup(std::string_view(englishName)); }
    MarketGroupPtr getMarketGroup(const MarketGroupPtr& marketGroup) const { return marketGroup; }
    MarketGroupPtr getMarketGroup(int marketGroupID) const;
    MarketGroupPtr getMarketGroup(double marketGroupID) const;
    // Market groups are found by identifier only.
    MarketGroupPtr getMarketGroup(std::string_view) const = delete;

    // --- look-ups by item -----------------------------------------------------------------
    GroupPtr getGroupByItem(const ItemPtr& item) const;
    CategoryPtr getCategoryByItem(const ItemPtr& item) const;
    MetaGroupPtr getMetaGroupByItem(const ItemPtr& item) const;
    int getMetaGroupIdByItem(const ItemPtr& item, int fallback = 0) const;
    ItemPtr getParentItemByItem(const ItemPtr& item, bool selfparent = true) const;
    MarketGroupPtr getMarketGroupByItem(const ItemPtr& item, bool parentcheck = true) const;
    bool getPublicityByItem(const ItemPtr& item) const;
    bool getPublicityByGroup(const GroupPtr& group) const;
    std::vector<ItemPtr> filterItemsByMeta(const std::vector<ItemPtr>& items, const std::set<int>& metas) const;
    SortKey itemSort(const ItemPtr& item, bool reverseMktGrp = false) const;

    // --- market tree ----------------------------------------------------------------------
    std::vector<MarketGroupPtr> getMarketRoot() const;
    std::vector<MarketGroupPtr> getMarketGroupChildren(const MarketGroupPtr& mg) const;
    bool marketGroupHasTypesCheck(const MarketGroupPtr& mg) const;
    bool marketGroupValidityCheck(const MarketGroupPtr& mg) const;
    // The icon to show for the group; none when there is nothing to show.
    std::optional<int> getIconByMarketGroup(const MarketGroupPtr& mg) const;
    std::vector<ItemPtr> getItemsByMarketGroup(const MarketGroupPtr& mg, bool vars = true) const;
    std::vector<MarketGroupPtr> getImplantTree() const;

    // --- groups and ships -----------------------------------------------------------------
    std::vector<GroupPtr> getGroupsByCategory(const CategoryPtr& category) const;
    std::vector<ItemPtr> getItemsByGroup(const GroupPtr& group) const;
    std::vector<GroupPtr> getShipRoot() const;
    std::vector<ItemPtr> getShipList(int groupID) const;
    // Queues the group for the ship-list worker and returns at once; the callback later gets
    // (groupID, ships) on the main thread. A failing request is logged and never answered.
    using ShipListCallback = std::function<void(int groupID, const std::vector<ItemPtr>& ships)>;
    void getShipListDelayed(int groupID, ShipListCallback callback);
    // Published ships and structures whose name holds every blank-separated word ("*" is a
    // wildcard); at most 100 before the publicity test, in no defined order.
    std::vector<ItemPtr> searchShips(std::string_view text) const;

    // --- item search ----------------------------------------------------------------------
    // Hands the search to the search worker (only the newest pending request is kept) and
    // returns at once; the callback later gets the sorted identifiers of the published matches
    // on the main thread. Filter names: "market", "implants", "everything", anything else all.
    using SearchCallback = std::function<void(const std::vector<int>& itemIDs)>;
    void searchItems(std::string text, SearchCallback callback,
                     std::optional<std::string> filterName = std::nullopt);

    // --- variations and other lists -------------------------------------------------------
    std::vector<ItemPtr> getVariationsByItems(const std::vector<ItemPtr>& items, bool alreadyparent = false) const;
    std::vector<ItemPtr> getReplacements(const ItemPtr& item) const;
    std::vector<ItemPtr> getItemsWithOverrides() const;
    // Item identifier to the stored value of the attribute (the last asked one it holds).
    std::map<int, double> directAttrRequest(const std::vector<ItemPtr>& items,
                                            const std::vector<AttributeInfoPtr>& attribs) const;
    std::vector<ItemPtr> getRecentlyUsed();
    void storeRecentlyUsed(int itemID);
    // Every market group from the roots down with its path, then the identifiers of all listed items.
    void printAllItems(std::ostream& out) const;

    // --- tables ---------------------------------------------------------------------------
    std::map<std::string, GroupPtr> ITEMS_FORCEGROUP;  // English item name to shown group
    std::map<std::string, bool> ITEMS_FORCEPUBLISHED;  // English item name
    std::map<std::string, bool> GROUPS_FORCEPUBLISHED; // English group name
    // Item name to (English meta group name, parent item name).
    std::map<std::string, std::pair<std::string, std::string>> ITEMS_FORCEDMETAGROUP;
    std::map<std::string, std::set<std::string>> ITEMS_FORCEDMETAGROUP_R;
    std::map<std::string, int> ITEMS_FORCEDMARKETGROUP;
    std::map<int, std::set<std::string>> ITEMS_FORCEDMARKETGROUP_R;
    std::map<int, bool> FORCEDMARKETGROUP;
    // Meta tab name to meta group identifiers, in tab order.
    std::vector<std::pair<std::string, std::set<int>>> META_MAP;
    std::map<int, std::string> META_MAP_REVERSE;
    std::map<int, int> META_MAP_REVERSE_GROUPED;
    const std::vector<std::string> SEARCH_CATEGORIES{"Drone",    "Module",  "Subsystem", "Charge",          "Implant",
                                                     "Deployable", "Fighter", "Structure", "Structure Module"};
    const std::vector<std::string> SEARCH_GROUPS{"Ice Product",          "Cargo Container",
                                                 "Secure Cargo Container", "Audit Log Secure Container",
                                                 "Freight Container",    "Jump Filaments",
                                                 "Triglavian Space Filaments"};
    const std::vector<std::string> FIT_CATEGORIES{"Ship"};
    const std::vector<std::string> FIT_GROUPS{"Citadel", "Engineering Complex", "Refinery"};
    const std::vector<int> ROOT_MARKET_GROUPS{9, 1111, 157, 11, 1112, 24, 404, 2202, 2203, 2456};
    std::set<int> SHOWN_MARKET_GROUPS;
    std::vector<GroupPtr> customGroups;

private:
    Market();
    void buildTables();
    std::vector<ItemPtr> addedItems(int groupID) const;
    std::optional<int> iconOf(const MarketGroupPtr& mg, std::set<int>& visited) const;

    std::shared_ptr<Settings> recentlyUsed_;
    std::map<int, std::vector<ItemPtr>> addedItems_;  // by group identifier

    // The background threads, started last and stopped first.
    void startWorkers();
    std::shared_ptr<SearchWorkerThread> searchWorker_;
    std::shared_ptr<ShipBrowserWorkerThread> shipBrowserWorker_;
};

}  // namespace altrix::service
