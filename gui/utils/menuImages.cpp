#include "gui/utils/menuImages.h"

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace altrix::gui {

#ifdef __WXGTK__
bool showMenuImages() {
    // The toolkit's own calls, looked up in the already loaded toolkit library: the program is
    // not built against its headers.
    using DefaultSettings = void* (*)();
    using ObjectSet = void (*)(void* object, const char* firstProperty, ...);
    using FindProperty = void* (*)(void* objectClass, const char* name);
    auto settingsOf = reinterpret_cast<DefaultSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto set = reinterpret_cast<ObjectSet>(dlsym(RTLD_DEFAULT, "g_object_set"));
    auto find = reinterpret_cast<FindProperty>(dlsym(RTLD_DEFAULT, "g_object_class_find_property"));
    if (!settingsOf || !set || !find) return false;
    void* settings = settingsOf();
    // A toolkit without the setting has nothing to switch on (an unknown name would be a warning).
    // An object's first member is its type instance, whose first member is its class.
    if (!settings || !find(*static_cast<void**>(settings), "gtk-menu-images")) return false;
    set(settings, "gtk-menu-images", 1, static_cast<void*>(nullptr));
    return true;
}
#else
bool showMenuImages() { return false; }
#endif

}  // namespace altrix::gui
