#pragma once
// A test's own connection to an X display, for tests of the program run as a process of its own:
// what the window manager lists (the windows, their titles and processes, the active one) and
// the keyboard through the XTEST extension, as a player's keys reach the program. The X
// libraries are loaded when the connection opens; the tests are not built against their headers.
//
// The windows read are another program's: one may close between the listing and the reading.
// The X library meets such a request's error (BadWindow) with its error handler, whose default
// ends this whole process; on the connections of this helper the error is taken as the
// window's being gone instead, and the reads say so.

#include <dlfcn.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace altrix::test {

class XClient {
public:
    using Window = unsigned long;

    // Connects to the display named (":5"); `open()` tells whether that worked.
    explicit XClient(const std::string& display) {
        x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11_ || !xtst_) return;
        bool found = load(x11_, openDisplay_, "XOpenDisplay") && load(x11_, closeDisplay_, "XCloseDisplay") &&
                     load(x11_, defaultRoot_, "XDefaultRootWindow") && load(x11_, internAtom_, "XInternAtom") &&
                     load(x11_, getProperty_, "XGetWindowProperty") && load(x11_, free_, "XFree") &&
                     load(x11_, keysymToKeycode_, "XKeysymToKeycode") && load(x11_, sync_, "XSync") &&
                     load(x11_, setErrorHandler_, "XSetErrorHandler") && load(xtst_, fakeKey_, "XTestFakeKeyEvent");
        if (!found) return;
        installErrorHandler();
        display_ = openDisplay_(display.c_str());
        if (display_) {
            std::lock_guard lock(errors().mutex);
            errors().displays.insert(display_);
        }
    }
    ~XClient() {
        close();
        if (xtst_) ::dlclose(xtst_);
        if (x11_) ::dlclose(x11_);
    }
    // Lets the display go: before the display goes away, which the X library would meet by
    // ending this process.
    void close() {
        if (!display_) return;
        {
            std::lock_guard lock(errors().mutex);
            errors().displays.erase(display_);
        }
        closeDisplay_(display_);
        display_ = nullptr;
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool open() const { return display_ != nullptr; }

    // Whether a window manager runs on the display (it names its own window on the root).
    bool windowManagerRuns() const {
        return !windowsOf(property(root(), "_NET_SUPPORTING_WM_CHECK", kWindowType)).empty();
    }
    // The client windows the window manager manages, in the order it lists them.
    std::vector<Window> windows() const { return windowsOf(property(root(), "_NET_CLIENT_LIST", kWindowType)); }
    // The window that has the keys, if the window manager names one.
    std::optional<Window> active() const {
        auto listed = windowsOf(property(root(), "_NET_ACTIVE_WINDOW", kWindowType));
        if (listed.empty() || listed.front() == 0) return std::nullopt;
        return listed.front();
    }
    // The window's title as its program set it (empty when it set none); none when the window
    // is gone.
    std::optional<std::string> title(Window window) const {
        const auto items = property(window, "_NET_WM_NAME", atom("UTF8_STRING"));
        if (items.gone) return std::nullopt;
        return std::string(items.bytes.begin(), items.bytes.end());
    }
    // The process that made the window, as its program tells it (0 when it does not); none
    // when the window is gone.
    std::optional<pid_t> pid(Window window) const {
        const auto items = property(window, "_NET_WM_PID", kCardinalType);
        if (items.gone) return std::nullopt;
        const auto values = longsOf(items);
        return values.empty() ? 0 : static_cast<pid_t>(values.front());
    }
    // Whether the window manager shows the window maximized (both ways); none when the window
    // is gone.
    std::optional<bool> maximized(Window window) const {
        const auto items = property(window, "_NET_WM_STATE", kAtomType);
        if (items.gone) return std::nullopt;
        const auto states = longsOf(items);
        auto has = [&](const char* state) {
            return std::find(states.begin(), states.end(), atom(state)) != states.end();
        };
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    // The managed window of process `pid` titled `title`, if there is one now (a window that
    // closes meanwhile is none).
    std::optional<Window> find(pid_t pid, const std::string& title) const {
        for (Window window : windows())
            if (this->pid(window) == pid && this->title(window) == title) return window;
        return std::nullopt;
    }
    // The managed window of process `pid` that has the keys, if one has.
    std::optional<Window> activeOf(pid_t pid) const {
        auto window = active();
        if (window && this->pid(*window) == pid) return window;
        return std::nullopt;
    }

    // Presses the keys (X key symbols, such as 0xffe3 for the left Control and 'q') in order
    // and lets them go in reverse order, as a player's chord; false when a key has no code.
    bool pressChord(const std::vector<unsigned long>& keysyms) const {
        if (!display_) return false;
        std::vector<unsigned> codes;
        for (unsigned long keysym : keysyms) {
            const unsigned code = keysymToKeycode_(display_, keysym);
            if (code == 0) return false;
            codes.push_back(code);
        }
        for (unsigned code : codes) fakeKey_(display_, code, 1, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code) fakeKey_(display_, *code, 0, 0);
        sync_(display_, 0);
        return true;
    }

    // Polls `done` until it holds or `timeout` has passed.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    static constexpr unsigned long kControl = 0xffe3;  // XK_Control_L
    static constexpr unsigned long kReturn = 0xff0d;   // XK_Return
    static constexpr unsigned long kEscape = 0xff1b;   // XK_Escape

private:
    using Display = void;
    using Atom = unsigned long;
    // The X library's error handler: the connection and its report of the failed request
    // (an XErrorEvent, not read here).
    using ErrorHandler = int (*)(Display*, void*);

    // The connections of this helper, whose errors are a gone window's, and the handler that
    // was there before, which keeps every other connection's errors (a toolkit's own).
    struct Errors {
        std::mutex mutex;
        std::set<Display*> displays;
        ErrorHandler before = nullptr;
    };
    static Errors& errors() {
        static Errors state;
        return state;
    }
    static int onError(Display* display, void* event) {
        ErrorHandler before = nullptr;
        {
            std::lock_guard lock(errors().mutex);
            if (errors().displays.count(display)) return 0;
            before = errors().before;
        }
        return before ? before(display, event) : 0;
    }
    // Once for the process: the X library then stays loaded, so that the handler set in it
    // stays set.
    void installErrorHandler() {
        static std::once_flag once;
        std::call_once(once, [this] {
            ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            const ErrorHandler before = setErrorHandler_(&onError);
            std::lock_guard lock(errors().mutex);
            errors().before = before;
        });
    }
    static constexpr Atom kWindowType = 33;    // XA_WINDOW
    static constexpr Atom kCardinalType = 6;   // XA_CARDINAL
    static constexpr Atom kAtomType = 4;       // XA_ATOM

    template <typename F>
    static bool load(void* library, F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(library, name));
        return function != nullptr;
    }

    Window root() const { return display_ ? defaultRoot_(display_) : 0; }
    Atom atom(const char* name) const { return internAtom_(display_, name, 0); }

    // The property's items (32-bit items come as longs, as the X library gives them).
    struct Items {
        std::vector<unsigned char> bytes;
        int format = 0;
        unsigned long count = 0;
        bool gone = false;  // the request failed: the window is no more
    };
    Items property(Window window, const char* name, Atom type) const {
        Items items;
        if (!display_) return items;
        Atom actualType = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Read to a bound: a title or a list of windows is short.
        if (getProperty_(display_, window, atom(name), 0, 4096, 0, type, &actualType, &items.format, &items.count,
                         &after, &data) != 0) {
            items.gone = true;
            return items;
        }
        if (!data) return items;
        const std::size_t size = items.format == 32 ? sizeof(long) : static_cast<std::size_t>(items.format / 8);
        items.bytes.assign(data, data + size * items.count);
        free_(data);
        return items;
    }
    static std::vector<unsigned long> longsOf(const Items& items) {
        std::vector<unsigned long> values;
        if (items.format != 32) return values;
        for (unsigned long i = 0; i < items.count; ++i)
            values.push_back(reinterpret_cast<const unsigned long*>(items.bytes.data())[i]);
        return values;
    }
    static std::vector<Window> windowsOf(const Items& items) { return longsOf(items); }

    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    Display* display_ = nullptr;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    Window (*defaultRoot_)(Display*) = nullptr;
    Atom (*internAtom_)(Display*, const char*, int) = nullptr;
    int (*getProperty_)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                        unsigned char**) = nullptr;
    int (*free_)(void*) = nullptr;
    unsigned char (*keysymToKeycode_)(Display*, unsigned long) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
    ErrorHandler (*setErrorHandler_)(ErrorHandler) = nullptr;
    int (*fakeKey_)(Display*, unsigned, int, unsigned long) = nullptr;
};

}  // namespace altrix::test
