#include "service/conversions/conversions.h"

#include "service/conversions/packs.h"

namespace altrix::service::conversions {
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
