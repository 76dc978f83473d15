#pragma once
// Plays the player at a modal dialog: takes the steps in order from a timer that runs inside
// the dialog's own loop, one step a tick while the dialog is active. A step answers whether it
// was taken; one not taken is tried again at the next tick. After `patience` ticks the hand
// gives up and ends the dialog with Cancel, so that a lost click never leaves a test hanging.

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace altrix::test {

// The open modal dialog of that class among the top-level windows, or null.
template <class D>
D* modalDialog() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<D*>(top); dialog && dialog->IsModal()) return dialog;
    return nullptr;
}

template <class D = wxDialog>
class ModalHand {
public:
    using Step = std::function<bool(std::type_identity_t<D>&)>;

    ModalHand(std::function<std::type_identity_t<D>*()> find, std::vector<Step> steps, int patience = 60)
        : find_(std::move(find)), steps_(std::move(steps)), patience_(patience) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        timer_.Start(200);
    }
    // The open modal dialog of class D.
    explicit ModalHand(std::vector<Step> steps, int patience = 60)
        : ModalHand([] { return modalDialog<D>(); }, std::move(steps), patience) {}
    ~ModalHand() { timer_.Stop(); }
    ModalHand(const ModalHand&) = delete;
    ModalHand& operator=(const ModalHand&) = delete;

    bool finished() const { return next_ >= steps_.size(); }
    bool gaveUp = false;

private:
    void tick() {
        D* dialog = find_();
        if (!dialog || !dialog->IsModal()) return;
        // (Counted on after the last step too: a dialog that stays open is ended all the same.)
        if (++ticks_ > patience_) {
            gaveUp = true;
            dialog->EndModal(wxID_CANCEL);
            timer_.Stop();
            return;
        }
        if (finished()) return;
        // Without a window manager under Xvfb nothing activates a new dialog: brought forward
        // as a player's desktop would.
        if (!dialog->IsActive()) {
            dialog->Raise();
            return;
        }
        if (steps_[next_](*dialog)) ++next_;
    }

    std::function<D*()> find_;
    std::vector<Step> steps_;
    int patience_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    wxTimer timer_;
};

}  // namespace altrix::test
