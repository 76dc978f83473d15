#include "service/conversions/conversions.h"

#include "service/conversions/packs.h"

#include <set>

namespace altrix::service::conversions {

Table resolveChains(const Table& table) {
    Table resolved;
    for (const auto& [oldName, newName] : table) {
        std::set<std::string_view> seen = {oldName, newName};
        const std::string* name = &newName;
        for (auto next = table.find(*name); next != table.end() && seen.insert(next->second).second;
             next = table.find(*name))
            name = &next->second;
        resolved.emplace(oldName, *name);
    }
    return resolved;
}

namespace {

struct Merged {
    Table all;
    std::map<std::string, Table> packs;
};

const Merged& merged() {
    static const Merged tables = [] {
        Merged m;
        for (const auto& pack : allPacks()) {
            auto& table = m.packs[pack.name];
            for (const auto& [oldName, newName] : pack.pairs) {
                table[oldName] = newName;
                m.all[oldName] = newName;
            }
        }
        m.all = resolveChains(m.all);
        return m;
    }();
    return tables;
}

}  // namespace

const Table& all() { return merged().all; }
const std::map<std::string, Table>& packs() { return merged().packs; }

std::string_view convert(std::string_view name) {
    const auto& table = all();
    auto it = table.find(std::string(name));
    return it == table.end() ? name : std::string_view(it->second);
}

}  // namespace altrix::service::conversions
