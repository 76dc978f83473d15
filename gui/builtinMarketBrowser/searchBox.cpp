/*
 * Draws a search field around a native text control and turns its input into four queued events.
 * Text and Enter events of the edit box are reposted as TextTyped and TextEnter, while mouse
 * presses go through the Presses state, which decides whether a release counts as a click.
 * Resizing only sets a flag; the next paint renders the background and recomputes the layout, and
 * that same layout serves both drawing and hit testing. Button images and visibility thus reach
 * the positions with the first paint after a resize.
 */
#include "gui/builtinMarketBrowser/searchBox.h"

#include "gui/textUndo.h"

#include "gui/bitmapLoader.h"
#include "gui/utils/color.h"
#include "gui/utils/draw.h"
#include "gui/utils/helpers.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <cmath>

namespace altrix::gui {

wxDEFINE_EVENT(TextTyped, PlainEvent);
wxDEFINE_EVENT(TextEnter, PlainEvent);
wxDEFINE_EVENT(SearchButton, PlainEvent);
wxDEFINE_EVENT(CancelButton, PlainEvent);

namespace {

searchbox::Point point(const wxPoint2DDouble& p) { return {p.m_x, p.m_y}; }
// An invalid bitmap counts as 0 x 0, and GetSize-style calls on it are avoided.
searchbox::Extent extent(const wxBitmap& bitmap) {
    return bitmap.IsOk() ? searchbox::Extent{bitmap.GetWidth(), bitmap.GetHeight()} : searchbox::Extent{};
}

}  // namespace

AXSearchBox::AXSearchBox(wxWindow* parent, wxWindowID id, const wxString&, const wxPoint& pos, const wxSize& size,
                         long style) {
    // wxAutoBufferedPaintDC in OnPaint requires this style. Together with the empty erase handler
    // below it leaves all background drawing to OnPaint, which prevents flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style);
#ifdef __WXGTK__
    // The borderless box is made two pixels lower than the field, for example 22 for the default
    // height of 24. updateLayout keeps whatever height the box has and only centres it.
    EditBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, size.GetHeight() - 2),
                             wxTE_PROCESS_ENTER | wxBORDER_NONE);
#else
    EditBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
#endif
    Bind(wxEVT_PAINT, &AXSearchBox::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &AXSearchBox::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &AXSearchBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &AXSearchBox::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &AXSearchBox::OnCaptureLost, this);
    EditBox->Bind(wxEVT_SET_FOCUS, &AXSearchBox::OnEditSetFocus, this);
    EditBox->Bind(wxEVT_KILL_FOCUS, &AXSearchBox::OnEditKillFocus, this);
    EditBox->Bind(wxEVT_KEY_DOWN, &AXSearchBox::OnEditKeyDown, this);
    EditBox->Bind(wxEVT_TEXT, &AXSearchBox::OnEditText, this);
    EditBox->Bind(wxEVT_TEXT_ENTER, &AXSearchBox::OnEditEnter, this);
    TextUndo::attach(EditBox);
    SetMinSize(size);
}

// The event is queued, so listeners run after the current handler has returned, and wxQueueEvent
// takes ownership of the object.
void AXSearchBox::post(wxEventType type) { wxQueueEvent(this, new PlainEvent(type)); }

// wxTextCtrl::Clear acts like SetValue with an empty string, so it raises TextTyped as well.
void AXSearchBox::Clear() { EditBox->Clear(); }
void AXSearchBox::Focus() { EditBox->SetFocus(); }
void AXSearchBox::SetValue(const wxString& value) { EditBox->SetValue(value); }
void AXSearchBox::ChangeValue(const wxString& value) { EditBox->ChangeValue(value); }
wxString AXSearchBox::GetValue() const { return EditBox->GetValue(); }
wxString AXSearchBox::GetLineText(long lineNo) const { return EditBox->GetLineText(lineNo); }

