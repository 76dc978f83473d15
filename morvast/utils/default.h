#pragma once
// A marker for "argument not given" where none is itself a meaningful value, such as the
// forced projection range of a calculation (none means no range applies).

#include <optional>
#include <variant>

namespace morvast::utils {

struct DefaultMarker {
    friend constexpr bool operator==(DefaultMarker, DefaultMarker) { return true; }
};
inline constexpr DefaultMarker DEFAULT{};

// A forced projection range: DEFAULT (not given), none (no range applies) or metres.
using ForcedRange = std::variant<DefaultMarker, std::optional<double>>;

inline bool isDefault(const ForcedRange& range) { return std::holds_alternative<DefaultMarker>(range); }

}  // namespace morvast::utils
