#pragma once
// A thin gauge that grows from its centre: green to the right for a positive value, red to the
// left for a negative one, with a white mark at the bar's leading edge; changes are animated.

#include "gui/attributeGaugeModel.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <optional>

namespace altrix::gui {

class AttributeGauge : public wxWindow {
public:
    AttributeGauge(wxWindow* parent, double max_range = 100, bool animate = true, bool leading_edge = true,
                   bool edge_on_neutral = true, bool guide_lines = false, const wxSize& size = wxSize(-1, 30));

    double GetRange() const { return model.GetRange(); }
    double GetValue() const { return model.GetValue(); }
    void SetValue(double value, bool animate = true);
    void SetRange(double range, bool reinit = false, bool animate = true);
    void SetValueRange(double value, double range, bool reinit = false);
    void FreezeAnimation();
    // One tick of the animation timer.
    void OnTimer();

    std::optional<wxColour> GetBorderColour() const { return borderColour_; }
    void SetBorderColour(std::optional<wxColour> colour) { borderColour_ = colour; }
    int GetBorderPadding() const { return borderPadding_; }
    void SetBorderPadding(int padding) { borderPadding_ = padding; }

    AttributeGaugeModel model;
    wxColour goodColor{96, 191, 0};
    wxColour badColor{255, 64, 0};
    wxColour backgroundColor{51, 51, 51};
    bool leading_edge, edge_on_neutral, guide_lines;

private:
    void changed();
    void OnPaint(wxPaintEvent& event);
    std::optional<wxTimer> timer_;
    std::optional<wxColour> borderColour_ = *wxBLACK;
    int borderPadding_ = 0;
};

}  // namespace altrix::gui
