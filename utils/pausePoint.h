#pragma once
// Moments of the program's run at which a test acts from outside (takes the display away, sends
// a signal): the test names one in ALTRIX_PAUSE_AT, and the program stops itself there (SIGSTOP)
// until the test lets it go on (SIGCONT). Without the variable nothing happens.

namespace altrix {

inline constexpr const char* kPauseAtVariable = "ALTRIX_PAUSE_AT";

void pausePoint(const char* moment);

}  // namespace altrix
