#pragma once
// A small round control for a velocity vector: a direction in degrees and a speed as a
// fraction of the maximum. Pointer drags and the wheel change it; it reports through its own
// command event.

#include <wx/event.h>
#include <wx/font.h>
#include <wx/window.h>

#include <optional>
#include <utility>

namespace altrix::graphs {

class VectorPicker;

class VectorChangedEvent : public wxCommandEvent {
public:
    VectorChangedEvent(wxEventType type, int id, VectorPicker* picker, double angle, double length)
        : wxCommandEvent(type, id), angle(angle), length(length) {
        SetEventObject(reinterpret_cast<wxObject*>(picker));
    }
    wxEvent* Clone() const override { return new VectorChangedEvent(*this); }
    double angle;
    double length;
};
wxDECLARE_EVENT(EVT_VECTOR_CHANGED, VectorChangedEvent);

class VectorPicker : public wxWindow {
public:
    struct Options {
        wxString label;
        int labelpos = 0;  // bit 1: right edge, bit 2: bottom edge
        double offset = 0;
        int size = 50;
        bool directionOnly = false;
    };
    VectorPicker(wxWindow* parent, const Options& options, long style = 0);

    std::pair<double, double> GetValue() const { return {GetAngle(), GetLength()}; }
    double GetAngle() const { return angle_; }
    // 1 in direction-only mode, else the kept length.
    double GetLength() const { return directionOnly_ ? 1.0 : length_; }
    void SetValue(std::optional<double> angle, std::optional<double> length);
    void SetAngle(double angle) { SetValue(angle, std::nullopt); }
    void SetLength(double length) { SetValue(std::nullopt, length); }
    void SetDirectionOnly(bool directionOnly);
    bool IsDirectionOnly() const { return directionOnly_; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    void SendChangeEvent();
    wxString tooltipText() const;

protected:
    wxSize DoGetBestClientSize() const override { return {size_, size_}; }

private:
    void OnPaint(wxPaintEvent&);
    void OnButtonDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnWheel(wxMouseEvent& event);
    void applyPointer(const wxMouseEvent& event);
    void endDrag();

    Options options_;
    int size_;
    double angle_ = 0;
    double length_ = 1;
    bool directionOnly_;
    bool left_ = false, right_ = false;
    wxFont font_;
};

}  // namespace altrix::graphs
