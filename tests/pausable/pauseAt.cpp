// The test build of the program (altrix_pausable): the program itself, stopping at the moment
// named in ALTRIX_PAUSE_AT (see utils/pausePoint.h) so that a process test can act on it there.

#include "utils/pausePoint.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace {

void stopAtTheNamedMoment(const char* moment) {
    const char* wanted = std::getenv(altrix::kPauseAtVariable);
    if (wanted && std::strcmp(wanted, moment) == 0) ::raise(SIGSTOP);
}

// Before `main` runs.
[[maybe_unused]] const bool hooked = [] {
    altrix::setPauseHook(&stopAtTheNamedMoment);
    return true;
}();

}  // namespace
