#include "gui/characterSelection.h"

namespace altrix::gui {

CharacterSelection::CharacterSelection(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 30)) {}

}  // namespace altrix::gui
