/*
 * Implements bitmap buttons, the toolbar that holds them and the self-drawn row they sit in, plus
 * helpers for a row's name editor. Mouse presses and releases go to the toolbar first, and the
 * hooks of the derived row get only those that no button claims. State changes end in Refresh,
 * which renews the cached background and schedules a paint; Paint then stacks background, row
 * content, toolbar and focus frame. The toolbar stores no button positions: hit tests and drawing
 * walk the visible buttons from left to right.
 */
#include "gui/builtinShipBrowser/sfBrowserItem.h"

#include "gui/builtinShipBrowser/fitRowLogic.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/utils/clipboard.h"
#include "gui/utils/color.h"
#include "gui/utils/draw.h"
#include "morvast/saveddata/fit.h"
#include "service/port/staging.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace altrix::gui {

// ---- AXBaseButton ------------------------------------------------------------------------

AXBaseButton::AXBaseButton(const wxBitmap& bitmap, std::string label, std::function<void()> callback,
                           const wxBitmap& hoverBitmap, const wxBitmap& disabledBitmap, bool show)
    : hoverBitmap_(hoverBitmap),
      disabledBitmap_(disabledBitmap),
      label_(std::move(label)),
      shown_(show),
      callback_(std::move(callback)) {
    // Goes through SetBitmap so that the drop shadow is built along with the picture.
    SetBitmap(bitmap);
}

wxSize AXBaseButton::GetSize() const { return bitmap_.IsOk() ? bitmap_.GetSize() : wxSize(0, 0); }

void AXBaseButton::SetBitmap(const wxBitmap& bitmap) {
    // The hover and disabled pictures stay as they are; only the shadow is derived anew. An
    // invalid bitmap gives no shadow, and Render skips it.
    bitmap_ = bitmap;
    shadow_ = bitmap.IsOk() ? CreateDropShadowBitmap(bitmap, DROP_SHADOW_OPACITY) : wxNullBitmap;
}

// ---- AXToolbar ---------------------------------------------------------------------------

AXBaseButton* AXToolbar::AddButton(const wxBitmap& bitmap, std::string label, std::function<void()> clickCallback,
                                   const wxBitmap& hoverBitmap, const wxBitmap& disabledBitmap, bool show) {
    buttons_.push_back(std::make_unique<AXBaseButton>(bitmap, std::move(label), std::move(clickCallback), hoverBitmap,
                                                      disabledBitmap, show));
    // The toolbar owns the button. The pointer stays valid when more buttons are added, because
    // the vector holds pointers to separate objects and not the buttons themselves.
    return buttons_.back().get();
}

void AXToolbar::ClearState() {
    // Drops the hover and pressed bits together, so a press under way is forgotten.
    for (auto& button : buttons_) button->SetState(BTN_NORMAL);
    hoverLabel.clear();
}

