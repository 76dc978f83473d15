#pragma once
// The market browser's rules reading the real services: the market service for items, groups
// and the search, the fit service for the active fit, the price and market settings group.

#include "gui/builtinMarketBrowser/marketModel.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace morvast::gamedata {
class Item;
}

namespace altrix::gui::market {

class ServiceMarketSource : public MarketSource {
public:
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
    // `activeFit` names the fit of the selected fit tab (none for a blank tab).
    explicit ServiceMarketSource(std::function<std::optional<int>()> activeFit);

    // The game item of an identifier the lists hold (kept while the browser lives).
    ItemPtr item(int itemID);

    std::vector<std::pair<std::string, std::set<int>>> metaMap() override;
    int metaGroupOf(int itemID) override;
    std::optional<morvast::FittingSlot> slotOf(int itemID) override;
    SortKey sortKey(int itemID) override;
    bool hasActiveFit() override;
    std::optional<FitRoom> fitRoom() override;
    ItemNeeds needsOf(int itemID) override;
    std::vector<int> groupItems(int marketGroupID) override;
    std::vector<int> recentlyUsed() override;
    std::vector<int> chargesForActiveFit() override;
    int setting(const std::string& key) override;
    void search(const std::string& text, SearchCallback callback) override;

private:
    std::vector<int> remember(const std::vector<ItemPtr>& items);

    std::function<std::optional<int>()> activeFit_;
    std::map<int, ItemPtr> items_;
};

}  // namespace altrix::gui::market
