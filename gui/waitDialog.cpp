/*
 * Gives the indicator the same 300 by 30 size as its dialog, then centres the dialog on its
 * parent.
 */
#include "gui/waitDialog.h"

#include "gui/builtinShipBrowser/loadAnimation.h"

namespace altrix::gui {

WaitDialog::WaitDialog(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(300, 30), wxNO_BORDER) {
    progress = new LoadAnimation(this, wxID_ANY, title, wxDefaultPosition, wxSize(300, 30));
    CentreOnParent();
}

}  // namespace altrix::gui
