#pragma once
// The item look-up shared by every fit reader, and the item facts the readers test.

#include "morvast/const.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace morvast::gamedata {
class Item;
class DynamicItem;
}  // namespace morvast::gamedata

namespace altrix::service::port {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
using DynamicItemPtr = std::shared_ptr<const morvast::gamedata::DynamicItem>;

// Names longer than this name no item; they are not looked up at all.
inline constexpr std::size_t kMaxItemNameLength = 256;

// The published item of that English name (old names are converted to current ones first),
// or null. A failing look-up is logged as a warning and gives null.
ItemPtr fetchItem(std::string_view typeName);
ItemPtr fetchItem(int typeID);
// As fetchItem, and when that finds nothing, the published item whose name differs from it in
// the letter case of ASCII letters alone ("damage control ii": Damage Control II).
ItemPtr fetchItemAnyCase(std::string_view typeName);

// The item of that English name or identifier, published or not, or null (no such item, a
// failing look-up, an identifier outside the game's range).
ItemPtr lookUpItem(std::string_view typeName);
ItemPtr lookUpItem(std::int64_t typeID);

// The ship or structure of that English name, published or not (as every reader takes hulls:
// a fit on a hull the market does not list, a Guristas Shuttle, reads from any format), or null.
// A name that differs from a hull's in the letter case of ASCII letters alone ("rifter",
// "RIFTER") names that hull, as item names in any letter case name their items.
ItemPtr lookUpHull(std::string_view typeName);

// The mutaplasmid record of a mutaplasmid item, or null.
DynamicItemPtr dynamicItemOf(const morvast::gamedata::Item& item);

// The rack an item is fitted in (low, med, high, rig, subsystem, service), or none.
std::optional<morvast::FittingSlot> slotOf(const morvast::gamedata::Item& item);

// The English name of the item's category, or empty.
std::string_view categoryName(const morvast::gamedata::Item& item);
bool hasAttribute(const morvast::gamedata::Item& item, std::string_view attributeName);

}  // namespace altrix::service::port
