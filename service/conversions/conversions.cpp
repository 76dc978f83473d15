/*
 * Turns the parsed packs into one table per pack, pairs kept as written, and one table with its
 * rename chains resolved, which convert searches. The accessors all read through merged(), which
 * prefers a test's tables to the embedded ones, built on first use.
 */
#include "service/conversions/conversions.h"

#include "service/conversions/packs.h"

#include <atomic>
#include <set>

namespace altrix::service::conversions {

Table resolveChains(const Table& table) {
    Table resolved;
    for (const auto& [oldName, newName] : table) {
        // Seen names end a loop: with A to B, B to C and C to A, A moves on to C, then stops
        // because A is already in the set.
        std::set<std::string_view> seen = {oldName, newName};
        const std::string* name = &newName;
        for (auto next = table.find(*name); next != table.end() && seen.insert(next->second).second;
             next = table.find(*name))
            name = &next->second;
        resolved.emplace(oldName, *name);
    }
    return resolved;
}

struct ScopedTablesForTests::Tables {
    Table all;
    std::map<std::string, Table> packs;
};

namespace {

using Merged = ScopedTablesForTests::Tables;

Merged mergePacks(const std::vector<Pack>& packs) {
    Merged m;
    for (const auto& pack : packs) {
        auto& table = m.packs[pack.name];
        for (const auto& [oldName, newName] : pack.pairs) {
            // Assignment lets a later pair replace an earlier one with the same old name, so pack
            // order matters.
            table[oldName] = newName;
            m.all[oldName] = newName;
        }
    }
    m.all = resolveChains(m.all);
    return m;
}

// The tables of a test while it sets its own, else none.
std::atomic<const Merged*> testTables{nullptr};

const Merged& merged() {
    if (const auto* own = testTables.load()) return *own;
    static const Merged tables = mergePacks(allPacks());
    return tables;
}

}  // namespace

const Table& all() { return merged().all; }
const std::map<std::string, Table>& packs() { return merged().packs; }

ScopedTablesForTests::ScopedTablesForTests(std::span<const TableSource> sources)
    : tables_(std::make_unique<const Tables>(mergePacks(parseRenameTables(sources)))),
      previous_(testTables.exchange(tables_.get())) {}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
ScopedTablesForTests::~ScopedTablesForTests() { testTables.store(previous_); }

std::string_view convert(std::string_view name) {
    const auto& table = all();
    auto it = table.find(std::string(name));
    return it == table.end() ? name : std::string_view(it->second);
}

}  // namespace altrix::service::conversions