// The shadow is made once here rather than on every paint. An invalid bitmap also drops the old
// shadow, and the button is then neither drawn nor clickable.
void AXSearchBox::SetSearchBitmap(const wxBitmap& bitmap) {
    searchBitmap = bitmap;
    searchShadow_ = bitmap.IsOk() ? CreateDropShadowBitmap(bitmap, 0.2) : wxBitmap();
}

void AXSearchBox::SetCancelBitmap(const wxBitmap& bitmap) {
    cancelBitmap = bitmap;
    cancelShadow_ = bitmap.IsOk() ? CreateDropShadowBitmap(bitmap, 0.2) : wxBitmap();
}

// Gives the positions of the last computed layout, which are all zero until the first paint.
std::pair<wxPoint2DDouble, wxPoint2DDouble> AXSearchBox::GetButtonsPos() const {
    return {{layout_.search.x, layout_.search.y}, {layout_.cancel.x, layout_.cancel.y}};
}

std::pair<wxSize, wxSize> AXSearchBox::GetButtonsSize() const {
    auto s = extent(searchBitmap);
    auto c = extent(cancelBitmap);
    return {wxSize(s.width, s.height), wxSize(c.width, c.height)};
}

bool AXSearchBox::HitTest(wxPoint2DDouble target, wxPoint2DDouble position, wxSize area) {
    return searchbox::hitTest(point(target), point(position), {area.GetWidth(), area.GetHeight()});
}

// Leaving a position empty is what disables a button: Presses finds no hit without one, whatever
// the size says. The conditions must match those in updateLayout and OnPaint, or clicks and
// drawing would disagree.
searchbox::Presses::Areas AXSearchBox::areas() const {
    searchbox::Presses::Areas a;
    if (isSearchButtonVisible && searchBitmap.IsOk()) a.search = layout_.search;
    if (isCancelButtonVisible && cancelBitmap.IsOk()) a.cancel = layout_.cancel;
    a.searchSize = extent(searchBitmap);
    a.cancelSize = extent(cancelBitmap);
    return a;
}

// Hidden or imageless buttons are passed as none, so the edit box takes over their room. Positions
// may end in .5 and are rounded: a box 19 high in a field of 24 gets y = 2.5, which lround makes
// 3.
void AXSearchBox::updateLayout() {
    const wxSize size = GetClientSize();
    std::optional<searchbox::Extent> s, c;
    if (isSearchButtonVisible && searchBitmap.IsOk()) s = extent(searchBitmap);
    if (isCancelButtonVisible && cancelBitmap.IsOk()) c = extent(cancelBitmap);
    const int editHeight = EditBox->GetSize().GetHeight();
    layout_ = searchbox::layout({size.GetWidth(), size.GetHeight()}, s, c, editHeight, padding);
    EditBox->SetSize(static_cast<int>(std::lround(layout_.edit.x)), static_cast<int>(std::lround(layout_.edit.y)),
                     std::max(0, layout_.editWidth), editHeight);
}

void AXSearchBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour bkColor = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour sepColor = toWx(GetSuitable(toRgba(bkColor), 0.2));
    const wxSize size = GetClientSize();
    // resized_ starts out true, so the first paint always builds the background and the layout
    // before the buttons are drawn from them.
    if (resized_) {
        background_ = RenderGradientBar(bkColor, size.GetWidth(), size.GetHeight(), 0.1, 0.1, 0.2, 2);
        updateLayout();
        resized_ = false;
    }
    if (background_.IsOk()) dc.DrawBitmap(background_, 0, 0);
    // A held button's image moves one pixel right and down, onto its shadow, which stays at offset
    // 1; this makes it look pressed in.
    auto drawButton = [&](bool visible, const wxBitmap& image, const wxBitmap& shadow, searchbox::Point at, bool down) {
        if (!visible || !image.IsOk()) return;
        const int x = static_cast<int>(std::lround(at.x));
        const int y = static_cast<int>(std::lround(at.y));
        const int d = down ? 1 : 0;
        if (shadow.IsOk()) dc.DrawBitmap(shadow, x + 1, y + 1, true);
        dc.DrawBitmap(image, x + d, y + d, true);
    };
    drawButton(isSearchButtonVisible, searchBitmap, searchShadow_, layout_.search, presses_.searchPressed);
    drawButton(isCancelButtonVisible, cancelBitmap, cancelShadow_, layout_.cancel, presses_.cancelPressed);
    dc.SetPen(wxPen(sepColor, 1));
    dc.DrawLine(0, size.GetHeight() - 1, size.GetWidth(), size.GetHeight() - 1);
}

