#pragma once
// Item renames: the game renames items between releases, while saved and shared fits keep the
// names of their day. Each release's renames form a pack (old English name to new English
// name); all packs are merged into one table when first used. Look-ups by name replace an old
// name by its new one once, without following later renames of the new name.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace altrix::service::conversions {

using Table = std::unordered_map<std::string, std::string>;

// Old name to new name over all packs.
const Table& all();
// Pack name to that pack's table.
const std::map<std::string, Table>& packs();

// The new name of an old name, or the name itself when it is not an old name.
std::string_view convert(std::string_view name);

}  // namespace altrix::service::conversions
