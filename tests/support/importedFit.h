#pragma once
// A fit as an import left it in the saved data, in the few words a test compares: its ship, its
// name and its modules' names, sorted.

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace altrix::test {

struct ImportedFit {
    std::string ship;
    std::string name;
    std::vector<std::string> modules;

    bool operator==(const ImportedFit&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ImportedFit& fit) {
    out << fit.ship << " \"" << fit.name << "\":";
    for (const auto& module : fit.modules) out << ' ' << module;
    return out;
}

// What `loaded` (the fit read back from the saved data; none when the import saved nothing under
// `name`) holds.
inline ImportedFit importedFit(const std::shared_ptr<morvast::Fit>& loaded, const std::string& name) {
    if (!loaded) return {"(not saved)", name, {}};
    ImportedFit fit{loaded->ship()->item()->name, loaded->name, {}};
    for (const auto& module : loaded->modules)
        if (module && !module->isEmpty()) fit.modules.push_back(module->item()->name);
    std::sort(fit.modules.begin(), fit.modules.end());
    return fit;
}

}  // namespace altrix::test
