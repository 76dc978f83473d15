/*
 * Builds a panel whose header folds its content away. Clicks on the header, its arrow, its label
 * and added items all reach ToggleContent, which flips the state, changes the content panel's
 * minimum height and then has the parent laid out again. Depending on force_layout_, the parent
 * keeps its size or is resized to fit.
 */
#include "gui/togglePanel.h"

#include <wx/wx.h>

namespace altrix::gui {
namespace {
const wxString kExpanded = wxString::FromUTF8("▼");
const wxString kCollapsed = wxString::FromUTF8("▶");
}  // namespace

TogglePanel::TogglePanel(wxWindow* parent, bool force_layout) : wxPanel(parent), parent_(parent), force_layout_(force_layout) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    header_panel = new wxPanel(this);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header_arrow = new wxStaticText(header_panel, wxID_ANY, kExpanded, wxDefaultPosition, wxSize(10, -1));
    header->Add(header_arrow, 0, wxRIGHT, 5);
    header_label = new wxStaticText(header_panel, wxID_ANY, wxEmptyString);
    wxFont bold = parent->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    header_label->SetFont(bold);
    header->Add(header_label, 0, wxRIGHT, 5);
    hcontent_sizer = new wxBoxSizer(wxHORIZONTAL);
    header->Add(hcontent_sizer, 1, wxRIGHT, 5);
    header_panel->SetSizer(header);
    main->Add(header_panel, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 1);

    content_panel = new wxPanel(this);
    content_sizer = new wxBoxSizer(wxVERTICAL);
    content_panel->SetSizer(content_sizer);
    main->Add(content_panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    SetSizer(main);

    // Mouse events do not climb from a child to its parent, so each part of the header needs its
    // own binding.
    for (wxWindow* w : {static_cast<wxWindow*>(header_panel), static_cast<wxWindow*>(header_arrow),
                        static_cast<wxWindow*>(header_label)})
        AddToggleItem(w);
}

void TogglePanel::SetLabel(const wxString& label) { header_label->SetLabel(label); }

void TogglePanel::InsertItemInHeader(wxWindow* item) {
    hcontent_sizer->Add(item, 0, 0, 0);
    AddToggleItem(item);
    Layout();
}

void TogglePanel::AddToggleItem(wxWindow* item) { item->Bind(wxEVT_LEFT_UP, &TogglePanel::ToggleContent, this); }

void TogglePanel::AddSizer(wxSizer* sizer) {
    content_sizer->Add(sizer, 0, wxEXPAND, 0);
    Layout();
}

void TogglePanel::ToggleContent(wxMouseEvent&) {
    if (_toggled) {
        // The open size is kept for the next unfolding. A minimum height of 0, unlike -1, counts
        // as set, so the sizer does not replace it with the content's best height.
        content_min_size = content_panel->GetSize();
        content_panel->SetMinSize(wxSize(content_min_size.GetWidth(), 0));
        header_arrow->SetLabel(kCollapsed);
    } else {
        content_panel->SetMinSize(content_min_size);
        header_arrow->SetLabel(kExpanded);
    }
    _toggled = !_toggled;
    if (force_layout_) {
        parent_->Layout();
        return;
    }
    // The best size is cached; without this the panel would take its height from before the
    // toggle.
    InvalidateBestSize();
    SetSize(GetBestSize());
    if (wxSizer* sizer = parent_->GetSizer()) {
        sizer->SetSizeHints(parent_);
        // _toggled has already been flipped, so this asks about the new state.
        if (IsCollapsed()) parent_->SetClientSize(sizer->GetMinSize());
        else parent_->Fit();
    } else {
        parent_->Layout();
    }
}

}  // namespace altrix::gui
