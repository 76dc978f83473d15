#pragma once
// Small helpers shared by the graphs' calculations.

#include <initializer_list>
#include <string_view>

namespace morvast::gamedata {
class Item;
}

namespace altrix::graphs {

// Whether the item (none: false) has the effect.
bool itemHasEffect(const morvast::gamedata::Item* item, std::string_view effect);
// Whether the item (none: false) has one of the effects.
bool itemHasAnyEffect(const morvast::gamedata::Item* item, std::initializer_list<std::string_view> effects);
// Whether the item's group (English name) is one of the groups.
bool itemInGroup(const morvast::gamedata::Item* item, std::initializer_list<std::string_view> groups);

}  // namespace altrix::graphs
