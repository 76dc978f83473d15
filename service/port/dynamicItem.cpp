/*
 * Turns the web API's JSON record of a dynamic item into a Mutation. fetchDynamicItem makes the
 * request and passes the body to readDynamicItem, which works on text alone and needs no network
 * itself.
 */
#include "service/port/dynamicItem.h"

#include "morvast/db/gamedata/queries.h"
#include "service/esiAccess.h"
#include "utils/jsonRead.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace altrix::service::port {
namespace {

// A whole number that names a game type or attribute; none for anything else.
std::optional<int> identifier(const nlohmann::json& value) {
    // Fractions, texts and numbers outside 0 to the largest int give none, so the narrowing below
    // cannot change the value.
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(number);
}

}  // namespace

Mutation readDynamicItem(std::string_view json) {
    const auto record = readJson(json, false);
    if (!record.is_object()) throw std::runtime_error("The web API's answer is not a dynamic item");
    // A missing or malformed identifier leaves its member as constructed and raises nothing; only
    // a record that is no object is refused here.
    Mutation mutation;
    if (auto base = record.find("source_type_id"); base != record.end())
        if (auto id = identifier(*base)) mutation.baseItem = fetchItem(*id);
    if (auto mutator = record.find("mutator_type_id"); mutator != record.end())
        if (auto id = identifier(*mutator)) mutation.mutaplasmid = morvast::db::getDynamicItem(*id);
    if (auto attributes = record.find("dogma_attributes"); attributes != record.end() && attributes->is_array()) {
        for (const auto& entry : *attributes) {
            if (!entry.is_object()) continue;
            auto id = entry.contains("attribute_id") ? identifier(entry["attribute_id"]) : std::nullopt;
            auto value = entry.find("value");
            // An incomplete attribute entry is passed over and the rest still read. If an
            // identifier comes twice, the later value stays.
            if (!id || value == entry.end() || !value->is_number()) continue;
            mutation.values[*id] = value->get<double>();
        }
    }
    return mutation;
}

Mutation fetchDynamicItem(std::int64_t typeID, std::int64_t itemID) {
    EsiAccess access;
    const auto response = access.getDynamicItem(typeID, itemID);
    return readDynamicItem(response.body);
}

}  // namespace altrix::service::port
