#include "service/port/itemLookup.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <string>

namespace altrix::service::port {
namespace {

auto& log() {
    static auto logger = logging::get("service.port");
    return logger;
}

ItemPtr publishedOnly(ItemPtr item) {
    if (!item || !item->published) return nullptr;
    return item;
}

}  // namespace

ItemPtr fetchItem(std::string_view typeName) {
    if (typeName.empty() || typeName.size() > kMaxItemNameLength) return nullptr;
    try {
        return publishedOnly(morvast::db::getItem(typeName));
    } catch (const std::exception& e) {
        log()->warn("Failed to look up item {}: {}", typeName, e.what());
        return nullptr;
    }
}

ItemPtr fetchItem(int typeID) {
    try {
        return publishedOnly(morvast::db::getItem(typeID));
    } catch (const std::exception& e) {
        log()->warn("Failed to look up item {}: {}", typeID, e.what());
        return nullptr;
    }
}

DynamicItemPtr dynamicItemOf(const morvast::gamedata::Item& item) {
    try {
        return morvast::db::getDynamicItem(item.ID);
    } catch (const std::exception& e) {
        log()->warn("Failed to look up mutaplasmid {}: {}", item.ID, e.what());
        return nullptr;
    }
}

std::optional<morvast::FittingSlot> slotOf(const morvast::gamedata::Item& item) {
    using morvast::FittingSlot;
    const auto& effects = item.effects();
    if (effects.contains("loPower")) return FittingSlot::LOW;
    if (effects.contains("medPower")) return FittingSlot::MED;
    if (effects.contains("hiPower")) return FittingSlot::HIGH;
    if (effects.contains("rigSlot")) return FittingSlot::RIG;
    if (effects.contains("subSystem")) return FittingSlot::SUBSYSTEM;
    if (effects.contains("serviceSlot")) return FittingSlot::SERVICE;
    return std::nullopt;
}

std::string_view categoryName(const morvast::gamedata::Item& item) {
    auto category = item.category();
    if (!category) return {};
    return category->name;
}

bool hasAttribute(const morvast::gamedata::Item& item, std::string_view attributeName) {
    return item.getAttribute(attributeName).has_value();
}

}  // namespace altrix::service::port
