#pragma once
// A collapsible panel: a clickable header line (arrow, bold label, room for extra header
// controls) above a content panel that a click on the header folds away and unfolds.

#include <wx/panel.h>

class wxBoxSizer;
class wxSizer;
class wxStaticText;

namespace altrix::gui {

class TogglePanel : public wxPanel {
public:
    explicit TogglePanel(wxWindow* parent, bool force_layout = false);

    void SetLabel(const wxString& label) override;
    wxPanel* GetHeaderPanel() const { return header_panel; }
    wxBoxSizer* GetHeaderContentSizer() const { return hcontent_sizer; }
    void InsertItemInHeader(wxWindow* item);
    void AddToggleItem(wxWindow* item);
    wxPanel* GetContentPanel() const { return content_panel; }
    void AddSizer(wxSizer* sizer);
    bool IsCollapsed() const { return !_toggled; }
    bool IsExpanded() const { return _toggled; }
    virtual void ToggleContent(wxMouseEvent& event);

    wxStaticText* header_arrow = nullptr;
    wxStaticText* header_label = nullptr;

protected:
    bool _toggled = true;
    wxWindow* parent_;
    bool force_layout_;
    wxPanel* header_panel = nullptr;
    wxBoxSizer* hcontent_sizer = nullptr;
    wxPanel* content_panel = nullptr;
    wxBoxSizer* content_sizer = nullptr;
    wxSize content_min_size;
};

}  // namespace altrix::gui
