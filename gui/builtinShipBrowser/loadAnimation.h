#pragma once
// A small busy indicator: ten vertical bars with one highlighted bar running from the first
// to the last and back, every 50 ms, under a centred label.

#include <wx/timer.h>
#include <wx/window.h>

namespace altrix::gui {

class LoadAnimation : public wxWindow {
public:
    LoadAnimation(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& label = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    ~LoadAnimation() override;
    // Restarts with the highlight on the first bar.
    void Play();
    void Stop();
    // One step of the highlight; the timer calls it.
    void Tick();
    int position() const { return animCount_; }
    bool running() const { return timer_.IsRunning(); }

    static constexpr int bars = 10;

private:
    void OnPaint(wxPaintEvent& event);

    wxTimer timer_;
    wxString label_;
    int animCount_ = 0;
    int animDir_ = 1;
};

}  // namespace altrix::gui
