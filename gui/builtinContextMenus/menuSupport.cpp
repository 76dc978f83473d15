/*
 * Builds what the menu items share: filled-in translated labels, submenus made from a list of
 * lines, and dialogs with one text field. A submenu is filled once from the item's lines, and a
 * click is later led back to the item by the line's index. For a dialog, layOutOneField comes
 * first and finishOneField last.
 */
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/importReport.h"

#include <map>
#include <wx/intl.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace altrix::gui::menuSupport {

// The format is translated before it is filled, so the lookup sees the "{}" marks. "{} Market
// Group" with "Item" gives "Item Market Group". Inserted text is not searched for further marks;
// marks beyond the arguments vanish and surplus arguments are ignored.
std::string trFormat(const char* format, std::initializer_list<std::string> args) {
    const std::string pattern = translated(format);
    std::string out;
    auto next = args.begin();
    std::size_t from = 0;
    for (std::size_t at = pattern.find("{}"); at != std::string::npos; at = pattern.find("{}", from)) {
        out += pattern.substr(from, at - from);
        if (next != args.end()) out += *next++;
        from = at + 2;
    }
    return out + pattern.substr(from);
}

bool submit(int fitID, std::unique_ptr<fitCommands::Command> command) { return submitAndTell(fitID, std::move(command)); }

// The item must also be a ContextMenu, or the reference cast below throws.
wxMenu* buildSubmenu(ListedSubmenu& item) {
    auto* menu = new wxMenu();
    auto lines = item.subLines();
    // Shared with the click handler, which runs after this function has returned.
    auto byID = std::make_shared<std::map<int, std::size_t>>();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Separators use up an index too: in entry, separator, entry, the last one is reported as
        // 2, which matches the item's own list.
        const auto& line = lines[i];
        if (line.kind == ListedSubmenu::Kind::Separator) {
            menu->AppendSeparator();
            continue;
        }
        const int id = ContextMenu::nextID();
        const wxItemKind kind = line.kind == ListedSubmenu::Kind::Check   ? wxITEM_CHECK
                                : line.kind == ListedSubmenu::Kind::Radio ? wxITEM_RADIO
                                                                          : wxITEM_NORMAL;
        wxMenuItem* entry = menu->Append(id, wxString::FromUTF8(line.label), wxString(), kind);
        // wx clears the rest of a radio group when one entry is checked, so a radio entry is only
        // ever switched on here.
        if (kind == wxITEM_CHECK || (kind == wxITEM_RADIO && line.checked)) entry->Check(line.checked);
        (*byID)[id] = i;
    }
    // A click that comes after the item is gone passes on.
    menu->Bind(wxEVT_MENU, [&item, byID, alive = aliveGuard(dynamic_cast<ContextMenu&>(item))](wxCommandEvent& event) {
        auto it = byID->find(event.GetId());
        // The guard is asked before the item is touched, as the item is held only by reference.
        if (it == byID->end() || !alive()) event.Skip();
        else item.chooseLine(it->second);
    });
    return menu;
}

wxTextCtrl* layOutOneField(wxDialog& dialog, const wxString& label, const wxString& initial) {
    dialog.SetMinSize(wxSize(346, 156));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxALL, 10);
    // wxTE_PROCESS_ENTER is what makes Enter send the text event; without it the key would go to
    // the dialog's default button.
    auto* input = new wxTextCtrl(&dialog, wxID_ANY, initial, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    input->SetName("input");
    sizer->Add(input, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);
    auto* bottom = new wxBoxSizer(wxVERTICAL);
    bottom->Add(new wxStaticLine(&dialog), 0, wxEXPAND | wxBOTTOM, 15);
    bottom->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND);
    sizer->Add(bottom, 0, wxEXPAND | wxALL, 10);
    dialog.SetSizer(sizer);
    return input;
}

// Needs the sizer set by layOutOneField. Sizing comes before centring, which depends on the final
// size.
void finishOneField(wxDialog& dialog, wxTextCtrl& input) {
    dialog.GetSizer()->SetSizeHints(&dialog);
    dialog.CentreOnParent();
    input.SetFocus();
    input.SelectAll();
}

}  // namespace altrix::gui::menuSupport
