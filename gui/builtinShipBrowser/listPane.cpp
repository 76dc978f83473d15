#include "gui/builtinShipBrowser/listPane.h"

#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/loadAnimation.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/mainFrame.h"
#include "gui/shipBrowser.h"
#include "gui/utils/focus.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

namespace altrix::gui {

int rowType(const wxWindow* row) {
    if (auto item = dynamic_cast<const SFBrowserItem*>(row)) return item->GetType();
    return -1;
}

// ---- AXListPane --------------------------------------------------------------------------

AXListPane::AXListPane(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxTAB_TRAVERSAL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetVirtualSize(1, 1);
    SetScrollRate(0, 1);
    Bind(wxEVT_SCROLLWIN_LINEUP, &AXListPane::OnLineScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &AXListPane::OnLineScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &AXListPane::OnThumbRelease, this);
    focusIfActive(this);
}

void AXListPane::AddWidget(wxWindow* row) {
    if (row->GetParent() != this) row->Reparent(this);
    widgets_.push_back(row);
}

void AXListPane::RemoveAllChildren() {
    for (wxWindow* row : widgets_) {
        // A row holds the mouse from a press until its release; a list rebuilt in between (a
        // ship list or an import arriving meanwhile) must let go of it before the row goes.
        if (row->HasCapture()) row->ReleaseMouse();
        row->Destroy();
    }
    Scroll(0, 0);
    widgets_.clear();
}

bool AXListPane::IsWidgetSelectedByContext(std::size_t) const { return false; }

void AXListPane::RefreshList(bool doRefresh, bool doFocus) {
#ifdef __WXGTK__
    // On GTK the scroll unit is one row of the list (the last one's height). It is set before
    // the rows are placed and the selected one is scrolled into view, so that neither counts
    // in the units of the list shown before (ship groups are lower than fits).
    if (!widgets_.empty()) SetScrollRate(0, std::max(1, widgets_.back()->GetSize().GetHeight()));
#endif
    int y = 0;
    wxWindow* selected = nullptr;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        wxWindow* row = widgets_[i];
        row->SetPosition(CalcScrolledPosition(wxPoint(0, y)));
        if (IsWidgetSelectedByContext(i)) selected = row;
        y += row->GetSize().GetHeight();
    }
    SetVirtualSize(1, y);
    if (selected)
        ScrollChildIntoView(selected);
    else if (doFocus)
        focusIfActive(this);
    const int width = std::max(GetVirtualSize().GetWidth(), GetClientSize().GetWidth());
    for (wxWindow* row : widgets_) {
        row->SetSize(width, row->GetSize().GetHeight());
        if (doRefresh) row->Refresh();
        itemsHeight = row->GetSize().GetHeight();
    }
}

void AXListPane::ScrollChildIntoView(wxWindow* row) {
    const wxRect rect = row->GetRect();
    const wxSize size = GetClientSize();
    int ppuX = 0, ppuY = 0;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    int startX = 0, startY = 0;
    GetViewStart(&startX, &startY);
    double newX = -1, newY = -1;
    if (rect.x < 0 && ppuX != 0) newX = startX + static_cast<double>(rect.x) / ppuX;
    if (rect.y < 0 && ppuY != 0) newY = startY + static_cast<double>(rect.y) / ppuY;
    // The overhang in (possibly fractional) units; the new start is rounded only at the end,
    // so a row hanging one and a half units out moves two.
    if (rect.x + rect.width - 1 > size.GetWidth() && ppuX != 0) {
        const double diff = static_cast<double>(rect.x + rect.width - 1 - size.GetWidth() + 1) / ppuX;
        newX = rect.x - diff * ppuX > 0 ? startX + diff : startX + static_cast<double>(rect.x) / ppuX;
    }
    if (rect.y + rect.height - 1 > size.GetHeight() && ppuY != 0) {
        const double diff = static_cast<double>(rect.y + rect.height - 1 - size.GetHeight() + 1) / ppuY;
        newY = rect.y - diff * ppuY > 0 ? startY + diff : startY + static_cast<double>(rect.y) / ppuY;
    }
    if (newX != -1 || newY != -1)
        Scroll(static_cast<int>(std::nearbyint(newX)), static_cast<int>(std::nearbyint(newY)));
}

void AXListPane::OnLineScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() == wxVERTICAL) {
        int x = 0, y = 0;
        GetViewStart(&x, &y);
        const int step = event.GetEventType() == wxEVT_SCROLLWIN_LINEUP ? -itemsHeight : itemsHeight;
        Scroll(-1, std::max(0, y + step));
    }
    event.Skip();
}

void AXListPane::OnThumbRelease(wxScrollWinEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || focus->GetParent() != this) SetFocus();
    event.Skip();
}

// ---- AXWidgetsContainer ------------------------------------------------------------------

AXWidgetsContainer::AXWidgetsContainer(wxWindow* parent) : AXListPane(parent) {
    // The animation floats over the pane as a sibling: a hidden child of a scrolled window
    // upsets the toolkit whenever the window scrolls.
    anim = new LoadAnimation(parent ? parent : this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, 12));
    anim->Stop();
    anim->Hide();
}

void AXWidgetsContainer::ShowLoading(bool mode) {
    if (mode) {
        const wxSize size = GetClientSize();
        const wxSize animSize = anim->GetSize();
        const wxPoint origin = anim->GetParent() == this ? wxPoint(0, 0) : GetPosition();
        anim->SetPosition(origin + wxPoint((size.GetWidth() - animSize.GetWidth()) / 2,
                                           (size.GetHeight() - animSize.GetHeight()) / 2));
        anim->Show();
        anim->Raise();
        anim->Play();
    } else {
        anim->Stop();
        anim->Hide();
    }
}

bool AXWidgetsContainer::IsWidgetSelectedByContext(std::size_t index) const {
    auto* browser = dynamic_cast<ShipBrowser*>(GetParent());
    if (!browser) return false;
    const int stage = browser->GetActiveStage();
    if (stage != 3 && stage != 4) return false;
    if (index >= widgets_.size()) return false;
    auto* fit = dynamic_cast<FitItem*>(widgets_[index]);
    if (!fit) return false;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    return frame && frame->getActiveFit() == fit->fitID;
}

// ---- AXStaticText ------------------------------------------------------------------------

AXStaticText::AXStaticText(wxWindow* parent, const wxString& label)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, parent->GetSize()) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    label_ = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                              wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    sizer->Add(label_, 1, wxALL | wxEXPAND, 10);
    SetSizer(sizer);
    Layout();
}

wxString AXStaticText::text() const { return label_->GetLabel(); }

}  // namespace altrix::gui
