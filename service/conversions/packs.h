#pragma once
// The rename packs, one per game release or occasion, read from the rename tables embedded at
// build time (service/conversions/tables/*.tbl). Adding a release's renames means adding its
// block to a table file; every pack found there is merged.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::service::conversions {

// One table file: its name (for messages) and text.
struct TableSource {
    std::string_view file;
    std::string_view text;
};

struct Pack {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;  // old name, new name, in file order
};

// A table line that is neither a pack header, a pair, a comment nor blank.
struct RenameTableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses table texts: "[pack]" opens a pack (a pack named again continues), "old<TAB>new" is a
// pair of the open pack, "#" starts a comment line. A fault names its file and line.
std::vector<Pack> parseRenameTables(std::span<const TableSource> sources);

// The embedded table files, in file-name order.
std::span<const TableSource> embeddedRenameTables();

// The packs of the embedded tables, parsed once.
const std::vector<Pack>& allPacks();

}  // namespace altrix::service::conversions
