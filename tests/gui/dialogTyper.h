#pragma once
// Types each text and Enter into the modal text-entry dialog, from a timer that runs inside
// the dialog's own loop; each replaces what the field holds (a refused name leaves the dialog
// open for the next one).

#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

class DialogTyper : public wxTimer {
public:
    explicit DialogTyper(std::string text) : DialogTyper(std::vector<std::string>{std::move(text)}) {}
    explicit DialogTyper(std::vector<std::string> texts) : texts_(texts.begin(), texts.end()) { Start(50); }
    void Notify() override {
        if (wait_ > 0) {
            --wait_;
            return;
        }
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxTextEntryDialog*>(top);
            if (!dialog || !dialog->IsModal() || !dialog->IsActive()) continue;
            wxUIActionSimulator sim;
            sim.Char('a', wxMOD_CONTROL);
            sim.Text(texts_.front().c_str());
            sim.Char(WXK_RETURN);
            texts_.pop_front();
            wait_ = 6;
            if (texts_.empty()) {
                Stop();
                done = true;
            }
            return;
        }
    }
    bool done = false;

private:
    std::deque<std::string> texts_;
    int wait_ = 0;
};

}  // namespace altrix::test