bool AXToolbar::MouseMove(const wxPoint& pointer) {
    bool repaint = false;
    bool overAny = false;
    int bx = x_;
    for (auto& button : buttons_) {
        if (!button->IsVisible()) continue;
        const wxSize size = button->GetSize();
        const int state = button->GetState();
        if (HitTest({bx, y_}, pointer, size)) {
            overAny = true;
            // The label, the cursor and the repaint change only on entering. State 1 (normal)
            // becomes 5 with the hover bit, and the XOR below takes 5 back to 1 on leaving.
            if (!(state & BTN_HOVER)) {
                button->SetState(state | BTN_HOVER);
                hoverLabel = button->GetLabel();
                if (parent_) parent_->SetCursor(wxCursor(wxCURSOR_HAND));
                repaint = true;
            }
        } else if (state & BTN_HOVER) {
            button->SetState(state ^ BTN_HOVER);
            repaint = true;
        }
        bx += size.GetWidth() + padding;
    }
    // Done after the loop because moving straight from one button to another sets the new label
    // while the old button loses its hover bit; clearing inside the loop could wipe that label.
    if (!overAny) {
        hoverLabel.clear();
        if (parent_) parent_->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    return repaint;
}

AXToolbar::Click AXToolbar::MouseClick(const wxPoint& pointer, bool down) {
    // The first pass looks for a button that is already pressed and ends that press, whatever
    // `down` says. Over the same button it returns that button; anywhere else it reports a release
    // elsewhere, even if the pointer is now over another button.
    int bx = x_;
    for (auto& button : buttons_) {
        if (!button->IsVisible()) continue;
        const wxSize size = button->GetSize();
        if (button->GetState() & BTN_PRESSED) {
            button->SetState(button->GetState() ^ BTN_PRESSED);
            if (HitTest({bx, y_}, pointer, size)) return {button.get(), false};
            return {nullptr, true};
        }
        bx += size.GetWidth() + padding;
    }
    // No press was pending, so this pass finds the button under the pointer. Only a mouse down
    // sets the pressed bit, for example 5 (normal and hover) to 7.
    bx = x_;
    for (auto& button : buttons_) {
        if (!button->IsVisible()) continue;
        const wxSize size = button->GetSize();
        if (HitTest({bx, y_}, pointer, size)) {
            if (down) button->SetState(button->GetState() | BTN_PRESSED);
            return {button.get(), false};
        }
        bx += size.GetWidth() + padding;
    }
    return {};
}

int AXToolbar::GetWidth() const {
    int width = 0;
    // Each visible button adds its own gap, the last one included: three buttons 16 wide give 3 *
    // 18 = 54. Hidden buttons add nothing.
    for (const auto& button : buttons_)
        if (button->IsVisible()) width += button->GetSize().GetWidth() + padding;
    return width;
}

int AXToolbar::GetHeight() const {
    int height = 0;
    for (const auto& button : buttons_)
        if (button->IsVisible()) height = std::max(height, button->GetSize().GetHeight());
    return height;
}

bool AXToolbar::HitTest(const wxPoint& position, const wxPoint& pointer, const wxSize& area) {
    // An area 16 wide at x = 4 is hit from 5 to 19. A button without a valid picture has size 0
    // and so can never be hit.
    return position.x < pointer.x && pointer.x < position.x + area.GetWidth() && position.y < pointer.y &&
           pointer.y < position.y + area.GetHeight();
}

void AXToolbar::Render(wxDC& dc) const {
    int bx = x_;
    for (const auto& button : buttons_) {
        if (!button->IsVisible()) continue;
        const int state = button->GetState();
        // Later tests override earlier ones: disabled is the fallback, then normal, then hover,
        // and pressed wins over them all. State 7 thus shows the normal picture, moved by padding
        // / 2 = 1 pixel right and down.
        const wxBitmap* bitmap = &button->GetDisabledBitmap();
        if (state & BTN_NORMAL) bitmap = &button->GetBitmap();
        if (state & BTN_HOVER) bitmap = &button->GetHoverBitmap();
        int offset = 0;
        if (state & BTN_PRESSED) {
            bitmap = &button->GetBitmap();
            offset = padding / 2;
        }
        // The shadow does not move with a pressed button, so the shifted picture lands on top of
        // it and looks pushed in.
        if (button->GetDropShadowBitmap().IsOk()) dc.DrawBitmap(button->GetDropShadowBitmap(), bx + 1, y_ + 1, true);
        if (bitmap->IsOk()) dc.DrawBitmap(*bitmap, bx + offset, y_ + offset, true);
        // Steps by the width of the picture drawn, while MouseMove and MouseClick step by that of
        // the normal one. Hover and disabled pictures must therefore be as wide as the normal
        // picture, or the buttons after them shift away from their hit areas.
        bx += (bitmap->IsOk() ? bitmap->GetWidth() : 0) + padding;
    }
}

// ---- SFBrowserItem -----------------------------------------------------------------------

SFBrowserItem::SFBrowserItem(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    // Set before Create makes the window, as the buffered paint DC relies on this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style);
    mainFrame = MainFrame::getInstanceIfAny();
    Bind(wxEVT_PAINT, &SFBrowserItem::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &SFBrowserItem::OnLeftDown, this);
#ifdef __WXMSW__
    // On Windows the second press of a double click arrives as this event and not as a left down;
    // without the binding the toolbar would miss that press.
    Bind(wxEVT_LEFT_DCLICK, &SFBrowserItem::OnLeftDown, this);
#endif
    Bind(wxEVT_LEFT_UP, &SFBrowserItem::OnLeftUp, this);
    Bind(wxEVT_MOTION, &SFBrowserItem::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &SFBrowserItem::OnEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &SFBrowserItem::OnLeaveWindow, this);
    Bind(wxEVT_SET_FOCUS, &SFBrowserItem::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &SFBrowserItem::OnKillFocus, this);
    Bind(wxEVT_KEY_UP, &SFBrowserItem::OnKeyUpEvent, this);
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // A key pressed in the row itself means that the next release belongs to the row.
        editorKeyUp_ = false;
        event.Skip();
    });
    // A row that loses the mouse to another window keeps its state.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

