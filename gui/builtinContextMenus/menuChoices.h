#pragma once
// What the menu items that build submenus share: a submenu whose entries report to one handler,
// the value a chosen entry stands for, and a submenu of check entries choosing one mode.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <wx/menu.h>

namespace altrix::gui {

inline wxMenu* newSubmenu(const std::function<void(wxCommandEvent&)>& handler) {
    auto* menu = new wxMenu();
    menu->Bind(wxEVT_MENU, handler);
    return menu;
}

// The value of the chosen entry; null, with the event passed on to other handlers, for an
// entry the map does not hold or while the choice cannot be made (`ready` false).
template <class Map>
typename Map::mapped_type* chosenValue(Map& byID, wxCommandEvent& event, bool ready = true) {
    auto it = byID.find(event.GetId());
    if (it == byID.end() || !ready) {
        event.Skip();
        return nullptr;
    }
    return &it->second;
}

// Check entries (label, mode) in order, the current mode checked; records each entry's mode.
int nextMenuID();
inline wxMenu* modeMenu(const std::vector<std::pair<std::string, int>>& modes, std::optional<int> current,
                        std::map<int, int>& byID, const std::function<void(wxCommandEvent&)>& handler) {
    auto* menu = newSubmenu(handler);
    for (const auto& [label, mode] : modes) {
        const int id = nextMenuID();
        menu->AppendCheckItem(id, wxString::FromUTF8(label))->Check(current == mode);
        byID[id] = mode;
    }
    return menu;
}

}  // namespace altrix::gui
