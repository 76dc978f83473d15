/*
 * Draws the bar and drives its animation, while the figures stay in model_. A setter changes the
 * model, then changed() updates the tooltip and starts the timer; each timer event advances the
 * model one step and asks for a repaint, and OnPaint reads whatever the model holds by then. The
 * timer is created on the first animation and reused afterwards.
 */
#include "gui/gauge.h"

#include "gui/utils/draw.h"

#include <wx/dcbuffer.h>

namespace altrix::gui {

PyGauge::PyGauge(wxWindow* parent, const wxFont& font, double range, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size), model_(range), font_(font) {
    SetBackgroundColour(wxColour(51, 51, 51));
    // What a fresh gauge says before it is given any figure.
    SetToolTip("0.00/100.00");
    // wxAutoBufferedPaintDC needs this style, so it must be set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PyGauge::OnPaint, this);
    Bind(wxEVT_TIMER, &PyGauge::OnTimer, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
        pointerOver_ = true;
        Refresh();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        pointerOver_ = false;
        Refresh();
    });
}

PyGauge::~PyGauge() {
    // The timer sends its events to this window, so it stops before the window goes; it is null if
    // nothing was ever animated.
    if (timer_) timer_->Stop();
    delete timer_;
}

void PyGauge::changed(bool animate) {
    if (!animate) return;
    SetToolTip(model_.tooltip());
    Animate();
}

void PyGauge::SetValueRange(double value, double range) {
    model_.SetValueRange(value, range);
    changed(true);
}

void PyGauge::SetValue(double value) { changed(model_.SetValue(value)); }

void PyGauge::SetRange(double range) { changed(model_.SetRange(range)); }

void PyGauge::Animate() {
    if (!timer_) timer_ = new wxTimer(this, NewControlId());
    // After a setter this only resets the model to the same starting point; called alone, it
    // replays the last change.
    model_.startAnimation();
    timer_->Start(GaugeModel::kTickMs);
}

void PyGauge::tick() {
    if (!model_.tick() && timer_) timer_->Stop();
    // Repaints on the last step too, since drawnPercentage() then switches to the exact target.
    Refresh();
}

void PyGauge::OnTimer(wxTimerEvent& event) {
    if (timer_ && event.GetId() == timer_->GetId()) tick();
    else event.Skip();
}

wxString PyGauge::currentText() const {
    return wxString::FromUTF8(model_.text(barColour_.has_value(), pointerOver_));
}

void PyGauge::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxRect rect = GetClientRect();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(rect);
    if (borderColour_) {
        dc.SetPen(wxPen(*borderColour_));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        // One pixel for the border line plus the padding on each side: padding 2 turns 100 by 30
        // into 94 by 24.
        rect.Deflate(1 + borderPadding_);
    }
    const int width = model_.barWidth(rect.width);
    if (width > 0 && rect.height > 0) {
        if (barColour_) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(*barColour_));
            dc.DrawRectangle(rect.x, rect.y, width, rect.height);
        } else {
            const auto g = GaugeModel::gradient(GaugeModel::bandColour(model_.drawnPercentage()));
            const wxBitmap bar = DrawGradientBar(width, rect.height, toWx(g.mid), toWx(g.full), toWx(g.dark), 4);
            if (bar.IsOk()) dc.DrawBitmap(bar, rect.x, rect.y);
        }
    }
    dc.SetFont(font_);
    const wxString text = currentText();
    const wxSize extent = dc.GetTextExtent(text);
    const int x = rect.x + (rect.width - extent.x) / 2;
    const int y = rect.y + (rect.height - extent.y) / 2;
    // The grey copy, one pixel right and down, is a shadow and must be drawn before the white
    // text.
    dc.SetTextForeground(wxColour(80, 80, 80));
    dc.DrawText(text, x + 1, y + 1);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(text, x, y);
}

}  // namespace altrix::gui
