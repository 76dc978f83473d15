#include "gui/contextMenu.h"

#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/windowid.h>

namespace altrix::gui {

std::string escapeMenuLabel(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&&";
        else if (c == '\t') out += ' ';
        else out += c;
    }
    return out;
}

wxMenu* ContextMenu::getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*,
                                int, wxMenuItem*) {
    return nullptr;
}

void ContextMenu::activate(wxWindow*, const ContextPair&, const MenuObject&, const std::vector<MenuObject>&, int) {}

std::vector<ContextMenu::Factory>& ContextMenu::menus() {
    static std::vector<Factory> registered;
    return registered;
}

void ContextMenu::registerMenu(Factory factory) { menus().push_back(std::move(factory)); }

std::function<bool(const std::string&)> ContextMenu::visibilityLookup = [](const std::string&) { return true; };
std::function<bool()> ContextMenu::overrideHeld = [] {
    auto state = wxGetMouseState();
    return state.GetModifiers() == wxMOD_CONTROL;
};
std::function<int()> ContextMenu::newToolkitID = [] { return static_cast<int>(wxIdManager::ReserveId(1)); };

namespace {

std::vector<int>& idPool() {
    static std::vector<int> ids;
    return ids;
}
long idCursor = -1;

// The popup's own record of its entries, for the click dispatch.
class RootMenu : public wxMenu {
public:
    std::map<int, ContextMenu::Entry> info;
    std::vector<ContextPair> pairs;
    wxWindow* callingWindow = nullptr;
    MenuObject mainItem;
    std::vector<MenuObject> selection;

    void handler(wxCommandEvent& event) {
        auto it = info.find(event.GetId());
        if (it == info.end()) {
            event.Skip();
            return;
        }
        const auto& entry = it->second;
        entry.item->activate(callingWindow, pairs[entry.pairIndex], mainItem, selection, entry.index);
    }
};

}  // namespace

int ContextMenu::nextID() {
    auto& ids = idPool();
    ++idCursor;
    if (idCursor >= static_cast<long>(ids.size())) ids.push_back(newToolkitID());
    return ids[static_cast<std::size_t>(idCursor)];
}

void ContextMenu::resetIDs() { idCursor = -1; }
std::size_t ContextMenu::poolSize() { return idPool().size(); }

std::vector<ContextMenu::Entry> ContextMenu::plan(wxWindow* callingWindow, const MenuObject& mainItem,
                                                  const std::vector<MenuObject>& selection,
                                                  const std::vector<ContextPair>& pairs) {
    const bool override = overrideHeld();
    std::vector<Entry> entries;
    bool anyShown = false;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const auto& pair = pairs[p];
        int shown = 0;
        for (const auto& factory : menus()) {
            std::shared_ptr<ContextMenu> item = factory();
            auto key = item->visibilitySetting();
            const bool eligible = !key || override || visibilityLookup(*key);
            if (!eligible || !item->display(callingWindow, pair.source, mainItem, selection)) continue;
            ++shown;
            auto labels = item->getText(callingWindow, pair.item, mainItem, selection);
            for (std::size_t it = 0; it < labels.size(); ++it) {
                Entry e;
                e.id = nextID();
                e.label = labels[it];
                e.checked = item->isChecked(static_cast<int>(it));
                e.enabled = item->enabled();
                e.item = item;
                e.pairIndex = p;
                e.index = static_cast<int>(it);
                entries.push_back(std::move(e));
            }
        }
        if (shown > 0) {
            anyShown = true;
            if (p + 1 < pairs.size()) {
                Entry separator;
                separator.separator = true;
                entries.push_back(std::move(separator));
            }
        }
    }
    if (!anyShown) entries.clear();
    return entries;
}

wxMenu* ContextMenu::getMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                             const std::vector<ContextPair>& pairs) {
    resetIDs();
    const auto before = poolSize();
    auto entries = plan(callingWindow, mainItem, selection, pairs);
    if (entries.empty()) return nullptr;
    auto* root = new RootMenu();
    root->pairs = pairs;
    root->callingWindow = callingWindow;
    root->mainItem = mainItem;
    root->selection = selection;
    for (auto& e : entries) {
        if (e.separator) {
            root->AppendSeparator();
            continue;
        }
        auto* menuItem = new wxMenuItem(root, e.id, wxString::FromUTF8(e.label), wxEmptyString,
                                        e.checked ? wxITEM_CHECK : wxITEM_NORMAL);
        const auto& pair = pairs[e.pairIndex];
        if (wxMenu* sub = e.item->getSubMenu(callingWindow, pair.source, mainItem, selection, root, e.index, menuItem)) {
            menuItem->SetSubMenu(sub);
        } else {
            root->Bind(wxEVT_MENU, &RootMenu::handler, root, e.id);
        }
        root->Append(menuItem);
        if (e.checked) menuItem->Check(*e.checked);
        menuItem->Enable(e.enabled);
        root->info[e.id] = e;
    }
    if (poolSize() > before)
        logging::get("altrix.gui.contextMenu")->debug("{} new IDs created for this menu", poolSize() - before);
    return root;
}

bool ContextMenu::hasMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                          const std::vector<ContextPair>& pairs) {
    for (const auto& pair : pairs)
        for (const auto& factory : menus())
            if (factory()->display(callingWindow, pair.source, mainItem, selection)) return true;
    return false;
}

}  // namespace altrix::gui
