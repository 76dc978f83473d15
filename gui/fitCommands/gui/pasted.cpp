/*
 * Turns a recognised text that makes no fit of its own into a command, not yet run, and the
 * additions page to show. pastedImport() handles a single item by branching on mutaplasmid and
 * drone, and finds list formats in kAdditionsImports, whose rows pair a format name with a page
 * and a factory. For lists, importedItems() first reduces the parsed entries to IDs, amounts and
 * mutations. The caller receives ownership of the command and has to run it.
 */
#include "gui/fitCommands/gui/pasted.h"

#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/gamedata.h"

#include <vector>

namespace altrix::fitCommands {
namespace {

// The entries of a pasted additions list as the import commands take them.
std::vector<ImportedItem> importedItems(const service::port::Additions& entries) {
    std::vector<ImportedItem> items;
    for (const auto& entry : entries) {
        // Entries without an item are dropped, so the result can be shorter than the pasted list
        // or even empty; a command is made either way.
        if (!entry.item) continue;
        ImportedItem item{entry.item->ID, entry.amount, std::nullopt};
        if (entry.mutation) item.mutation = ImportedItem::Mutated{entry.mutation->mutaplasmid, entry.mutation->values};
        items.push_back(std::move(item));
    }
    return items;
}

// Gives the constructors, whose address cannot be taken, one common function type that a table row
// can point to.
template <class C>
std::unique_ptr<Command> makeImport(int fitID, const std::vector<ImportedItem>& items) {
    return std::make_unique<C>(fitID, items);
}

// The import command of each additions list and the page that shows it.
struct AdditionsImport {
    const char* format;
    const char* page;
    std::unique_ptr<Command> (*command)(int fitID, const std::vector<ImportedItem>& items);
};

constexpr AdditionsImport kAdditionsImports[] = {
    {"AdditionsDrones", "Drones", makeImport<GuiImportLocalDronesCommand>},
    {"AdditionsFighters", "Fighters", makeImport<GuiImportLocalFightersCommand>},
    {"AdditionsImplants", "Implants", makeImport<GuiImportImplantsCommand>},
    {"AdditionsBoosters", "Boosters", makeImport<GuiImportBoostersCommand>},
    {"AdditionsCargo", "Cargo", makeImport<GuiImportCargosCommand>},
};

}  // namespace

std::optional<PastedImport> pastedImport(const service::Port::AutoResult& result, int fitID) {
    if (result.makesFits) return std::nullopt;
    if (result.format == "FittingItem") {
        if (!result.item || !result.item->baseItem) return std::nullopt;
        const auto& item = *result.item;
        // Mutated drones are tested first: the next test looks only at the mutaplasmid and would
        // make a module command for them.
        if (item.mutaplasmid && item.baseItem->isDrone())
            return PastedImport{std::make_unique<GuiImportLocalMutatedDroneCommand>(fitID, item.baseItem, item.mutaplasmid,
                                                                                     item.values, 1),
                                {}};
        if (item.mutaplasmid)
            return PastedImport{
                std::make_unique<GuiImportLocalMutatedModuleCommand>(fitID, item.baseItem, item.mutaplasmid, item.values),
                {}};
        return PastedImport{std::make_unique<GuiAddLocalModuleCommand>(fitID, item.baseItem->ID), {}};
    }
    // A format that matches no row falls through to no import.
    for (const auto& kind : kAdditionsImports)
        if (result.format == kind.format) return PastedImport{kind.command(fitID, importedItems(result.additions)), kind.page};
    return std::nullopt;
}

}  // namespace altrix::fitCommands
