// Mutated modules: building the mutators into the item store and bringing a stored mutated
// module back.

#include "morvast/saveddata/module.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace morvast {
namespace {

auto moduleMutationLog() {
    static auto logger = altrix::logging::get("saveddata.module");
    return logger;
}

}  // namespace

void Module::buildMutators() {
    if (!itemStore_) return;
    itemStore_->setMutators(this);
    loadMutators();
}

void Module::mutatorsChanged() {
    cache_.reset();
    // Fresh base values make the store read the mutated values again.
    if (itemStore_) itemStore_->setOriginal(itemStore_->original());
}

std::shared_ptr<Module> Module::fromStored(ItemPtr item, std::optional<int> baseItemID,
                                           std::optional<int> mutaplasmidID, const std::vector<MutatorRow>& mutators) {
    if (!item) return nullptr;
    const int itemID = item->ID;
    ItemPtr baseItem;
    MutaplasmidPtr mutaplasmid;
    if (baseItemID) {
        baseItem = db::getItem(*baseItemID);
        if (!baseItem) {
            moduleMutationLog()->error("Base Item (id: {0}) does not exist", *baseItemID);
            return nullptr;
        }
        if (mutaplasmidID) mutaplasmid = db::getDynamicItem(*mutaplasmidID);
    }
    std::shared_ptr<Module> module;
    try {
        module = std::make_shared<Module>(std::move(item), std::move(baseItem), std::move(mutaplasmid));
    } catch (const std::invalid_argument&) {
        moduleMutationLog()->error("Item (id: {0}) is not a Module", itemID);
        return nullptr;
    }
    // The stored values replace the ones the build gave, clamped to today's ranges.
    for (const auto& row : mutators) module->restoreMutator(row.attrID, row.value, row.created, row.modified);
    return module;
}

}  // namespace morvast
