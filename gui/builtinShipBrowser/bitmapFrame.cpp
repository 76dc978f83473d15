/*
 * Shows a grey copy of a bitmap in a borderless window and fades it in or out with a timer. Show
 * only sets the fade direction and starts the timer; each OnTimer call then advances the shared
 * Fade state and applies its opacity, or ends the window's life.
 */
#include "gui/builtinShipBrowser/bitmapFrame.h"

#include <wx/dcbuffer.h>

namespace altrix::gui {

// An invalid bitmap gives a 1 x 1 window without a picture.
AXBitmapFrame::AXBitmapFrame(wxWindow* parent, const wxPoint& position, const wxBitmap& bitmap)
    : wxFrame(parent, wxID_ANY, wxEmptyString, position, bitmap.IsOk() ? bitmap.GetSize() : wxSize(1, 1),
              wxNO_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT),
      timer(this),
      parentRow_(parent) {
    if (bitmap.IsOk()) grey_ = wxBitmap(bitmap.ConvertToImage().ConvertToGreyscale());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (CanSetTransparent()) SetTransparent(0);
    Bind(wxEVT_PAINT, &AXBitmapFrame::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_TIMER, &AXBitmapFrame::OnTimer, this, timer.GetId());
}

bool AXBitmapFrame::Show(bool show) {
    if (show) {
        wxFrame::Show(true);
        // Showing a top-level window can move the focus to it, so the focus is handed back after
        // the window is shown.
        if (parentRow_) parentRow_->SetFocus();
        fade.direction = 1;
    } else {
        // The window stays visible here; OnTimer hides it once the fade reports its Destroy step.
        fade.direction = -1;
    }
    timer.Start(5);
    return true;
}

void AXBitmapFrame::OnTimer(wxTimerEvent&) {
    switch (fade.tick()) {
        case Fade::Step::Destroy:
            timer.Stop();
            // The base version is called on purpose: this class's own Show(false) would start the
            // timer and the fade again.
            wxFrame::Show(false);
            Destroy();
            return;
        case Fade::Step::StopAt:
            timer.Stop();
            // The last step still has to apply its opacity, so it shares the code below after
            // stopping the timer.
            [[fallthrough]];
        case Fade::Step::Apply:
            if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(fade.opacity));
            break;
    }
}

void AXBitmapFrame::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (grey_.IsOk()) dc.DrawBitmap(grey_, 0, 0);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxColour("#000000"), 1));
    // A transparent brush makes the rectangle a mere outline; a filled one would cover the
    // picture.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
}

}  // namespace altrix::gui
