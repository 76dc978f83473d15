/*
 * Keeps a spin control and a gauge showing the same value. Typing, arrows and wheel turns end in
 * SetValue, which writes the control, works out the percentage for the gauge and posts
 * ValueChanged to the slider itself. Listeners therefore bind to the slider, not to the spin
 * control.
 */
#include "gui/itemStats/attributeSlider.h"

#include "gui/attributeGauge.h"
#include "gui/itemStats/itemStatsLogic.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>

namespace altrix::gui {

wxDEFINE_EVENT(EVT_VALUE_CHANGED, ValueChanged);

ValueChanged::ValueChanged(AttributeSlider* object, double value, double percentage, bool affectsModifiedFlag)
    : wxCommandEvent(EVT_VALUE_CHANGED, object ? object->GetId() : wxID_ANY),
      Object(object),
      Value(value),
      Percentage(percentage),
      AffectsModifiedFlag(affectsModifiedFlag) {
    SetEventObject(object);
}

// For an inverse attribute the increment is negative: with a step of 0.1 the up arrow lowers the
// value by 0.1, towards its better end.
AttributeSlider::AttributeSlider(wxWindow* parent, double baseValue, double minValue, double maxValue, bool inverse,
                                 wxWindowID id)
    : wxPanel(parent, id),
      base_(baseValue),
      min_(minValue),
      max_(maxValue),
      inverse_(inverse),
      increment_(itemStats::sliderStep(maxValue - minValue) * (inverse ? -1 : 1)) {
    ctrl = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                minValue, maxValue, baseValue, increment_);
    ctrl->SetDigits(static_cast<unsigned>(itemStats::sliderDigits(minValue, maxValue)));
    ctrl->Bind(wxEVT_SPINCTRLDOUBLE, &AttributeSlider::UpdateValue, this);
#ifndef __WXGTK__
    ctrl->Bind(wxEVT_MOUSEWHEEL, &AttributeSlider::OnMouseWheel, this);
#endif
    gauge = new AttributeGauge(this, 100, true, true, true, false, wxSize(-1, 8));
    gauge->SetMinSize(wxSize(-1, 8));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(ctrl, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, 4);
    sizer->Add(gauge, 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(sizer);
    // Resizes the parent as well, to 500 wide and the slider's fitted height, so this must follow
    // SetSizerAndFit.
    if (parent) parent->SetClientSize(500, GetSize().GetHeight());
}

double AttributeSlider::GetValue() const { return ctrl->GetValue(); }

void AttributeSlider::SetValue(double value, bool post_event, bool affect_modified_flag) {
    ctrl->SetValue(value);
    const double percentage = itemStats::sliderPercentage(value, base_, min_, max_, inverse_);
    gauge->SetValue(percentage);
    // The event is queued, so its handlers run after SetValue has returned and find control and
    // gauge already updated.
    if (post_event) wxPostEvent(this, ValueChanged(this, value, percentage, affect_modified_flag));
}

void AttributeSlider::OnWindowClose() { gauge->FreezeAnimation(); }

void AttributeSlider::UpdateValue(wxSpinDoubleEvent&) { SetValue(ctrl->GetValue()); }

void AttributeSlider::OnMouseWheel(wxMouseEvent& event) {
    // Sideways turns and empty rotations are passed on, so that a parent may still scroll with
    // them.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0) {
        event.Skip();
        return;
    }
    SetValue(GetValue() + (event.GetWheelRotation() > 0 ? increment_ : -increment_));
}

}  // namespace altrix::gui
