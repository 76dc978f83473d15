#pragma once
// A program folder of its own for process tests, beside the build's program (so the program
// file can be linked there), with a save folder and a home inside it; removed at the end.

#include "morvast/db/db.h"
#include "tests/support/childProcess.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace altrix::test {

class ProgramFolder {
public:
    // The program a player runs; or, `pausable`, the test build of it that stops at the moment
    // named in ALTRIX_PAUSE_AT (utils/pausePoint.h).
    explicit ProgramFolder(bool pausable = false) {
        namespace fs = std::filesystem;
        std::random_device random;
        root_ = fs::path(ALTRIX_BINARY_DIR) / ("process-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        fs::create_directories(root_ / "home");
        fs::create_directories(save());
        const fs::path built = fs::path(ALTRIX_BINARY_DIR) / (pausable ? "altrix_pausable" : "altrix");
        std::error_code linked;
        fs::create_hard_link(built, program(), linked);
        if (linked) fs::copy_file(built, program());
        std::ofstream(root_ / "version.yml") << "version: 9.8.7\n";
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path program() const { return root_ / "altrix"; }
    std::filesystem::path save() const { return root_ / "save"; }

    // A small but sound game database.
    void addGameDatabase() const {
        SQLite::Database game((root_ / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
        game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
    }

    // The X display the program shows its windows on (":5"); none: the test's own (DISPLAY).
    std::optional<std::string> display;

    std::map<std::string, std::string> environment(bool withDisplay) const {
        std::map<std::string, std::string> env{{"HOME", (root_ / "home").string()}, {"ALTRIX_DIALOG_TIMEOUT_MS", "300"}};
        if (withDisplay && display) env["DISPLAY"] = *display;
        if (!withDisplay) {
            env["DISPLAY"] = "";
            env["WAYLAND_DISPLAY"] = "";
        }
        return env;
    }
    // The environment of a start on `displayName`, an X server the test started for itself:
    // the toolkit keeps its settings in memory.
    std::map<std::string, std::string> environmentOn(const std::string& displayName) const {
        auto env = environment(true);
        env["DISPLAY"] = displayName;
        env["GSETTINGS_BACKEND"] = "memory";
        return env;
    }
    // The program's command line on the save folder, with `extra` arguments, behind `wrapper`
    // (a program and its arguments that end by running the rest) if given.
    // The program is told `save()` with -s; else it takes its default save folder in the home.
    bool givesSaveFolder = true;

    std::vector<std::string> commandLine(const std::vector<std::string>& extra = {},
                                         const std::vector<std::string>& wrapper = {}) const {
        std::vector<std::string> argv = wrapper;
        argv.push_back(program().string());
        if (givesSaveFolder) argv.insert(argv.end(), {"-s", save().string()});
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    std::unique_ptr<ChildProcess> start(bool withDisplay, const std::vector<std::string>& extra = {},
                                        const std::vector<std::string>& wrapper = {}) const {
        return std::make_unique<ChildProcess>(commandLine(extra, wrapper), environment(withDisplay));
    }
    ProcessEnd run(bool withDisplay, const std::vector<std::string>& extra = {}) const {
        using namespace std::chrono_literals;
        return start(withDisplay, extra)->wait(60s);
    }

    // A user who is not root runs the program: as root the save folder and the home are handed
    // to the "nobody" account and the program starts through setpriv as that user (answered as the wrapper for
    // `start`); otherwise the tests run as such a user already and nothing changes. Called once
    // the folder is set up: files the test makes later belong to root.
    std::vector<std::string> asPlainUser() const {
        if (::geteuid() != 0) return {};
        constexpr unsigned kNobody = 65534;
        namespace fs = std::filesystem;
        auto hand = [](const fs::path& path) { (void)::lchown(path.c_str(), kNobody, kNobody); };
        // The save folder and the home, not the program (a link to the build's own file).
        for (const fs::path& folder : {save(), root_ / "home"}) {
            if (!fs::exists(folder)) continue;
            hand(folder);
            if (!fs::is_directory(folder)) continue;  // a save folder that is a file
            for (const auto& entry : fs::recursive_directory_iterator(folder)) hand(entry.path());
        }
        return {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                "--clear-groups"};
    }

private:
    std::filesystem::path root_;
};

// What the program logs (to standard output, in debug mode) once its main window is up,
// whether or not the web API can be reached.
inline constexpr const char* kRunning = "ESI token validation";
inline const std::vector<std::string> kDebugLog{"-d", "-l", "info"};

inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Every file of the folder but the logs and the lock file (the running program's own) with its
// content.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".log" ||
            entry.path().filename() == "altrix.lock")
            continue;
        files[fs::relative(entry.path(), folder).string()] = fileBytes(entry.path());
    }
    return files;
}

// The settings group `group` as stored in the save folder (discarded JSON when it is not).
inline nlohmann::json storedGroup(const ProgramFolder& folder, const char* group) {
    return nlohmann::json::parse(fileBytes(folder.save() / "settings" / group), nullptr, false);
}

// Stores the settings group `group` with `values` in the save folder.
inline void storeGroup(const ProgramFolder& folder, const char* group, const nlohmann::json& values) {
    std::filesystem::create_directories(folder.save() / "settings");
    std::ofstream(folder.save() / "settings" / group) << values.dump(2);
}

// Starts the program with a display (behind `wrapper`, if given) and waits until its main
// window is up; null (and the test failed) when it never came up.
inline std::unique_ptr<ChildProcess> startRunning(const ProgramFolder& folder,
                                                  const std::vector<std::string>& wrapper = {},
                                                  const std::vector<std::string>& extra = kDebugLog) {
    using namespace std::chrono_literals;
    auto child = folder.start(true, extra, wrapper);
    if (!child->waitForOutput(kRunning, 90s)) {
        ADD_FAILURE() << "the program did not come up: " << child->wait(5s).describe();
        return nullptr;
    }
    return child;
}

// Starts the program with a display behind `wrapper`, waits until its main window is up and
// ends it by SIGTERM, as a logout does: what it wrote to standard error; none (and the test
// failed) when it never came up. It must end with status 0 and no critical record.
inline std::optional<std::string> runUntilUpThenEnd(const ProgramFolder& folder, const std::vector<std::string>& wrapper) {
    using namespace std::chrono_literals;
    auto child = startRunning(folder, wrapper);
    if (!child) return std::nullopt;
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    return end.err;
}

}  // namespace altrix::test
