#pragma once
// The program's end when the session ends under it: a logout or shut-down (SIGTERM, SIGHUP),
// Ctrl+C in the terminal that started it (SIGINT) and the loss of the display close the
// program in the same order as Quit does, so that nothing the player typed last and none of
// the session's settings are lost.

#include <functional>
#include <string>
#include <stdexcept>

class wxString;
class wxWindow;

namespace altrix::gui {

// Installs, once the toolkit runs: SIGTERM and SIGHUP close the main window as Quit does (the
// signal is only noted where it arrives; the closing runs in the event loop) and the program
// ends with status 0. So does SIGINT, unless the program was started with it ignored (in the
// background of a shell), which it then keeps ignoring. A lost connection to the X display
// stores what Quit stores, as far as it can without the display, stops the workers and ends
// the program with status 0.
// A signal of those that arrived since `noteSignalsUntilToolkitRuns` ends the program here as
// Quit does (there is no main window yet), with status 0.
void installOrderlyClose();

// Until the toolkit runs (installOrderlyClose), SIGTERM, SIGHUP and SIGINT (as that takes it)
// are only noted: start-up's work goes on undisturbed, and the program ends once it is over.
void noteSignalsUntilToolkitRuns();

// A box that start-up shows before there is a main window (the toolkit started for it alone:
// the save folder in use or unusable, a failure of start-up), or the box the program shows as
// it ends (tellBeforeTheEnd), gives way to the end of the session as the main window does:
// while this object lives, a closing signal runs `end` in the box's event loop, as the box's
// own OK would. A signal that came before (noted during
// start-up's work) is taken at once: `signal()` tells it, and the box need not show. The
// program then ends as Quit ends it, with status 0.
class StartupBoxSignals {
public:
    explicit StartupBoxSignals(std::function<void()> end);
    // Signals are noted again, as during start-up's work.
    ~StartupBoxSignals();
    StartupBoxSignals(const StartupBoxSignals&) = delete;
    StartupBoxSignals& operator=(const StartupBoxSignals&) = delete;
    // The signal that ended the box, or 0.
    int signal() const;
};

// What the player must know before the program ends (the session's settings were not saved),
// in a box over `parent` that never holds the end up for good: it waits for its OK when the
// player quit, and gives way to a closing signal (a logout's, or a second one after the signal
// that ends the session); when a signal ends the session it also closes by itself after a
// while (after ALTRIX_DIALOG_TIMEOUT_MS in any case, when that is set).
void tellBeforeTheEnd(wxWindow* parent, const wxString& title, const std::string& message);

// The session ended (a closing signal) while a box of start-up was shown: `run` ends the
// program with status 0.
struct EndedDuringStart : std::runtime_error {
    explicit EndedDuringStart(int signal);
};

// The end on a lost connection to the display, at any moment once start-up has begun: what Quit
// stores is stored as far as it can be without the display (nothing of a main window still
// being built), the workers stop and the program ends with status 0.
[[noreturn]] void endOnLostDisplay();

// Whether an X display answers now. A toolkit that then fails to start has lost the display
// during start-up rather than never had one.
bool displayAnswers();

// What a signal asks for, run in the event loop: long work under way is cancelled and the
// main window closes once its progress window is gone (open dialogs are ended first); without
// a main window the event loop ends. A dialog that cannot be ended keeps the loop from ending:
// after a while the program then stops its workers and ends by itself, what Quit stores being
// stored already.
void closeInOrder();

// Whether the session is ending (any thread may ask): what the program would tell the player
// then is left untold.
bool sessionEnding();

// Long work that runs behind a progress window whose loop pumps the events itself, while this
// object lives: the end of the session cancels it (`cancel`, as the window's Cancel does)
// instead of closing the main window under that loop; the closing follows once the last such
// work is over.
class LongWork {
public:
    explicit LongWork(std::function<void()> cancel);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
    // Asks the work to stop.
    void cancel() const;

private:
    std::function<void()> cancel_;
};

}  // namespace altrix::gui
