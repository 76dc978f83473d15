// The test's own X connection reading another program's windows while that program closes them:
// a window listed, then gone before its title and process are read, is reported gone, and the
// test program goes on (the X library's default answer to such a request ends the process).

#include "tests/support/childProcess.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

using altrix::test::ChildProcess;
using altrix::test::XClient;

namespace {

// Another program on the display: makes windows that tell a title and a process, lists them on
// the root as a window manager does, and closes them. Through the X library loaded by name.
class OtherProgram {
public:
    using Window = unsigned long;

    explicit OtherProgram(const std::string& display) {
        x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11_) return;
        const bool found = load(openDisplay_, "XOpenDisplay") && load(closeDisplay_, "XCloseDisplay") &&
                           load(defaultRoot_, "XDefaultRootWindow") && load(internAtom_, "XInternAtom") &&
                           load(createWindow_, "XCreateSimpleWindow") && load(destroyWindow_, "XDestroyWindow") &&
                           load(changeProperty_, "XChangeProperty") && load(sync_, "XSync");
        if (found) display_ = openDisplay_(display.c_str());
    }
    ~OtherProgram() {
        if (display_) closeDisplay_(display_);
        if (x11_) ::dlclose(x11_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool open() const { return display_ != nullptr; }

    Window makeWindow(const std::string& title, pid_t pid) {
        const Window window = createWindow_(display_, defaultRoot_(display_), 0, 0, 100, 100, 0, 0, 0);
        changeProperty_(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, kReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        const long value = pid;
        changeProperty_(display_, window, atom("_NET_WM_PID"), kCardinalType, 32, kReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        sync_(display_, 0);
        return window;
    }
    // Lists the windows on the root as the managed ones, the first with the keys.
    void list(const std::vector<Window>& windows) {
        const std::vector<long> values(windows.begin(), windows.end());
        changeProperty_(display_, defaultRoot_(display_), atom("_NET_CLIENT_LIST"), kWindowType, 32, kReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        changeProperty_(display_, defaultRoot_(display_), atom("_NET_ACTIVE_WINDOW"), kWindowType, 32, kReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), 1);
        sync_(display_, 0);
    }
    void close(Window window) {
        destroyWindow_(display_, window);
        sync_(display_, 0);
    }

private:
    using Display = void;
    using Atom = unsigned long;
    static constexpr Atom kWindowType = 33;   // XA_WINDOW
    static constexpr Atom kCardinalType = 6;  // XA_CARDINAL
    static constexpr int kReplace = 0;        // PropModeReplace

    template <typename F>
    bool load(F& function, const char* name) {
        function = reinterpret_cast<F>(::dlsym(x11_, name));
        return function != nullptr;
    }
    Atom atom(const char* name) { return internAtom_(display_, name, 0); }

    void* x11_ = nullptr;
    Display* display_ = nullptr;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    Window (*defaultRoot_)(Display*) = nullptr;
    Atom (*internAtom_)(Display*, const char*, int) = nullptr;
    Window (*createWindow_)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                            unsigned long) = nullptr;
    int (*destroyWindow_)(Display*, Window) = nullptr;
    int (*changeProperty_)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
};

TEST(XClient, AWindowClosedBetweenTheListingAndTheReadingIsGone) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb is missing";
    // A bare X server: the windows listed on its root are the test's own.
    ChildProcess server({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForOutput("\n", altrix::test::kWaitLimit)) << "no X server";
    const std::string display = ":" + server.output().substr(0, server.output().find('\n'));

    OtherProgram program(display);
    ASSERT_TRUE(program.open());
    const pid_t pid = 4242;
    const auto closing = program.makeWindow("Closing", pid);
    const auto staying = program.makeWindow("Staying", pid);
    program.list({closing, staying});

    XClient x(display);
    ASSERT_TRUE(x.open());
    ASSERT_EQ(x.windows(), (std::vector<XClient::Window>{closing, staying}));
    EXPECT_EQ(x.title(closing), std::optional<std::string>("Closing"));
    EXPECT_EQ(x.pid(closing), std::optional<pid_t>(pid));
    EXPECT_EQ(x.activeOf(pid), std::optional<XClient::Window>(closing));

    // Closed while still listed (the window manager has not caught up yet).
    program.close(closing);
    EXPECT_EQ(x.windows(), (std::vector<XClient::Window>{closing, staying}));
    EXPECT_EQ(x.title(closing), std::nullopt);
    EXPECT_EQ(x.pid(closing), std::nullopt);
    EXPECT_EQ(x.find(pid, "Closing"), std::nullopt);
    EXPECT_EQ(x.activeOf(pid), std::nullopt);
    // The windows after it are read as before.
    EXPECT_EQ(x.find(pid, "Staying"), std::optional<XClient::Window>(staying));
    EXPECT_EQ(x.title(staying), std::optional<std::string>("Staying"));
    // The connection serves on: the keys still go out.
    EXPECT_TRUE(x.pressChord({XClient::kReturn}));
    // (Both connections close before the server ends, at the end of the test.)
}

}  // namespace
