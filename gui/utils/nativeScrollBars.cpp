#include "gui/utils/nativeScrollBars.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace altrix::gui {

#ifdef __WXGTK__
namespace {

// The toolkit's own calls, looked up in the already loaded toolkit library: the program is not
// built against its headers. A scrolled window's native handle is the toolkit's scrolled window.
using SetOverlay = void (*)(void* scrolledWindow, int overlay);
using GetOverlay = int (*)(void* scrolledWindow);
using TypeCheck = int (*)(void* instance, unsigned long type);
using TypeGetter = unsigned long (*)();

void* scrolledHandle(const wxWindow* window) {
    if (!window) return nullptr;
    void* handle = window->GetHandle();
    static auto typeOf = reinterpret_cast<TypeGetter>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    static auto isA = reinterpret_cast<TypeCheck>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    if (!handle || !typeOf || !isA || !isA(handle, typeOf())) return nullptr;
    return handle;
}

}  // namespace

bool showScrollBarsAlways(wxWindow* scrolled) {
    static auto set = reinterpret_cast<SetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    void* handle = scrolledHandle(scrolled);
    if (!set || !handle) return false;
    set(handle, 0);
    return true;
}

bool scrollBarsOverlay(const wxWindow* scrolled) {
    static auto get = reinterpret_cast<GetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_overlay_scrolling"));
    void* handle = scrolledHandle(scrolled);
    return get && handle && get(handle) != 0;
}
#else
bool showScrollBarsAlways(wxWindow*) { return false; }
bool scrollBarsOverlay(const wxWindow*) { return false; }
#endif

}  // namespace altrix::gui
