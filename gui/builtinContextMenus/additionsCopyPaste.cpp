// The copy and paste entries of the additions lists: the list's items as text on the
// clipboard, and such text added back to the active fit through the list's import command.
#include "gui/builtinContextMenus/additionMenus.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/helpers.h"
#include "gui/utils/clipboard.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "service/port/eft.h"
#include "service/port/eftConfig.h"
#include "service/port/eftParse.h"

#include <sstream>

namespace altrix::gui::additionMenus {

std::function<bool(const std::string&)> copyText = [](const std::string& text) { return toClipboard(text); };
std::function<std::optional<std::string>()> pasteText = [] { return fromClipboard(); };

namespace {

using namespace menuSupport;
using Item = morvast::gamedata::Item;

// One kind of additions list, by the list context its menu passes.
struct ListKind {
    std::string_view context;
    const char* name;  // the kind in the labels
};
constexpr ListKind kKinds[] = {
    {"droneItemMisc", "Drones"},     {"fighterItemMisc", "Fighters"},   {"cargoItemMisc", "Cargo Items"},
    {"implantItemMisc", "Implants"}, {"implantItemMiscChar", "Implants"}, {"boosterItemMisc", "Boosters"},
};
const ListKind* kindOf(const std::string& context) {
    for (const auto& kind : kKinds)
        if (kind.context == context) return &kind;
    return nullptr;
}

// The fit's objects of the list among `objects` (all of them when `objects` is none), written
// as the list's text.
template <class List>
auto chosenOf(List& list, const std::vector<MenuObject>* objects) {
    using T = typename List::Ptr::element_type;
    std::vector<std::shared_ptr<T>> out;
    for (const auto& object : list)
        if (!objects || containsMenuObject(*objects, MenuObject(object.get()))) out.push_back(object);
    return out;
}

std::string listText(const std::string& context, morvast::Fit& fit, const std::vector<MenuObject>* objects) {
    namespace eft = service::port::eft;
    if (context == "droneItemMisc") return eft::exportDrones(chosenOf(fit.drones, objects), true);
    if (context == "fighterItemMisc") return eft::exportFighters(chosenOf(fit.fighters, objects));
    if (context == "cargoItemMisc") return eft::exportCargo(chosenOf(fit.cargo, objects));
    if (context == "boosterItemMisc") return eft::exportBoosters(chosenOf(fit.boosters, objects));
    return eft::exportImplants(chosenOf(fit.appliedImplants(), objects));
}

// The list as the menu's view shows it is not empty.
bool listHasItems(const std::string& context, morvast::Fit& fit) {
    if (context == "droneItemMisc") return !fit.drones.empty();
    if (context == "fighterItemMisc") return !fit.fighters.empty();
    if (context == "cargoItemMisc") return !fit.cargo.empty();
    if (context == "boosterItemMisc") return !fit.boosters.empty();
    return !fit.appliedImplants().empty();
}

void copy(const std::string& context, const std::vector<MenuObject>* objects) {
    auto fit = fitOf(itemMenus::activeFit());
    if (!fit) return;
    const std::string text = listText(context, *fit, objects);
    if (!text.empty()) copyText(text);
}

class AdditionsExportSelection : public ContextMenuSelection {
public:
    std::optional<std::string> visibilitySetting() const override { return "additionsCopyPaste"; }
    bool display(wxWindow*, const std::string& source, const std::vector<MenuObject>& sel) override {
        kind_ = kindOf(source);
        return kind_ && !sel.empty() && fitOf(itemMenus::activeFit());
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const std::vector<MenuObject>&) override {
        return {trFormat("Copy Selected {}", {translated(kind_->name)})};
    }
    void activate(wxWindow*, const ContextPair& pair, const std::vector<MenuObject>& sel, int) override {
        copy(pair.source, &sel);
    }

private:
    const ListKind* kind_ = nullptr;
};

class AdditionsExportAll : public ContextMenuUnconditional {
public:
    std::optional<std::string> visibilitySetting() const override { return "additionsCopyPaste"; }
    bool display(wxWindow*, const std::string& source) override {
        kind_ = kindOf(source);
        auto fit = fitOf(itemMenus::activeFit());
        return kind_ && fit && listHasItems(source, *fit);
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {trFormat("Copy All {}", {translated(kind_->name)})};
    }
    void activate(wxWindow*, const ContextPair& pair, int) override { copy(pair.source, nullptr); }

private:
    const ListKind* kind_ = nullptr;
};

// The entries of the kind in pasted text, as the import commands take them.
std::vector<fitCommands::ImportedItem> pastedItems(const std::string& context, const std::string& text) {
    namespace port = service::port;
    auto lines = port::lineIter(text);
    const auto mutations = port::eft::importGetMutationData(lines);
    std::ostringstream joined;
    for (const auto& line : lines) joined << line << '\n';
    std::vector<fitCommands::ImportedItem> out;
    for (const auto& entry : port::parseAdditions(joined.str(), &mutations)) {
        const Item& item = *entry.item;
        const bool keep = context == "droneItemMisc"     ? item.isDrone()
                          : context == "fighterItemMisc" ? item.isFighter()
                          : context == "cargoItemMisc"   ? !item.isAbyssal()
                          : context == "boosterItemMisc" ? item.isBooster()
                                                         : item.isImplant();
        if (!keep) continue;
        fitCommands::ImportedItem imported{item.ID, entry.amount, std::nullopt};
        if (entry.mutation)
            imported.mutation = fitCommands::ImportedItem::Mutated{entry.mutation->mutaplasmid, entry.mutation->values};
        out.push_back(std::move(imported));
    }
    return out;
}

class AdditionsImport : public ContextMenuUnconditional {
public:
    std::optional<std::string> visibilitySetting() const override { return "additionsCopyPaste"; }
    bool display(wxWindow*, const std::string& source) override {
        kind_ = kindOf(source);
        if (!kind_ || !fitOf(itemMenus::activeFit())) return false;
        const auto text = pasteText();
        return text && !text->empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {trFormat("Paste {}", {translated(kind_->name)})};
    }
    void activate(wxWindow*, const ContextPair& pair, int) override {
        const auto fitID = itemMenus::activeFit();
        if (!fitOf(fitID)) return;
        const auto text = pasteText();
        if (!text) return;
        const auto items = pastedItems(pair.source, *text);
        if (items.empty()) return;
        using namespace fitCommands;
        const std::string& c = pair.source;
        if (c == "droneItemMisc") submit(*fitID, std::make_unique<GuiImportLocalDronesCommand>(*fitID, items));
        else if (c == "fighterItemMisc") submit(*fitID, std::make_unique<GuiImportLocalFightersCommand>(*fitID, items));
        else if (c == "cargoItemMisc") submit(*fitID, std::make_unique<GuiImportCargosCommand>(*fitID, items));
        else if (c == "boosterItemMisc") submit(*fitID, std::make_unique<GuiImportBoostersCommand>(*fitID, items));
        else submit(*fitID, std::make_unique<GuiImportImplantsCommand>(*fitID, items));
    }

private:
    const ListKind* kind_ = nullptr;
};

}  // namespace

void registerAdditionsCopyPaste() {
    ContextMenu::registerMenu("AdditionsExportSelection", [] { return std::make_unique<AdditionsExportSelection>(); });
    ContextMenu::registerMenu("AdditionsExportAll", [] { return std::make_unique<AdditionsExportAll>(); });
    ContextMenu::registerMenu("AdditionsImport", [] { return std::make_unique<AdditionsImport>(); });
}

}  // namespace altrix::gui::additionMenus
