#pragma once
// A small borderless dialog holding a busy indicator with a title as its label.

#include <wx/dialog.h>

namespace altrix::gui {

class LoadAnimation;

class WaitDialog : public wxDialog {
public:
    explicit WaitDialog(wxWindow* parent, const wxString& title = "Processing");
    LoadAnimation* progress = nullptr;
};

}  // namespace altrix::gui
