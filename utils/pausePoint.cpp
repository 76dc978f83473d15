/*
 * Calls a settable function pointer at named moments, doing nothing while none is set.
 */
#include "utils/pausePoint.h"

namespace altrix {

namespace {
PauseHook pauseHook = nullptr;
}  // namespace

void pausePoint(const char* moment) {
    if (pauseHook) pauseHook(moment);
}

void setPauseHook(PauseHook hook) { pauseHook = hook; }

}  // namespace altrix
