#pragma once
// The key of an attribute name written in the code, interned on the first read at that place
// and kept (keys stay valid for the whole run), so that reads by a constant name hash no text
// on every call: `getModifiedItemAttr(fixedKey<"capacitorNeed">())`.

#include "morvast/attributeTable.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace morvast {

template <std::size_t N>
struct AttrNameLiteral {
    char text[N];
    constexpr AttrNameLiteral(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: from a literal
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <AttrNameLiteral Name>
AttrKey fixedKey() {
    static const AttrKey key = attrKey(Name.view());
    return key;
}

}  // namespace morvast
