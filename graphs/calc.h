#pragma once
// Small helpers shared by the graphs' calculations.

#include "morvast/utils/spoolSupport.h"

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
// The spool-up the statistics use: the engine setting `globalDefaultSpoolupPercentage`, not forced.
morvast::utils::SpoolOptions defaultSpoolOptions();
// Whether a drone or fighter of that speed stays with a target of that speed under the graph
// option `mobileDroneMode` (so its range from the attacker does not count).
bool carrierFollowsTarget(double carrierSpeed, double tgtSpeed);

}  // namespace altrix::graphs