int SFBrowserItem::GetState() const {
    if (highlighted && !selected) return SB_ITEM_HIGHLIGHTED;
    if (selected && highlighted) return SB_ITEM_SELECTED | SB_ITEM_HIGHLIGHTED;
    if (selected) return SB_ITEM_SELECTED;
    return SB_ITEM_NORMAL;
}

SFBrowserItem::Factors SFBrowserItem::BackgroundFactors(int state) const {
    if (state == SB_ITEM_HIGHLIGHTED) return {0.2, 0.45, 0.3};
    if (state == (SB_ITEM_SELECTED | SB_ITEM_HIGHLIGHTED)) return {0.2, std::nullopt, 0.3};
    if (state == SB_ITEM_SELECTED) return {0.2, std::nullopt, 0.15};
    return {0.0, std::nullopt, 0.0};
}

void SFBrowserItem::RenderBackground() {
    const Factors factors = BackgroundFactors(GetState());
    const wxSize size = GetClientSize();
    // The cached bitmap is kept while factors and size are the same, so Refresh and Paint can both
    // call this at little cost.
    if (bkBitmap.IsOk() && bkFactors == factors && bkBitmap.GetSize() == size) return;
    // A zero-sized row has nothing to show; it keeps no background until it has a size.
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        bkBitmap = wxNullBitmap;
        bkFactors.reset();
        return;
    }
    // The arguments go start, end, middle, unlike the field order in Factors.
    bkBitmap = RenderGradientBar(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), size.GetWidth(), size.GetHeight(),
                                 factors.start, factors.end, factors.middle);
    bkFactors = factors;
}

void SFBrowserItem::Refresh(bool eraseBackground, const wxRect* rect) {
    // The background is renewed here for the current state; the base call then only schedules the
    // paint. It is qualified because an unqualified call would recurse.
    RenderBackground();
    wxWindow::Refresh(eraseBackground, rect);
}

void SFBrowserItem::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc);
}

void SFBrowserItem::Paint(wxDC& dc) {
    RenderBackground();
    if (bkBitmap.IsOk()) dc.DrawBitmap(bkBitmap, 0, 0);
    // Must come before the toolbar is rendered: a derived row may set the toolbar's position here,
    // as NavigationPanel does.
    DrawItem(dc);
    toolbar.Render(dc);
    const wxSize size = GetClientSize();
    if (focused_ && size.GetWidth() > 2 && size.GetHeight() > 2) {
        dc.SetPen(wxPen(toWx(GetSuitable(toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)), 1)), 1, wxPENSTYLE_DOT));
        // Without the transparent brush the focus frame would be filled and cover the row.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(1, 1, size.GetWidth() - 2, size.GetHeight() - 2);
    }
}

void SFBrowserItem::OnLeftDown(wxMouseEvent& event) {
    // Capturing the mouse brings the release to this row even if the pointer has left it by then.
    // The check avoids capturing a second time, for example on the second press of a double click.
    if (!HasCapture()) CaptureMouse();
    const auto click = toolbar.MouseClick(event.GetPosition(), true);
    if (click.button) {
        // The bit is missing when this event ended an earlier press instead of starting one.
        // Either way a button took the event, and MouseLeftDown is not called.
        if (click.button->GetState() & BTN_PRESSED) Refresh();
        return;
    }
    if (click.releasedElsewhere) {
        Refresh();
        return;
    }
    MouseLeftDown(event);
}

void SFBrowserItem::OnLeftUp(wxMouseEvent& event) {
    // The stored pointer is compared with the current instance so that a main window that is gone
    // is not touched. The copy in `frame` is needed because mainFrame belongs to the row, which
    // may not survive the pending events.
    if (MainFrame* frame = mainFrame; frame && MainFrame::getInstanceIfAny() == frame && frame->supress_left_up) {
        // The pending events may rebuild the list and destroy this row: only the main
        // window is touched afterwards.
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        frame->supress_left_up = false;
        return;
    }
    if (HasCapture()) ReleaseMouse();
    // For a row that cannot be dragged, a release outside it cancels the click: no callback and no
    // hook runs. In a row 200 wide, x from 0 to 199 counts as inside. A draggable row goes on and
    // still gets its MouseLeftUp.
    if (!canBeDragged) {
        const wxPoint pointer = ScreenToClient(wxGetMousePosition());
        const wxSize size = GetClientSize();
        if (pointer.x < 0 || pointer.y < 0 || pointer.x >= size.GetWidth() || pointer.y >= size.GetHeight()) {
            hovered_ = false;
            highlighted = focused_;
            toolbar.ClearState();
            Refresh();
            return;
        }
    }
    const auto click = toolbar.MouseClick(event.GetPosition(), false);
    if (click.button) {
        if (click.button->GetState() & BTN_NORMAL) {
            // The row is used again right after the callback, so a callback must not delete the
            // row directly; changes that rebuild the list have to be posted.
            click.button->DoCallback();
            Refresh();
        }
        return;
    }
    if (click.releasedElsewhere) {
        // The press was let go away from its button: only its pressed look is removed, and the row
        // does not take this as a click on itself.
        Refresh();
        return;
    }
    MouseLeftUp(event);
}

