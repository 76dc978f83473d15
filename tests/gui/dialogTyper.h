#pragma once
// Types each text and Enter into the modal text-entry dialog, from a timer that runs inside
// the dialog's own loop; each replaces what the field holds (a refused name leaves the dialog
// open for the next one). An empty text presses Escape instead.
//
// Every key is checked: the dialog is brought forward when it is not the active window, the
// text is typed again until the field shows it, and Enter or Escape is pressed again until the
// dialog has received it. A dialog still open `patience` after the typing began is ended with
// Cancel and the typer marked failed, so that lost keys never leave a test hanging.

#include "tests/support/waits.h"

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

class DialogTyper : public wxTimer {
public:
    explicit DialogTyper(std::string text, std::chrono::milliseconds patience = kWaitLimit)
        : DialogTyper(std::vector<std::string>{std::move(text)}, patience) {}
    explicit DialogTyper(std::vector<std::string> texts, std::chrono::milliseconds patience = kWaitLimit)
        : texts_(texts.begin(), texts.end()), patience_(patience) {
        Start(50);
    }
    ~DialogTyper() override {
        Stop();
        unwatch();
    }

    void Notify() override {
        auto* dialog = openDialog();
        // The dialog the key went to has closed: it received it.
        if (phase_ == Phase::Pressed && (!dialog || dialog != dialog_.get())) {
            next();
            if (done) return;
        }
        if (!dialog) return;
        if (!began_) {
            began_ = true;
            start_ = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - start_ > patience_) {
            giveUp(*dialog);
            return;
        }
        if (dialog != dialog_.get()) {
            // A new dialog (or the first): its keys are watched from now on.
            unwatch();
            dialog_ = dialog;
            dialog->Bind(wxEVT_CHAR_HOOK, &DialogTyper::keySeen, this);
            // Return may reach the field's own handling (or the default button) first.
            dialog->Bind(wxEVT_TEXT_ENTER, &DialogTyper::returnSeen, this);
            dialog->Bind(wxEVT_BUTTON, &DialogTyper::returnSeen, this);
            phase_ = Phase::Type;
        }
        if (!dialog->IsActive()) {
            // Nothing else brings it forward under a bare X server; a desktop does it at once.
            dialog->Raise();
            return;
        }
        wxTextCtrl* field = fieldOf(*dialog);
        if (!field) return;
        wxUIActionSimulator sim;
        const std::string& text = texts_.front();
        switch (phase_) {
            case Phase::Type:
                if (text.empty()) {
                    pressKey(sim, WXK_ESCAPE);
                    return;
                }
                if (!field->HasFocus()) {
                    field->SetFocus();
                    return;
                }
                field->SelectAll();
                sim.Text(text.c_str());
                phase_ = Phase::Typed;
                ticks_ = 0;
                return;
            case Phase::Typed:
                if (field->GetValue() == wxString::FromUTF8(text)) {
                    pressKey(sim, WXK_RETURN);
                } else if (++ticks_ > 40) {
                    phase_ = Phase::Type;  // keys lost: typed again
                }
                return;
            case Phase::Pressed:
                if (seen_ == pressed_) {
                    next();
                } else if (++ticks_ > 40) {
                    pressKey(sim, pressed_);  // the key was lost: pressed again
                }
                return;
        }
    }
    bool done = false;
    bool failed = false;
    std::string why;  // what went wrong when failed
    // A dialog to type into has opened.
    bool began() const { return began_; }

private:
    enum class Phase { Type, Typed, Pressed };

    static wxTextEntryDialog* openDialog() {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxTextEntryDialog*>(top); dialog && dialog->IsModal()) return dialog;
        return nullptr;
    }
    static wxTextCtrl* fieldOf(wxWindow& window) {
        for (wxWindow* child : window.GetChildren()) {
            if (auto* field = dynamic_cast<wxTextCtrl*>(child)) return field;
            if (wxTextCtrl* below = fieldOf(*child)) return below;
        }
        return nullptr;
    }
    void pressKey(wxUIActionSimulator& sim, int key) {
        seen_ = 0;
        pressed_ = key;
        phase_ = Phase::Pressed;
        ticks_ = 0;
        sim.Char(key);
    }
    void returnSeen(wxCommandEvent& event) {
        if (pressed_ == WXK_RETURN) seen_ = WXK_RETURN;
        event.Skip();
    }
    // Return counts once the dialog has acted on it (the default button's command, in which its
    // validator runs), not when the key came: the next text is typed only after that.
    void keySeen(wxKeyEvent& event) {
        if (event.GetKeyCode() == pressed_ && pressed_ != WXK_RETURN) seen_ = pressed_;
        event.Skip();
    }
    // The key reached the dialog: on to the next text, after the dialog's answer to it (a
    // refusal keeps it open, an accepted name closes it).
    void next() {
        texts_.pop_front();
        phase_ = Phase::Type;
        pressed_ = 0;
        if (texts_.empty()) {
            Stop();
            unwatch();
            done = true;
        }
    }
    void giveUp(wxTextEntryDialog& dialog) {
        Stop();
        unwatch();
        failed = true;
        why = "the text-entry dialog was still open after " + std::to_string(patience_.count()) +
              " ms with " + std::to_string(texts_.size()) + " text(s) left to type, the field showing \"" +
              (fieldOf(dialog) ? fieldOf(dialog)->GetValue().utf8_string() : std::string()) + "\"";
        fprintf(stderr, "DialogTyper: %s\n", why.c_str());
        dialog.EndModal(wxID_CANCEL);
    }
    void unwatch() {
        if (dialog_) {
            dialog_->Unbind(wxEVT_CHAR_HOOK, &DialogTyper::keySeen, this);
            dialog_->Unbind(wxEVT_TEXT_ENTER, &DialogTyper::returnSeen, this);
            dialog_->Unbind(wxEVT_BUTTON, &DialogTyper::returnSeen, this);
        }
        dialog_ = nullptr;
    }

    std::deque<std::string> texts_;
    std::chrono::milliseconds patience_;
    std::chrono::steady_clock::time_point start_;
    bool began_ = false;
    wxWeakRef<wxTextEntryDialog> dialog_;
    Phase phase_ = Phase::Type;
    int pressed_ = 0;
    int seen_ = 0;
    int ticks_ = 0;
};

}  // namespace altrix::test
