#pragma once
// the additions pane (drones, fighters, cargo, implants, boosters, projected, command, notes). For now a placeholder panel in its place in the main window.

#include "gui/togglePanel.h"

namespace altrix::gui {

class AdditionsPane : public TogglePanel {
public:
    explicit AdditionsPane(wxWindow* parent);
};

}  // namespace altrix::gui
