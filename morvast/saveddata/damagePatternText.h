#pragma once
// Pieces shared by the damage-pattern and target-profile texts and records: reading a raw
// name as a category path, splitting an imported text into numbered lines and
// "Kind = a,b,c" fields, and the saved timestamps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast::profiletext {

// A raw name read as its category path and short name.
struct ParsedName {
    std::vector<std::string> hierarchy;
    std::string shortName;
};

// "[A][B]" from the category path "A > B", then "|" when the short name begins with "[",
// then the short name: the raw name of a built-in pattern or profile.
std::string builtinRawName(std::string_view categories, std::string_view name);

// The built-in of a table whose identifiers run -1, -2, ... in table order; none for any
// other identifier.
template <class Builtins>
typename Builtins::value_type builtinById(const Builtins& list, int id) {
    if (id >= 0 || -static_cast<long long>(id) > static_cast<long long>(list.size())) return nullptr;
    const auto& builtin = list[static_cast<std::size_t>(-id - 1)];
    return builtin->ID == id ? builtin : nullptr;
}

// Reads "[Cat][Sub]Short" (a "|" before a short name that itself begins with "[").
ParsedName parseName(std::string_view rawName);
// Each category in square brackets followed directly by the short name.
std::string fullName(std::string_view rawName);

// One line of an imported text with its 1-based line number in that text.
struct NumberedLine {
    int number;
    std::string_view text;
};
// Splits at line feeds and carriage returns ("\r\n" counts as one break); empty lines are
// left out, but the numbers still count them.
std::vector<NumberedLine> splitLines(std::string_view text);

// A "Kind = fields" line: the kind (trimmed) and the text after the "=".
struct KindAndFields {
    std::string_view kind;
    std::string_view fields;
};
// Splits at the first "=", so that a name containing "=" survives; none without "=".
std::optional<KindAndFields> splitKind(std::string_view line);
// Splits at every ",", keeping empty parts.
std::vector<std::string_view> splitFields(std::string_view fields);


// `value` with printf's "%.1f" (infinite values as "inf").
std::string formatOneDecimal(double value);

}  // namespace morvast::profiletext
