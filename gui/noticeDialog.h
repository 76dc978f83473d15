#pragma once
// A message for the player in the toolkit's own dialog (the native one runs a loop of its own
// that EndModal cannot end), its lines wrapped to fit on the screen: a long sentence never runs
// off the screen's edge. Return and Escape close it.

#include <wx/generic/msgdlgg.h>

#include <string>

namespace altrix::gui {

class NoticeDialog : public wxGenericMessageDialog {
public:
    // `style` as for wxMessageDialog (wxOK and an icon).
    NoticeDialog(wxWindow* parent, const std::string& message, const wxString& caption, long style);

    // The widest a line of the message may be in pixels: a comfortable reading width, and never
    // more than half the display the dialog opens on (the icon and the borders come on top).
    int lineWidth() const;

    // Wraps the lines of the message, which the toolkit makes as the dialog is first shown.
    bool Show(bool show = true) override;
};

}  // namespace altrix::gui
