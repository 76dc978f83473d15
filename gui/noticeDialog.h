#pragma once
// A message for the player in the toolkit's own dialog (the native one runs a loop of its own
// that EndModal cannot end), its lines wrapped to fit on the screen: a long sentence never runs
// off the screen's edge, and a word longer than a line (a path of one long folder name) is
// broken inside, so that the whole text shows. Return and Escape close it.

#include <wx/arrstr.h>
#include <wx/generic/msgdlgg.h>

#include <functional>
#include <string>

namespace altrix::gui {

// The lines of `text`, each at most `width` wide as `widthOf` measures it: broken at blanks,
// and inside a word only where the word alone is wider than a line (after a "/" when one lies
// in the line's second half). Every character of the text is kept, in order; a single
// character wider than the line gets a line of its own.
wxArrayString wrapToWidth(const wxString& text, int width, const std::function<int(const wxString&)>& widthOf);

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
