#pragma once
// The game-data queries of the data API. Every query runs on the calling thread's game-data
// session and never writes. Look-ups by name compare exactly with the English name; searches
// use the name in the chosen game-data language. Caller values are always bound, never
// spliced into SQL; `where` filters are built with morvast/db/sqlExpr.h.

#include "morvast/db/sqlExpr.h"
#include "morvast/gamedata.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace morvast::db {

// Raised when an argument is of the wrong kind.
struct TypeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Relations along which the types of a search can be joined, so that `where` may name
// columns of the joined tables (invgroups, invcategories, invmetagroups, invmarketgroups).
enum class ItemJoin { Group, GroupCategory, MetaGroup, MarketGroup };

gamedata::ItemPtr getItem(int typeID);
gamedata::ItemPtr getItem(std::string_view englishName);
// The English names of the types whose name is `englishName` but for the letter case of its
// ASCII letters ("damage control ii"), in the order of their identifiers; the names are read
// once and kept.
std::vector<std::string> itemNamesIgnoringCase(std::string_view englishName);
// The items of the identifiers in the order asked; identifiers that name no type are left out.
std::vector<gamedata::ItemPtr> getItems(const std::vector<int>& typeIDs);
gamedata::DynamicItemPtr getMutaplasmid(int typeID);
// A copy of `typeID` outside every session whose attributes are those of `baseItemID`
// overlaid with its own; none when either type does not exist.
std::shared_ptr<const gamedata::Item> getItemWithBaseItemAttribute(int typeID, int baseItemID);
std::shared_ptr<const gamedata::AlphaClone> getAlphaClone(int alphaCloneID);
std::vector<std::shared_ptr<const gamedata::AlphaClone>> getAlphaCloneList();
gamedata::GroupPtr getGroup(int groupID);
gamedata::GroupPtr getGroup(std::string_view englishName);
gamedata::CategoryPtr getCategory(int categoryID);
gamedata::CategoryPtr getCategory(std::string_view englishName);
gamedata::MetaGroupPtr getMetaGroup(int metaGroupID);
gamedata::MetaGroupPtr getMetaGroup(std::string_view englishName);
std::vector<gamedata::MetaGroupPtr> getMetaGroups();
gamedata::MarketGroupPtr getMarketGroup(int marketGroupID);
// The given market groups and all their descendants.
std::set<int> getMarketTreeNodeIds(const std::vector<int>& rootNodeIds);
std::vector<gamedata::ItemPtr> getItemsByCategory(int categoryID, const Expr& where = {});
std::vector<gamedata::ItemPtr> getItemsByCategory(std::string_view englishName, const Expr& where = {});
// At most 100 types whose name contains every blank-separated word; "*" in a word matches
// any run of characters, "%" and "_" only themselves.
std::vector<gamedata::ItemPtr> searchItems(std::string_view nameLike, const Expr& where = {},
                                           const std::vector<ItemJoin>& join = {});
// At most 100 types whose name matches every token as a case-insensitive regular expression;
// a token that is no valid expression matches nothing.
std::vector<gamedata::ItemPtr> searchItemsRegex(const std::vector<std::string>& tokens, const Expr& where = {},
                                                const std::vector<ItemJoin>& join = {});
// As searchItems, among skills only.
std::vector<gamedata::ItemPtr> searchSkills(std::string_view nameLike, const Expr& where = {});
// The variations of the given types; without any, the types of `groupIDs`.
std::vector<gamedata::ItemPtr> getVariations(const std::vector<int>& itemIDs, const std::vector<int>& groupIDs = {},
                                             const Expr& where = {});
gamedata::AttributeInfoPtr getAttributeInfo(int attributeID);
gamedata::AttributeInfoPtr getAttributeInfo(std::string_view attributeName);
std::shared_ptr<const gamedata::MetaData> getMetaData(std::string_view field);
// (type, attribute, value) of every stored value of the given types and attributes.
// Identifiers come from outside: any that is not an integer raises TypeError
// ("All attrIDs must be integer" / "All itemIDs must be integer").
std::vector<std::tuple<int, int, double>> directAttributeRequest(const std::vector<SqlValue>& itemIDs,
                                                                 const std::vector<SqlValue>& attrIDs);
// The distinct types that mutaplasmids produce.
std::set<int> getAbyssalTypes();
gamedata::DynamicItemPtr getDynamicItem(int typeID);
std::vector<std::shared_ptr<const gamedata::ImplantSet>> getAllImplantSets();

// Forgets the process-wide name tables, item memo and abyssal types, for tests that
// open another game database or language in the same process.
void clearGameDataCachesForTests();

}  // namespace morvast::db
