#pragma once
// Item renames: the game renames items between releases, while saved and shared fits keep the
// names of their day. Each release's renames form a pack (old English name to new English
// name); all packs are merged into one table when first used, in which every old name leads
// to the last name of its chain (a new name that a later release renamed again is followed).

#include "service/conversions/packs.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace altrix::service::conversions {

using Table = std::unordered_map<std::string, std::string>;

// Old name to its newest name over all packs.
const Table& all();
// Pack name to that pack's table.
const std::map<std::string, Table>& packs();

// Follows every chain of renames (A to B, B to C) to its end: A and B both lead to C. A loop
// stops before it comes round again.
Table resolveChains(const Table& table);

// The newest name of an old name, or the name itself when it is not an old name. The tables
// alone decide: a look-up of an item by name (Market::getItem) converts only a name that no
// published item carries today.
std::string_view convert(std::string_view name);

// For tests: while one lives, the tables in use (all, packs, convert) are those of `sources`
// instead of the embedded ones.
class ScopedTablesForTests {
public:
    explicit ScopedTablesForTests(std::span<const TableSource> sources);
    ~ScopedTablesForTests();
    ScopedTablesForTests(const ScopedTablesForTests&) = delete;
    ScopedTablesForTests& operator=(const ScopedTablesForTests&) = delete;

    struct Tables;

private:
    std::unique_ptr<const Tables> tables_;
    const Tables* previous_;
};

}  // namespace altrix::service::conversions
