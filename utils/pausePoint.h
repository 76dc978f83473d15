#pragma once
// Moments of the program's run at which a test acts from outside (takes the display away, sends
// a signal). The program a player runs does nothing at them: only the test build of the program
// (altrix_pausable, built with the tests) sets a hook, which stops the program at the moment
// named in ALTRIX_PAUSE_AT (SIGSTOP) until the test lets it go on (SIGCONT).

namespace altrix {

inline constexpr const char* kPauseAtVariable = "ALTRIX_PAUSE_AT";

// Runs the hook, if one is set, with the moment's name.
void pausePoint(const char* moment);

using PauseHook = void (*)(const char* moment);
// Sets the hook (before the program's run: the hook is read without a lock).
void setPauseHook(PauseHook hook);

}  // namespace altrix