// Several size events before a paint cost only one gradient rendering, because the work waits for
// OnPaint.
void AXSearchBox::OnSize(wxSizeEvent&) {
    resized_ = true;
    Refresh();
}

void AXSearchBox::OnLeftDown(wxMouseEvent& event) {
    // With the mouse captured, a release outside the field still reaches OnLeftUp, which can then
    // clear the pressed state.
    if (!HasCapture()) CaptureMouse();
    const wxPoint p = event.GetPosition();
    if (presses_.down({static_cast<double>(p.x), static_cast<double>(p.y)}, areas())) Refresh();
}

void AXSearchBox::OnLeftUp(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    const wxPoint p = event.GetPosition();
    bool changed = false;
    // up clears the pressed states itself, so a repaint may be due even when no click results, as
    // after a release outside the button.
    auto clicked = presses_.up({static_cast<double>(p.x), static_cast<double>(p.y)}, areas(), changed);
    if (changed) Refresh();
    if (clicked) {
        SetFocus();
        post(*clicked == searchbox::Button::Search ? SearchButton : CancelButton);
    }
}

// Another window took the mouse while a button was held: the press ends without a click.
void AXSearchBox::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // wxWidgets expects a window that captures the mouse to handle this event. With no button held
    // there is nothing to reset or repaint.
    if (!presses_.searchPressed && !presses_.cancelPressed) return;
    presses_ = {};
    Refresh();
}

void AXSearchBox::OnEditSetFocus(wxFocusEvent& event) { event.Skip(); }

void AXSearchBox::OnEditKillFocus(wxFocusEvent& event) {
    if (EditBox->GetValue().IsEmpty()) Clear();
    event.Skip();
}

void AXSearchBox::OnEditKeyDown(wxKeyEvent& event) {
    // RawControlDown means the physical Control key, on macOS too, where ControlDown would report
    // Command.
    if (event.RawControlDown() && event.GetKeyCode() == WXK_BACK) {
        auto edit = deleteWordBefore(EditBox->GetValue().utf8_string(), EditBox->GetInsertionPoint());
        // SetValue rather than ChangeValue, so that deleting a word raises TextTyped like ordinary
        // typing. It also moves the cursor, which is why the insertion point is set afterwards.
        EditBox->SetValue(wxString::FromUTF8(edit.text));
        EditBox->SetInsertionPoint(edit.cursor);
        // Returning without Skip keeps the native control from handling the same Backspace a
        // second time.
        return;
    }
    event.Skip();
}

void AXSearchBox::OnEditText(wxCommandEvent& event) {
    post(TextTyped);
    event.Skip();
}

void AXSearchBox::OnEditEnter(wxCommandEvent& event) {
    post(TextEnter);
    event.Skip();
}

SearchBox::SearchBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                     long style)
    : AXSearchBox(parent, id, value, pos, size, style) {
    // Images and flags are set before the first paint, so the first layout already makes room for
    // both buttons.
    SetSearchBitmap(BitmapLoader::getBitmap("fsearch_small", "gui"));
    SetCancelBitmap(BitmapLoader::getBitmap("fit_delete_small", "gui"));
    ShowSearchButton();
    ShowCancelButton();
}

}  // namespace altrix::gui
