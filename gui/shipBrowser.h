#pragma once
// the ship browser. For now a placeholder panel in its place in the main window.

#include <wx/panel.h>

namespace altrix::gui {

class ShipBrowser : public wxPanel {
public:
    explicit ShipBrowser(wxWindow* parent);
};

}  // namespace altrix::gui
