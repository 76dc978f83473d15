/*
 * Turns raw names into category paths and back, and cuts imported text into lines, a kind and
 * comma-separated fields. An import runs splitLines, then splitKind on each line, then splitFields
 * on what follows the "=". Those three return views into the caller's text, which must outlive the
 * results; parseName and fullName return owned strings.
 */
#include "morvast/saveddata/damagePatternText.h"

#include "utils/text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvast::profiletext {

using altrix::trimmed;

// Categories "A > B" with name "C" give "[A][B]C", while name "[x] y" gives "[A][B]|[x] y", so
// that parseName does not take "[x]" for a category.
std::string builtinRawName(std::string_view categories, std::string_view name) {
    std::string raw;
    while (!categories.empty()) {
        auto sep = categories.find(" > ");
        raw += "[" + std::string(categories.substr(0, sep)) + "]";
        if (sep == std::string_view::npos) break;
        categories.remove_prefix(sep + 3);
    }
    if (!name.empty() && name.front() == '[') raw += "|";
    return raw + std::string(name);
}

ParsedName parseName(std::string_view rawName) {
    ParsedName parsed;
    std::string_view rest = trimmed(rawName);
    while (true) {
        auto open = rest.find('[');
        auto close = rest.find(']');
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        auto pipe = rest.find('|');
        // "|" shields a short name that begins with a bracket.
        if (pipe != std::string_view::npos && pipe + 1 == open) {
            rest.remove_prefix(1);
            break;
        }
        // A "]" standing before the "[" gives an empty category; cutting after the "]" still
        // shortens the rest, so the loop ends.
        parsed.hierarchy.emplace_back(close > open ? rest.substr(open + 1, close - open - 1) : std::string_view{});
        rest = trimmed(rest.substr(close + 1));
    }
    parsed.shortName = std::string(rest);
    return parsed;
}

std::string fullName(std::string_view rawName) {
    auto parsed = parseName(rawName);
    std::string full;
    for (const auto& category : parsed.hierarchy) full += "[" + category + "]";
    return full + parsed.shortName;
}

// Running i up to text.size() emits a last line that has no break. "a\r\n\r\nb" gives {1, "a"} and
// {3, "b"}.
std::vector<NumberedLine> splitLines(std::string_view text) {
    std::vector<NumberedLine> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size();
        if (!end && text[i] != '\n' && text[i] != '\r') continue;
        if (i > start) lines.push_back({number, text.substr(start, i - start)});
        if (end) break;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++number;
        start = i + 1;
    }
    return lines;
}

std::optional<KindAndFields> splitKind(std::string_view line) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KindAndFields{trimmed(line.substr(0, eq)), line.substr(eq + 1)};
}

// Gives one part more than there are commas: "a,,b" gives "a", "" and "b", and empty input gives
// one empty part.
std::vector<std::string_view> splitFields(std::string_view fields) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto comma = fields.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(fields.substr(start));
            return parts;
        }
        parts.push_back(fields.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string formatOneDecimal(double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace morvast::profiletext
