#pragma once
// Two clipboard texts that are written and never read back: the multibuy list (the ship and
// every item with its count) and the statistics text (firepower, tank, repairs and other
// figures in a few plain lines).

#include "service/const.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvast {
class Fit;
namespace gamedata {
class Item;
}
}  // namespace morvast

namespace altrix::service::port {

using MultiBuyOptions = std::map<PortMultiBuyOptions, bool>;
using ItemCounts = std::vector<std::pair<std::shared_ptr<const morvast::gamedata::Item>, std::int64_t>>;
using TextCallback = std::function<void(const std::string&)>;

// The search for cheaper replacements of counted items that the price service offers: it
// calls the completion once with each item's replacement (items without one are left out).
using ReplacementMap = std::map<int, std::shared_ptr<const morvast::gamedata::Item>>;
using CheaperReplacementFinder = std::function<void(const ItemCounts&, std::function<void(const ReplacementMap&)>)>;
// Installed by the price service; without one, `OPTIMIZE_PRICES` writes the list unchanged.
void setCheaperReplacementFinder(CheaperReplacementFinder finder);

// The items a multibuy list counts, in the order first met.
ItemCounts multiBuyCounts(morvast::Fit& fit, const MultiBuyOptions& options);
// "Ship" then "Item" or "Item xN" lines, sorted by category, group and item name.
std::string multiBuyText(const morvast::gamedata::Item& ship, const ItemCounts& counts);

// Without `OPTIMIZE_PRICES` the text goes to the callback when one is given (and empty is
// returned), else it is returned; with it the text reaches the callback later and empty is
// returned.
std::string exportMultiBuy(morvast::Fit& fit, const MultiBuyOptions& options, const TextCallback& callback = {});

// The statistics text of a calculated fit.
std::string exportFitStats(morvast::Fit& fit, const TextCallback& callback = {});
std::string firepowerSection(morvast::Fit& fit);
std::string tankSection(morvast::Fit& fit);
std::string repsSection(morvast::Fit& fit);
std::string miscSection(morvast::Fit& fit);

}  // namespace altrix::service::port
