#include "tests/gui/startupTiming.h"

#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "tests/gui/guiSession.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

namespace fs = std::filesystem;

namespace altrix::test {

namespace {

// Taken while the test program's statics are set up, as close to the process start as a test
// program can come.
const auto processStart = std::chrono::steady_clock::now();

// The mapped files of this process whose names hold one of these: the web engine comes with
// the first web page, and the program draws nothing with OpenGL.
std::string needlessLibrariesLoaded() {
    static const char* const kNeedless[] = {"libwebkit2gtk", "libjavascriptcoregtk", "libGLX_", "_dri.so"};
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        for (const char* name : kNeedless)
            if (file.find(name) != std::string::npos) found.insert(fs::path(file).filename().string());
    }
    std::string list;
    for (const std::string& file : found) list += (list.empty() ? "" : " ") + file;
    return list;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string runTestsInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::function<void(const std::string& line)>& onLine) {
    std::string command;
    for (const auto& [name, value] : environment) command += name + "=" + shellQuoted(value) + " ";
    command += shellQuoted(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" + shellQuoted(filter) +
               " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return {};
    std::string output;
    std::string line;
    char buf[512];
    while (fgets(buf, sizeof buf, child)) {
        output += buf;
        line += buf;
        if (line.back() != '\n') continue;
        if (onLine) onLine(line);
        line.clear();
    }
    if (onLine && !line.empty()) onLine(line);
    pclose(child);
    return output;
}

ShownTimes timeStartInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment) {
    ShownTimes times;
    // The shell popen starts is part of the launch; it takes about a millisecond.
    const auto launched = std::chrono::steady_clock::now();
    const std::string output = runTestsInChild(filter, environment, [&](const std::string& line) {
        if (times.fromLaunch < 0 && line.find("shown-ms: ") != std::string::npos)
            times.fromLaunch =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count();
    });
    times.inProcess = shownMilliseconds(output);
    if (times.inProcess < 0) times.fromLaunch = -1;
    if (auto at = output.find("needless: "); at != std::string::npos)
        times.needlessLibraries = output.substr(at + 10, output.find('\n', at) - at - 10);
    return times;
}

void startAndReportShown(const fs::path& program, const fs::path& save) {
    config::ForcedConfig forced;
    forced.altrixPath = program;
    config::setConfigForced(forced);
    Options options = parseOptions({"-s", save.string()});
    // Nothing leaves the machine: network access off for the run.
    fs::create_directories(save / "settings");
    std::ofstream(save / "settings" / "altrixServiceNetworkSettings") << R"({"access": 0})";
    char arg0[] = "altrix";
    char* argv[] = {arg0, nullptr};
    int status = gui::run(1, argv, options, [](gui::MainFrame& frame) {
        frame.Update();
        auto shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart);
        std::cout << "shown-ms: " << shown.count() << std::endl;
        std::cout << "needless: " << needlessLibrariesLoaded() << std::endl;
        frame.Close();
    });
    EXPECT_EQ(status, 0);
}

double shownMilliseconds(const std::string& childOutput) {
    auto at = childOutput.find("shown-ms: ");
    if (at == std::string::npos) {
        ADD_FAILURE() << childOutput;
        return -1;
    }
    return std::stod(childOutput.substr(at + 10));
}

void makeRealProgramFolder(const fs::path& program, const fs::path& realGameDb) {
    makeProgramFolder(program);
    fs::copy_file(realGameDb, program / "eve.db", fs::copy_options::overwrite_existing);
    fs::copy(fs::path(ALTRIX_BINARY_DIR) / "imgs", program / "imgs", fs::copy_options::recursive);
    // The game's dumps beside it, as in a player's program folder: every start checks the
    // game database against them.
    const fs::path dumps = fs::path(ALTRIX_BINARY_DIR) / "staticdata";
    if (fs::is_directory(dumps)) fs::create_directory_symlink(dumps, program / "staticdata");
}

}  // namespace altrix::test
