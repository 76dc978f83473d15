#include "tests/support/testDisplay.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace altrix::test {
namespace {

struct Display {
    std::string name;   // as DISPLAY takes it, ":12"
    fs::path lock;
};

// The displays of the session's pool: each lock file is named after its display's number.
std::vector<Display> pooledDisplays(const fs::path& folder) {
    std::vector<Display> displays;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string number = entry.path().filename().string();
        if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit))
            displays.push_back({":" + number, entry.path()});
    }
    std::sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) { return a.name < b.name; });
    return displays;
}

// A display outside a pool (a desktop's own, or a server started by hand) is taken in turns
// through a lock file of its own.
Display lonelyDisplay(const std::string& name) {
    std::string file = "altrix-tests-display-" + name;
    std::replace(file.begin(), file.end(), '/', '_');
    return {name, fs::temp_directory_path() / (file + ".lock")};
}

bool tryTake(const Display& display) {
    const int fd = ::open(display.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held until this program ends
    ::close(fd);
    return false;
}

}  // namespace

void takeTestDisplay() {
    // A program a test started (a second start of the test program itself) uses its parent's.
    constexpr const char* held = "ALTRIX_TEST_DISPLAY_HELD";
    if (std::getenv(held)) return;
    std::vector<Display> displays;
    if (const char* pool = std::getenv("ALTRIX_TEST_DISPLAYS"); pool && *pool) displays = pooledDisplays(pool);
    if (displays.empty()) {
        const char* own = std::getenv("DISPLAY");
        if (!own || !*own) return;  // no display at all: the window tests say so themselves
        displays.push_back(lonelyDisplay(own));
    }
    // Programs started together begin their search at different displays.
    const std::size_t first = static_cast<std::size_t>(::getpid()) % displays.size();
    const auto since = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        for (std::size_t i = 0; i < displays.size(); ++i) {
            const Display& display = displays[(first + i) % displays.size()];
            if (tryTake(display)) {
                ::setenv("DISPLAY", display.name.c_str(), 1);
                ::setenv(held, "1", 1);
                return;
            }
        }
        if (!told && std::chrono::steady_clock::now() - since > std::chrono::seconds(10)) {
            std::cerr << "waiting for a free X display (" << displays.size() << " in use by other test programs)\n";
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace altrix::test
