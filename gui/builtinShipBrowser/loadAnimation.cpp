/*
 * Draws an indeterminate busy indicator whose state is just a bar index and a direction. The timer
 * drives Tick, which advances that state and requests a repaint; OnPaint only reads it, so
 * repaints at other times do not move the highlight.
 */
#include "gui/builtinShipBrowser/loadAnimation.h"

#include "gui/utils/draw.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <cmath>

namespace altrix::gui {

LoadAnimation::LoadAnimation(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size, long style)
    : label_(label) {
    // Set before Create, which the default-constructed base allows; wxAutoBufferedPaintDC in
    // OnPaint needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style);
    timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    Bind(wxEVT_PAINT, &LoadAnimation::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    // The timer runs from construction, so an owner that wants the indicator idle must call Stop.
    timer_.Start(50);
}

LoadAnimation::~LoadAnimation() { timer_.Stop(); }

void LoadAnimation::Play() {
    timer_.Stop();
    // The direction is kept: after a stop on the way back, the first tick goes to -1, is clamped
    // to 0 and turns forward.
    animCount_ = 0;
    timer_.Start(50);
}

void LoadAnimation::Stop() { timer_.Stop(); }

void LoadAnimation::Tick() {
    // The highlight stays one extra tick at each end before it turns.
    animCount_ += animDir_;
    // From bar 9 going forward, the count reaches 10 and is put back to 9; the next tick gives 8.
    if (animCount_ >= bars) {
        animCount_ = bars - 1;
        animDir_ = -1;
    } else if (animCount_ < 0) {
        animCount_ = 0;
        animDir_ = 1;
    }
    Refresh();
}

void LoadAnimation::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const Rgba text = toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetBackground(wxBrush(window));
    dc.Clear();
    const wxSize size = GetClientSize();
    const double barWidth = size.GetWidth() / static_cast<double>(bars);
    const int width = static_cast<int>(std::lround(barWidth));
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < bars; ++i) {
        // Each position is rounded from the exact product, so rounding errors do not add up: at
        // width 104, bars start at 2, 12 and 23.
        const int x = static_cast<int>(std::lround(2 + i * barWidth));
        if (i == animCount_) {
            dc.SetBrush(wxBrush(toWx(GetSuitable(text, animCount_ / 20.0))));
            dc.DrawRectangle(x, 0, width, size.GetHeight());
        } else {
            dc.SetBrush(wxBrush(toWx(GetSuitable(text, 0.75))));
            // Inset by 2 pixels above and below, so the highlighted bar also stands out by its
            // height.
            dc.DrawRectangle(x, 2, width, size.GetHeight() - 4);
        }
    }
    if (!label_.empty()) {
        dc.SetTextForeground(toWx(text));
        dc.SetTextBackground(window);
        const wxSize extent = dc.GetTextExtent(label_);
        dc.DrawText(label_, (size.GetWidth() - extent.GetWidth()) / 2, (size.GetHeight() - extent.GetHeight()) / 2);
    }
}

}  // namespace altrix::gui
