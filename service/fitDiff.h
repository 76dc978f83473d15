#pragma once
// The comparison of two fits given as EFT text: each text becomes a count per item name, and
// the difference lists the items the second fit has more of, then those it has fewer of.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::service::fitdiff {

// A pasted text longer than this is not read at all (the pane counts as invalid).
inline constexpr std::size_t kMaxTextBytes = 256 * 1024;
// A line longer than this names no item and is skipped unread.
inline constexpr std::size_t kMaxLineBytes = 1000;

using ItemCounts = std::map<std::string, std::int64_t>;

// One item line read: the item, how many, and the charge loaded in it (empty for none).
struct ItemLine {
    std::string name;
    std::int64_t count = 1;
    std::string charge;
    bool operator==(const ItemLine&) const = default;
};

// One stripped item line: the shortest name (letters, digits, underscores, blanks, full stops,
// hyphens and apostrophes) after which the rest of the line is an optional "x", an optional
// count (after the "x" or a blank: digits that end a name, as in "NN-605", are part of it) and
// an optional ", charge". Name and charge without surrounding blanks; the count is 1 without
// one. None for a line that does not read so.
std::optional<ItemLine> parseItemLine(std::string_view line);

// The name a charge loaded in a module is counted under, apart from the same charge carried
// as a stack (a loaded charge counts once per module, whatever its amount).
std::string loadedChargeName(const std::string& charge);

// The item counts of a pasted text: empty lines and lines beginning with "[" are skipped, and
// so are the lines describing a mutated item (those after a "[n] name" line, up to an empty
// line); a loaded charge counts once under loadedChargeName. None when the text is longer than
// kMaxTextBytes.
std::optional<ItemCounts> parsePastedFit(std::string_view text);

struct Difference {
    std::vector<std::pair<std::string, std::int64_t>> more;   // the second fit has more
    std::vector<std::pair<std::string, std::int64_t>> fewer;  // the second fit has fewer
};
// Both lists in ascending character-code order of the names.
Difference difference(const ItemCounts& first, const ItemCounts& second);

// The text of the difference pane for the two panes' texts: empty when either is blank; the
// "name xN" lines, two empty lines when both kinds exist, the "name x-N" lines; or the error
// line of a pane whose text is too long to be read.
std::string diffText(std::string_view fit1, std::string_view fit2);

}  // namespace altrix::service::fitdiff
