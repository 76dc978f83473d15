/*
 * Answers the market rules' questions from the market, fit and settings services, translating
 * between item identifiers and item objects. Lists of items pass through remember, which caches
 * the objects, so later questions about a row find them through item() without asking the market
 * again. The active fit is not cached: its identifier is asked for on each query that needs it.
 * Unknown items and absent fits give neutral answers such as 0, none or an empty list.
 */
#include "gui/builtinMarketBrowser/marketSource.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"

#include <nlohmann/json.hpp>

#include <set>

namespace altrix::gui::market {

namespace {

service::Market& market() { return service::Market::getInstance(); }

std::shared_ptr<morvast::Fit> fitOf(const std::optional<int>& fitID) {
    if (!fitID) return nullptr;
    return service::Fit::getInstance().getFit(fitID);
}

}  // namespace

ServiceMarketSource::ServiceMarketSource(std::function<std::optional<int>()> activeFit)
    : activeFit_(std::move(activeFit)) {}

// Only items that were found are cached, so an unknown identifier is looked up again next time.
ServiceMarketSource::ItemPtr ServiceMarketSource::item(int itemID) {
    if (auto it = items_.find(itemID); it != items_.end()) return it->second;
    auto found = market().getItem(itemID);
    if (found) items_.emplace(itemID, found);
    return found;
}

// Null entries are skipped, so the result can be shorter than the input. Order and duplicates are
// kept, and emplace leaves an item already cached in place.
std::vector<int> ServiceMarketSource::remember(const std::vector<ItemPtr>& items) {
    std::vector<int> ids;
    ids.reserve(items.size());
    for (const auto& i : items) {
        if (!i) continue;
        items_.emplace(i->ID, i);
        ids.push_back(i->ID);
    }
    return ids;
}

std::vector<std::pair<std::string, std::set<int>>> ServiceMarketSource::metaMap() { return market().META_MAP; }

int ServiceMarketSource::metaGroupOf(int itemID) {
    auto i = item(itemID);
    return i ? market().getMetaGroupIdByItem(i) : 0;
}

std::optional<morvast::FittingSlot> ServiceMarketSource::slotOf(int itemID) {
    auto i = item(itemID);
    return i ? morvast::Module::calculateSlot(i.get()) : std::nullopt;
}

SortKey ServiceMarketSource::sortKey(int itemID) {
    auto i = item(itemID);
    // An unknown item gets empty strings and zeros as its key.
    if (!i) return {};
    return market().itemSort(i);
}

bool ServiceMarketSource::hasActiveFit() { return activeFit_ && activeFit_().has_value(); }

std::optional<FitRoom> ServiceMarketSource::fitRoom() {
    auto fit = fitOf(activeFit_ ? activeFit_() : std::nullopt);
    if (!fit || !fit->ship()) return std::nullopt;
    const auto* ship = fit->ship();
    FitRoom room;
    room.cpuLeft = ship->getModifiedItemAttr("cpuOutput") - fit->cpuUsed();
    room.powerLeft = ship->getModifiedItemAttr("powerOutput") - fit->pgUsed();
    const double capacity = ship->getModifiedItemAttr("upgradeCapacity");
    // A capacity of 400 with 350 used leaves 50. An overrun gives a negative value, not none; none
    // means that the ship has no calibration at all.
    if (capacity > 0) room.calibrationLeft = capacity - fit->calibrationUsed();
    room.rigSize = ship->getModifiedItemAttr("rigSize");
    return room;
}

// The attributes are the item's own, not modified by the fit. For an unknown item the slot stays
// none, which fitsRoom rejects; without an active fit canFit is false.
ItemNeeds ServiceMarketSource::needsOf(int itemID) {
    ItemNeeds needs;
    auto i = item(itemID);
    if (!i) return needs;
    needs.slot = morvast::Module::calculateSlot(i.get());
    needs.cpu = i->getAttribute("cpu");
    needs.power = i->getAttribute("power");
    needs.rigSize = i->getAttribute("rigSize");
    needs.upgradeCost = i->getAttribute("upgradeCost");
    auto fit = fitOf(activeFit_ ? activeFit_() : std::nullopt);
    needs.canFit = fit && fit->canFit(*i);
    return needs;
}

std::vector<int> ServiceMarketSource::groupItems(int marketGroupID) {
    auto group = market().getMarketGroup(marketGroupID);
    if (!group) return {};
    return remember(market().getItemsByMarketGroup(group));
}

std::vector<int> ServiceMarketSource::recentlyUsed() { return remember(market().getRecentlyUsed()); }

std::vector<int> ServiceMarketSource::chargesForActiveFit() {
    auto fit = fitOf(activeFit_ ? activeFit_() : std::nullopt);
    if (!fit) return {};
    // Modules often share charges, so seen lets each identifier through once, in the order of its
    // first appearance.
    std::set<int> seen;
    std::vector<ItemPtr> charges;
    for (const auto& module : fit->modules) {
        if (!module || module->isEmpty()) continue;
        for (const auto& charge : module->getValidCharges())
            if (charge && seen.insert(charge->ID).second) charges.push_back(charge);
    }
    return remember(charges);
}

// Booleans become 1 or 0 so that the model can compare them like numbers. A value of another type
// reads as 0, which takes the default branch of the model's switches.
int ServiceMarketSource::setting(const std::string& key) {
    auto value = service::MarketPriceSettings::getInstance().get(key);
    if (value.is_number()) return value.get<int>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return 0;
}

void ServiceMarketSource::search(const std::string& text, SearchCallback callback) {
    market().searchItems(text, std::move(callback), std::string("market"));
}

}  // namespace altrix::gui::market
