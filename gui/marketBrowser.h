#pragma once
// The market browser. For now a placeholder: the splitter with the group tree above its
// sash and the item list below it, whose sizes the main window restores and records.

#include <wx/panel.h>

class wxSplitterWindow;

namespace altrix::gui {

class MarketBrowser : public wxPanel {
public:
    explicit MarketBrowser(wxWindow* parent);
    wxSplitterWindow* splitter = nullptr;
    wxWindow* marketView = nullptr;
    wxWindow* itemView = nullptr;
};

}  // namespace altrix::gui
