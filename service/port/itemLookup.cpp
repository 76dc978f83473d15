/*
 * Finds items for the readers by name or type ID through the market, with two levels of
 * strictness. The fetch functions pass their result through publishedOnly, while the lookUp
 * functions also return items the market does not count as published. Failures do not reach the
 * caller: a std::exception from a lookup is logged as a warning and the answer is null, so null
 * may mean unknown, filtered out or failed.
 */
#include "service/port/itemLookup.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <string>

namespace altrix::service::port {
namespace {

// The logger is fetched on first use and kept for later calls.
auto& itemLookupLog() {
    static auto logger = logging::get("service.port");
    return logger;
}

// Items the market counts as published (its forced publicity applied), else null.
ItemPtr publishedOnly(ItemPtr item) {
    if (!item || !Market::getInstance().getPublicityByItem(item)) return nullptr;
    return item;
}

}  // namespace

ItemPtr fetchItem(std::string_view typeName) {
    // Empty or overlong names, which come from imported text, are turned away before the market is
    // asked.
    if (typeName.empty() || typeName.size() > kMaxItemNameLength) return nullptr;
    try {
        // The publicity check runs inside the try as well, so an exception from it also ends in
        // null.
        return publishedOnly(Market::getInstance().getItem(typeName));
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up item {}: {}", typeName, e.what());
        return nullptr;
    }
}

ItemPtr fetchItemAnyCase(std::string_view typeName) {
    // The exact spelling goes first and wins over names that differ in letter case.
    if (auto item = fetchItem(typeName)) return item;
    // fetchItem gives null for an unusable name too, so the limits are tested again before the
    // query below.
    if (typeName.empty() || typeName.size() > kMaxItemNameLength) return nullptr;
    try {
        // Each candidate goes back through fetchItem, so an unpublished one is skipped and the
        // first published one is returned.
        for (const auto& name : morvast::db::itemNamesIgnoringCase(typeName))
            if (auto item = fetchItem(name)) return item;
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up item {}: {}", typeName, e.what());
    }
    return nullptr;
}

ItemPtr fetchItem(int typeID) {
    try {
        return publishedOnly(Market::getInstance().getItem(typeID));
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up item {}: {}", typeID, e.what());
        return nullptr;
    }
}

ItemPtr lookUpItem(std::string_view typeName) {
    if (typeName.empty() || typeName.size() > kMaxItemNameLength) return nullptr;
    try {
        return Market::getInstance().getItem(typeName);
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up item {}: {}", typeName, e.what());
        return nullptr;
    }
}

ItemPtr lookUpItem(std::int64_t typeID) {
    // Tested before the cast below, which would otherwise wrap a large ID onto another item:
    // 4294967297 would become 1.
    if (typeID < 0 || typeID > INT32_MAX) return nullptr;
    try {
        return Market::getInstance().getItem(static_cast<int>(typeID));
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up item {}: {}", typeID, e.what());
        return nullptr;
    }
}

ItemPtr lookUpHull(std::string_view typeName) {
    auto hull = [](ItemPtr item) { return item && morvast::isHullItem(*item) ? item : nullptr; };
    // An exact match that is no hull does not end the search; names differing in letter case are
    // still tried.
    if (auto item = hull(lookUpItem(typeName))) return item;
    if (typeName.empty() || typeName.size() > kMaxItemNameLength) return nullptr;
    try {
        // The exact spelling was already tried above, so it is skipped here.
        for (const auto& name : morvast::db::itemNamesIgnoringCase(typeName))
            if (name != typeName)
                if (auto item = hull(lookUpItem(name))) return item;
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up ship {}: {}", typeName, e.what());
    }
    return nullptr;
}

DynamicItemPtr dynamicItemOf(const morvast::gamedata::Item& item) {
    try {
        return morvast::db::getDynamicItem(item.ID);
    } catch (const std::exception& e) {
        itemLookupLog()->warn("Failed to look up mutaplasmid {}: {}", item.ID, e.what());
        return nullptr;
    }
}

// An empty result means the item belongs in no rack, so callers must test it before use.
std::optional<morvast::FittingSlot> slotOf(const morvast::gamedata::Item& item) {
    auto slot = morvast::Module::calculateSlot(&item);
    if (slot == morvast::FittingSlot::SYSTEM) return std::nullopt;  // system effects fit no rack
    return slot;
}

std::string_view categoryName(const morvast::gamedata::Item& item) {
    auto category = item.category();
    if (!category) return {};
    // The view copies nothing and is valid only as long as the category's name is.
    return category->name;
}

bool hasAttribute(const morvast::gamedata::Item& item, std::string_view attributeName) {
    // Asks whether the attribute is present, whatever its value: one set to 0 still counts.
    return item.getAttribute(attributeName).has_value();
}

}  // namespace altrix::service::port
