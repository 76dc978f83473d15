#pragma once
// Plays the player at a modal dialog: takes the steps in order from a timer that runs inside
// the dialog's own loop, one step a tick while the dialog is active. A step answers whether it
// was taken; one not taken is tried again at the next tick. A dialog still open `patience`
// after it appeared is ended with Cancel, so that a lost click never leaves a test hanging; a
// dialog that opens again later has its own patience.

#include "tests/support/waits.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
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

    using Duration = std::chrono::milliseconds;

    ModalHand(std::function<std::type_identity_t<D>*()> find, std::vector<Step> steps,
              Duration patience = kWaitLimit, Duration tick = Duration(200))
        : find_(std::move(find)), steps_(std::move(steps)), patience_(patience) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { this->tick(); });
        timer_.Start(static_cast<int>(tick.count()));
    }
    // The open modal dialog of class D.
    explicit ModalHand(std::vector<Step> steps, Duration patience = kWaitLimit)
        : ModalHand([] { return modalDialog<D>(); }, std::move(steps), patience) {}
    ~ModalHand() { timer_.Stop(); }
    ModalHand(const ModalHand&) = delete;
    ModalHand& operator=(const ModalHand&) = delete;

    bool finished() const { return next_ >= steps_.size(); }
    bool gaveUp = false;

private:
    void tick() {
        // A step that pumps (a click does) is not entered again from its own pumping.
        if (inStep_) return;
        D* dialog = find_();
        if (!dialog || !dialog->IsModal()) {
            dialog_ = nullptr;
            return;
        }
        if (dialog != dialog_) {
            dialog_ = dialog;
            appeared_ = std::chrono::steady_clock::now();
        }
        // (Counted on after the last step too: a dialog that stays open is ended all the same.)
        if (std::chrono::steady_clock::now() - appeared_ > patience_) {
            gaveUp = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (finished()) return;
        // Without a window manager under Xvfb nothing activates a new dialog: brought forward
        // as a player's desktop would.
        if (!dialog->IsActive()) {
            dialog->Raise();
            return;
        }
        inStep_ = true;
        if (steps_[next_](*dialog)) ++next_;
        inStep_ = false;
    }

    std::function<D*()> find_;
    std::vector<Step> steps_;
    Duration patience_;
    std::size_t next_ = 0;
    bool inStep_ = false;
    D* dialog_ = nullptr;
    std::chrono::steady_clock::time_point appeared_;
    wxTimer timer_;
};

}  // namespace altrix::test
