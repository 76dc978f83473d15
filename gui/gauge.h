#pragma once
// The self-drawn horizontal gauge of the statistics panels: a bar showing a value against a
// range, eased towards each new value, with the percentage (or under the pointer the amount
// left or over) written in its middle. The figures live in GaugeModel.

#include "gui/gaugeModel.h"

#include <wx/timer.h>
#include <wx/window.h>

#include <optional>

namespace altrix::gui {

class PyGauge : public wxWindow {
public:
    PyGauge(wxWindow* parent, const wxFont& font, double range = 100, const wxSize& size = wxSize(-1, 30));
    ~PyGauge() override;

    void SetValueRange(double value, double range);
    void SetValue(double value);
    void SetRange(double range);
    double GetValue() const { return model_.GetValue(); }
    double GetRange() const { return model_.GetRange(); }
    void SetFractionDigits(int digits) { model_.fractionDigits = digits; }
    void SetBarColour(std::optional<wxColour> colour) { barColour_ = std::move(colour); }
    std::optional<wxColour> GetBarColour() const { return barColour_; }
    void SetBorderColour(std::optional<wxColour> colour) { borderColour_ = std::move(colour); }
    std::optional<wxColour> GetBorderColour() const { return borderColour_; }
    void SetBorderPadding(int pixels) { borderPadding_ = pixels; }
    int GetBorderPadding() const { return borderPadding_; }
    void Animate();

    const GaugeModel& model() const { return model_; }
    // The text in the bar as the next paint writes it.
    wxString currentText() const;
    // One animation step, as the timer does it.
    void tick();

private:
    void changed(bool animate);
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    GaugeModel model_;
    wxFont font_;
    std::optional<wxColour> barColour_;
    std::optional<wxColour> borderColour_ = *wxBLACK;
    int borderPadding_ = 0;
    bool pointerOver_ = false;
    wxTimer* timer_ = nullptr;
};

}  // namespace altrix::gui
