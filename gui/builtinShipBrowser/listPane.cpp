#include "gui/builtinShipBrowser/listPane.h"

#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listKeys.h"
#include "gui/builtinShipBrowser/loadAnimation.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/mainFrame.h"
#include "gui/shipBrowser.h"
#include "gui/utils/focus.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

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
    tops_.push_back(0);
    Bind(wxEVT_SCROLLWIN_LINEUP, &AXListPane::OnLineScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &AXListPane::OnLineScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &AXListPane::OnThumbRelease, this);
    Bind(wxEVT_SET_FOCUS, &AXListPane::OnPaneFocus, this);
    // The keys of a row come up through the pane before the window's own shortcuts see them:
    // Shift+Tab in the list moves the focus, elsewhere it picks the previous character.
    Bind(wxEVT_CHAR_HOOK, &AXListPane::OnRowKey, this);
    // A taller pane shows more rows.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        placeRows(false);
    });
    focusIfActive(this);
}

void AXListPane::SetRows(std::vector<int> heights, RowMaker make, std::optional<std::size_t> focusTo, bool keysStay) {
    RemoveAllChildren();
    focusTo_ = focusTo;
    keysStay_ = keysStay;
    heights_ = std::move(heights);
    make_ = std::move(make);
    tops_.assign(heights_.size() + 1, 0);
    for (std::size_t i = 0; i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + std::max(0, heights_[i]);
    windows_.assign(heights_.size(), nullptr);
    lastFocused_.reset();
}

void AXListPane::RemoveAllChildren() {
    for (wxWindow* row : made_) {
        // A row holds the mouse from a press until its release; a list rebuilt in between (a
        // ship list or an import arriving meanwhile) must let go of it before the row goes.
        if (row->HasCapture()) row->ReleaseMouse();
        row->Destroy();
    }
    made_.clear();
    madeRows_.clear();
    windows_.clear();
    heights_.clear();
    tops_.assign(1, 0);
    make_ = nullptr;
    lastFocused_.reset();
    Scroll(0, 0);
}

wxRect AXListPane::rowRect(std::size_t index) const {
    if (index >= heights_.size()) return {};
    const wxPoint at = CalcScrolledPosition(wxPoint(0, tops_[index]));
    return {at.x, at.y, std::max(1, GetClientSize().GetWidth()), heights_[index]};
}

std::optional<std::size_t> AXListPane::indexOf(const wxWindow* row) const {
    if (!row) return std::nullopt;
    for (std::size_t i = 0; i < made_.size(); ++i)
        if (made_[i] == row) return madeRows_[i];
    return std::nullopt;
}

void AXListPane::RefreshList(bool doRefresh, bool doFocus) {
#ifdef __WXGTK__
    // On GTK the scroll unit is one row of the list (the last one's height). It is set before
    // the rows are placed and the selected one is scrolled into view, so that neither counts
    // in the units of the list shown before (ship groups are lower than fits).
    if (!heights_.empty()) SetScrollRate(0, std::max(1, heights_.back()));
#endif
    if (!heights_.empty()) itemsHeight = std::max(1, heights_.back());
    placing_ = true;  // the rows are placed once, below
    SetVirtualSize(1, tops_.back());
    placing_ = false;
    const auto selected = SelectedRow();
    if (selected && *selected < heights_.size())
        ScrollRowIntoView(*selected);
    else if (doFocus)
        focusIfActive(this);
    placeRows(doRefresh);
    const auto to = std::exchange(focusTo_, std::nullopt);
    const bool keysStay = std::exchange(keysStay_, false);
    // Also while a dialog is still over the window: the row has the keys once it is active.
    if (to && FocusRow(*to)) {
        lastFocused_ = to;
        keysInList_ = true;
    } else if (keysStay) {
        // No row of the list before is listed: the keys stay in the list rather than go with
        // the row windows it destroyed.
        SetFocus();
    }
}

bool AXListPane::keepsWindow(wxWindow* row) const {
    if (row->HasCapture()) return true;
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
        if (focus == row) return true;
    return false;
}

void AXListPane::placeRows(bool refresh) {
    if (placing_) return;
    placing_ = true;
    const wxSize client = GetClientSize();
    const int width = std::max(1, client.GetWidth());
    const int viewTop = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    const std::size_t count = heights_.size();
    // The rows that overlap the view: [first, last).
    std::size_t first = 0, last = 0;
    if (count > 0) {
        const auto rowsEnd = tops_.begin() + static_cast<std::ptrdiff_t>(count);
        auto top = std::upper_bound(tops_.begin(), rowsEnd, viewTop);
        first = top == tops_.begin() ? 0 : static_cast<std::size_t>(top - tops_.begin()) - 1;
        last = static_cast<std::size_t>(std::lower_bound(tops_.begin(), rowsEnd, viewTop + std::max(1, client.GetHeight())) -
                                        tops_.begin());
        last = std::max(last, std::min(first + 1, count));
    }
    std::vector<std::size_t> wasMade;
    wasMade.reserve(made_.size() + (last - first));
    for (std::size_t m = 0; m < made_.size(); ++m) {
        const std::size_t index = madeRows_[m];
        wxWindow* row = made_[m];
        if ((index < first || index >= last) && !keepsWindow(row)) {
            windows_[index] = nullptr;
            row->Destroy();
        } else {
            wasMade.push_back(index);
        }
    }
    for (std::size_t i = first; i < last && make_; ++i) {
        if (windows_[i]) continue;
        wxWindow* row = make_(this, i);
        if (!row) continue;
        if (row->GetParent() != this) row->Reparent(this);
        row->Bind(wxEVT_LEFT_DOWN, &AXListPane::OnRowLeftDown, this);
        row->Bind(wxEVT_SET_FOCUS, &AXListPane::OnRowFocus, this);
        row->Bind(wxEVT_KILL_FOCUS, &AXListPane::OnRowKillFocus, this);
        windows_[i] = row;
        wasMade.push_back(i);
    }
    std::sort(wasMade.begin(), wasMade.end());
    made_.clear();
    madeRows_ = wasMade;
    for (std::size_t index : wasMade) {
        wxWindow* row = windows_[index];
        made_.push_back(row);
        const wxPoint at = CalcScrolledPosition(wxPoint(0, tops_[index]));
        const bool moved = row->GetRect() != wxRect(at.x, at.y, width, heights_[index]);
        row->SetSize(at.x, at.y, width, heights_[index]);
        if (refresh || moved) row->Refresh();
    }
    placing_ = false;
}

void AXListPane::ScrollWindow(int dx, int dy, const wxRect* rect) {
    wxScrolledWindow::ScrollWindow(dx, dy, rect);
    placeRows(false);
}

void AXListPane::DoScroll(int x, int y) {
    wxScrolledWindow::DoScroll(x, y);
    placeRows(false);
}

void AXListPane::ScrollRowIntoView(std::size_t index) {
    if (index >= heights_.size()) return;
    const wxRect rect = rowRect(index);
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
    placeRows(false);
}

void AXListPane::ScrollChildIntoView(wxWindow* row) {
    if (auto index = indexOf(row)) ScrollRowIntoView(*index);
}

wxWindow* AXListPane::ShowRow(std::size_t index) {
    if (index >= heights_.size()) return nullptr;
    ScrollRowIntoView(index);
    return windows_[index];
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

bool AXListPane::FocusRow(std::size_t index) {
    wxWindow* row = ShowRow(index);
    if (!row || !row->AcceptsFocusFromKeyboard()) return false;
    row->SetFocus();
    // The row that let go of the focus keeps its window until the view is placed again; it may
    // be the one whose key brought us here, so not before that key is handled.
    CallAfter([this] { placeRows(false); });
    return true;
}

std::size_t AXListPane::pageRows(std::size_t index) const {
    if (index >= heights_.size()) return 1;
    return rowsInPage(GetClientSize().GetHeight(), heights_[index]);
}

void AXListPane::OnRowKey(wxKeyEvent& event) {
    // The keys go from the row that has the focus through the whole list, whether or not the
    // row they go to has a window yet. Tab past the last row leaves the list as the toolkit
    // moves the focus, Shift+Tab on the first row leaves it backwards (the key stays the list's,
    // so that it never reaches the window's own Shift+Tab); any other key, and any key of a
    // row's name editor, goes on.
    const auto key = listKeyOf(event.GetKeyCode(), event.GetModifiers());
    if (event.GetEventObject() == this && (key == ListKey::Next || key == ListKey::Previous)) {
        // The list holds the keys itself (it has no rows): they go on to the window's fields.
        Navigate(key == ListKey::Next ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
        return;
    }
    const auto index = key ? indexOf(dynamic_cast<wxWindow*>(event.GetEventObject())) : std::nullopt;
    const auto next = index ? focusAfterKey(*key, *index, rowCount(), pageRows(*index)) : std::nullopt;
    if (!next && key == ListKey::Previous && index) {
        Navigate(wxNavigationKeyEvent::IsBackward);
        return;
    }
    if (!next) {
        event.Skip();
        return;
    }
    if (*next == *index) {
        // Home on the first row, Page Down on the last: the row stays, brought into view.
        ScrollRowIntoView(*index);
        return;
    }
    if (!FocusRow(*next)) event.Skip();
}

void AXListPane::OnRowLeftDown(wxMouseEvent& event) {
    // A click gives the row the keys: Tab then goes on from it, Return opens it. (The row's own
    // handling of the press takes the event, so the toolkit would not move the focus.)
    if (auto* row = dynamic_cast<wxWindow*>(event.GetEventObject()); row && wxWindow::FindFocus() != row)
        row->SetFocus();
    event.Skip();
}

void AXListPane::OnRowFocus(wxFocusEvent& event) {
    if (auto index = indexOf(dynamic_cast<wxWindow*>(event.GetEventObject()))) {
        lastFocused_ = index;
        keysInList_ = true;
    }
    event.Skip();
}

void AXListPane::OnRowKillFocus(wxFocusEvent& event) {
    // The keys leave the list for another window of this one. A dialog over the window, or
    // another program, has them only until the window is active again; the row's own name
    // editor is part of the row.
    wxWindow* to = event.GetWindow();
    if (to && !IsDescendant(to) && wxGetTopLevelParent(to) == wxGetTopLevelParent(this)) keysInList_ = false;
    event.Skip();
}

std::optional<std::size_t> AXListPane::keyedRow() const {
    if (wxWindow* focus = wxWindow::FindFocus()) {
        for (wxWindow* window = focus; window; window = window->GetParent())
            if (window->GetParent() == this) return indexOf(window);
        auto* self = const_cast<AXListPane*>(this);
        if (wxGetTopLevelParent(focus) == wxGetTopLevelParent(self)) return std::nullopt;
    }
    return keysInList_ ? lastFocused_ : std::nullopt;
}

bool AXListPane::inView(std::size_t index) const {
    if (index >= heights_.size() || !windows_[index]) return false;
    const wxRect rect = rowRect(index);
    return rect.GetBottom() >= 0 && rect.y < GetClientSize().GetHeight();
}

wxWindow* AXListPane::focusTarget() {
    if (heights_.empty()) return nullptr;
    if (lastFocused_ && inView(*lastFocused_)) return windows_[*lastFocused_];
    for (std::size_t index : madeRows_)
        if (inView(index)) return windows_[index];
    return nullptr;
}

void AXListPane::SetFocus() {
    wxWindow* row = focusTarget();
    if (row && row->AcceptsFocusFromKeyboard())
        row->SetFocus();
    else
        wxScrolledWindow::SetFocus();
}

void AXListPane::OnPaneFocus(wxFocusEvent& event) {
    // The toolkit would hand the focus on to the row window made first, wherever it is.
    wxWindow* row = focusTarget();
    if (row && row->AcceptsFocusFromKeyboard()) {
        row->SetFocus();
        return;
    }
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

int rowHeight(const RowInfo& row, int paneHeight) {
    struct Height {
        int pane;
        int operator()(const CategoryRowInfo&) const { return CategoryItem::kHeight; }
        int operator()(const ShipRowInfo&) const { return ShipItem::kHeight; }
        int operator()(const FitRowInfo&) const { return FitItem::kHeight; }
        int operator()(const MessageRowInfo&) const { return std::max(1, pane); }
    };
    return std::visit(Height{paneHeight}, row);
}

RowIdentity rowIdentity(const RowInfo& row) {
    struct Identity {
        static RowIdentity of(int kind, int id) {
            return (static_cast<RowIdentity>(kind) << 32) | static_cast<std::uint32_t>(id);
        }
        RowIdentity operator()(const CategoryRowInfo& r) const { return of(1, r.groupID); }
        RowIdentity operator()(const ShipRowInfo& r) const { return of(2, r.shipID); }
        RowIdentity operator()(const FitRowInfo& r) const { return of(3, r.fitID); }
        RowIdentity operator()(const MessageRowInfo&) const { return of(4, 0); }
    };
    return std::visit(Identity{}, row);
}

void AXWidgetsContainer::SetRowInfos(std::vector<RowInfo> rows, RowMaker make) {
    const int paneHeight = GetClientSize().GetHeight();
    std::vector<int> heights;
    heights.reserve(rows.size());
    for (const RowInfo& row : rows) heights.push_back(rowHeight(row, paneHeight));
    // A fit whose name editor opens next takes the keys in its editor.
    auto* browser = dynamic_cast<ShipBrowser*>(GetParent());
    const bool editorComes = browser && browser->model().fitIDMustEditName != -1;
    std::optional<std::size_t> focusTo;
    const auto keyed = editorComes ? std::nullopt : keyedRow();
    // The keys are in the list: with a row, or with the list itself while it has no rows.
    const bool keysHere = keyed || (!editorComes && wxWindow::FindFocus() == this);
    if (keyed && *keyed < infos_.size()) {
        auto identities = [](const std::vector<RowInfo>& list) {
            std::vector<RowIdentity> out;
            out.reserve(list.size());
            for (const RowInfo& row : list) out.push_back(rowIdentity(row));
            return out;
        };
        focusTo = focusAfterRelist(identities(infos_), *keyed, identities(rows));
    }
    SetRows(std::move(heights), std::move(make), focusTo, keysHere);
    infos_ = std::move(rows);
}

void AXWidgetsContainer::fitRenamed(int fitID, const std::string& name) {
    for (RowInfo& row : infos_)
        if (auto* fit = std::get_if<FitRowInfo>(&row); fit && fit->fitID == fitID) fit->fitName = name;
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

std::optional<std::size_t> AXWidgetsContainer::SelectedRow() const {
    auto* browser = dynamic_cast<ShipBrowser*>(GetParent());
    if (!browser) return std::nullopt;
    const int stage = browser->GetActiveStage();
    if (stage != 3 && stage != 4) return std::nullopt;
    // A fit whose name editor must open (a copy or a new fit) comes first: its row is made only
    // in view.
    std::optional<int> wanted;
    if (browser->model().fitIDMustEditName != -1) wanted = browser->model().fitIDMustEditName;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const auto active = frame ? frame->getActiveFit() : std::nullopt;
    std::optional<std::size_t> activeRow;
    for (std::size_t i = 0; i < infos_.size(); ++i) {
        const auto* fit = std::get_if<FitRowInfo>(&infos_[i]);
        if (!fit) continue;
        if (wanted && fit->fitID == *wanted) return i;
        if (!activeRow && active && fit->fitID == *active) activeRow = i;
    }
    return activeRow;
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
