#pragma once
// An X server and a window manager of a test's own, so that the display can be taken away from
// the program under test.

#include "tests/support/childProcess.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altrix::test {

// An X server and a window manager of their own, ended with the test.
struct OwnDisplay {
    std::unique_ptr<test::ChildProcess> server, windowManager;
    std::string name;

    // `windowManagerArguments` go to openbox (such as a configuration of its own).
    bool start(const std::vector<std::string>& windowManagerArguments = {}) {
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        if (!server->waitForOutput("\n", kWaitLimit)) return false;
        name = ":" + server->output().substr(0, server->output().find('\n'));
        std::vector<std::string> manager{"/usr/bin/openbox"};
        manager.insert(manager.end(), windowManagerArguments.begin(), windowManagerArguments.end());
        windowManager =
            std::make_unique<test::ChildProcess>(manager, std::map<std::string, std::string>{{"DISPLAY", name}});
        return true;
    }

    // As `start`, once the window manager runs: windows are then framed, placed and given the
    // keys as on a desktop. False when the server or the window manager did not come.
    bool startManaged(const std::vector<std::string>& windowManagerArguments = {}) {
        if (!start(windowManagerArguments)) return false;
        XClient x(name);
        return x.open() && XClient::waitFor([&] { return x.windowManagerRuns(); }, kWaitLimit);
    }
};

// Whether the programs for a display of one's own are missing.
inline bool toolsMissing() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox"})
        if (!std::filesystem::exists(tool)) return true;
    return false;
}

}  // namespace altrix::test
