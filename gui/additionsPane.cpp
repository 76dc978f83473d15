#include "gui/additionsPane.h"

#include <wx/wx.h>

namespace altrix::gui {

AdditionsPane::AdditionsPane(wxWindow* parent) : TogglePanel(parent, true) {
    SetLabel(_("Additions"));
    GetContentPanel()->SetMinSize(wxSize(-1, 150));
}

}  // namespace altrix::gui
