/*
 * Draws the round vector control and turns mouse input into an angle and a length. The button
 * handlers set the held flags, applyPointer converts each pointer position while a button is held,
 * and endDrag closes the gesture once both buttons are up. SetValue repaints without sending an
 * event, while drags and the wheel report through SendChangeEvent.
 */
#include "graphs/gui/vectorPicker.h"

#include "graphs/view/plotMath.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace altrix::graphs {

wxDEFINE_EVENT(EVT_VECTOR_CHANGED, VectorChangedEvent);

VectorPicker::VectorPicker(wxWindow* parent, const Options& options, long style)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style), options_(options),
      size_(std::max(0, options.size)), directionOnly_(options.directionOnly) {
    // wxAutoBufferedPaintDC requires this style. The empty erase handler bound below keeps the
    // default background from being drawn before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const double scale = std::max(1.0, GetContentScaleFactor());
    // The point size shrinks as the content scale grows: a scale of 1.5 gives 8 / 1.5 = 5.33, so 5
    // points.
    font_ = wxFont(wxFontInfo(static_cast<int>(std::lround(8 / scale))).Family(wxFONTFAMILY_DEFAULT));
    SetToolTip(tooltipText());
    Bind(wxEVT_PAINT, &VectorPicker::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &VectorPicker::OnButtonDown, this);
    Bind(wxEVT_RIGHT_DOWN, &VectorPicker::OnButtonDown, this);
    Bind(wxEVT_LEFT_UP, &VectorPicker::OnButtonUp, this);
    Bind(wxEVT_RIGHT_UP, &VectorPicker::OnButtonUp, this);
    Bind(wxEVT_MOTION, &VectorPicker::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &VectorPicker::OnCaptureLost, this);
    Bind(wxEVT_MOUSEWHEEL, &VectorPicker::OnWheel, this);
}

wxString VectorPicker::tooltipText() const {
    if (directionOnly_) return "Click to set angle\nShift-click or right-click to snap to 15% angle";
    return "Click to set angle and velocity\nShift-click or right-click to snap to 15% angle/5% speed increments\n"
           "Mouse wheel to change velocity only";
}

// An absent part keeps its current value. As no event follows, a listener can call this from its
// own change handler without starting a loop.
void VectorPicker::SetValue(std::optional<double> angle, std::optional<double> length) {
    if (angle) angle_ = clampAngle(*angle);
    if (length) length_ = clampLength(*length);
    Refresh();
}

void VectorPicker::SetDirectionOnly(bool directionOnly) {
    if (directionOnly == directionOnly_) return;
    directionOnly_ = directionOnly;
    SetToolTip(tooltipText());
    Refresh();
}

void VectorPicker::SendChangeEvent() {
    VectorChangedEvent event(EVT_VECTOR_CHANGED, GetId(), this, GetAngle(), GetLength());
    GetEventHandler()->ProcessEvent(event);
}

void VectorPicker::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const double scale = GetContentScaleFactor();
    const wxSize client = GetClientSize();
    const double w = client.x / scale, h = client.y / scale;
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (w <= 0 || h <= 0) return;
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(font_);
    const double r = std::min(w, h) / 2 - 2;
    const double cx = r + 2, cy = r + 2;
    auto px = [](double v) { return static_cast<int>(std::lround(v)); };
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawCircle(px(cx), px(cy), px(r));
    const double a = (angle_ + options_.offset) * std::numbers::pi / 180;
    // Window y grows downwards, so y is subtracted when drawing and angles run counter-clockwise.
    // In a 50 by 50 window at scale 1, r is 23 and the centre is 25, so 90 degrees with offset 0
    // and length 1 ends at (25, 2).
    const double x = std::cos(a) * r, y = std::sin(a) * r;
    const double len = GetLength();
    dc.DrawLine(px(cx), px(cy), px(cx + x * len), px(cy - y * len));
    dc.SetBrush(*wxBLACK_BRUSH);
#ifdef __WXGTK__
    const double dot = 2 / scale;
#else
    const double dot = 2;
#endif
    dc.DrawCircle(px(cx + x * len), px(cy - y * len), std::max(1, px(dot)));
    if (!options_.label.empty()) {
        const wxSize t = dc.GetTextExtent(options_.label);
        dc.DrawText(options_.label, (options_.labelpos & 1) ? px(2 * r + 4 - t.x) : 0,
                    (options_.labelpos & 2) ? px(2 * r + 4 - t.y) : 0);
    }
    auto centred = [&](const wxString& text, double tx, double ty) {
        const wxSize t = dc.GetTextExtent(text);
        dc.DrawText(text, px(tx - t.x / 2.0), px(ty - t.y / 2.0));
    };
    // The length text sits halfway along the full radius, pushed sideways by a third of it: with r
    // 23 and 0 degrees its middle is near (36.5, 17.3), above the line. The angle text goes on the
    // opposite side of the centre.
    if (!directionOnly_) centred(wxString::FromUTF8(vectorLengthText(len)), cx + x / 2 - y / 3, cy - y / 2 - x / 3);
    centred(wxString::FromUTF8(vectorAngleText(angle_)), cx - x / 2, cy + y / 2);
}

void VectorPicker::applyPointer(const wxMouseEvent& event) {
    const wxSize client = GetClientSize();
    const bool snap = (right_ && !left_) || event.ShiftDown();
    const auto v = pointerToVector(client.x, client.y, event.GetX(), event.GetY(), options_.offset, snap,
                                   {angle_, GetLength()});
    if (!v) return;
    if (v->angle != angle_ || v->length != GetLength()) {
        angle_ = v->angle;
        length_ = v->length;
        Refresh();
        // Snapped steps are reported during the drag; free movement only repaints here and is
        // reported once by endDrag.
        if (snap) SendChangeEvent();
    }
}

void VectorPicker::OnButtonDown(wxMouseEvent& event) {
    (event.GetEventType() == wxEVT_LEFT_DOWN ? left_ : right_) = true;
    UnsetToolTip();
    // A second button pressed during a drag must not capture again, because endDrag releases the
    // mouse just once.
    if (!HasCapture()) CaptureMouse();
    applyPointer(event);
}

void VectorPicker::OnMotion(wxMouseEvent& event) {
    if (left_ || right_) applyPointer(event);
}

void VectorPicker::OnButtonUp(wxMouseEvent& event) {
    bool& held = event.GetEventType() == wxEVT_LEFT_UP ? left_ : right_;
    if (!held) return;
    // The last position is applied while the flag is still set; clearing it first would lose the
    // right button's snapping on release.
    applyPointer(event);
    held = false;
    if (!left_ && !right_) endDrag();
}

void VectorPicker::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (!left_ && !right_) return;
    // Both flags go first, so later motion no longer changes the vector; endDrag still reports the
    // value reached.
    left_ = right_ = false;
    endDrag();
}

void VectorPicker::endDrag() {
    SendChangeEvent();
    SetToolTip(tooltipText());
    if (HasCapture()) ReleaseMouse();
}

void VectorPicker::OnWheel(wxMouseEvent& event) {
    length_ = wheelLength(GetLength(), event.GetWheelRotation(), event.GetWheelDelta());
    Refresh();
    SendChangeEvent();
}

}  // namespace altrix::graphs
