#include "graphs/calc.h"

#include "morvast/gamedata.h"

#include <algorithm>

namespace altrix::graphs {

bool itemHasEffect(const morvast::gamedata::Item* item, std::string_view effect) {
    return item && item->effects().contains(effect);
}

bool itemHasAnyEffect(const morvast::gamedata::Item* item, std::initializer_list<std::string_view> effects) {
    return std::any_of(effects.begin(), effects.end(), [&](std::string_view e) { return itemHasEffect(item, e); });
}

bool itemInGroup(const morvast::gamedata::Item* item, std::initializer_list<std::string_view> groups) {
    if (!item || !item->group()) return false;
    return std::find(groups.begin(), groups.end(), item->group()->name) != groups.end();
}

}  // namespace altrix::graphs
