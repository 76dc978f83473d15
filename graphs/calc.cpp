/*
 * Answers yes-or-no questions about an item's effects and group and about a drone keeping up with
 * its target, and builds spool options; engine settings and graph options are read on each call.
 */
#include "graphs/calc.h"

#include "graphs/data/base/graph.h"
#include "morvast/config.h"
#include "morvast/gamedata.h"

#include <nlohmann/json.hpp>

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

morvast::utils::SpoolOptions defaultSpoolOptions() {
    double amount = 1.0;
    // Null settings, a missing key or a value that is not a number leave the amount at 1.0.
    if (auto settings = morvast::config::settings()) {
        auto it = settings->find("globalDefaultSpoolupPercentage");
        if (it != settings->end() && it->is_number()) amount = it->get<double>();
    }
    return {morvast::SpoolType::SPOOL_SCALE, amount, false};
}

bool carrierFollowsTarget(double carrierSpeed, double tgtSpeed) {
    const auto mode = graphDroneMode();
    // In auto mode equal speeds count as keeping up: 2000 against 2000 follows, 1999 against 2000
    // does not. followTarget ignores both speeds.
    return (mode == service::GraphDpsDroneMode::auto_ && carrierSpeed >= tgtSpeed) ||
           mode == service::GraphDpsDroneMode::followTarget;
}

}  // namespace altrix::graphs
