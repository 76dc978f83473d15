#pragma once
// Loading game-data records through the calling thread's session. Used by the records
// themselves and by the game-data queries; not meant for other callers.
//
// Each session keeps one record per key, so loading a row that is already loaded answers
// the record the session holds. `joins` and `tail` are always text of this program
// (JOIN clauses, ORDER BY, LIMIT); caller values travel only in the bound `where`.

#include "morvast/db/sqlExpr.h"
#include "morvast/gamedata.h"

#include <string_view>
#include <vector>

namespace morvast::gamedata::detail {

// Index of the chosen game-data language in config::translation_mapping (0 is English).
int langIndex();

ItemPtr itemByID(int typeID);
std::vector<ItemPtr> itemsWhere(std::string_view joins, const db::Expr& where, std::string_view tail = {});
GroupPtr groupByID(int groupID);
std::vector<GroupPtr> groupsWhere(const db::Expr& where, std::string_view tail = {});
CategoryPtr categoryByID(int categoryID);
std::vector<CategoryPtr> categoriesWhere(const db::Expr& where, std::string_view tail = {});
MarketGroupPtr marketGroupByID(int marketGroupID);
std::vector<MarketGroupPtr> marketGroupsWhere(const db::Expr& where, std::string_view tail = {});
MetaGroupPtr metaGroupByID(int metaGroupID);
std::vector<MetaGroupPtr> metaGroupsWhere(const db::Expr& where, std::string_view tail = {});
AttributeInfoPtr attributeInfoByID(int attributeID);
std::vector<AttributeInfoPtr> attributeInfosWhere(const db::Expr& where, std::string_view tail = {});
EffectPtr effectByID(int effectID);
UnitPtr unitByID(int unitID);
TraitsPtr traitsByTypeID(int typeID);
std::vector<DynamicItemPtr> dynamicItemsWhere(std::string_view joins, const db::Expr& where,
                                              std::string_view tail = {});
std::vector<std::shared_ptr<const AlphaClone>> alphaClonesWhere(const db::Expr& where, std::string_view tail = {});
std::vector<std::shared_ptr<const ImplantSet>> implantSetsWhere(const db::Expr& where, std::string_view tail = {});

}  // namespace morvast::gamedata::detail

namespace morvast::gamedata::detail {
// Whether the type is one that mutaplasmids produce; the set loads once per process.
bool isAbyssalType(int typeID);
}  // namespace morvast::gamedata::detail
