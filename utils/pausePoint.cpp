#include "utils/pausePoint.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace altrix {

void pausePoint(const char* moment) {
    const char* wanted = std::getenv(kPauseAtVariable);
    if (wanted && std::strcmp(wanted, moment) == 0) ::raise(SIGSTOP);
}

}  // namespace altrix
