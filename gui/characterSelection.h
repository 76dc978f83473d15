#pragma once
// the character selection. For now a placeholder panel in its place in the main window.

#include <wx/panel.h>

namespace altrix::gui {

class CharacterSelection : public wxPanel {
public:
    explicit CharacterSelection(wxWindow* parent);
};

}  // namespace altrix::gui
