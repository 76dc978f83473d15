#pragma once
// Whether a window manager runs on the test's X display, asked of the native toolkit (already
// loaded in this process) by name.

#include "tests/gui/nativeToolkit.h"

#include <string>

namespace altrix::test {

// The running window manager's name, or empty when none runs (a bare virtual X server).
inline std::string windowManagerName() {
    using ScreenGetter = void* (*)();
    using NameGetter = const char* (*)(void*);
    ScreenGetter screen = nullptr;
    NameGetter name = nullptr;
    native::load(screen, "gdk_screen_get_default");
    native::load(name, "gdk_x11_screen_get_window_manager_name");
    if (!screen || !name) return "";
    void* display = screen();
    if (!display) return "";
    const std::string found = native::text(name(display));
    return found == "unknown" ? "" : found;
}

}  // namespace altrix::test
