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

// The items a multibuy list counts, in the order first met.
ItemCounts multiBuyCounts(morvast::Fit& fit, const MultiBuyOptions& options);
// "Ship" then "Item" or "Item xN" lines, sorted by category, group and item name.
std::string multiBuyText(const morvast::gamedata::Item& ship, const ItemCounts& counts);

// Without `OPTIMIZE_PRICES` the text goes to the callback when one is given (and empty is
// returned), else it is returned. With it, items are replaced by cheaper equivalents once the
// price service has their prices: the text reaches the callback later, on the main thread, and
// empty is returned.
std::string exportMultiBuy(morvast::Fit& fit, const MultiBuyOptions& options, const TextCallback& callback = {});

// The statistics text of a calculated fit.
std::string exportFitStats(morvast::Fit& fit, const TextCallback& callback = {});
std::string firepowerSection(morvast::Fit& fit);
std::string tankSection(morvast::Fit& fit);
std::string repsSection(morvast::Fit& fit);
std::string miscSection(morvast::Fit& fit);

}  // namespace altrix::service::port
