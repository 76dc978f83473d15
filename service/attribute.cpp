/*
 * Looks attributes up in the game database, with every overload passing its result through
 * withUnit.
 */
#include "service/attribute.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"

#include <cmath>
#include <limits>

namespace altrix::service {
namespace {
// The call is made for its effect, fetching the unit before the definition is handed out; its
// result is dropped.
Attribute::AttributeInfoPtr withUnit(Attribute::AttributeInfoPtr info) {
    if (info) info->unit();
    return info;
}
}  // namespace

Attribute& Attribute::getInstance() {
    static Attribute* instance = new Attribute();
    return *instance;
}

Attribute::AttributeInfoPtr Attribute::getAttributeInfo(int attributeID) {
    return withUnit(morvast::db::getAttributeInfo(attributeID));
}

Attribute::AttributeInfoPtr Attribute::getAttributeInfo(double attributeID) {
    // NaN, infinity or a value beyond int would make the cast undefined, so they give none.
    if (!std::isfinite(attributeID) || std::abs(attributeID) > std::numeric_limits<int>::max()) return nullptr;
    return getAttributeInfo(static_cast<int>(attributeID));
}

Attribute::AttributeInfoPtr Attribute::getAttributeInfo(std::string_view name) {
    return withUnit(morvast::db::getAttributeInfo(name));
}

}  // namespace altrix::service
