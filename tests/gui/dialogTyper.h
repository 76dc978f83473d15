#pragma once
// Types a text and Enter into the next modal text-entry dialog, from a timer that runs inside
// the dialog's own loop; with an empty text it presses Escape instead.

#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <string>
#include <utility>

namespace altrix::test {

class DialogTyper : public wxTimer {
public:
    explicit DialogTyper(std::string text) : text_(std::move(text)) { Start(50); }
    void Notify() override {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxTextEntryDialog*>(top);
            if (!dialog || !dialog->IsModal() || !dialog->IsActive()) continue;
            Stop();
            wxUIActionSimulator sim;
            if (text_.empty()) {
                sim.Char(WXK_ESCAPE);
            } else {
                sim.Text(text_.c_str());
                sim.Char(WXK_RETURN);
            }
            done = true;
            return;
        }
    }
    bool done = false;

private:
    std::string text_;
};

}  // namespace altrix::test
