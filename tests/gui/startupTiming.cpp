#include "tests/gui/startupTiming.h"

#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace altrix::test {

namespace {

// Taken while the test program's statics are set up, as close to the process start as a test
// program can come.
const auto processStart = std::chrono::steady_clock::now();

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string runTestsInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment) {
    std::string command;
    for (const auto& [name, value] : environment) command += name + "=" + shellQuoted(value) + " ";
    command += shellQuoted(fs::read_symlink("/proc/self/exe").string()) + " --gtest_filter=" + shellQuoted(filter) +
               " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return {};
    std::string output;
    char buf[512];
    while (fgets(buf, sizeof buf, child)) output += buf;
    pclose(child);
    return output;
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
}

}  // namespace altrix::test
