#pragma once
// Mutated-item blocks: a mutated module or drone told in three lines (base item, mutaplasmid,
// mutated attribute values), and the game's chat links to a dynamic item.

#include "service/port/itemLookup.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {
class MutatedMixin;
}

namespace altrix::service::port {

// A mutation as read: the base item, the mutaplasmid's record and the attribute values by
// attribute identifier. Either item may be null.
struct Mutation {
    ItemPtr baseItem;
    DynamicItemPtr mutaplasmid;
    std::map<int, double> values;
};

// A value as written in an attribute line: reduced to about seven significant digits, then
// the shortest decimal text that reads back to the same number ("1.0", "0.925", "1e-05").
std::string formatMutationValue(double value);

// The mutated attribute values of a mutated module or drone by attribute identifier.
std::map<int, double> mutatedValues(const morvast::MutatedMixin& host);

// The attribute line: "name value" pairs sorted by attribute name, joined by ", ".
// Attributes the game data does not know are left out.
std::string renderMutantAttrs(const std::map<int, double>& valuesByAttributeID);

// The three-line block of a mutated item: names in the game-data language.
std::string renderMutant(const morvast::gamedata::Item& baseItem, const morvast::gamedata::Item& mutaplasmidItem,
                         const std::map<int, double>& valuesByAttributeID, std::string_view firstPrefix = {},
                         std::string_view prefix = {});

// Reads a block; none for no lines. Names that give no published item end the reading early.
std::optional<Mutation> parseMutant(const std::vector<std::string>& lines);

// Reads an attribute line into values by attribute identifier; unreadable pairs are passed over.
std::map<int, double> parseMutantAttrs(std::string_view line);

// (type identifier, item identifier) of the first dynamic-item chat link in the text, or none.
std::optional<std::pair<std::int64_t, std::int64_t>> parseDynamicItemString(std::string_view text);

}  // namespace altrix::service::port