void SFBrowserItem::OnMotion(wxMouseEvent& event) {
    // The toolbar does not consume motion: the hook runs for points over buttons as well.
    if (toolbar.MouseMove(event.GetPosition())) Refresh();
    MouseMove(event);
    event.Skip();
}

void SFBrowserItem::OnEnterWindow(wxMouseEvent& event) {
    hovered_ = true;
    highlighted = true;
    toolbar.ClearState();
    Refresh();
    event.Skip();
}

void SFBrowserItem::OnLeaveWindow(wxMouseEvent& event) {
    hovered_ = false;
    // A focused row stays highlighted after the pointer leaves; OnKillFocus does the reverse and
    // keeps the highlight while the pointer is over the row.
    highlighted = focused_;
    toolbar.ClearState();
    Refresh();
    event.Skip();
}

void SFBrowserItem::OnFocus(wxFocusEvent& event) {
    focused_ = true;
    highlighted = true;
    Refresh();
    event.Skip();
}

void SFBrowserItem::OnKillFocus(wxFocusEvent& event) {
    focused_ = false;
    highlighted = hovered_;
    Refresh();
    event.Skip();
}

void SFBrowserItem::takeKeysBack() {
    editorKeyUp_ = true;
    SetFocus();
}

void SFBrowserItem::OnKeyUpEvent(wxKeyEvent& event) {
    // Ignores one release only. Return pressed in the editor closes it and is released over the
    // row, where it is dropped here; the next Return, pressed in the row, reaches OnKeyUp.
    if (editorKeyUp_) {
        editorKeyUp_ = false;
        event.Skip();
        return;
    }
    OnKeyUp(event);
}

void closeRowEditor(SFBrowserItem* row, wxTextCtrl*& editor) {
    if (!editor) return;
    wxTextCtrl* closing = editor;
    // Cleared before the focus moves and the editor is hidden, since either may run handlers that
    // call this function again; such a call then finds no editor and returns.
    editor = nullptr;
    // Hidden with the keys, the editor would leave them to no window at all.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == closing || closing->IsDescendant(focus))) row->takeKeysBack();
    closing->Hide();
    // The deletion waits for the event loop. If the row is destroyed first, its queued call is
    // dropped, and an editor that is its child goes with it.
    row->CallAfter([closing] { closing->Destroy(); });
}

wxTextCtrl* newFitNameEditor(SFBrowserItem* row, int width) {
    auto* editor = new wxTextCtrl(row, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxTE_PROCESS_ENTER);
    editor->SetMaxLength(morvast::kMaxFitNameLength);
    // The toolkit refuses a paste beyond the limit whole, after it has deleted the selection the
    // paste was to replace: such a paste is made here instead.
    editor->Bind(wxEVT_TEXT_PASTE, [editor](wxClipboardTextEvent& event) {
        const auto pasted = fromClipboard();
        long from = 0, to = 0;
        // With nothing selected both ends are the insertion point, so the same call covers
        // inserting and replacing.
        editor->GetSelection(&from, &to);
        const auto result = pasted ? pasteIntoFitName(editor->GetValue().utf8_string(), static_cast<std::size_t>(from),
                                                      static_cast<std::size_t>(to), *pasted)
                                   : PastedFitName{};
        if (!result.cutFrom) {
            // Nothing had to be cut, so the toolkit makes the paste itself.
            event.Skip();
            return;
        }
        // No Skip follows on this path, or the toolkit would paste as well. ChangeValue sends no
        // text event, and the caret is set after it because replacing the text moves it.
        editor->ChangeValue(wxString::FromUTF8(result.text));
        editor->SetInsertionPoint(static_cast<long>(result.caret));
        tellInMainWindow(service::port::cutFitNameNote(*result.cutFrom, result.text));
    });
    return editor;
}

}  // namespace altrix::gui
