#pragma once
// The picture that follows the pointer while a fit row is dragged out of the ship browser: a
// borderless top-level window showing the row in grey, fading in when the drag starts and out
// when it ends, after which it destroys itself.

#include "gui/builtinShipBrowser/fitRowLogic.h"

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace altrix::gui {

class AXBitmapFrame : public wxFrame {
public:
    // Hidden and fully transparent at first; takes the bitmap's size.
    AXBitmapFrame(wxWindow* parent, const wxPoint& position, const wxBitmap& bitmap);
    // true: shows itself, gives the focus back to the parent and fades in. false: fades out,
    // then hides and destroys itself; the caller forgets the window at once.
    bool Show(bool show = true) override;
    // One step of the fade (the timer's, or a test's).
    void OnTimer(wxTimerEvent& event);

    Fade fade;
    wxTimer timer;

private:
    void OnPaint(wxPaintEvent& event);
    wxBitmap grey_;
    wxWindow* parentRow_;
};

}  // namespace altrix::gui
