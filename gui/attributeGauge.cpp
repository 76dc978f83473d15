/*
 * Draws the gauge from an AttributeGaugeModel and drives its animation with a window timer. The
 * setters hand their figures to the model and then call changed(), which renews the tooltip,
 * starts the timer if the model is animating and asks for a repaint. Each timer tick advances the
 * model, and OnPaint takes the percentage and the bar's place from it, so the window holds no copy
 * of the value.
 */
#include "gui/attributeGauge.h"

#include <wx/dcbuffer.h>

namespace altrix::gui {

AttributeGauge::AttributeGauge(wxWindow* parent, double max_range, bool animate, bool leadingEdge, bool edgeOnNeutral,
                               bool guideLines, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size),
      model(max_range, animate),
      leading_edge(leadingEdge),
      edge_on_neutral(edgeOnNeutral),
      guide_lines(guideLines) {
    // wxAutoBufferedPaintDC needs this background style; OnPaint clears the whole client area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip(model.tooltip());
    Bind(wxEVT_PAINT, &AttributeGauge::OnPaint, this);
}

void AttributeGauge::changed() {
    SetToolTip(model.tooltip());
    if (model.animating()) {
        // The timer is made on first need and its handler bound just once; later changes reuse
        // both, so one tick does not run OnTimer twice.
        if (!timer_) {
            timer_.emplace(this);
            Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); }, timer_->GetId());
        }
        timer_->Start(AttributeGaugeModel::kPeriodMs);
    }
    Refresh();
}

void AttributeGauge::SetValue(double value, bool animate) {
    model.SetValue(value, animate);
    changed();
}

void AttributeGauge::SetRange(double range, bool reinit, bool animate) {
    model.SetRange(range, reinit, animate);
    changed();
}

void AttributeGauge::SetValueRange(double value, double range, bool reinit) {
    model.SetValueRange(value, range, reinit);
    changed();
}

void AttributeGauge::FreezeAnimation() {
    model.FreezeAnimation();
    if (timer_) timer_->Stop();
    Refresh();
}

void AttributeGauge::OnTimer() {
    // When tick() returns false, drawn() has switched to the exact final percentage, so the
    // repaint below is needed for the last step too.
    if (!model.tick() && timer_) timer_->Stop();
    Refresh();
}

void AttributeGauge::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxRect rect = GetClientRect();
    dc.SetBackground(wxBrush(backgroundColor));
    dc.Clear();
    if (borderColour_) {
        dc.SetPen(wxPen(*borderColour_));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        // Deflating takes from both sides: a client width of 100 with no padding leaves 98 for the
        // geometry.
        rect.Deflate(1 + borderPadding_);
    }
    const double value = model.drawn();
    const auto g = AttributeGaugeModel::geometry(value, rect.GetWidth(), leading_edge, edge_on_neutral);
    if (guide_lines) {
        dc.SetPen(wxPen(*wxLIGHT_GREY, 1));
        for (int x = 10; x < 200; x += 10) dc.DrawLine(x, 1, x, 1 + rect.GetHeight());
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(g.good ? goodColor : badColor));
    if (g.barWidth > 0) dc.DrawRectangle(g.barX, 1, g.barWidth, rect.GetHeight());
    if (g.edgeX) {
        dc.SetPen(wxPen(*wxWHITE, 1));
        dc.DrawLine(*g.edgeX, 1, *g.edgeX, 1 + rect.GetHeight());
    }
}

}  // namespace altrix::gui
