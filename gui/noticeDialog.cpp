#include "gui/noticeDialog.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace altrix::gui {

NoticeDialog::NoticeDialog(wxWindow* parent, const std::string& message, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, wxString::FromUTF8(message), caption, style) {}

int NoticeDialog::lineWidth() const {
    const wxWindow* near = GetParent() ? GetParent() : this;
    const int index = wxDisplay::GetFromWindow(near);
    const int display = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea().width;
    return std::max(FromDIP(200), std::min(FromDIP(600), display / 2));
}

bool NoticeDialog::Show(bool show) {
    if (show && GetSizer()) {
        const int width = lineWidth();
        for (wxWindow* child : GetChildren())
            if (auto* line = dynamic_cast<wxStaticText*>(child)) line->Wrap(width);
        GetSizer()->SetSizeHints(this);
        Centre(wxBOTH | wxCENTER_FRAME);
    }
    return wxGenericMessageDialog::Show(show);
}

}  // namespace altrix::gui
