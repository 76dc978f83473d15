#pragma once
// Closes the program's native message boxes as a player does: once a box shows and has the
// keys, Return (its default answer: Yes, OK); pressed again while the box stays open. Notes each
// box's caption and text.

#include "tests/gui/nativeToolkit.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace altrix::test {

class MessageBoxCloser : public wxModalDialogHook {
public:
    MessageBoxCloser() {
        test::native::load(mapped_, "gtk_widget_get_mapped");
        test::native::load(active_, "gtk_window_is_active");
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        Register();
    }
    ~MessageBoxCloser() override {
        timer_.Stop();
        Unregister();
    }
    int Enter(wxDialog* dialog) override {
        box_ = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box_) return wxID_NONE;
        seen.push_back(box_->GetCaption().utf8_string() + ": " + box_->GetMessage().utf8_string());
        ticksActive_ = 0;
        timer_.Start(100);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog != box_) return;
        box_ = nullptr;
        timer_.Stop();
        ++closed;
    }
    bool nativeFound() const { return mapped_ && active_; }
    std::vector<std::string> seen;
    int closed = 0;

private:
    void tick() {
        // The native box exists only inside its own loop, and takes the keys once mapped.
        void* widget = box_ ? box_->GetHandle() : nullptr;
        if (!widget || !mapped_(widget) || !active_(widget)) return;
        if (ticksActive_++ % 20 == 0) wxUIActionSimulator().Char(WXK_RETURN);
    }
    int (*mapped_)(void*) = nullptr;
    int (*active_)(void*) = nullptr;
    wxMessageDialog* box_ = nullptr;
    int ticksActive_ = 0;
    wxTimer timer_;
};

}  // namespace altrix::test
