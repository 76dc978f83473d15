#pragma once
// The native toolkit's functions for the window tests that reach native dialogs: already loaded
// in this process, they are looked up by name (the test program is not built against the native
// toolkit's headers).

#include <dlfcn.h>

#include <string>

namespace altrix::test::native {

// The toolkit's doubly linked list, as its list of top-level windows comes.
struct List {
    void* data;
    List* next;
    List* prev;
};

// The function of that name, or null when the process has not loaded it.
template <class F>
void load(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The toolkit's text, empty for none.
inline std::string text(const char* value) { return value ? value : ""; }

}  // namespace altrix::test::native
