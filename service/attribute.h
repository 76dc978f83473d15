#pragma once
// The attribute service: the definition of a game attribute (name, display name, unit, icon)
// by identifier or name, for the list columns, the item comparison and the graphs.

#include <memory>
#include <string_view>

namespace morvast::gamedata {
class AttributeInfo;
}

namespace altrix::service {

class Attribute {
public:
    using AttributeInfoPtr = std::shared_ptr<const morvast::gamedata::AttributeInfo>;

    static Attribute& getInstance();

    // The definition, loaded with its unit; none when no attribute matches. A fractional
    // identifier is cut to an integer.
    static AttributeInfoPtr getAttributeInfo(int attributeID);
    static AttributeInfoPtr getAttributeInfo(double attributeID);
    static AttributeInfoPtr getAttributeInfo(std::string_view name);
    static AttributeInfoPtr getAttributeInfo(const char* name) { return getAttributeInfo(std::string_view(name)); }

private:
    Attribute() = default;
};

}  // namespace altrix::service
