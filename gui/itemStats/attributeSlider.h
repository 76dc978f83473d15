#pragma once
// A mutated attribute's value between its lowest and highest value: a spin control in display
// units above a centre-zero gauge that shows how far the value lies from the base value,
// towards the better end (green, right) or the worse end (red, left).

#include <wx/event.h>
#include <wx/panel.h>

#include <optional>

class wxSpinCtrlDouble;
class wxSpinDoubleEvent;

namespace altrix::gui {

class AttributeGauge;
class AttributeSlider;

// Posted to the slider when its value is set.
class ValueChanged : public wxCommandEvent {
public:
    ValueChanged(AttributeSlider* object, double value, double percentage, bool affectsModifiedFlag = true);
    wxEvent* Clone() const override { return new ValueChanged(*this); }

    AttributeSlider* Object;
    std::optional<double> OldValue;  // never given
    double Value;                    // display units
    std::optional<double> OldPercentage;  // never given
    double Percentage;
    bool AffectsModifiedFlag;  // the change is the player's own edit
};

wxDECLARE_EVENT(EVT_VALUE_CHANGED, ValueChanged);

class AttributeSlider : public wxPanel {
public:
    // Values in display units. `inverse`: the highest value is the worse end, so the spin
    // control steps the other way and a value above the base shows on the left.
    AttributeSlider(wxWindow* parent, double baseValue, double minValue, double maxValue, bool inverse = false,
                    wxWindowID id = wxID_ANY);

    double GetValue() const;
    void SetValue(double value, bool post_event = true, bool affect_modified_flag = true);
    // The window closes: the gauge stops animating for good.
    void OnWindowClose();
    // The spin control was changed by the player.
    void UpdateValue(wxSpinDoubleEvent& event);
    // A wheel turn over the spin control moves one increment (the native control handles it
    // under GTK).
    void OnMouseWheel(wxMouseEvent& event);

    double base() const { return base_; }
    double increment() const { return increment_; }

    wxSpinCtrlDouble* ctrl = nullptr;
    AttributeGauge* gauge = nullptr;

private:
    double base_, min_, max_;
    bool inverse_;
    double increment_;
};

}  // namespace altrix::gui
